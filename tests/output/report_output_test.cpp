// The device choice, the date range and report runs with the screens' environment: the device opener, the
// keyboard poll and the viewer, on a key script in a fresh data directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/globals.h"
#include "output/report_output.h"
#include "output/report.h"
#include "store/dict.h"
#include "tests/support/tempdir.h"
#include "tests/ui/screen_fixture.h"
#include "ui/keys.h"

namespace {

namespace key = ui::key;
using testing_support::read_file;
using testing_support::write_file;

class ReportOutputTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    store::CREATE(MASTER);
    store::CREATE(INVHEAD);
    tamarind::OUTPUT_NAME = "";
    tamarind::DEVICE = "";
    tamarind::ACTION = tamarind::kChange;
  }
  std::string output() const { return tamarind::OUTPUT_NAME.trimmed(); }

  testing_support::TempDataDir dir;
};

TEST_F(ReportOutputTest, DeviceChoiceSetsTheOutputNameAndEscKeepsIt) {
  struct Case {
    std::initializer_list<int> keys;
    const char* before;
    const char* after;
    int action;
  };
  const Case cases[] = {
      {{key::Enter, key::Enter}, "LPT2:", "TEMP.TXT", tamarind::kDone},
      {{key::Right, key::Enter, key::Enter}, "", "LPT1:", tamarind::kDone},
      {{key::Right, key::Right, key::Enter, key::CtrlEnter}, "", "LPT2:", tamarind::kDone},
      {{key::CtrlEnter}, "LPT1:", "TEMP.TXT", tamarind::kDone},     // completes on the highlighted SCRN
      {{key::Right, key::Esc}, "LPT2:", "LPT2:", tamarind::kChange},  // Esc back to the first stop
      {{key::Right, key::CtrlEsc}, "", "", tamarind::kChange},
  };
  for (const Case& c : cases) {
    tamarind::OUTPUT_NAME = c.before;
    tamarind::DEVICE = "";
    tamarind::ACTION = tamarind::kChange;
    script.keys(c.keys);
    tamarind::WHERE_TO();
    EXPECT_TRUE(script.done());
    EXPECT_EQ(output(), c.after) << c.before;
    EXPECT_EQ(tamarind::ACTION, c.action) << c.after;
  }
}

TEST_F(ReportOutputTest, DeviceChoiceScreenAndPause) {
  script.check([&] {
    EXPECT_EQ(chars(9, 28, 27), "Please Select Output Device");
    EXPECT_EQ(chars(11, 32, 19), "(SCRN: LPT1: LPT2:)");
    EXPECT_EQ(chars(13, 30, 22), "Press Enter When Ready");
    EXPECT_EQ(attr(9, 28), 0x70);
    EXPECT_EQ(attr(3, 3), 0x0F);
  });
  // The last answer is where the highlight starts; on the pause other keys beep.
  tamarind::DEVICE = "LPT2";
  script.keys({key::Enter, 'x', key::Down, key::Enter});
  tamarind::WHERE_TO();
  EXPECT_EQ(output(), "LPT2:");
  EXPECT_EQ(script.beeps, 2);
}

TEST_F(ReportOutputTest, DateRangeSetsTheDatesThenAsksForTheDevice) {
  script.text("01/15/95").key(key::Enter).text("03/31/95").key(key::Enter);
  script.keys({key::Right, key::Enter, key::Enter});  // the device choice
  tamarind::DATE_RANGE();
  EXPECT_TRUE(script.done());
  EXPECT_EQ(tamarind::DATE_FROM, store::day_number(1995, 1, 15));
  EXPECT_EQ(tamarind::DATE_TO, store::day_number(1995, 3, 31));
  EXPECT_EQ(output(), "LPT1:");
  EXPECT_EQ(tamarind::ACTION, tamarind::kDone);

  // Esc in the device choice comes back to the second date; Esc twice more leaves with the action code 2.
  tamarind::OUTPUT_NAME = "LPT2:";
  script.key(key::CtrlEnter).key(key::Esc);
  script.check([&] { EXPECT_EQ(ui::screen().cursor.col, 44); });
  script.keys({key::Esc, key::Esc});
  tamarind::DATE_RANGE();
  EXPECT_TRUE(script.done());
  EXPECT_EQ(tamarind::DATE_FROM, store::day_number(1995, 1, 15));
  EXPECT_EQ(output(), "LPT2:");
  EXPECT_EQ(tamarind::ACTION, tamarind::kChange);
}

