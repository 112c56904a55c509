// CSV as written and read, and a report run that gives its detail lines as a table instead of pages.
#include "output/csv.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "output/report.h"
#include "store/dict.h"
#include "store/value.h"
#include "tests/support/memory_outputs.h"

using namespace store::literals;
using reports::Band;
using reports::BandLayout;
using reports::FieldValue;

namespace {

// A comma, a quote, a line break or a leading blank makes a field quoted, and a quote inside it is
// doubled: 6" nails becomes "6"" nails". An empty field stays empty, and a minus sign or a decimal
// point does not call for quotes.
TEST(Csv, FieldsAreQuotedOnlyWhenTheyNeedIt) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"", ""},
      {"Albany, NY", "\"Albany, NY\""},
      {"6\" nails", "\"6\"\" nails\""},
      {"two\r\nlines", "\"two\r\nlines\""},
      {" lead", "\" lead\""},
      {"-12.50", "-12.50"},
  };
  for (const auto& [text, written] : cases) EXPECT_EQ(reports::csv_field(text), written) << text;
  // Only the middle field needs quotes. The empty last field shows as the comma before CR LF, so
  // the number of fields can still be read back.
  EXPECT_EQ(reports::csv_record({"a", "b,c", ""}), "a,\"b,c\",\r\n");
}

TEST(Csv, ReadsBackWhatItWritesAndWhatSpreadsheetsWrite) {
  // The first field starts with a byte order mark of its own, which the reader must not take for the file's.
  const std::vector<std::vector<std::string>> rows = {
      {"\xEF\xBB\xBF" "CODE", "NAME"}, {"A1", "Smith, \"Jo\""}, {"A2", "line\r\nbreak"}, {"", ""}};
  std::string text;
  for (const auto& r : rows) text += reports::csv_record(r);
  std::string error;
  auto back = reports::parse_csv(text, &error);
  ASSERT_TRUE(back) << error;
  ASSERT_EQ(back->size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ((*back)[i].fields, rows[i]);
  EXPECT_EQ((*back)[3].line, 5u);  // the quoted line break counts

  // A byte order mark, LF line ends and no end on the last record.
  back = reports::parse_csv("\xEF\xBB\xBFx,y\nz,\"w\"", &error);
  ASSERT_TRUE(back);
  EXPECT_EQ((*back)[0].fields, (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ((*back)[1].fields, (std::vector<std::string>{"z", "w"}));

  EXPECT_FALSE(reports::parse_csv("a,\"open\n", &error));
  EXPECT_EQ(error, "line 1: a quoted field is never closed");
  EXPECT_FALSE(reports::parse_csv("a\n\"x\"y,b\n", &error));
  EXPECT_EQ(error, "line 2: text after the closing quote of a field");
}

// Keeps the heading and the rows in one list in order of arrival, so a single comparison also
// shows that the heading came first and only once.
struct Rows : reports::Table {
  std::vector<std::vector<std::string>> got;
  void header(const std::vector<std::string>& n) override { got.push_back(n); }
  void row(const std::vector<std::string>& c) override { got.push_back(c); }
};

TEST(ReportTable, DetailBandsBecomeRowsAndNothingIsPrinted) {
  testing_support::MemoryOutputs out;
  std::string name = "LPT1:";
  auto rows = std::make_shared<Rows>();
  reports::RunEnv env{&name, out.opener(), nullptr, nullptr, rows};

  std::string text;
  store::Decimal amount;
  long long day = 0;
  Band detail = BandLayout(1)
                    .field(1, 1, 10, reports::text_of(text))
                    .field(1, 12, "@n-10.2", [&] { return FieldValue{amount}; })
                    .field(1, 24, "@d1", [&] { return FieldValue{day}; })
                    .build()
                    .name_fields({"WHO", "AMOUNT", "WHEN"});
  {
    reports::ReportRun run(reports::ReportDef{40, Band("HEADER\r\n"), Band("FOOT\f")}, env, false);
    run.table_of(detail);
    const std::tuple<std::string, store::Decimal, long long> lines[] = {
        {"Caf\x82 plain   ", 2.675_dec, store::day_number(2024, 3, 5)},  // PC 0x82 is e acute
        {"", -3_dec, 0},
        {"late", 1_dec, 600000000},  // past the last day of 9999
    };
    for (const auto& [t, a, d] : lines) {
      text = t, amount = a, day = d;
      EXPECT_TRUE(run.print(detail));
    }
    EXPECT_TRUE(run.print(Band("TOTAL\r\n")));  // a band without columns makes no row
    run.finish();
  }
  EXPECT_TRUE(out.files.empty());  // no output opened, not even the opening CR
  EXPECT_EQ(rows->got, (std::vector<std::vector<std::string>>{{"WHO", "AMOUNT", "WHEN"},
                                                               {"Caf\xC3\xA9 plain", "2.68", "2024-03-05"},
                                                               {"", "-3.00", ""},
                                                               {"late", "1.00", "##########"}}));
  EXPECT_THROW(Band("x\r\n").name_fields({"ONE"}), std::invalid_argument);
}

TEST(ReportTable, RecordColumnsNameEveryFieldButTheSkippedOnes) {
  Rows rows;
  store::CLEAR_RECORD(PAYMENTS);
  PAY::CHECK = "1234";
  PAY::DATE = store::day_number(2024, 1, 31);
  PAY::AMOUNT = 50.5_dec;
  PAY::CODE = "C1";
  // POSTED is left out by name; the other fields of the record become columns in the order checked
  // below.
  Band b = Band("\r\n").record_columns(PAYMENTS.def, PAYMENTS.record, {"POSTED"});
  std::vector<std::string> names, cells;
  // Both calls belong to the one loop statement, so names and cells stay in step.
  for (const auto& c : b.columns()) names.push_back(c.name), cells.push_back(reports::format_cell(c));
  EXPECT_EQ(names, (std::vector<std::string>{"CHECK", "DATE", "AMOUNT", "CODE"}));
  EXPECT_EQ(cells, (std::vector<std::string>{"1234", "2024-01-31", "50.50", "C1"}));
}

}  // namespace
