/*
 * Checks printed reports byte by byte, from a single band up to a whole run. A band is fixed text
 * with fields whose bindings are called when it is rendered. A Report stacks bands on pages
 * between header and footer, and a ReportRun puts the opening CR, the key polling and the viewing
 * around a Report. PAGE and LINE are globals shared by the reports, so a test reads them while its
 * own report is the latest one. A run needs finish() before its file and the restored output name
 * are checked.
 */
#include "output/report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <unistd.h>

#include "tests/support/memory_outputs.h"
#include "ui/keys.h"

using namespace store::literals;

namespace {

using reports::Band;
using reports::BandLayout;
using reports::Report;
using reports::ReportDef;
using reports::ReportRun;
using reports::RunEnv;
using Outputs = testing_support::MemoryOutputs;


// The binding reads the global PAGE at each call instead of capturing a number, so the same header
// band shows 1 on the first page and 2 on the next.
reports::Binding page_number() {
  return [] { return reports::FieldValue{static_cast<long long>(reports::PAGE)}; };
}

// A 2-line header "Page :" with the page number (@n3) at column 8, a 1-line footer of dashes with FF.
ReportDef small_report(int body_length) {
  ReportDef def;
  def.body_length = body_length;
  // The offset counts from 0: "Page :" takes 0 to 5, and the 3-character field covers 7 to 9, the
  // last blanks before the CR.
  def.header = Band("Page :    \r\n\r\n").field(7, "@n3", page_number());
  def.footer = Band("-----\r\n\f");
  return def;
}

// Gives exactly n line feeds, so a band built from it takes n lines of a page body.
std::string lines(int n, char c) {
  std::string s;
  for (int i = 0; i < n; ++i) s += std::string(1, c) + "\r\n";
  return s;
}

// CR and FF add no line, so a footer such as "-----\r\n\f" counts as one.
TEST(ReportBands, LineCountIsTheNumberOfLineFeeds) {
  EXPECT_EQ(Band("\r").lines(), 0);
  EXPECT_EQ(Band("a\r\nb\r\n\f").lines(), 2);
  EXPECT_EQ(Band("\n\n\r\n").lines(), 3);
}

TEST(ReportBands, LayoutPlacesTextsAndFieldsAtRowsAndColumns) {
  std::string name = "ACME";
  // Rows and columns count from 1 here, while Band::field takes an offset from 0. The argument of
  // build adds the closing FF.
  Band b = BandLayout(3)
               .text(1, 3, "Name:")
               .field(1, 9, 6, [&] { return reports::FieldValue{name}; })
               .text(3, 1, "Qty")
               .field(3, 5, "@n-5.1", [] { return reports::FieldValue{-2.25_dec}; })
               .build(true);
  EXPECT_EQ(b.lines(), 3);
  // Unrendered fields are blanks, and a row is only as long as its rightmost item: row 1 ends at
  // column 14 (9 + 6 - 1), row 3 at column 9.
  EXPECT_EQ(b.text(), "  Name:       \r\n\r\nQty      \r\n\f");
  EXPECT_EQ(b.render(), "  Name: ACME  \r\n\r\nQty  -2.3\r\n\f");
  name = "BOLTS INC";  // the value is taken when the band is printed, cut to the width
  EXPECT_EQ(b.render(), "  Name: BOLTS \r\n\r\nQty  -2.3\r\n\f");
}

TEST(ReportBands, FieldMustLieOnOneLineOfTheText) {
  auto v = [] { return reports::FieldValue{std::string("x")}; };
  // Offset 1 with width 3 would cover "b", CR and LF, so the field would overwrite the line end.
  EXPECT_THROW(Band("ab\r\ncd").field(1, 3, v), std::invalid_argument);
  // The field would need offsets 2 to 4, but the text ends at 3.
  EXPECT_THROW(Band("abcd").field(2, 3, v), std::invalid_argument);
  // An unknown picture is refused when the field is added, not first when the band is printed.
  EXPECT_THROW(Band("abcd").field(0, "@q3", v), std::invalid_argument);
  EXPECT_NO_THROW(Band("abcd").field(1, 3, v));
}

TEST(ReportFields, PicturesFormatAsPrinted) {
  using reports::FieldValue;
  struct Case {
    const char* picture;
    FieldValue value;
    const char* shown;
  };
  // The number after @n is the whole width, sign and point included, and a value that cannot fit
  // prints as "#". Rounding is half away from zero and comes before the fit is judged: 9.999
  // becomes 10.00, just 5 wide. In a @P picture a number gets leading zeros, so the 8 digits of
  // 12345678 fill nine places as 012-34-5678.
  const Case cases[] = {
      {"@s5", FieldValue{std::string("abcdefg")}, "abcde"},
      {"@s5", FieldValue{std::string("ab")}, "ab   "},
      {"@n3", FieldValue{1LL}, "  1"},
      {"@n3", FieldValue{1000LL}, "###"},
      {"@n-9", FieldValue{-5.0_dec}, "       -5"},
      {"@n-12.4", FieldValue{12.5_dec}, "     12.5000"},
      {"@n7.2", FieldValue{2.675_dec}, "   2.68"},
      {"@n7.2", FieldValue{1.005_dec}, "   1.01"},
      {"@n7.2", FieldValue{92.36875_dec}, "  92.37"},  // the exact value, rounded only as it is printed
      {"@n-7.2", FieldValue{-0.001_dec}, "   0.00"},
      {"@n5.2", FieldValue{9.999_dec}, "10.00"},
      {"@n5.4", FieldValue{0.05_dec}, ".0500"},  // as on the screens: a fraction drops its zero to fit
      {"@n6.5", FieldValue{0.125_dec}, ".12500"},
      {"@n7.4", FieldValue{0.0625_dec}, " 0.0625"},
      {"@n-9", FieldValue{2.5_dec}, "        3"},
      {"@d1", FieldValue{4LL}, "01/01/01"},
      {"@d1", FieldValue{81527LL}, "03/15/24"},
      {"@d1", FieldValue{72686.0_dec}, "12/31/99"},
      {"@d1", FieldValue{0LL}, "        "},
      {"@d1", FieldValue{-5LL}, "        "},
      {"@d1", FieldValue{600000000LL}, "########"},  // past the last day of 9999
      {"@P(###)###-####P", FieldValue{std::string("(555)123-4567")}, "(555)123-4567"},
      {"@P(###)###-####P", FieldValue{5551234567.0_dec}, "(555)123-4567"},
      {"@P###-##-####P", FieldValue{12345678LL}, "012-34-5678"},
      {"@P###-##-####P", FieldValue{std::string("")}, "   -  -    "},
      {"@P###-##-####P", FieldValue{0LL}, "000-00-0000"},
      {"@P(###)###-####P", FieldValue{std::string("5551234")}, "(555)123-4   "},  // digits fill from the left
  };
  for (const Case& c : cases)
    EXPECT_EQ(reports::format_report_field(c.picture, 0, c.value), c.shown) << c.picture;
  // Here the second argument, 4, sets the width: text is cut to it, and a number is left-aligned,
  // unlike under @n.
  EXPECT_EQ(reports::format_report_field("", 4, FieldValue{std::string("toolong")}), "tool");
  EXPECT_EQ(reports::format_report_field("", 4, FieldValue{7LL}), "7   ");
}

TEST(ReportPages, NoRecordsPrintsHeaderClosingBandAndOneFilledFooter) {
  Outputs out;
  std::string output_name = "TEMP.TXT";
  std::vector<std::string> viewed;
  // The run gets a pointer to the name because it changes the name while printing. A key of 0
  // means that none is waiting.
  RunEnv env{&output_name, out.opener(), [] { return 0; },
             [&](const std::string& f) { viewed.push_back(f); }};
  {
    ReportRun run(small_report(5), env, false);
    EXPECT_EQ(output_name, "+TEMP.TXT");  // the report proper appends after the opening CR
    EXPECT_TRUE(run.print(Band("TOTAL 0\r\n")));
    run.finish();
  }
  EXPECT_EQ(out.files["TEMP.TXT"],
            "\r"                      // opening CR
            "Page :   1\r\n\r\n"      // header
            "TOTAL 0\r\n"             // closing band: 1 of 5 body lines
            "\r\n\n\n\n"              // fill: CR and 4 LF
            "-----\r\n\f");           // footer
  // The plain name comes first and starts the file afresh for the opening CR; the "+" name then
  // appends the pages.
  EXPECT_EQ(out.opened, (std::vector<std::string>{"TEMP.TXT", "+TEMP.TXT"}));
  EXPECT_EQ(output_name, "TEMP.TXT");
  // A run that ends normally is shown even though its last argument is false; that flag matters
  // only on abandon.
  EXPECT_EQ(viewed, std::vector<std::string>{"TEMP.TXT"});
  EXPECT_EQ(reports::PAGE, 1);
}

TEST(ReportPages, BandThatDoesNotFitGoesWholeToTheNextPage) {
  Outputs out;
  ReportDef def = small_report(42);
  {
    Report r(def, "LPT1:", out.opener());
    for (int i = 0; i < 6; ++i) r.print(Band(lines(6, 'a')));
    EXPECT_EQ(r.body_lines(), 36);
    // 36 + 7 = 43 is over the body length of 42, so the band is not split: page 1 is closed and
    // the 7 lines open page 2.
    r.print(Band(lines(7, 'b')));
    EXPECT_EQ(reports::PAGE, 2);
    EXPECT_EQ(r.body_lines(), 7);
    r.close();
  }
  const std::string expected = "Page :   1\r\n\r\n" + lines(36, 'a') +  //
                               "\r" + std::string(6, '\n') + "-----\r\n\f" +  // page 1 filled with 6 lines
                               "Page :   2\r\n\r\n" + lines(7, 'b') +  //
                               "\r" + std::string(35, '\n') + "-----\r\n\f";
  EXPECT_EQ(out.files["LPT1:"], expected);
}

TEST(ReportPages, ExactFitStaysOnThePageAndCountersFollowTheLines) {
  Outputs out;
  Report r(small_report(10), "X", out.opener());
  // Opening by hand prints the header at once, so LINE can be read before the first band.
  r.open();
  EXPECT_EQ(reports::LINE, 3);  // 1 + the 2 header lines
  r.print(Band(lines(4, 'a')));
  r.print(Band(lines(6, 'b')));  // 4 + 6 = 10: fits exactly
  EXPECT_EQ(reports::PAGE, 1);
  EXPECT_EQ(reports::LINE, 13);
  r.close();
  // A full page still gets the CR of the fill, followed by no line feeds.
  EXPECT_EQ(out.files["X"], "Page :   1\r\n\r\n" + lines(4, 'a') + lines(6, 'b') + "\r-----\r\n\f");
}

TEST(ReportPages, PageNumberStartsAtOneInEveryReport) {
  Outputs out;
  {
    Report first(small_report(1), "A", out.opener());
    // With a body of 1 line each band needs its own page, so nine bands leave PAGE at 9 for the
    // next report to reset.
    for (int i = 0; i < 9; ++i) first.print(Band("x\r\n"));
  }
  EXPECT_EQ(reports::PAGE, 9);
  Report second(small_report(1), "B", out.opener());
  second.print(Band("y\r\n"));
  second.close();
  EXPECT_EQ(out.files["B"], "Page :   1\r\n\r\ny\r\n\r-----\r\n\f");
}

TEST(ReportPages, UnpagedReportWithoutHeaderOrFooterWritesOnlyItsBands) {
  Outputs out;
  Report r(ReportDef{}, "+LPT2:", out.opener());
  for (int i = 0; i < 50; ++i) r.print(Band("z\r\n"));
  r.close();
  // Without a footer there is no fill either, not even its CR.
  EXPECT_EQ(out.files["LPT2:"], lines(50, 'z'));
  EXPECT_EQ(out.opened, std::vector<std::string>{"+LPT2:"});
}

TEST(ReportRun, AbandonStopsAfterTheBandAndClosesWithTheFooter) {
  struct Case {
    int key;
    bool show_on_abandon;
    const char* output;
    bool viewed;
  };
  // The output is shown after an abandon only if the flag is set and the output is a file; LPT1:
  // has nothing to view.
  const Case cases[] = {
      {ui::key::CtrlEsc, true, "TEMP.TXT", true},
      {ui::key::ctrl('C'), true, "TEMP.TXT", true},
      {ui::key::CtrlEsc, false, "TEMP.TXT", false},
      {ui::key::CtrlEsc, true, "LPT1:", false},
  };
  for (const Case& c : cases) {
    Outputs out;
    std::string output_name = c.output;
    // Each print reads keys until it gets 0 or a leave key. Plain Esc does not abandon a report.
    std::deque<int> keys = {0, 'x', ui::key::Esc, 0, c.key, 'y'};  // band 1: none; band 2: two, both dropped
    bool viewed = false;
    RunEnv env{&output_name, out.opener(),
               [&] {
                 int k = keys.front();
                 keys.pop_front();
                 return k;
               },
               [&](const std::string&) { viewed = true; }};
    ReportRun run(small_report(10), env, c.show_on_abandon);
    EXPECT_TRUE(run.print(Band("one\r\n")));
    EXPECT_TRUE(run.print(Band("two\r\n")));
    // False means stop, yet "three" is already on the page, as the expected bytes show.
    EXPECT_FALSE(run.print(Band("three\r\n")));
    EXPECT_TRUE(run.abandoned());
    // An abandoned run drops further bands and reads no more keys, so "TOTAL" is missing from the
    // output and 'y' stays queued.
    EXPECT_FALSE(run.print(Band("TOTAL\r\n")));
    run.finish();
    EXPECT_EQ(keys, std::deque<int>{'y'});  // the keys after Ctrl-Esc stay waiting
    // Three of 10 body lines are used, so the fill has 7 line feeds.
    EXPECT_EQ(out.files[c.output], "\rPage :   1\r\n\r\none\r\ntwo\r\nthree\r\n\r" + std::string(7, '\n') +
                                       "-----\r\n\f");
    EXPECT_EQ(output_name, c.output);
    EXPECT_EQ(viewed, c.viewed) << c.output << " " << c.key;
  }
}

TEST(ReportRun, AppendedNameKeepsItsPlusAndOpeningCrTruncatesLeftovers) {
  // The process id keeps test processes running at the same time out of each other's directory.
  const auto dir = std::filesystem::temp_directory_path() / ("tamarind_report_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "TEMP.TXT").string();
  std::ofstream(path) << "LEFT BEHIND BY AN EARLIER RUN\r\n";

  std::string output_name = path;
  {
    // The run works without a key source or a viewer. A body length of 0 means no paging, but
    // header and footer still print.
    ReportRun run(small_report(0), RunEnv{&output_name, reports::file_opener(), nullptr, nullptr}, false);
    run.print(Band("body\r\n"));
    run.finish();
  }
  EXPECT_EQ(output_name, path);
  // A name that already has "+" appends after the earlier report, opening CR included, and keeps it.
  output_name = "+" + path;
  {
    ReportRun run(ReportDef{}, RunEnv{&output_name, reports::file_opener(), nullptr, nullptr}, false);
    run.print(Band("more\r\n"));
    run.finish();
  }
  EXPECT_EQ(output_name, "+" + path);
  std::stringstream got;
  got << std::ifstream(path, std::ios::binary).rdbuf();
  // The leftover text is gone because the first run used the plain name; the second run's CR and
  // band follow the first footer.
  EXPECT_EQ(got.str(), "\rPage :   1\r\n\r\nbody\r\n\r-----\r\n\f\rmore\r\n");
  std::filesystem::remove_all(dir);
}

TEST(ReportRun, UnwritableOutputIsReportedNotFatal) {
  std::string output_name = "/nonexistent-dir/TEMP.TXT";
  ReportRun run(small_report(5), RunEnv{&output_name, reports::file_opener(), nullptr, nullptr}, false);
  // The result of print tells only whether to go on, so a failed open still gives true; the
  // failure shows in report().ok().
  EXPECT_TRUE(run.print(Band("x\r\n")));
  EXPECT_FALSE(run.report().ok());
  run.finish();
  EXPECT_EQ(output_name, "/nonexistent-dir/TEMP.TXT");
}

}  // namespace
