// libFuzzer target: any bytes as a printer stream, fed in pieces of varying size through the stream parser
// and the printer model, with the promises the PDF writer relies on checked on every sheet. Each sheet's
// marks are kept until it ends, at about what the PDF writer's page takes for one (80 bytes), so a sheet
// that grows without bound exceeds the fuzzer's memory limits (scripts/fuzz_printstream.sh) as well as the
// bound checked here. With TAMARIND_FUZZ_FEED=N in the environment every input is fed over and over until
// about N bytes went in, so that a short stream can fill a sheet (too slow for the fuzzing itself, where
// the inputs are run once).
// Built by fuzz/CMakeLists.txt (clang, with ASan and UBSan) and run by `make fuzz` and scripts/fuzz_printstream.sh.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "output/print_stream.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// Sheets begin and end in turn; everything printed lies on its sheet; a text layer runs left to right.
struct CheckedSheets : ui::SheetWriter {
  int length;
  bool open = false;
  struct Held {
    ui::InkRect place;
    unsigned char drawing[64];
  };
  std::vector<Held> held;  // the marks of the open sheet
  explicit CheckedSheets(int l) : length(l) {}
  void hold(ui::InkRect place) {
    held.push_back({place, {}});
    check(long(held.size()) <= ui::kSheetMarks);
  }
  void begin_sheet() override {
    check(!open);
    open = true;
  }
  void text(int y, std::span<const ui::Glyph> glyphs) override {
    check(open && !glyphs.empty());
    check(y >= 0 && y + ui::kLineHeight <= length);
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
      check(glyphs[i].x >= 0 && glyphs[i].x + ui::kCharWidth <= ui::kColumns * ui::kCharWidth);
      check(glyphs[i].c >= 32 && glyphs[i].c != 127 && glyphs[i].c != ' ' && glyphs[i].c != 0xFF);
      check(i == 0 || glyphs[i - 1].x < glyphs[i].x);
      hold({glyphs[i].x, ui::kCharWidth, y, ui::kLineHeight});
    }
  }
  void ink(std::span<const ui::InkRect> rects) override {
    check(open && !rects.empty());
    for (const ui::InkRect& r : rects) {
      check(r.width > 0 && r.height > 0 && r.x >= 0 && r.x + r.width <= ui::kColumns * ui::kCharWidth + ui::kDotSize);
      check(r.y >= 0 && r.y + r.height <= length);
      hold(r);
    }
  }
  void end_sheet() override {
    check(open);
    open = false;
    held.clear();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Two bytes of settings: the form length (and whether the paper is label stock, with no top margin) and
  // the size of the pieces.
  if (size < 2) return 0;
  const int lines = ui::kMinPageLines + data[0] % (ui::kMaxPageLines - ui::kMinPageLines + 1);
  const int top = data[0] & 0x80 ? 0 : ui::kTopMargin;
  const std::size_t piece = 1 + data[1] % 97;
  const std::string_view stream(reinterpret_cast<const char*>(data) + 2, size - 2);
  static const std::size_t feed = [] {
    const char* n = std::getenv("TAMARIND_FUZZ_FEED");
    return n ? std::size_t(std::strtoul(n, nullptr, 10)) : 0;
  }();
  const std::size_t times = stream.empty() ? 1 : std::max<std::size_t>(1, feed / stream.size());
  CheckedSheets sheets(lines * ui::kLineHeight);
  ui::Printer printer(sheets, lines, top);
  ui::StreamParser parser(printer);
  for (std::size_t t = 0; t < times; ++t)
    for (std::size_t i = 0; i < stream.size(); i += piece) parser.feed(stream.substr(i, piece));
  printer.finish();
  check(!sheets.open);
  check(printer.sheets() > 0 || !printer.inked());
  (void)parser.unfinished();
  return 0;
}
