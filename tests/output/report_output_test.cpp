// The device choice, the date range and report runs with the screens' environment: the device opener, the
// keyboard poll and the viewer, on a key script in a fresh data directory.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "common/globals.h"
#include "output/report_output.h"
#include "output/report.h"
#include "store/dict.h"
#include "tests/support/station.h"
#include "tests/support/tempdir.h"
#include "tests/support/screen_fixture.h"
#include "ui/keys.h"

namespace {

namespace key = ui::key;
using testing_support::read_file;
using testing_support::write_file;

reports::ReportDef two_line_report();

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
  // A two-line report run to LPT1: mapped by `settings`, whose opening fails: the text of the box that says
  // why (rows 10 to 18), which a key then closes.
  std::string failed_output_box(const std::string& settings) {
    write_file("TAMARIND.INI", settings);
    tamarind::OUTPUT_NAME = "LPT1:";
    std::string inside;
    script.check([&] {
      for (int r = 10; r <= 18; ++r) inside += chars(r, 3, 76);
    });
    script.key('x');
    {
      reports::ReportRun run(two_line_report(), tamarind::run_env(), false);
      run.finish();
    }
    return inside;
  }

  // Built with the fixture object, before SetUp runs, so the directory is there when the tables
  // are created in it.
  testing_support::TempDataDir dir;
};

TEST_F(ReportOutputTest, DeviceChoiceSetsTheOutputNameAndEscKeepsIt) {
  // One pass through the device choice: the keys, the output name before and after, and the action
  // code it must leave.
  struct Case {
    std::initializer_list<int> keys;
    const char* before;
    const char* after;
    int action;
  };
  // With no earlier answer the highlight starts on SCRN, and each Right moves it one device on.
  // The first Enter takes the device and the second answers the pause. Leaving by Esc or Ctrl-Esc
  // must keep the old name, even when the highlight has moved.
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
    // All the keys must be used up: a procedure that ended early would leave some for the next
    // case.
    EXPECT_TRUE(script.done());
    EXPECT_EQ(output(), c.after) << c.before;
    EXPECT_EQ(tamarind::ACTION, c.action) << c.after;
  }
}

TEST_F(ReportOutputTest, DeviceChoiceScreenAndPause) {
  // The check stands before the keys in the script, so it runs when the procedure first wants
  // input and the screen is already drawn.
  script.check([&] {
    EXPECT_EQ(chars(9, 28, 27), "Please Select Output Device");
    EXPECT_EQ(chars(11, 32, 19), "(SCRN: LPT1: LPT2:)");
    EXPECT_EQ(chars(13, 30, 22), "Press Enter When Ready");
    EXPECT_EQ(attr(9, 28), 0x70);
    EXPECT_EQ(attr(3, 3), 0x0F);
  });
  // The last answer is where the highlight starts; on the pause other keys beep.
  tamarind::DEVICE = "LPT2";
  // The first Enter takes LPT2 without any move of the highlight. On the pause 'x' and Down give
  // one beep each, hence the two beeps, and the second Enter ends it.
  script.keys({key::Enter, 'x', key::Down, key::Enter});
  tamarind::WHERE_TO();
  EXPECT_EQ(output(), "LPT2:");
  EXPECT_EQ(script.beeps, 2);
}

TEST_F(ReportOutputTest, DateRangeSetsTheDatesThenAsksForTheDevice) {
  // Each date is typed and closed with Enter; the two-digit year 95 must be stored as 1995.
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
  // Ctrl-Enter accepts both dates as they stand from the first pass and goes straight on to the
  // device choice, where Esc is pressed.
  script.key(key::CtrlEnter).key(key::Esc);
  // The cursor column tells which date has the cursor after the step back.
  script.check([&] { EXPECT_EQ(ui::screen().cursor.col, 44); });
  script.keys({key::Esc, key::Esc});
  tamarind::DATE_RANGE();
  EXPECT_TRUE(script.done());
  EXPECT_EQ(tamarind::DATE_FROM, store::day_number(1995, 1, 15));
  EXPECT_EQ(output(), "LPT2:");
  EXPECT_EQ(tamarind::ACTION, tamarind::kChange);
}

