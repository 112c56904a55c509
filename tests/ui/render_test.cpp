// The renderer's bytes fed to a real terminal emulator (libvterm) must reproduce the cell buffer, after
// full frames and after frames that send only the changes.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <set>
#include <string>

#include "ui/cells.h"
#include "ui/cp437.h"
#include "ui/terminal.h"

#ifdef TAMARIND_HAVE_VTERM
#include <vterm.h>
#endif

namespace {

using ui::CellBuffer;
using ui::CursorState;

// Paints cell buffers, has ui::Renderer turn them into terminal bytes, and judges those bytes by
// their size and by feeding them to a libvterm screen that is read back cell by cell. Painting
// uses 1-based, inclusive coordinates, and attributes hold PC colour numbers that are renumbered
// before comparison with the terminal's palette. A renderer and its emulator form a pair: a frame
// may hold only changes, so every frame must reach the emulator, in order. The emulator tests need
// TAMARIND_HAVE_VTERM; the CP437 and byte-count tests do not.
int ansi_index(int pc) { return ((pc & 2) | ((pc & 1) << 2) | ((pc & 4) >> 2)) + (pc & 8); }

void put_text(CellBuffer& b, int row, int col, std::string_view text, std::uint8_t attr) {
  for (char c : text) {
    // Characters off the screen are dropped while the column still advances, so text that starts
    // left of column 1 shows its tail in the right place.
    if (CellBuffer::inside(row, col)) b.at(row, col) = {static_cast<std::uint8_t>(c), attr};
    ++col;
  }
}

// Both corners are included and nothing is clipped, so callers must pass a rectangle that lies
// within the screen.
void fill(CellBuffer& b, int r1, int c1, int r2, int c2, std::uint8_t ch, std::uint8_t attr) {
  for (int r = r1; r <= r2; ++r)
    for (int c = c1; c <= c2; ++c) b.at(r, c) = {ch, attr};
}

// A screen like the main menu: a background, a banner, a double-line box with a shadow, menu items.
CellBuffer menu_screen() {
  CellBuffer b;
  fill(b, 1, 1, 25, 80, 0xB0, 0x17);
  fill(b, 1, 1, 1, 80, ' ', 0x70);
  put_text(b, 1, 2, "Ctrl-C = Ctrl-Esc   Ctrl-J = Ctrl-Enter", 0x70);
  fill(b, 5, 25, 17, 56, ' ', 0x1F);
  // Only the character is replaced from here on, so the frame keeps the 0x1F that the fill above
  // gave it.
  b.at(5, 25).ch = 0xC9;
  b.at(5, 56).ch = 0xBB;
  b.at(17, 25).ch = 0xC8;
  b.at(17, 56).ch = 0xBC;
  for (int c = 26; c <= 55; ++c) b.at(5, c).ch = b.at(17, c).ch = 0xCD;
  for (int r = 6; r <= 16; ++r) b.at(r, 25).ch = b.at(r, 56).ch = 0xBA;
  // The shadow is an L: two columns right of the box, one row lower than it, then the row beneath,
  // starting two columns in.
  fill(b, 6, 57, 18, 58, 0xDB, 0x08);
  fill(b, 18, 27, 18, 58, 0xDB, 0x08);
  put_text(b, 6, 38, "Main Menu", 0x1E);
  const char* items[] = {"1 - Masters", "2 - Create Product Invoice", "3 - Service Invoice", "4 - Payments",
                         "5 - Reports", "6 - File Maintenance", "7 - Labels", "8 - Quit Tamarind"};
  for (int i = 0; i < 8; ++i) put_text(b, 8 + i, 29, items[i], i == 0 ? 0x4F : 0x1F);
  put_text(b, 25, 1, "Tamarind 0.1.0", 0x70);
  return b;
}

// Every character in every foreground colour, on every background.
CellBuffer all_characters() {
  CellBuffer b;
  for (int i = 0; i < 256; ++i) {
    int r = 1 + i / 64, c = 1 + i % 64;
    // The low four bits of the code pick the foreground and the next three the background: 0x9C
    // gives foreground 12 on background 9 % 8 = 1, attribute 0x1C.
    b.at(r, c) = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>((i % 16) | ((i / 16 % 8) << 4))};
  }
  // All 128 attributes without the top bit, 32 to a row on rows 6 to 9, in every second column;
  // the untouched cells between them force the colours to change back and forth.
  for (int a = 0; a < 128; ++a) b.at(6 + a / 32, 1 + (a % 32) * 2) = {'X', static_cast<std::uint8_t>(a)};
  return b;
}

