// Customer labels against the byte streams of their 6-line label bands, written out here.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "reports/listings.h"
#include "tests/support/listing_fixture.h"
#include "ui/device.h"
#include "ui/keys.h"
#include "output/print_stream.h"

namespace {

using namespace listing_test;

class Labels : public ReportFiles {
 protected:
  void SetUp() override {
    ReportFiles::SetUp();
    add("C1", "Jane Doe", "1 Main St", "Springfield", "", "(555)123-4567");
    add("C3", "Zeta Tools", "Unit 4", "Mill Lane", "Oldham", "");
  }
  static void add(const char* code, const char* name, const char* a1, const char* a2, const char* a3,
                  const char* phone) {
    store::CLEAR_RECORD(CUSTOMER);
    CUS::CODE = code;
    CUS::NAME = name;
    CUS::ADR1 = a1;
    CUS::ADR2 = a2;
    CUS::ADR3 = a3;
    CUS::PHONE = phone;
    CUS::SHPNAME = "Shipping name";
    CUS::SHPADR1 = "Shipping address";
    store::ADD(CUSTOMER);
    ASSERT_EQ(store::ERROR_CODE(), 0);
  }
  // An address line of a label: column 2, 25 characters.
  static std::string at2(const std::string& s) { return " " + pad(s, 25) + "\r\n"; }
};

// Opening CR, the single-CR page header; after the labels the closing CR band, then the page footer's CR
// (no fill: the report is unpaged) and the single-CR footer. No form feed anywhere.
const std::string kOpen = "\r\r";
const std::string kClose = "\r\r\r";

TEST_F(Labels, IndividualLabelStartsEmptyAndPrintsABlankThirdAddressLine) {
  CUS::CODE = "C1";
  reports::run_customer_label(env());
  EXPECT_EQ(printed(), kOpen + "\r\n" + at2("Jane Doe") + at2("1 Main St") + at2("Springfield") + at2("") + "\r\n" +
                           kClose);
  EXPECT_EQ(viewed, std::vector<std::string>{"TEMP.TXT"});
}

TEST_F(Labels, IndividualLabelOfACodeNoCustomerHasPrintsNothing) {
  CUS::CODE = "C2";  // C3 follows in the key, but is another customer
  reports::run_customer_label(env());
  EXPECT_EQ(printed(), kOpen + kClose);
}

TEST_F(Labels, RolodexLabelsCarryTheTelephoneOnTheFifthLine) {
  reports::run_rolodex_labels(env());
  EXPECT_EQ(printed(), kOpen + at2("Jane Doe") + at2("1 Main St") + at2("Springfield") + at2("") +
                           " (555)123-4567\r\n" + "\r\n" + at2("Zeta Tools") + at2("Unit 4") + at2("Mill Lane") +
                           at2("Oldham") + " (   )   -    \r\n" + "\r\n" + kClose);
}

TEST_F(Labels, TenRolodexLabelsAreSixtyLinesWithoutAFormFeed) {
  for (int i = 10; i < 18; ++i) add(("D" + std::to_string(i)).c_str(), "Name", "", "", "", "");
  reports::run_rolodex_labels(env());
  EXPECT_EQ(std::count(printed().begin(), printed().end(), '\n'), 60);
  EXPECT_EQ(printed().find('\f'), std::string::npos);
}

// The sheets a stream makes on the paper of a pdf: mapping: each sheet's lines of text by their top.
std::vector<std::vector<std::pair<int, std::string>>> sheets_on(const char* mapping, const std::string& stream) {
  struct Sheets : ui::SheetWriter {
    std::vector<std::vector<std::pair<int, std::string>>> sheets;
    void begin_sheet() override { sheets.emplace_back(); }
    void text(int y, std::span<const ui::Glyph> glyphs) override {
      std::string line;
      for (const ui::Glyph& g : glyphs) {
        line.resize(std::size_t(g.x / ui::kCharWidth), ' ');
        line += char(g.c);
      }
      sheets.back().emplace_back(y, line);
    }
    void ink(std::span<const ui::InkRect>) override {}
    void end_sheet() override {}
  } out;
  const auto paper = ui::parse_pdf_mapping(mapping, nullptr);
  EXPECT_TRUE(paper) << mapping;
  if (!paper) return {};
  ui::Printer printer(out, paper->lines, paper->top());
  ui::StreamParser(printer).feed(stream);
  printer.finish();
  return out.sheets;
}

TEST_F(Labels, OnAPdfDeviceForLabelsEachLabelIsAPageOfItsOwn) {
  for (int i = 10; i < 19; ++i)
    add(("D" + std::to_string(i)).c_str(), ("Name " + std::to_string(i)).c_str(), "Street", "", "", "");
  reports::run_rolodex_labels(env());  // eleven labels

  const auto labels = sheets_on("pdf:labels labels", printed());
  ASSERT_EQ(labels.size(), 11u);
  EXPECT_EQ(labels[0], (std::vector<std::pair<int, std::string>>{
                           {0, " Jane Doe"}, {36, " 1 Main St"}, {72, " Springfield"}, {144, " (555)123-4567"}}));
  EXPECT_EQ(labels[1].front(), std::make_pair(0, std::string(" Zeta Tools")));
  for (std::size_t i = 2; i < 11; ++i) {
    ASSERT_EQ(labels[i].size(), 3u) << i;  // name, street and the telephone's picture, all on the label's page
    EXPECT_EQ(labels[i][0], std::make_pair(0, " Name " + std::to_string(8 + i))) << i;
    EXPECT_EQ(labels[i][2], std::make_pair(144, std::string(" (   )   -"))) << i;
  }

  // On ordinary pages the eleventh label does not fit below the top margin and ten labels: it is cut in two.
  const auto pages = sheets_on("pdf:out", printed());
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[1], (std::vector<std::pair<int, std::string>>{{0, " (   )   -"}}));
}

TEST_F(Labels, AbandonedRolodexRunStillShowsItsOutput) {
  keys = {ui::key::ctrl('C')};
  reports::run_rolodex_labels(env());
  EXPECT_EQ(printed(), kOpen + at2("Jane Doe") + at2("1 Main St") + at2("Springfield") + at2("") +
                           " (555)123-4567\r\n" + "\r\n" + "\r\r");  // closed with the footer, no closing band
  EXPECT_EQ(viewed, std::vector<std::string>{"TEMP.TXT"});
}

}  // namespace