// Sets a header line and nothing else. With no footer and no page length there is no filling at
// the end, so the expected output is the opening CR, HEADER and the bands printed.
reports::ReportDef two_line_report() {
  reports::ReportDef def;
  def.header = reports::Band("HEADER\r\n");
  return def;
}

// The run environment of a station with its own output name (as a second station has its own globals).
reports::RunEnv station_env(std::string* output_name) {
  // Only the name differs from the usual environment. The run changes the string through this
  // pointer while it is open and puts it back at the end, so the string must outlive the run.
  reports::RunEnv env = tamarind::run_env();
  env.output_name = output_name;
  return env;
}

// The name in the header shows whose job a stretch of a shared device file is.
reports::ReportDef report_of(const std::string& who) {
  reports::ReportDef def;
  def.header = reports::Band("REPORT " + who + "\r\n");
  return def;
}

// Another station's job on a device file: an open-file-description lock on the whole file while it lasts.
struct OtherStationsJob {
  // The lock lives as long as this descriptor; -1 means the job has ended.
  int fd;
  explicit OtherStationsJob(const std::string& path) : fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0666)) {
    // Start and length stay zero, which for a lock counted from SEEK_SET means the whole file,
    // however far it grows. The zeroed l_pid is also required for this kind of lock.
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    // This lock belongs to the open file and not to the process, so it holds off a report run in
    // the same process too. That lets one test play both stations.
    EXPECT_EQ(::fcntl(fd, F_OFD_SETLK, &whole), 0);
    EXPECT_EQ(::write(fd, "THEIRS\f", 7), 7);
  }
  // Closing the only descriptor frees the lock. Setting fd to -1 lets a test end the job early
  // without the destructor closing the descriptor a second time.
  void end() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  ~OtherStationsJob() { end(); }
};

// A script on which every keyboard peek also runs `on_peek` (the device wait looks at the keyboard by peeks).
class PeekingScript : public ui::ScriptBackend {
 public:
  std::function<void()> on_peek;
  // A timeout of 0 is a peek, and only a peek runs the hook; a read that waits does not. The hook
  // comes first, so what it changes is in force before the script answers.
  int read_key(int timeout_ms) override {
    if (timeout_ms == 0 && on_peek) on_peek();
    return ScriptBackend::read_key(timeout_ms);
  }
};

TEST_F(ReportOutputTest, ScreenReportTruncatesALeftoverFileAndIsGoneAfterTheViewer) {
  // Much longer than the report to come: if the file were not cut to nothing first, the rest of
  // the x's would still follow DETAIL.
  write_file(tamarind::station_file("TEMP.TXT"), std::string(5000, 'x') + "\r\n");
  tamarind::OUTPUT_NAME = "TEMP.TXT";
  script.check([&] {
    // The check runs when the viewer asks for its key, so the report must already be complete in
    // the file and its first lines on the screen.
    EXPECT_EQ(read_file(tamarind::station_file("TEMP.TXT")), "\rHEADER\r\nDETAIL\r\n");
    EXPECT_EQ(chars(1, 1, 8), "HEADER  ");
    EXPECT_EQ(chars(2, 1, 8), "DETAIL  ");
  });
  script.key(key::Esc);
  {
    reports::ReportRun run(two_line_report(), tamarind::run_env(), false);
    // While the run is open the name carries a "+", so that the report is added after the opening
    // CR instead of replacing it. The end of the run takes the "+" off again.
    EXPECT_EQ(output(), "+TEMP.TXT");
    EXPECT_TRUE(run.print(reports::Band("DETAIL\r\n")));
    run.finish();
  }
  EXPECT_TRUE(script.done());
  EXPECT_EQ(output(), "TEMP.TXT");
  EXPECT_FALSE(std::filesystem::exists(tamarind::station_file("TEMP.TXT")));
}