TEST(Cp437, UpperHalfRoundTripsThroughUnicode) {
  std::set<char32_t> seen;
  for (int c = 128; c < 256; ++c) {
    char32_t u = ui::cp437_to_unicode(static_cast<std::uint8_t>(c));
    // insert() reports false for a value already in the set, so two codes sharing one Unicode
    // character fail here, even before the way back is tried.
    EXPECT_TRUE(seen.insert(u).second) << "duplicate " << c;
    EXPECT_EQ(ui::unicode_to_cp437(u), c) << c;
  }
  EXPECT_EQ(ui::cp437_to_unicode(0xC9), U'\u2554');
  EXPECT_EQ(ui::cp437_to_unicode(0xB0), U'\u2591');
  EXPECT_EQ(ui::cp437_to_unicode(0x82), U'\u00E9');
  EXPECT_EQ(ui::unicode_to_cp437(U'\u20AC'), -1);  // the euro sign has no CP437 form
}

TEST(Cp437, AsciiStandInsArePrintable) {
  for (int c = 0; c < 256; ++c) {
    char a = ui::cp437_to_ascii(static_cast<std::uint8_t>(c));
    EXPECT_TRUE(a >= 0x20 && a < 0x7F) << c;
  }
  EXPECT_EQ(ui::cp437_to_ascii(0xC4), '-');
  EXPECT_EQ(ui::cp437_to_ascii(0xB3), '|');
  EXPECT_EQ(ui::cp437_to_ascii(0xC9), '+');
  EXPECT_EQ(ui::cp437_to_ascii(0xDB), '#');
  EXPECT_EQ(ui::cp437_to_ascii(0x82), 'e');
}

TEST(Renderer, UnchangedFrameSendsNothingAndOneCellIsSmall) {
  ui::Renderer r;
  CellBuffer b = menu_screen();
  std::string full = r.frame(b, {});
  // The same renderer must be used throughout: it is its memory of the previous frame that makes
  // an identical one come out empty.
  EXPECT_EQ(r.frame(b, {}), "");
  b.at(12, 40).ch = 'x';
  std::string one = r.frame(b, {});
  EXPECT_LT(one.size(), 16u) << one;
  EXPECT_LT(full.size(), 10240u);
}

#ifdef TAMARIND_HAVE_VTERM

// An 80x25 emulator that tracks cursor visibility.
class Emulator {
 public:
  Emulator() : vt_(vterm_new(ui::kRows, ui::kCols)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    // A lambda without captures converts to the C function pointer libvterm wants; the object
    // arrives through the user pointer instead.
    callbacks_.settermprop = [](VTermProp prop, VTermValue* val, void* user) {
      if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<Emulator*>(user)->cursor_visible_ = val->boolean;
      return 1;
    };
    // Registered before the reset, so that properties set by the reset are reported too. libvterm
    // keeps both pointers, so the emulator must stay at its address while in use.
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_screen_reset(screen_, 1);
  }
  ~Emulator() { vterm_free(vt_); }

  void feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

  // Takes the buffer's 1-based position and converts it to libvterm's 0-based one; cursor() below
  // converts nothing, so row 12 reads there as 11.
  VTermScreenCell cell(int row, int col) const {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &c);
    return c;
  }
  VTermPos cursor() const {
    VTermPos p{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
    return p;
  }
  bool cursor_visible() const { return cursor_visible_; }

 private:
  VTerm* vt_;
  VTermScreen* screen_;
  VTermScreenCallbacks callbacks_{};
  bool cursor_visible_ = true;
};

