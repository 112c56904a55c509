/*
 * Checks the viewer's model without a screen: which line is on top, which column is first, what
 * the page rows and status line hold, and how a file is split into lines. A test writes bytes to a
 * temporary file, opens and indexes it, then feeds key codes and compares the state after them.
 * Indexing comes before the moves, since the limits on moving depend on the line total. The
 * splitting rule is checked twice, on small hand-written cases and against a plain byte-by-byte
 * reference on a large file.
 */
#include "output/viewer_index.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "ui/keys.h"

namespace {

namespace key = ui::key;
using app::ViewerModel;
using app::ViewMove;

class ViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep test processes running at the same time out of each
    // other's directories.
    dir_ = std::filesystem::temp_directory_path() /
           ("tamarind_viewer_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Binary mode keeps CR and LF bytes exactly as given. The stream is a temporary, so the file is
  // flushed and closed before the path is returned. A second call in the same test overwrites the
  // first file.
  std::string write(const std::string& bytes) {
    const std::string path = (dir_ / "TEMP.TXT").string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  ViewerModel indexed(const std::string& bytes) {
    auto v = ViewerModel::open(write(bytes));
    EXPECT_TRUE(v.has_value());
    EXPECT_TRUE(v->index());
    return std::move(*v);
  }

  std::filesystem::path dir_;
};

// Cuts as well as pads: a string longer than 80 comes back as its first 80 characters.
std::string pad80(std::string s) {
  s.resize(80, ' ');
  return s;
}

TEST_F(ViewerTest, FewerThan23LinesEveryMoveKeepsLineOne) {
  ViewerModel v = indexed("\rPage 1\r\n\r\nfirst\r\nsecond\r\n\r\n\f");
  EXPECT_EQ(v.total(), 6);  // the form feed after the last LF is a line of its own
  for (int k : {key::Home, key::End, key::PgUp, key::PgDn, key::Down, key::Up, key::KpPlus, key::KpMinus,
                int('+'), int('-'), int('x'), key::f(1)}) {
    EXPECT_EQ(v.key(k), ViewMove::None) << k;
    EXPECT_EQ(v.top(), 1);
  }
  EXPECT_TRUE(v.bof());
  EXPECT_TRUE(v.eof());
  EXPECT_EQ(v.status("TEMP.TXT"),
            pad80(" File: TEMP.TXT      Line #: 1 Ttl Lines:     6 +1 BOF EOF").substr(0, 62));
  const auto rows = v.page();
  EXPECT_EQ(rows[0], pad80("Page 1"));
  EXPECT_EQ(rows[1], pad80(""));
  EXPECT_EQ(rows[2], pad80("first"));
  EXPECT_EQ(rows[3], pad80("second"));
  for (int i = 4; i < 24; ++i) EXPECT_EQ(rows[std::size_t(i)], pad80("")) << i;
  for (int k : {int(key::Esc), key::CtrlEsc, key::ctrl('C')}) EXPECT_EQ(v.key(k), ViewMove::Leave) << k;
}

// The last page leaves row 24 blank, so with 100 lines the top stops at 100 - 23 + 1 = 78.
TEST_F(ViewerTest, MovesAreLimitedToTheLastFullPage) {
  std::string text;
  for (int i = 1; i <= 100; ++i) text += "line " + std::to_string(i) + "\r\n";
  ViewerModel v = indexed(text);
  struct Step {
    int key;
    std::int64_t top;
    bool bof, eof;
  };
  const Step steps[] = {
      {key::Down, 2, false, false},  {key::PgDn, 26, false, false}, {key::KpPlus, 38, false, false},
      {'-', 26, false, false},       {key::End, 78, false, true},   {key::Down, 78, false, true},
      {key::Up, 77, false, true},    {key::PgUp, 53, false, false}, {key::Home, 1, true, false},
      {key::Up, 1, true, false},     {key::PgDn, 25, false, false}, {key::PgDn, 49, false, false},
      {key::PgDn, 73, false, false}, {key::PgDn, 78, false, true},
      {key::CtrlPgUp, 1, true, false}, {key::CtrlPgDn, 78, false, true},  // first and last page
  };
  for (const Step& s : steps) {
    v.key(s.key);
    EXPECT_EQ(v.top(), s.top) << s.key;
    EXPECT_EQ(v.bof(), s.bof) << s.key;
    EXPECT_EQ(v.eof(), s.eof) << s.key;
  }
  const auto rows = v.page();
  EXPECT_EQ(rows[0], pad80("line 78"));
  EXPECT_EQ(rows[22], pad80("line 100"));
  EXPECT_EQ(rows[23], pad80(""));
  EXPECT_EQ(v.status("TEMP.TXT"), pad80(" File: TEMP.TXT      Line #: 78 Ttl Lines:     100 +1 EOF").substr(0, 62));
}

TEST_F(ViewerTest, SevenDigitLineNumbersKeepEofInTheStatusLine) {
  // Each lone LF is an empty line, so End puts the top at 1000023 - 22 = 1000001, seven digits
  // like the total.
  ViewerModel v = indexed(std::string(1000023, '\n'));
  v.key(key::End);
  const std::string s = v.status("TEMP.TXT");
  EXPECT_EQ(s.size(), 62u);
  EXPECT_NE(s.find("Line #: 1000001 Ttl Lines: 1000023 +1 EOF"), std::string::npos) << s;
  for (int i = 0; i < 100; ++i) v.key(key::Right);  // a column offset of four digits still leaves room
  // The last four of the 62 characters, so EOF must end exactly at the right edge.
  EXPECT_EQ(v.status("TEMP.TXT").substr(58), " EOF");
}

TEST_F(ViewerTest, RightMovesTenColumnsAndLeftReturnsToTheFirst) {
  std::string longline;
  for (int i = 0; i < 12; ++i) longline += std::string(1, char('A' + i)) + "123456789";  // 120 characters
  ViewerModel v = indexed("short\r\n" + longline + "\r\n");
  EXPECT_EQ(v.key(key::Right), ViewMove::Changed);
  EXPECT_EQ(v.column(), 11);
  auto rows = v.page();
  EXPECT_EQ(rows[0], pad80(""));
  EXPECT_EQ(rows[1], longline.substr(10, 80));
  for (int i = 0; i < 4; ++i) v.key(key::Right);
  // Five moves in all: 1 + 5 * 10 = 51.
  EXPECT_EQ(v.column(), 51);
  rows = v.page();
  // From column 51 only 70 of the 120 characters remain, so the row ends in 10 blanks.
  EXPECT_EQ(rows[1], pad80(longline.substr(50)));
  EXPECT_NE(v.status("TEMP.TXT").find(" +51 BOF EOF"), std::string::npos);
  EXPECT_EQ(v.key(key::Left), ViewMove::Changed);
  // One Left goes from 51 straight to 1, not back by ten.
  EXPECT_EQ(v.column(), 1);
  EXPECT_EQ(v.key(key::Left), ViewMove::None);
  EXPECT_EQ(v.page()[1], longline.substr(0, 80));
}

TEST_F(ViewerTest, LinesEndAtLfOrCrLfAndHoldAtMost255Characters) {
  const std::string c255(255, 'c');
  struct Case {
    std::string bytes;
    std::vector<std::string> shown;
  };
  // A terminator right after 255 characters belongs to that line and adds no empty one. Without a
  // terminator the line breaks at 255 and the rest starts a new line, so 600 characters give 255,
  // 255 and 90.
  const Case cases[] = {
      {"", {}},
      {"one", {"one"}},
      {"one\ntwo\r\n", {"one", "two"}},
      {"\n\n", {"", ""}},
      {c255 + "\n" + "x\n", {c255, "x"}},
      {c255 + "\r\n" + "x\n", {c255, "x"}},
      {c255 + "d\n", {c255, "d"}},
      {c255 + "de\r\n", {c255, "de"}},
      {std::string(600, 'e'), {std::string(255, 'e'), std::string(255, 'e'), std::string(90, 'e')}},
      {"abc\rX\n", {"Xbc"}},   // a CR goes back to the first column
      {"\f\rPage\r\n", {"Page"}},  // a form feed shows as nothing
  };
  for (const Case& c : cases) {
    ViewerModel v = indexed(c.bytes);
    ASSERT_EQ(v.total(), std::int64_t(c.shown.size())) << c.bytes.substr(0, 20);
    const auto& index = v.line_index();
    for (std::size_t i = 0; i < c.shown.size(); ++i) {
      // The slice runs to the next line's start, so it still holds the terminator that shown_line
      // must leave out.
      const std::size_t from = index.start(i);
      const std::size_t to = i + 1 < c.shown.size() ? index.start(i + 1) : c.bytes.size();
      EXPECT_EQ(app::shown_line(std::string_view(c.bytes).substr(from, to - from)), c.shown[i]) << i;
    }
  }
}

// Starts of the lines by the rule, one byte at a time: the reference for large files whose lines cross the
// boundaries of the reads.
std::vector<std::uint64_t> reference_starts(const std::string& b) {
  std::vector<std::uint64_t> starts;
  std::size_t ls = 0;
  while (ls < b.size()) {
    starts.push_back(ls);
    std::size_t i = ls, n = 0;
    while (i < b.size() && b[i] != '\n' && n < 255) ++i, ++n;
    // Also reached with n at 255. A line of 254 characters and CR LF counts the CR as its 255th
    // and ends here at the LF.
    if (i < b.size() && b[i] == '\n') {
      ls = i + 1;
    } else if (i + 1 < b.size() && b[i] == '\r' && b[i + 1] == '\n') {
      ls = i + 2;  // 255 characters, then CR LF
    } else {
      // Either the end of the data or a break after 255 characters. At least one character was
      // passed, since an LF at the start is taken above, so the loop always advances.
      ls = i;
    }
  }
  return starts;
}

TEST_F(ViewerTest, LargeFileMatchesTheLineRuleAndStaysCompact) {
  // The fixed seed gives the same bytes on every run.
  std::mt19937 rng(7);
  std::string bytes;
  while (bytes.size() < (3u << 20)) {
    const int len = 250 + int(rng() % 10);  // around the 255 limit
    bytes += std::string(std::size_t(len), 'q');
    const unsigned end = rng() % 3;
    // The doubled CR can push the line over the limit: after 255 characters, CR CR LF is not a CR
    // LF, so those three bytes become a line of their own.
    bytes += end == 0 ? "\n" : end == 1 ? "\r\n" : "\r\r\n";
  }
  ViewerModel v = indexed(bytes);
  const auto expected = reference_starts(bytes);
  ASSERT_EQ(v.total(), std::int64_t(expected.size()));
  for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(v.line_index().start(i), expected[i]) << i;
  // On average no more than one 64-bit offset per line.
  EXPECT_LE(double(v.line_index().memory_bytes()) / double(expected.size()), 8.0);
  // a page reads its own lines only
  v.key(key::PgDn);
  v.page();
  // 24 rows of at most 255 characters plus CR LF, 6168 bytes out of more than 3 MB.
  EXPECT_LE(v.bytes_read_by_pages(), 24u * 257u);
}

TEST_F(ViewerTest, StopWhileIndexingKeepsTheLinesCountedSoFar) {
  std::string bytes;
  for (int i = 0; bytes.size() < (4u << 20); ++i) bytes += "report line " + std::to_string(i) + "\r\n";
  // Opened directly, because indexed() expects the index to run to the end.
  auto v = ViewerModel::open(write(bytes));
  ASSERT_TRUE(v);
  int asked = 0;
  std::uint64_t counted = 0;
  // Returning true from the callback stops the index, which then returns false.
  EXPECT_FALSE(v->index([&](std::uint64_t lines) {
    counted = lines;
    return ++asked == 2;  // Esc arrives after the first read
  }));
  EXPECT_GT(counted, 0u);
  EXPECT_EQ(v->total(), std::int64_t(counted));
  EXPECT_LT(v->total(), std::int64_t(reference_starts(bytes).size()));
  v->key(key::End);
  const auto rows = v->page();
  // The text is numbered from 0, so the last of the counted lines carries counted - 1. It stands
  // on row 23, as after End on a complete file.
  EXPECT_EQ(rows[22], pad80("report line " + std::to_string(counted - 1)));  // the last counted line, whole
  EXPECT_EQ(rows[23], pad80(""));
  EXPECT_NE(v->status("TEMP.TXT").find("Ttl Lines:     " + std::to_string(counted)), std::string::npos);
}

TEST_F(ViewerTest, LeavingDeletesTheFileAndMissingFileIsReported) {
  auto v = ViewerModel::open(write("x\r\n"));
  ASSERT_TRUE(v);
  v->index();
  EXPECT_TRUE(v->leave());
  EXPECT_FALSE(std::filesystem::exists(dir_ / "TEMP.TXT"));
  EXPECT_FALSE(ViewerModel::open((dir_ / "TEMP.TXT").string()).has_value());
}

}  // namespace