TEST_F(ReportOutputTest, CtrlCMidReportShowsTheOutputOnlyWhenTheReportSaysSo) {
  for (const bool show : {true, false}) {
    tamarind::OUTPUT_NAME = "TEMP.TXT";
    bool viewed = false;
    // Both keys are waiting when the first band is printed. ONE is written before the poll meets
    // Ctrl-C, so it is in the file although its print returns false, and TWO is dropped.
    script.key('q').key(key::ctrl('C'));  // 'q' is swallowed by the poll, Ctrl-C abandons
    if (show) script.check([&] { viewed = true; }).key(key::Esc);
    {
      // finish() is not called here: leaving the scope must close the report, put the name back
      // and, when asked, show the output.
      reports::ReportRun run(two_line_report(), tamarind::run_env(), show);
      EXPECT_FALSE(run.print(reports::Band("ONE\r\n")));
      EXPECT_FALSE(run.print(reports::Band("TWO\r\n")));
    }
    EXPECT_TRUE(script.done()) << show;
    EXPECT_EQ(viewed, show);
    EXPECT_EQ(output(), "TEMP.TXT");
    // The viewer's way out removes the file. When the report is not shown the file stays, and its
    // text can be checked.
    EXPECT_EQ(std::filesystem::exists(tamarind::station_file("TEMP.TXT")), !show);
    if (!show) {
      EXPECT_EQ(read_file(tamarind::station_file("TEMP.TXT")), "\rHEADER\r\nONE\r\n");
    }
  }
}

TEST_F(ReportOutputTest, OutputThatCannotBeOpenedOrWrittenIsReportedOnceAndWaitsForAKey) {
  // On Linux /dev/full opens without trouble but refuses every write for lack of space. It gives
  // the write failure, while the missing directory below gives the failure to open.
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
      // 0xC9 is the upper left corner of a double-line frame in the PC character set, so the box
      // must begin at row 9, column 2.
      EXPECT_EQ(chars(9, 2, 1), "\xC9");
    });
    script.key('x');
    {
      reports::ReportRun run(two_line_report(), tamarind::run_env(), false);
      // print answers whether the run goes on, not whether the text got out, so it is true even
      // here. The failure is asked for with report().ok().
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
    // No band is printed, yet the run still gives its opening CR and its header.
    run.finish();
  }
  EXPECT_EQ(read_file("LPT2.PRN"), "EARLIER\f\rHEADER\r\n");
  EXPECT_TRUE(script.done());
}

TEST_F(ReportOutputTest, RunsToOneDeviceReachItOneAfterTheOtherEachWhole) {
  std::string name_a = "LPT1:", name_b = "LPT1:";
  {
    // Run A begins first and is still open while B begins and ends, so B's job must come first in
    // the file. A's lines from before and after B must stay together in one piece.
    reports::ReportRun a(report_of("A"), station_env(&name_a), false);
    EXPECT_TRUE(a.print(reports::Band("A1\r\n")));
    EXPECT_EQ(read_file("LPT1.PRN"), "");  // nothing reaches the printer before the run has ended
    {
      reports::ReportRun b(report_of("B"), station_env(&name_b), false);
      EXPECT_TRUE(b.print(reports::Band("B1\r\n")));
      b.finish();
    }
    EXPECT_TRUE(a.print(reports::Band("A2\r\n")));
    a.finish();
  }
  EXPECT_EQ(read_file("LPT1.PRN"), "\rREPORT B\r\nB1\r\n\rREPORT A\r\nA1\r\nA2\r\n");
  EXPECT_EQ(name_a, "LPT1:");
  EXPECT_TRUE(script.done());
}

TEST_F(ReportOutputTest, TwoStationsPrintingAtOnceGiveTwoUnbrokenJobs) {
  // Long enough that each station has 10000 lines behind it at the meeting point and 10000 still
  // to go.
  constexpr int kBands = 20000;
  // Each station prints half its listing, waits until the other has too, and then both go on at once.
  auto listing = [](const std::string& who, const std::function<void()>& halfway) {
    // Each station has a name of its own, since the run changes it while it is open.
    std::string name = "LPT1:";
    reports::ReportRun run(report_of(who), station_env(&name), false);
    for (int i = 0; i < kBands; ++i) {
      // Called once, before band 10000 is printed, with the run still open.
      if (i == kBands / 2) halfway();
      run.print(reports::Band(who + " " + std::to_string(i) + "\r\n"));
    }
    run.finish();
  };
  {
    testing_support::Station other([&](int in, int out) {
      listing("B", [&] {
        // B reports before it waits, and A listens before it answers, so neither can block the
        // other. Neither goes on until both have printed half.
        testing_support::tell(out, 'h');
        testing_support::hear(in);
      });
      testing_support::tell(out, 'd');
    });
    listing("A", [&] {
      EXPECT_EQ(other.receive(), 'h');
      other.send('g');
    });
    // B sends 'd' after its finish(), so its job is complete before the file is read below.
    EXPECT_EQ(other.receive(), 'd');
  }
  auto job = [&](const std::string& who) {
    std::string j = "\rREPORT " + who + "\r\n";
    for (int i = 0; i < kBands; ++i) j += who + " " + std::to_string(i) + "\r\n";
    return j;
  };
  const std::string printed = read_file("LPT1.PRN");
  // Either station may come first, but no line of one may lie inside the other's job. The
  // comparison is made as a plain truth value so that a failure shows the size and 60 characters,
  // not two whole listings.
  EXPECT_TRUE(printed == job("A") + job("B") || printed == job("B") + job("A"))
      << printed.size() << " bytes: " << testing::PrintToString(printed.substr(0, 60));
}

