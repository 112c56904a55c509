// libFuzzer target for the reader of `tamarind import`: any bytes as a CSV file, read into records and each
// cell decoded as UTF-8 to the PC character set, as the import does. Checked besides memory and undefined
// behaviour: the records' lines go forward; the records written back as CSV read back the same; a character
// the decoder accepts is the one canonical UTF-8 form of its code point (no overlong form, surrogate or code
// point beyond U+10FFFF), and bytes it refuses are never skipped over. Built and run by `make fuzz`.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "output/csv.h"
#include "ui/cp437.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

void decode(std::string_view cell) {
  for (std::size_t i = 0; i < cell.size();) {
    const std::size_t at = i;
    char32_t u = 0;
    if (!ui::next_utf8(cell, i, u)) {
      check(i == at);
      ++i;  // the import stops at the first; the rest is decoded on for the fuzzer's sake
      continue;
    }
    check(i > at && i <= cell.size());
    std::string again;
    ui::append_utf8(again, u);
    check(again == cell.substr(at, i - at));
    check(u <= 0x10FFFF && (u < 0xD800 || u > 0xDFFF));
    const int pc = ui::unicode_to_cp437(u);
    check(pc >= -1 && pc < 256);
    if (u < 0x80) check(pc == int(u));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto records = reports::parse_csv(text, &error);
  if (!records) {
    check(error.rfind("line ", 0) == 0);
    return 0;
  }
  std::size_t line = 0;
  std::string written;
  for (const auto& r : *records) {
    check(r.line > line && !r.fields.empty());
    line = r.line;
    for (const auto& cell : r.fields) decode(cell);
    written += reports::csv_record(r.fields);
  }
  const auto back = reports::parse_csv(written, &error);
  check(back.has_value() && back->size() == records->size());
  for (std::size_t i = 0; i < records->size(); ++i) check((*back)[i].fields == (*records)[i].fields);
  return 0;
}