reports::ReportDef two_line_report() {
  reports::ReportDef def;
  def.header = reports::Band("HEADER\r\n");
  return def;
}

TEST_F(ReportOutputTest, ScreenReportTruncatesALeftoverFileAndIsGoneAfterTheViewer) {
  write_file("TEMP.TXT", std::string(5000, 'x') + "\r\n");
  tamarind::OUTPUT_NAME = "TEMP.TXT";
  script.check([&] {
    EXPECT_EQ(read_file("TEMP.TXT"), "\rHEADER\r\nDETAIL\r\n");
    EXPECT_EQ(chars(1, 1, 8), "HEADER  ");
    EXPECT_EQ(chars(2, 1, 8), "DETAIL  ");
  });
  script.key(key::Esc);
  {
    reports::ReportRun run(two_line_report(), tamarind::run_env(), false);
    EXPECT_EQ(output(), "+TEMP.TXT");
    EXPECT_TRUE(run.print(reports::Band("DETAIL\r\n")));
    run.finish();
  }
  EXPECT_TRUE(script.done());
  EXPECT_EQ(output(), "TEMP.TXT");
  EXPECT_FALSE(std::filesystem::exists("TEMP.TXT"));
}

TEST_F(ReportOutputTest, CtrlCMidReportShowsTheOutputOnlyWhenTheReportSaysSo) {
  for (const bool show : {true, false}) {
    tamarind::OUTPUT_NAME = "TEMP.TXT";
    bool viewed = false;
    script.key('q').key(key::ctrl('C'));  // 'q' is swallowed by the poll, Ctrl-C abandons
    if (show) script.check([&] { viewed = true; }).key(key::Esc);
    {
      reports::ReportRun run(two_line_report(), tamarind::run_env(), show);
      EXPECT_FALSE(run.print(reports::Band("ONE\r\n")));
      EXPECT_FALSE(run.print(reports::Band("TWO\r\n")));
    }
    EXPECT_TRUE(script.done()) << show;
    EXPECT_EQ(viewed, show);
    EXPECT_EQ(output(), "TEMP.TXT");
    EXPECT_EQ(std::filesystem::exists("TEMP.TXT"), !show);
    if (!show) {
      EXPECT_EQ(read_file("TEMP.TXT"), "\rHEADER\r\nONE\r\n");
    }
  }
}

TEST_F(ReportOutputTest, OutputThatCannotBeOpenedOrWrittenIsReportedOnceAndWaitsForAKey) {
  write_file("TAMARIND.INI", "LPT1 = /dev/full\n");
  struct Case {
    const char* name;
    const char* shown;
  };
  for (const Case& c : {Case{"NO_SUCH_DIR/OUT.TXT", "Cannot Print To NO_SUCH_DIR/OUT.TXT"},
                        Case{"LPT1:", "Cannot Print To LPT1:"}}) {
    tamarind::OUTPUT_NAME = c.name;
    bool seen = false;
    script.check([&] {
      seen = true;
      const std::string row = chars(11, 2, 78);
      EXPECT_NE(row.find(c.shown), std::string::npos) << row;
      EXPECT_EQ(chars(9, 2, 1), "\xC9");
    });
    script.key('x');
    {
      reports::ReportRun run(two_line_report(), tamarind::run_env(), false);
      EXPECT_TRUE(run.print(reports::Band("ONE\r\n")));
      run.finish();
      EXPECT_FALSE(run.report().ok());
    }
    EXPECT_TRUE(seen) << c.name;
    EXPECT_TRUE(script.done()) << c.name;  // one message, one key
    EXPECT_EQ(output(), c.name);
    EXPECT_EQ(chars(11, 11, 10), "          ");  // the box is gone again
  }
}

TEST_F(ReportOutputTest, DeviceOutputIsAppendedNeverTruncated) {
  write_file("LPT2.PRN", "EARLIER\f");
  tamarind::OUTPUT_NAME = "LPT2:";
  {
    reports::ReportRun run(two_line_report(), tamarind::run_env(), false);
    run.finish();
  }
  EXPECT_EQ(read_file("LPT2.PRN"), "EARLIER\f\rHEADER\r\n");
  EXPECT_TRUE(script.done());
}

}  // namespace