TEST_F(ReportOutputTest, PrintCommandGetsOneJobPerRunBeginningWithItsCarriageReturn) {
  // The bar makes the setting a command that gets the job on its standard input. It writes END
  // only once that input is closed, so each END in the file stands for one command that read its
  // job to the end.
  write_file("TAMARIND.INI", "LPT2 = |sh -c 'cat >> jobs.txt && echo END >> jobs.txt'\n");
  tamarind::OUTPUT_NAME = "LPT2:";
  for (int run_no = 0; run_no < 2; ++run_no) {
    reports::ReportRun run(two_line_report(), tamarind::run_env(), false);
    EXPECT_TRUE(run.print(reports::Band("ONE\r\n")));
    run.finish();
    EXPECT_TRUE(run.report().ok());
  }
  EXPECT_EQ(read_file("jobs.txt"), "\rHEADER\r\nONE\r\nEND\n\rHEADER\r\nONE\r\nEND\n");
  EXPECT_TRUE(script.done());
}

TEST_F(ReportOutputTest, APrinterBusyWithAnotherStationsJobIsWaitedForInABox) {
  PeekingScript peeking;
  ui::screen().set_backend(&peeking);
  tamarind::OUTPUT_NAME = "LPT1:";

  // The other job ends while the box shows: this one follows it.
  OtherStationsJob other("LPT1.PRN");
  // peeks counts every look at the keyboard, waits only those made while the waiting box is on the
  // screen.
  int waits = 0, peeks = 0;
  peeking.on_peek = [&] {
    if (++peeks == 50) other.end();  // never wait for ever, whatever the screen shows
    // The bars keep the end of one row from joining the start of the next into text that is not on
    // the screen.
    const std::string box = chars(10, 12, 58) + "|" + chars(12, 12, 58) + "|" + chars(14, 12, 58);
    // The hook may also run when the box is not showing; such peeks count towards the limit of 50
    // but not as waits.
    if (box.find("Waiting For LPT1: (LPT1.PRN)") == std::string::npos) return;
    EXPECT_NE(box.find("Another station is printing to it."), std::string::npos) << box;
    EXPECT_NE(box.find("Press Esc to stop waiting"), std::string::npos) << box;
    // The lock is freed at the second sight of the box, which shows that the box stays up between
    // two looks. A final count of exactly 2 then means that no peek found the box after the lock
    // was free.
    if (++waits == 2) other.end();
  };
  {
    reports::ReportRun run(two_line_report(), tamarind::run_env(), false);
    run.finish();
    EXPECT_TRUE(run.report().ok());
  }
  EXPECT_EQ(waits, 2);
  EXPECT_EQ(read_file("LPT1.PRN"), "THEIRS\f\rHEADER\r\n");
  EXPECT_EQ(chars(12, 12, 58), std::string(58, ' '));  // the box is gone

  // Esc gives the job up: nothing is printed, and the box that follows says so.
  OtherStationsJob again("LPT1.PRN");
  // This time nothing frees the lock, so only Esc can end the wait.
  peeking.on_peek = nullptr;
  bool told = false;
  // Esc answers the waiting box. The check then runs when the next box wants its key, and 'x'
  // closes that one.
  peeking.key(key::Esc).check([&] {
    std::string inside;
    for (int r = 10; r <= 17; ++r) inside += chars(r, 3, 76) + "|";
    EXPECT_NE(inside.find("Cannot Print To LPT1:"), std::string::npos) << inside;
    EXPECT_NE(inside.find("nothing was printed"), std::string::npos) << inside;
    told = true;
  });
  peeking.key('x');
  {
    reports::ReportRun run(two_line_report(), tamarind::run_env(), false);
    run.finish();
    EXPECT_FALSE(run.report().ok());
  }
  EXPECT_TRUE(told);
  EXPECT_TRUE(peeking.done());
  // The second THEIRS is what the lock holder itself wrote; the run that was given up adds neither
  // CR nor header.
  EXPECT_EQ(read_file("LPT1.PRN"), "THEIRS\f\rHEADER\r\nTHEIRS\f");
  // peeking is local to this test, so the screen must stop pointing at it before it goes out of
  // scope.
  ui::screen().set_backend(&script);
}