// Compares every cell of the emulator with the buffer; reports the first few differences.
::testing::AssertionResult same_screen(const Emulator& emu, const CellBuffer& b, const ui::RenderOptions& opt) {
  int bad = 0;
  std::string report;
  for (int r = 1; r <= ui::kRows; ++r)
    for (int c = 1; c <= ui::kCols; ++c) {
      VTermScreenCell got = emu.cell(r, c);
      const ui::Cell& want = b.at(r, c);
      // A zero character counts as a blank on both sides: in the buffer here, and in the emulator,
      // where a cell holding no character has chars[0] == 0.
      std::uint8_t ch = want.ch == 0 ? ' ' : want.ch;
      char32_t want_ch = opt.utf8 ? ui::cp437_to_unicode(ch) : static_cast<char32_t>(ui::cp437_to_ascii(ch));
      char32_t got_ch = got.chars[0] == 0 ? U' ' : got.chars[0];
      int fg = want.attr & 0x0F, bg = (want.attr >> 4) & 0x07;
      // Swapping bits 0 and 2 turns PC order into ANSI order. Light red, 12, becomes 9 with 16
      // colours; with 8 it becomes 1, and the lost intensity bit must show up as bold.
      int want_fg = opt.colours16 ? ansi_index(fg) : ansi_index(fg & 7);
      bool ok = got_ch == want_ch && VTERM_COLOR_IS_INDEXED(&got.fg) && VTERM_COLOR_IS_INDEXED(&got.bg) &&
                got.fg.indexed.idx == want_fg && got.bg.indexed.idx == ansi_index(bg) &&
                (opt.colours16 || static_cast<bool>(got.attrs.bold) == static_cast<bool>(fg & 8));
      // The count goes up only for a wrong cell, and goes on past five, so the total is right
      // although the report is kept short.
      if (!ok && ++bad <= 5) {
        char line[160];
        std::snprintf(line, sizeof line, "(%d,%d) want U+%04X fg %d bg %d, got U+%04X fg %d bg %d bold %d\n", r, c,
                      unsigned(want_ch), want_fg, ansi_index(bg), unsigned(got_ch),
                      VTERM_COLOR_IS_INDEXED(&got.fg) ? got.fg.indexed.idx : -1,
                      VTERM_COLOR_IS_INDEXED(&got.bg) ? got.bg.indexed.idx : -1, int(got.attrs.bold));
        report += line;
      }
    }
  if (bad == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << bad << " cells differ:\n" << report;
}

class RenderAgainstEmulator : public ::testing::TestWithParam<ui::RenderOptions> {};

TEST_P(RenderAgainstEmulator, FullFramesThenChangesMatchTheBuffer) {
  const ui::RenderOptions opt = GetParam();
  ui::Renderer renderer(opt);
  Emulator emu;
  for (const CellBuffer& start : {all_characters(), menu_screen()}) {
    // Makes the second buffer go out as a full frame too, rather than as its difference from the
    // first.
    renderer.invalidate();
    emu.feed(renderer.frame(start, {}));
    ASSERT_TRUE(same_screen(emu, start, opt));
  }

  // Windows opening and closing over the menu, a moving highlight, and random scribbles.
  CellBuffer b = menu_screen();
  const CellBuffer under = b;
  fill(b, 10, 20, 14, 60, ' ', 0x4E);
  put_text(b, 12, 22, "Press Esc to quit program, Enter to continue", 0x4F);
  emu.feed(renderer.frame(b, {}));
  ASSERT_TRUE(same_screen(emu, b, opt));
  b = under;
  emu.feed(renderer.frame(b, {}));
  ASSERT_TRUE(same_screen(emu, b, opt));
  for (int i = 0; i < 8; ++i) {
    // Only the first cell of each item changes colour, so each step is a change of one or two
    // single cells on separate rows.
    b.at(8 + i, 29).attr = 0x4F;
    if (i > 0) b.at(8 + i - 1, 29).attr = 0x1F;
    emu.feed(renderer.frame(b, {}));
    ASSERT_TRUE(same_screen(emu, b, opt)) << "highlight on item " << i + 1;
  }
  // The fixed seed gives the same number sequence on each run, so a failing round can be repeated.
  std::mt19937 rng(7);
  for (int round = 0; round < 40; ++round) {
    int r1 = 1 + rng() % 25, c1 = 1 + rng() % 80;
    // Cut off at the last row and column because fill() does not clip; a scribble is at most 4
    // rows by 12 columns.
    int r2 = std::min(25, r1 + int(rng() % 4)), c2 = std::min(80, c1 + int(rng() % 12));
    // The character may be any byte, zero and control codes included; the mask clears the
    // attribute's top bit, which same_screen() does not compare.
    fill(b, r1, c1, r2, c2, static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng() & 0x7F));
    if (round % 3 == 0) b.at(1 + rng() % 25, 1 + rng() % 80) = {static_cast<std::uint8_t>(rng()), 0x07};
    emu.feed(renderer.frame(b, {}));
    ASSERT_TRUE(same_screen(emu, b, opt)) << "round " << round;
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, RenderAgainstEmulator,
                         ::testing::Values(ui::RenderOptions{true, true}, ui::RenderOptions{true, false},
                                           ui::RenderOptions{false, true}),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores and must
                           // differ between parameters, hence words built from the options.
                           return std::string(info.param.utf8 ? "Utf8" : "Ascii") +
                                  (info.param.colours16 ? "16Colours" : "8ColoursBold");
                         });

