// The viewer screen on a key script: the page and the status line, moves that change nothing, Esc while
// indexing, the missing file, and the file gone after leaving.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "output/report_output.h"
#include "tests/support/tempdir.h"
#include "tests/support/screen_fixture.h"
#include "ui/keys.h"

namespace {

namespace key = ui::key;
using testing_support::write_file;

std::string numbered_lines(int n, int width = 0) {
  std::string s;
  for (int i = 1; i <= n; ++i) {
    std::string l = "line " + std::to_string(i);
    if (width) l.resize(std::size_t(width), '.');
    s += l + "\r\n";
  }
  return s;
}

class ViewerScreenTest : public ScreenTest {
 protected:
  std::string status() { return chars(25, 1, 62); }
  static std::string screen_file() { return tamarind::station_file("TEMP.TXT"); }
  testing_support::TempDataDir dir;
};

TEST_F(ViewerScreenTest, ShortFileEveryMoveKeepsLineOneAndNothingIsRedrawn) {
  write_file(screen_file(), numbered_lines(5));
  script.check([] {});  // keys come after the index (a key waiting while indexing is dropped)
  const std::string expected_status =
      " File: TEMP.TXT      Line #: 1 Ttl Lines:     5 +1 BOF EOF";
  script.check([&] {
    EXPECT_EQ(chars(1, 1, 10), "line 1    ");
    EXPECT_EQ(chars(5, 1, 10), "line 5    ");
    EXPECT_EQ(chars(6, 1, 80), std::string(80, ' '));
    EXPECT_EQ(status(), expected_status + std::string(62 - expected_status.size(), ' '));
    EXPECT_EQ(attr(1, 1), 0x0B);
    EXPECT_EQ(attr(25, 1), 0x1F);
    EXPECT_EQ(chars(25, 64, 4), "Mem:");
    const std::string mem = chars(25, 68, 12);
    EXPECT_NE(mem.find_first_of("123456789"), std::string::npos) << mem;
    ui::screen().cells.at(1, 1).ch = '#';  // a redraw would put "l" back
  });
  script.keys({key::Home, key::End, key::PgUp, key::PgDn, key::Down, key::Up, '+', '-', key::KpPlus,
               key::KpMinus, 'z'});
  script.check([&] {
    EXPECT_EQ(chars(1, 1, 6), "#ine 1");
    EXPECT_EQ(status().substr(0, expected_status.size()), expected_status);
  });
  script.key(key::Esc);
  tamarind::VIEWFILE("TEMP.TXT");
  EXPECT_TRUE(script.done());
  EXPECT_FALSE(std::filesystem::exists(screen_file()));
  EXPECT_EQ(chars(1, 1, 6), "      ");  // the screen under the viewer is back
}

TEST_F(ViewerScreenTest, PagesAndColumnsMove) {
  write_file(screen_file(), numbered_lines(60, 100));
  script.check([] {});  // keys come after the index (a key waiting while indexing is dropped)
  script.keys({key::PgDn});
  script.check([&] {
    EXPECT_EQ(chars(1, 1, 8), "line 25.");
    EXPECT_EQ(status().substr(0, 50), " File: TEMP.TXT      Line #: 25 Ttl Lines:     60 ");
  });
  script.keys({key::End, key::Right});
  script.check([&] {
    EXPECT_EQ(chars(1, 1, 80), std::string(80, '.'));  // line 38 from column 11
    EXPECT_EQ(chars(23, 1, 10), "..........");          // the last line on row 23, row 24 blank
    EXPECT_EQ(chars(24, 1, 10), "          ");
    EXPECT_NE(status().find("Line #: 38 Ttl Lines:     60 +11 EOF"), std::string::npos) << status();
  });
  script.keys({key::Right, key::Left, '-'});
  script.check([&] {
    EXPECT_EQ(chars(1, 1, 8), "line 26.");
    EXPECT_NE(status().find("+1 "), std::string::npos) << status();
  });
  script.key(key::Esc);
  tamarind::VIEWFILE("TEMP.TXT");
  EXPECT_TRUE(script.done());
}

// Keys are seen only after the first reads of the index, so Esc stops it part way.
class LateKeys : public ui::ScriptBackend {
 public:
  int quiet_peeks = 2;
  int read_key(int timeout_ms) override {
    if (timeout_ms == 0 && quiet_peeks > 0) {
      --quiet_peeks;
      return -1;
    }
    return ScriptBackend::read_key(timeout_ms);
  }
};

TEST_F(ViewerScreenTest, EscWhileIndexingKeepsTheLinesCountedSoFar) {
  const int lines = 400000;  // 6 MB: several reads
  write_file(screen_file(), numbered_lines(lines, 13));
  LateKeys late;
  ui::screen().set_backend(&late);
  long long total = 0;
  late.keys({'x', key::Esc});  // 'x' is dropped, Esc stops the index
  late.check([&] {
    const std::string s = chars(25, 1, 62);
    const std::size_t at = s.find("Ttl Lines:");
    ASSERT_NE(at, std::string::npos);
    total = std::stoll(s.substr(at + 10));
  });
  late.key(key::End);
  late.check([&] {
    EXPECT_NE(chars(25, 1, 62).find("Line #: " + std::to_string(total - 22) + " "), std::string::npos);
    EXPECT_EQ(chars(23, 1, 5), "line ");
    EXPECT_EQ(chars(24, 1, 5), "     ");
  });
  late.key(key::Esc);
  tamarind::VIEWFILE("TEMP.TXT");
  ui::screen().set_backend(&script);
  EXPECT_TRUE(late.done());
  EXPECT_GT(total, 0);
  EXPECT_LT(total, lines);
  EXPECT_FALSE(std::filesystem::exists(screen_file()));
}

TEST_F(ViewerScreenTest, CtrlEscAndCtrlCLeaveAtOnceAlsoWhileIndexing) {
  for (const int leave : {key::CtrlEsc, key::ctrl('C')}) {
    for (const bool indexing : {false, true}) {
      write_file(screen_file(), numbered_lines(60));
      if (!indexing) script.check([] {}).key(key::PgDn);  // keys after the index
      script.key(leave);
      tamarind::VIEWFILE("TEMP.TXT");
      EXPECT_TRUE(script.done()) << leave << " " << indexing;
      EXPECT_FALSE(std::filesystem::exists(screen_file()));
      EXPECT_EQ(chars(1, 1, 6), "      ");
    }
  }
}

TEST_F(ViewerScreenTest, MissingFileShowsFileNotFoundUntilAnyKey) {
  script.check([&] {
    EXPECT_EQ(chars(9, 23, 1), "\xC9");
    EXPECT_EQ(chars(17, 59, 1), "\xBC");
    EXPECT_EQ(attr(9, 23), 0x4E);
    std::string inside;
    for (int r = 10; r <= 16; ++r) inside += chars(r, 24, 35) + "|";
    EXPECT_NE(inside.find("File Not Found!"), std::string::npos) << inside;
    EXPECT_NE(inside.find("Press any key to Return..."), std::string::npos) << inside;
  });
  script.key('q');
  tamarind::VIEWFILE("TEMP.TXT");
  EXPECT_TRUE(script.done());
  EXPECT_EQ(chars(9, 23, 1), " ");
}

}  // namespace