TEST_F(ReportOutputTest, TheReasonAnOutputFailedIsShownWhole) {
  const std::string path = "/no/such/directory/for/the/counter/printer/of/the/back/office/lp0";
  const std::string inside = failed_output_box("LPT1 = " + path + "\n");
  auto squeezed = [](std::string s) {  // the text without the blanks of its layout
    std::string out;
    for (char c : s)
      if (c != ' ') out += c;
    return out;
  };
  EXPECT_NE(squeezed(inside).find(squeezed(path + "): No such file or directory")), std::string::npos) << inside;
  EXPECT_TRUE(script.done());
}

// A printer mapped to a data file prints nothing into it: the opening is refused and the box says why.
TEST_F(ReportOutputTest, APrinterMappedToADataFileIsRefused) {
  write_file("CUSTOMER.DAT", "the customers");
  const std::string inside = failed_output_box("LPT1 = CUSTOMER.DAT\n");
  EXPECT_NE(inside.find("LPT1 is mapped to a data file"), std::string::npos) << inside;
  EXPECT_TRUE(script.done());
  EXPECT_EQ(read_file("CUSTOMER.DAT"), "the customers");
}

TEST_F(ReportOutputTest, EveryStationHasItsOwnScreenReport) {
  tamarind::OUTPUT_NAME = "TEMP.TXT";
  // The path is taken once here and compared with the one the other station works out for itself.
  const std::string mine = tamarind::station_file("TEMP.TXT");
  EXPECT_NE(mine, "TEMP.TXT");
  script.check([&] {
    // Meanwhile another station on the same data directory shows a screen report and leaves it with Esc.
    testing_support::Station other([&](int, int out) {
      ui::ScriptBackend keys;
      keys.check([] {}).key(key::Esc);  // for the viewer, not for the keyboard poll of the run
      // The other station answers its viewer from its own script, so it does not use up the PgDn
      // and Esc meant for this station.
      ui::screen().set_backend(&keys);
      const std::string theirs = tamarind::station_file("TEMP.TXT");
      std::string name = "TEMP.TXT";
      {
        reports::ReportRun run(report_of("B"), station_env(&name), false);
        run.finish();
      }
      // One letter carries three findings back: the paths differ, all its keys were used, and its
      // own file is gone.
      const bool apart = theirs != mine && keys.done() && !std::filesystem::exists(theirs);
      // Removes the directory that held the other station's file; if it were shared with this
      // station, the read of mine below would fail.
      std::filesystem::remove_all(std::filesystem::path(theirs).parent_path());
      testing_support::tell(out, apart ? 'd' : 'f');
    });
    EXPECT_EQ(other.receive(), 'd');
    // Checked after the other station has finished: its run must have left both this station's
    // file and the viewer's screen untouched.
    EXPECT_EQ(read_file(mine), "\rHEADER\r\nDETAIL\r\n");
    EXPECT_EQ(chars(1, 1, 8), "HEADER  ");
  });
  script.key(key::PgDn).key(key::Esc);
  {
    reports::ReportRun run(two_line_report(), tamarind::run_env(), false);
    EXPECT_TRUE(run.print(reports::Band("DETAIL\r\n")));
    run.finish();
  }
  EXPECT_TRUE(script.done());
  EXPECT_FALSE(std::filesystem::exists(mine));
  EXPECT_FALSE(std::filesystem::exists("TEMP.TXT"));  // nothing of it in the data directory
}

}  // namespace