TEST(RenderAgainstEmulator, CursorIsPlacedAndShownOrHidden) {
  ui::Renderer renderer;
  Emulator emu;
  CellBuffer b = menu_screen();
  emu.feed(renderer.frame(b, {12, 40, true}));
  EXPECT_EQ(emu.cursor().row, 11);
  EXPECT_EQ(emu.cursor().col, 39);
  EXPECT_TRUE(emu.cursor_visible());

  b.at(3, 3).ch = 'Q';  // a change elsewhere must leave the cursor where it was
  emu.feed(renderer.frame(b, {12, 40, true}));
  EXPECT_EQ(emu.cursor().row, 11);
  EXPECT_EQ(emu.cursor().col, 39);
  EXPECT_TRUE(emu.cursor_visible());

  emu.feed(renderer.frame(b, {25, 80, true}));
  EXPECT_EQ(emu.cursor().row, 24);
  EXPECT_EQ(emu.cursor().col, 79);

  emu.feed(renderer.frame(b, {12, 40, false}));
  EXPECT_FALSE(emu.cursor_visible());
  // A scroll would move every row up by one, which the comparison of the whole screen at the end
  // would catch.
  b.at(25, 80).ch = 'Z';  // the last cell must not scroll the screen
  emu.feed(renderer.frame(b, {12, 40, false}));
  EXPECT_FALSE(emu.cursor_visible());
  // The empty options are the defaults, matching the renderer constructed without any.
  EXPECT_TRUE(same_screen(emu, b, {}));
}

#endif  // TAMARIND_HAVE_VTERM

// A frame costs bytes in proportion to what changed: a keystroke's change a few dozen, a whole screen a
// few bytes a cell (a colour sent per cell, or a full redraw for one cell, is far beyond these bounds).
// The figures are kept as test properties.
TEST(Renderer, FramesCostBytesInProportionToTheChange) {
  ui::Renderer r;
  CellBuffer b = menu_screen();
  std::string full = r.frame(b, {});
  b.at(8, 29).attr = 0x1F;  // highlight moves from item 1 to item 2 (one cell of each, as a bar would be wider)
  b.at(9, 29).attr = 0x4F;
  std::string bar = r.frame(b, {});
  b.at(20, 10).ch = 'A';
  std::string one = r.frame(b, {});
  // A new renderer has no earlier frame to compare with, so this measures a complete screen; the
  // foreground changes at every cell of the character rows, which makes it a costly one.
  ui::Renderer dense;
  std::string worst = dense.frame(all_characters(), {});
  RecordProperty("full_screen_bytes", static_cast<int>(full.size()));
  RecordProperty("one_cell_bytes", static_cast<int>(one.size()));
  const std::size_t cells = std::size_t(ui::kRows) * ui::kCols;
  // With 25 rows of 80 columns this allows 8000 bytes, for the plain menu and the colourful screen
  // alike.
  EXPECT_LE(full.size(), 4 * cells);
  EXPECT_LE(worst.size(), 4 * cells);
  EXPECT_LE(bar.size(), 64u);
  EXPECT_LE(one.size(), 32u);
}

}  // namespace
