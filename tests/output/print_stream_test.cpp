// The printer stream: its commands, read from bytes in pieces of any size, and where the printer model puts
// them on the sheets.
#include "output/print_stream.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using ui::PrintCommand;

// The commands of a stream in a short notation; image pieces are joined, so a split stream reads the same.
struct CommandLog : ui::CommandSink {
  std::string log;
  int image_pitch = 0;  // of the image logged last, while nothing else came after it
  void command(const PrintCommand& c) override {
    if (c.kind == PrintCommand::Image) {
      if (image_pitch == c.value) log.resize(log.size() - 2);  // the next piece of the same image
      else log += "img" + std::to_string(c.value) + ":[";
      for (char b : c.data) log += std::to_string(std::uint8_t(b)) + ",";
      log += "] ";
      image_pitch = c.value;
      return;
    }
    image_pitch = 0;
    static const char* const names[] = {"", "CR", "LF", "FF", "BS", "HT", "sp", "feed", "reset", ""};
    if (c.kind == PrintCommand::Text) log += std::string(1, char(c.value));
    else log += std::string(" ") + names[c.kind];
    if (c.kind == PrintCommand::Spacing || c.kind == PrintCommand::Feed) log += std::to_string(c.value);
    log += " ";
  }
};

std::string commands(const std::string& bytes, std::size_t piece = 0) {
  CommandLog log;
  ui::StreamParser p(log);
  if (piece == 0) p.feed(bytes);
  else
    for (std::size_t i = 0; i < bytes.size(); i += piece) p.feed(std::string_view(bytes).substr(i, piece));
  return log.log;
}

std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += char(b);
  return s;
}

