#pragma once
// The bytes a 9-pin dot-matrix printer receives, and where they put ink on the paper.
//
// StreamParser turns the byte stream into printer commands; Printer moves an imaginary print head over
// continuous paper and hands what it prints to a SheetWriter, one sheet at a time, as each sheet leaves
// the printer. Neither knows how a sheet is drawn (output/pdf_render.h draws them into a PDF), so both can be
// tested and fuzzed alone.
//
// The commands understood:
//   text     bytes 32-126 and 128-255, characters of the PC character set at 10 per inch; a character that
//            would pass column 80 starts a new line first, as the printer does
//   CR       back to the left margin           LF (and VT)  down one line, back to the left margin
//   FF       to the top of the next form        BS   one character back
//   HT       to the next multiple of 8 columns
//   ESC @    printer reset: default line spacing (what was printed stays, the paper does not move)
//   ESC 0, ESC 1, ESC 2, ESC 3 n, ESC A n      line spacing 1/8, 7/72, 1/6, n/216, n/72 inch
//   ESC J n  down n/216 inch, same column
//   ESC K, ESC L, ESC Y, ESC Z, each n1 n2    bit-image graphics of n1 + 256 n2 columns at 60, 120, 120,
//            240 columns per inch; ESC * m n1 n2 the same in mode m (0-6: 60, 120, 120, 240, 80, 72, 90)
// A column is one byte of 8 dots 1/72 inch apart, the top dot in the high bit; dots are 1/72 inch across,
// so touching columns print as one solid bar. Graphics past column 80 are dropped, as the printer drops them.
// Everything else is ignored and prints nothing: the other control bytes, the other escape sequences with
// their parameters (the common ones' lengths are known, so their parameters never print as text; the
// graphics of 24-pin modes are skipped whole), and an ESC followed by a byte that starts no known sequence
// (both bytes dropped). Nothing in a stream can make the parser fail.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "ui/paper.h"

namespace ui {

// Units: horizontal positions in 1/720 inch, vertical in 1/216 inch (ui/paper.h, with the form lengths).
inline constexpr int kUnitsPerInchX = 720;
inline constexpr int kCharWidth = 72;          // 10 characters per inch
inline constexpr int kColumns = 80;            // the printable width: 8 inches
inline constexpr int kDotSize = 10;            // a dot is 1/72 inch across ...
inline constexpr int kDotPitch = 3;            // ... and the pins are 1/72 inch apart
inline constexpr int kDefaultSpacing = 36;     // 6 lines per inch
inline constexpr int kLeftMarginX = 180;       // column 1 starts 1/4 inch from the sheet's left edge
// The most marks (characters and rectangles of ink) one sheet takes: ten sheets' worth of the longest form
// filled with text. A stream that puts more on one sheet (every line at the same place after a line
// spacing of 0, say) goes on on a new sheet, at the same place, so a sheet never grows without bound.
inline constexpr long kSheetMarks = 10L * kMaxPageLines * kColumns;

struct PrintCommand {
  enum Kind : std::uint8_t {
    Text,     // value: the character
    Return,   // CR
    LineFeed,
    FormFeed,
    Back,     // BS
    Tab,      // HT
    Spacing,  // value: the line spacing in 1/216 inch
    Feed,     // value: 1/216 inch to move down (ESC J)
    Reset,    // ESC @
    Image,    // value: column pitch in 1/720 inch; data: the columns (an image may come in several pieces)
  };
  PrintCommand(Kind k, int v = 0, std::string_view d = {}) : kind(k), value(v), data(d) {}
  Kind kind;
  int value;
  std::string_view data;  // valid only during the call that delivers the command
};

class CommandSink {
 public:
  virtual ~CommandSink() = default;
  virtual void command(const PrintCommand& c) = 0;
};

// The byte stream, in pieces of any size: a sequence split between two feed() calls reads as if whole.
class StreamParser {
 public:
  explicit StreamParser(CommandSink& out) : out_(out) {}
  void feed(std::string_view bytes);
  // What the stream ended inside of, e.g. "ESC L graphics, 12 of 105 columns missing"; empty when it
  // ended between commands.
  std::string unfinished() const;

 private:
  enum class State : std::uint8_t { Text, Esc, Params, Image, Skip, SkipToNul };
  void begin(std::uint8_t code);
  void complete();