TEST(StreamParser, CommandsAndWhatIsIgnored) {
  const std::string esc = "\x1b";
  struct Case {
    std::string bytes, expected;
  };
  const Case cases[] = {
      {"AB\r\n\f", "A B  CR  LF  FF "},
      {"\x82\xc9\xff", "\x82 \xc9 \xff "},  // the PC characters above 127 print
      {B({0, 7, 14, 15, 17, 18, 19, 20, 24, 127}) + "A", "A "},
      {"\v\b\t", " LF  BS  HT "},  // VT without tab stops is a line feed
      {esc + "3" + B({24}) + esc + "0" + esc + "1" + esc + "2" + esc + "A" + B({12}), " sp24  sp27  sp21  sp36  sp36 "},
      {esc + "J" + B({5}) + esc + "@", " feed5  reset "},
      {esc + "L" + B({3, 0, 255, 0, 129}) + "Z", "img6:[255,0,129,] Z "},
      {esc + "K" + B({1, 0, 1}) + esc + "Y" + B({1, 0, 2}) + esc + "Z" + B({1, 0, 3}),
       "img12:[1,] img6:[2,] img3:[3,] "},
      {esc + "*" + B({4, 1, 0, 9}) + esc + "*" + B({5, 1, 0, 8}) + esc + "*" + B({6, 1, 0, 7}),
       "img9:[9,] img10:[8,] img8:[7,] "},
      {esc + "L" + B({0, 0}) + "A", "A "},                                    // no columns
      {esc + "*" + B({33, 2, 0}) + "ABCDEF" + "G", "G "},                       // 24-pin graphics skipped
      {esc + "^" + B({0, 2, 0}) + "ABCD" + "G", "G "},                          // 9-pin 2-byte graphics skipped
      {esc + "E" + esc + "-" + B({1}) + esc + "W" + B({1}) + "X", "X "},        // settings without effect here
      {esc + "C" + B({0, 11}) + esc + "C" + B({66}) + "X", "X "},              // page length, in inches or lines
      {esc + "$" + B({10, 0}) + esc + "\\" + B({1, 0}) + esc + ":" + B({0, 0, 0}) + "X", "X "},
      {esc + "D" + B({8, 16, 0}) + esc + "B" + B({0}) + "X", "X "},            // tab stops up to their NUL
      {esc + "(" + "U" + B({1, 0, 10}) + "X", "X "},                           // extended: its length given
      {esc + "&" + B({0, 65, 66}) + std::string(24, 'q') + "X", "X "},         // two user-defined characters
      {esc + "~" + "AB", "A B "},                                                // unknown: ESC and one byte dropped
      {esc + esc + "A", "A "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(commands(c.bytes), c.expected) << testing::PrintToString(c.bytes);
    EXPECT_EQ(commands(c.bytes, 1), c.expected) << "byte by byte: " << testing::PrintToString(c.bytes);
    EXPECT_EQ(commands(c.bytes, 3), c.expected) << "in threes: " << testing::PrintToString(c.bytes);
  }
}

TEST(StreamParser, TellsWhatTheStreamEndedInside) {
  struct Case {
    std::string bytes, expected;
  };
  const Case cases[] = {
      {"text\r\n", ""},
      {"\x1b", "an ESC with nothing after it"},
      {"\x1b" "3", "ESC 3 without all its parameters"},
      {"\x1bL\x05", "ESC L without all its parameters"},
      {std::string("\x1bL\x05\x00\xff\xff", 6), "ESC L graphics, 3 of 5 columns missing"},
      {std::string("\x1b*\x21\x02\x00\x01", 6), "ESC * graphics cut short"},
      {std::string("\x1b" "D\x08", 3), "ESC D cut short"},
  };
  for (const Case& c : cases) {
    CommandLog log;
    ui::StreamParser p(log);
    p.feed(c.bytes);
    EXPECT_EQ(p.unfinished(), c.expected) << testing::PrintToString(c.bytes);
  }
}

// ---- the printer ----

// The sheets as text: "[" opens one, "]" ends it; "t<y>:<x>=<c>,..." a text layer; "i<x>+<w>,<y>+<h>" ink.
struct SheetLog : ui::SheetWriter {
  std::string log;
  void begin_sheet() override { log += "["; }
  void text(int y, std::span<const ui::Glyph> glyphs) override {
    log += "t" + std::to_string(y) + ":";
    for (const auto& g : glyphs) log += std::to_string(g.x) + "=" + char(g.c) + ",";
    log += " ";
  }
  void ink(std::span<const ui::InkRect> rects) override {
    for (const auto& r : rects)
      log += "i" + std::to_string(r.x) + "+" + std::to_string(r.width) + "," + std::to_string(r.y) + "+" +
             std::to_string(r.height) + " ";
  }
  void end_sheet() override { log += "] "; }
};

struct Printed {
  std::string log;
  long sheets;
  bool inked;
};

Printed print(const std::string& bytes, int lines = 66) {
  SheetLog sheets;
  ui::Printer printer(sheets, lines);
  ui::StreamParser parser(printer);
  parser.feed(bytes);
  printer.finish();
  return {sheets.log, printer.sheets(), printer.inked()};
}

TEST(Printer, LinesColumnsAndSheets) {
  struct Case {
    std::string bytes, expected;
    long sheets;
  };
  // The first line's top is 54 (a quarter inch); lines are 36 apart, characters 72.
  const Case cases[] = {
      {"", "", 0},
      {"\r", "", 0},
      {"   \r\n \xff\r\n", "", 0},  // blanks leave no ink, so no sheet comes out
      {"AB\r\n C", "[t54:0=A,72=B, t90:72=C, ] ", 1},
      {"A\nB", "[t54:0=A, t90:0=B, ] ", 1},  // a line feed also returns the carriage
      {"\f", "[] ", 1},                       // a form feed ejects the sheet even when it is blank
      {"A\f\fB", "[t54:0=A, ] [] [t54:0=B, ] ", 3},
      {"A\f", "[t54:0=A, ] ", 1},
      {"AB\bC\tD", "[t54:0=A,72=B,576=D, t54:72=C, ] ", 1},  // back over B: C prints on it, as a second layer
      {"AB\rA_", "[t54:0=A,72=B, t54:72=_, ] ", 1},     // the same character at the same place prints once
      {"\x1b" "3\x18" "A\nB\x1b@\nC", "[t54:0=A, t78:0=B, t114:0=C, ] ", 1},  // 24/216, then the default again
      {"A\x1bJ\x0a" "B", "[t54:0=A, t64:72=B, ] ", 1},                         // ESC J keeps the column
      {"\t\t\t\t\t\t\t\t\t\tX", "[t54:5184=X, ] ", 1},                          // no tab stop past column 80
  };
  for (const Case& c : cases) {
    const Printed p = print(c.bytes);
    EXPECT_EQ(p.log, c.expected) << testing::PrintToString(c.bytes);
    EXPECT_EQ(p.sheets, c.sheets) << testing::PrintToString(c.bytes);
    EXPECT_EQ(p.inked, c.sheets > 0 && c.expected != "[] ") << testing::PrintToString(c.bytes);
  }
}

TEST(Printer, TheEightyFirstCharacterStartsANewLine) {
  const Printed full = print(std::string(80, 'x') + "\r\nY");
  EXPECT_NE(full.log.find("5688=x, t90:0=Y"), std::string::npos) << full.log;  // no empty line between
  const Printed over = print(std::string(81, 'x') + "\r\nY");
  EXPECT_NE(over.log.find("5688=x, t90:0=x, t126:0=Y"), std::string::npos) << over.log;
}

TEST(Printer, FormsAndSheetsOfContinuousPaper) {
  // 42-line forms are 1512 high. Line n of a form without form feeds has its top at 54 + 36 (n - 1): line
  // 40 at 1458 is the last that fits on the sheet; line 41 at 1494 would print across the perforation and
  // goes whole to the next sheet's top, and the lines after it follow.
  std::string stream;
  for (int n = 1; n <= 84; ++n) stream += "L" + std::to_string(n) + "\r\n";
  const Printed p = print(stream, 42);
  EXPECT_EQ(p.sheets, 3);
  EXPECT_NE(p.log.find("t1458:0=L,72=4,144=0, ] [t0:0=L,72=4,144=1, t36:0=L,72=4,144=2, t72:0=L,72=4,144=3,"),
            std::string::npos)
      << p.log;
  EXPECT_NE(p.log.find("t1476:0=L,72=8,144=2, ] [t0:0=L,72=8,144=3, t36:0=L,72=8,144=4, ] "), std::string::npos)
      << p.log;

  // Blank lines move nothing: a form whose last lines are empty lines up with the next sheet's form.
  std::string blank_end;
  for (int form = 0; form < 2; ++form) {
    blank_end += "top\r\n";
    for (int n = 2; n <= 42; ++n) blank_end += n == 40 ? "end\r\n" : "\r\n";
  }
  const std::string form = "[t54:0=t,72=o,144=p, t1458:0=e,72=n,144=d, ] ";
  EXPECT_EQ(print(blank_end, 42).log, form + form);

  // A form feed below the form's top goes to the next sheet's; one above it (after a line that ran past the
  // perforation) stays on the sheet and goes down to its form's top.
  std::string past = "A";
  for (int n = 0; n < 41; ++n) past += "\r\n";
  past += "B\fC";
  EXPECT_EQ(print(past, 42).log, "[t54:0=A, ] [t18:0=B, t54:0=C, ] ");

  // The form length is kept within what a printer takes.
  SheetLog unused;
  EXPECT_EQ(ui::Printer(unused, 2).page_length(), ui::kMinPageLines * 36);
  EXPECT_EQ(ui::Printer(unused, 500).page_length(), ui::kMaxPageLines * 36);
}

TEST(Printer, GraphicsColumnsBecomeSolidInk) {
  struct Case {
    std::string bytes, expected;
  };
  auto L = [](std::initializer_list<int> cols) {
    std::string s = "\x1bL" + std::string(1, char(cols.size())) + std::string(1, '\0');
    for (int c : cols) s += char(c);
    return s;
  };
  auto K = [](std::initializer_list<int> cols) {
    std::string s = "\x1bK" + std::string(1, char(cols.size())) + std::string(1, '\0');
    for (int c : cols) s += char(c);
    return s;
  };
  // Columns at 120 per inch are 6 apart and a dot is 10 across: touching columns merge into one bar; the
  // pins are 3 apart and 3 high, so a full column is 24 high.
  const Case cases[] = {
      {L({255}), "[i0+10,54+24 ] "},
      {L({255, 255, 255}), "[i0+22,54+24 ] "},               // a wide bar
      {L({255, 0, 0, 255}), "[i0+10,54+24 i18+10,54+24 ] "},   // a narrow space between: 8 wide
      {K({255, 255}), "[i0+10,54+24 i12+10,54+24 ] "},         // 60 per inch: the dots do not touch
      {L({0x81}), "[i0+10,54+3 i0+10,75+3 ] "},                // the top pin is the high bit
      {L({0xF0, 0x30}), "[i0+10,54+6 i0+16,60+6 ] "},         // runs merge down where they are the same
      {"AB" + L({255}), "[t54:0=A,72=B, i144+10,54+24 ] "},    // graphics go on from the text's column
      {L({255, 1}) + "\r\r" + L({255, 1}), "[i0+10,54+21 i0+16,75+3 ] "},  // a second pass adds no ink
      {std::string("\x1bL\x05\x00\xff", 5), "[i0+10,54+24 ] "},            // cut short: what came prints
  };
  for (const Case& c : cases) EXPECT_EQ(print(c.bytes).log, c.expected) << testing::PrintToString(c.bytes);

  // A graphics line that would print across the perforation goes whole to the next sheet: 12 from the edge.
  std::string low;
  for (int i = 0; i < 9; ++i) low += "\x1bJ\xff";
  low += "\x1bJ\x0f" + L({255});
  EXPECT_EQ(print(low).log, "[] [i0+10,0+24 ] ");

  // Graphics rows 24/216 apart touch: a barcode row struck three times is one solid bar three rows high.
  std::string rows = "\x1b" "3\x18";
  for (int i = 0; i < 3; ++i) rows += L({255}) + "\r\n";
  EXPECT_EQ(print(rows).log, "[i0+10,54+24 i0+10,78+24 i0+10,102+24 ] ");

  // Columns past the right margin are dropped; the printer goes on with the next line.
  std::string wide = "\x1bL" + std::string(1, char(1000 % 256)) + std::string(1, char(1000 / 256)) +
                     std::string(1000, '\xff') + "\r\nX";
  EXPECT_EQ(print(wide).log, "[i0+5764,54+24 t90:0=X, ] ");
}

TEST(Printer, StreamsWithoutLineEndsAndOverprintingStayBounded) {
  // 10 MB without a line feed: lines wrap at column 80 and sheets come out as they fill.
  struct Count : ui::SheetWriter {
    long glyphs = 0, sheets = 0, most_in_a_line = 0;
    void begin_sheet() override {}
    void text(int, std::span<const ui::Glyph> g) override {
      glyphs += long(g.size());
      most_in_a_line = std::max(most_in_a_line, long(g.size()));
    }
    void ink(std::span<const ui::InkRect>) override {}
    void end_sheet() override { ++sheets; }
  };
  const std::string chunk(1 << 16, 'A');
  {
    Count c;
    ui::Printer printer(c);
    ui::StreamParser parser(printer);
    for (int i = 0; i < 160; ++i) parser.feed(chunk);
    printer.finish();
    EXPECT_EQ(c.glyphs, 160L << 16);
    EXPECT_EQ(c.most_in_a_line, 80);
    const long lines = 160L * 65536 / 80, last_top = 54 + 36 * (lines - 1);
    EXPECT_EQ(c.sheets, last_top / 2376 + 1);  // the sheet under the last line is the last
  }
  {
    // The same line struck over and over: each character at each place once.
    Count c;
    ui::Printer printer(c);
    ui::StreamParser parser(printer);
    std::string line;
    for (int i = 0; i < 60; ++i) line += char('A' + i % 26);
    for (int i = 0; i < 20000; ++i) parser.feed(line + "\r");
    printer.finish();
    EXPECT_EQ(c.glyphs, 60);
    EXPECT_EQ(c.sheets, 1);
  }
}

TEST(Printer, ASheetHoldsABoundedNumberOfMarks) {
  // Streams that never leave one place on the paper: a sheet takes kSheetMarks characters and rectangles
  // of ink, then the paper goes on with a new sheet at the same place; nothing is dropped.
  struct Marks : ui::SheetWriter {
    long total = 0, on_sheet = 0, most = 0, sheets = 0;
    std::set<int> tops;
    void add(std::size_t n) {
      total += long(n);
      most = std::max(most, on_sheet += long(n));
    }
    void begin_sheet() override { on_sheet = 0; }
    void text(int y, std::span<const ui::Glyph> g) override {
      add(g.size());
      tops.insert(y);
    }
    void ink(std::span<const ui::InkRect> r) override {
      add(r.size());
      tops.insert(r.front().y);
    }
    void end_sheet() override { ++sheets; }
  };
  const std::string line = "ABCDEFGHIJKLMNOPQRSTUVWXYZ\r\n";  // 26 marks
  const std::string bars("\x1bL\x05\x00\xff\x00\x00\xff\x00\r\n", 11);  // 2 rectangles
  std::string shifted;  // one line struck over at every third of a column: 24 x 94 x 79 different glyphs
  for (int shift = 0; shift < 24; ++shift)
    for (char ch = '!'; ch <= '~'; ++ch) {
      shifted += "\r\x1bZ" + std::string(1, char(shift)) + std::string(1, '\0') + std::string(std::size_t(shift), '\0');
      shifted += std::string(79, ch);
    }
  struct Case {
    std::string stream;
    int times;
    long marks;
  };
  const Case cases[] = {
      {"\x1b" "3" + std::string(1, '\0'), 1, 0},
      {line, 20000, 26L * 20000},  // after ESC 3 0
      {"\x1b" "A" + std::string(1, '\0') + line, 1, 26},
      {line, 20000, 26L * 20000},  // after ESC A 0
      {bars, 120000, 2L * 120000},
  };
  Marks m;
  ui::Printer printer(m);
  ui::StreamParser parser(printer);
  long marks = 0;
  for (const Case& c : cases) {
    for (int i = 0; i < c.times; ++i) parser.feed(c.stream);
    marks += c.marks;
  }
  printer.finish();
  EXPECT_EQ(m.total, marks);
  EXPECT_LE(m.most, ui::kSheetMarks);
  EXPECT_EQ(m.sheets, (marks + ui::kSheetMarks - 1) / ui::kSheetMarks);
  EXPECT_EQ(m.tops, std::set<int>{54});

  Marks over;
  ui::Printer one_line(over);
  ui::StreamParser(one_line).feed(shifted);
  one_line.finish();
  EXPECT_EQ(over.total, 24L * 94 * 79);
  EXPECT_LE(over.most, ui::kSheetMarks);
  EXPECT_EQ(over.sheets, 2);
}

}  // namespace