  CommandSink& out_;
  State state_ = State::Text;
  std::uint8_t code_ = 0;       // the letter after ESC of the sequence being read
  std::uint8_t params_[3] = {};
  int have_ = 0, need_ = 0;     // parameters read and wanted
  long remaining_ = 0;          // image bytes, bytes to skip, or tab stops left
  long columns_ = 0;            // an image's announced columns
  int pitch_ = 0;               // an image's column pitch; 0 for graphics that are skipped
};

// One character on a line: position from the left margin and the byte.
struct Glyph {
  int x;
  std::uint8_t c;
};

// A rectangle of ink from dots: left and width in 1/720 inch from the left margin, top and height in
// 1/216 inch from the sheet's top edge.
struct InkRect {
  int x, width, y, height;
  bool operator==(const InkRect&) const = default;
};

// Receives the sheets in order. Every sheet is `page_lines` / 6 inches long and 8.5 inches wide, and holds at
// most kSheetMarks glyphs and rectangles.
class SheetWriter {
 public:
  virtual ~SheetWriter() = default;
  virtual void begin_sheet() = 0;
  // One layer of a line of text whose characters' cells start `y` from the sheet's top: sorted by x, no two
  // at the same x. A line printed over itself arrives as several layers.
  virtual void text(int y, std::span<const Glyph> glyphs) = 0;
  virtual void ink(std::span<const InkRect> rects) = 0;
  virtual void end_sheet() = 0;
};

// The printer and its continuous paper. The print head starts at the top of the first form, a quarter inch
// below the sheet's top edge; the form (page) length is `page_lines` lines of 1/6 inch. FF moves to the top
// of the next form; moving past a sheet's bottom edge goes on to the next sheet, so a sheet holds what a
// printer puts between two perforations (on a form filled to its last line, the last line and a half
// fall on the next sheet, above its form's top). A line of text (1/6 inch high) or of graphics that would
// print across a perforation goes whole to the top of the next sheet instead, and the paper goes on from
// there: nothing is cut in two. A sheet is written as soon as the paper leaves it (also when nothing is on
// it: the printer fed it out), and the sheet under the head at the end only when something is on it.
// `top` is where the form starts below the sheet's top edge: a quarter inch on paper, 0 on label stock,
// whose sheets are then the forms themselves (a label a sheet). A sheet that has taken kSheetMarks marks
// is written and the paper goes on with a new one under the head at the same place.
class Printer : public CommandSink {
 public:
  explicit Printer(SheetWriter& out, int page_lines = kDefaultPageLines, int top = kTopMargin);
  void command(const PrintCommand& c) override;
  // Prints what is pending and writes the last sheet when there is ink on it.
  void finish();

  long sheets() const { return sheets_; }      // sheets written so far
  bool inked() const { return ever_inked_; }   // anything visible printed at all
  int page_length() const { return length_; }  // in 1/216 inch

 private:
  void put_char(std::uint8_t c);
  void put_columns(int pitch, std::string_view columns);
  void flush_line();
  void flush_text();
  void flush_image();
  void move_down(int units);
  void keep_whole(int height);
  void need_sheet();
  void need_room(std::size_t marks);
  void end_sheet();

  SheetWriter& out_;
  int length_;
  int top_;             // the form's top on a sheet
  int spacing_ = kDefaultSpacing;
  int x_ = 0;           // from the left margin, 1/720 inch
  int y_;               // from the current sheet's top edge, 1/216 inch
  long marks_ = 0;      // glyphs and rectangles written on the open sheet
  bool sheet_open_ = false;
  bool sheet_inked_ = false;
  bool ever_inked_ = false;
  long sheets_ = 0;

  // The line under the head: its characters, and the dots of its graphics by position.
  std::vector<Glyph> glyphs_;
  int rightmost_ = -1;                  // the rightmost character so far; one printed here or left of it
  std::unordered_set<std::uint32_t> seen_;  // goes over the line again, and is then checked against seen_
  bool seen_valid_ = false;             // (filled at the first such character)
  std::vector<std::uint8_t> dots_;  // by x, the 8 pins OR-ed over every pass at this height
  int dots_lo_ = 0, dots_hi_ = -1;  // the range of dots_ in use
};

// The rectangles that a line of graphics prints: `dots` is indexed by x (1/720 inch), each byte 8 pins with
// the top in the high bit; `top` is the sheet position of the top pin. Touching dots merge, across and down.
std::vector<InkRect> ink_of(std::span<const std::uint8_t> dots, int x_origin, int top);

}  // namespace ui
