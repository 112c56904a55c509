// The management reports on one small period, each against the byte stream its band layout gives, written
// out here; and the report menu's procedures on the screens.
#include "reports/management.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/procedures.h"
#include "common/globals.h"
#include "output/report_output.h"
#include "store/decimal.h"
#include "tests/support/listing_fixture.h"
#include "tests/support/screen_fixture.h"
#include "ui/keys.h"

namespace {

using namespace listing_test;
using reports::Management;

// For literals known to parse: the result is dereferenced without a check.
store::Decimal dec(const char* s) { return *store::Decimal::parse(s); }

// The 11 letters of the name are centred in 25 columns, 7 blanks on either side; the band helpers
// below place the whole field, blanks included.
const std::string kCompany = "       ACME SUPPLY       ";
// Dates are stored and compared as day numbers, so the ranges below are plain integer pairs.
std::int32_t march(int day) { return store::day_number(2024, 3, day); }

// ---- the fixture ----
//
//  invoice  bill date  cust  state  salesman  taxable  nontaxable   tax  freight    total
//    110    03/15/24    C2    CT     ANN       200.00        0     12.70    0       212.70
//    102    03/31/24    C2    ny     joe       800.00   100.00     40.00    0       940.00
//    101    03/01/24    C1    NY     JOE       100.00        0      5.00   2.50     107.50
//    104    04/01/24    C1    NY     ANN        10.00        0      0.50    0        10.50   after the range
//    105    03/15/24    C3                          0   -25.00       0      0       -25.00   credit memo
//    103    02/29/24    C1    NY     JOE        50.00        0      2.50    0        52.50   before the range
// stored in that order; salesmen JOE (5 %) and ANN (10 %).

void add_invoice(int number, std::int32_t date, const char* cust, const char* state, const char* salesman,
                 const char* taxable, const char* nontaxable, const char* tax, const char* freight,
                 const char* total, const char* rate) {
  // The record buffer is shared by all adds, so it is cleared first; otherwise a field not set
  // here would keep what the previous record left in it.
  store::CLEAR_RECORD(INVHEAD);
  INV::INVNUMB = number;
  INV::BILLDATE = date;
  INV::CODE = cust;
  INV::TAXSTATE = state;
  INV::SALESMAN = salesman;
  INV::TAXABLE = dec(taxable);
  INV::NONTAXABLE = dec(nontaxable);
  INV::TAX = dec(tax);
  INV::FREIGHT = dec(freight);
  INV::TOTAL = dec(total);
  // The rate is a fraction, not a percentage: invoice 110 has 200.00 x 0.0635 = 12.70. The tax is
  // passed in and stored as given, so a caller has to keep the two in step.
  INV::TAXRATE = dec(rate);
  store::ADD(INVHEAD);
  // A failed ASSERT in a helper only leaves the helper. The test itself runs on, and its byte
  // comparison will then fail as well.
  ASSERT_EQ(store::ERROR_CODE(), 0);
}

// The rate is a fraction here too: "0.05" is 5 % and prints as .05000. The expected listings show
// the code, not the name built from it.
void add_salesman(const char* code, const char* rate) {
  store::CLEAR_RECORD(SALESMAN);
  SAL::SALES_CODE = code;
  SAL::SALESMAN = std::string("Salesman ") + code;
  SAL::COMMISION = dec(rate);
  store::ADD(SALESMAN);
  ASSERT_EQ(store::ERROR_CODE(), 0);
}

// Needs no invoice head: the back-order test stores only lines and still expects its rows.
void add_line(int invoice, const char* product, const char* desc, int ordered, int shipped) {
  store::CLEAR_RECORD(BODY);
  BOD::INVNUMB = invoice;
  BOD::PRODUCT = product;
  BOD::DESC = desc;
  BOD::QTYORD = ordered;
  BOD::QTYSHP = shipped;
  store::ADD(BODY);
  ASSERT_EQ(store::ERROR_CODE(), 0);
}

class ManagementReports : public ReportFiles {
 protected:
  // The order of the adds matters. 110 goes in before 105 on the same day, so the sales report
  // must sort by number within a date; 102 goes in before 101, so the groups by state and by
  // salesman show an order that is neither by date nor by number. 103 and 104 lie one day outside
  // March at either end, while 101 and 102 lie on its first and last day, which pins both bounds
  // as inclusive.
  void period() {
    add_invoice(110, march(15), "C2", "CT", "ANN", "200", "0", "12.70", "0", "212.70", "0.0635");
    add_invoice(102, march(31), "C2", "ny", "joe", "800", "100", "40", "0", "940", "0.05");
    add_invoice(101, march(1), "C1", "NY", "JOE", "100", "0", "5", "2.50", "107.50", "0.05");
    add_invoice(104, store::day_number(2024, 4, 1), "C1", "NY", "ANN", "10", "0", "0.50", "0", "10.50", "0.05");
    add_invoice(105, march(15), "C3", "", "", "0", "-25", "0", "0", "-25", "0");
    add_invoice(103, store::day_number(2024, 2, 29), "C1", "NY", "JOE", "50", "0", "2.50", "0", "52.50", "0.05");
    add_salesman("JOE", "0.05");
    add_salesman("ANN", "0.10");
  }
  void run(Management which, std::int32_t from = march(1), std::int32_t to = march(31)) {
    // Drops the output of the run before, so a test can run several reports in turn and compare
    // each alone.
    out.files.clear();
    // The last argument is the date of the run, not part of the range; the back-order heading
    // prints it as 03/15/24.
    reports::run_management_report(which, env(), from, to, march(15));
  }
};

// Gives the two-digit-year form the bands print: day number of 1 March 2024 becomes "03/01/24",
// eight characters that fit the buffer with room for the terminator.
std::string mdy(std::int32_t d) {
  const store::Ymd ymd = store::from_day_number(d);
  char buf[12];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", ymd.month, ymd.day, ymd.year % 100);
  return buf;
}

// ---- the sales report ----

std::string sales_header(std::int32_t from, std::int32_t to) {
  // This report has its page number in the heading, unlike the tax and salesman reports, which
  // print it in the footer. The dates are printed as passed, even when the range is reversed.
  return line({{29, kCompany}, {72, "Page:"}, {78, "  1"}}) + empty_lines(2) +
         line({{30, "S a l e s   R e p o r t"}}) + "\r\n" +
         line({{29, mdy(from)}, {40, "to"}, {45, mdy(to)}}) + empty_lines(5) +
         line({{2, "Invoice   Cust      Bill                       Sales Tax   Freight      Invoice"}}) +
         line({{3, "Number   Code      Date          Net Sales    Collected   Charges       Total"}}) + dashes(80) +
         "\r\n" + "\r\n";
}
std::string sale(const char* inv, const char* cust, const char* date, const char* net, const char* tax,
                 const char* freight, const char* total) {
  // The figures are passed already padded to their column width, so the strings in the tests pin
  // the alignment too; only the customer code is padded here.
  return line({{3, inv}, {12, pad(cust, 6)}, {21, date}, {34, net}, {48, tax}, {60, freight}, {69, total}});
}
// Takes five lines, counting the blank ones, and the fill counts in the tests rely on that.
// Freight starts at column 59, one earlier than in a sale row, because the total is nine
// characters wide instead of eight; both end in column 67.
std::string sales_totals(const char* net, const char* tax, const char* freight, const char* total) {
  return "\r\n" + line({{34, "============  ========== ========= ============"}}) +
         line({{1, "< < GRAND TOTALS > >"}, {34, net}, {48, tax}, {59, freight}, {69, total}}) + "\r\n\r\n";
}
const std::string kSalesFooter = "\r\n\f";

// Net sales are taxable plus nontaxable: 800.00 + 100.00 = 900.00 for 102, and -25.00 for the
// credit memo 105, which lowers the totals. Net is 100.00 - 25.00 + 200.00 + 900.00 = 1175.00, and
// with 57.70 tax and 2.50 freight it gives the 1235.20 of the last column.
TEST_F(ManagementReports, SalesListsTheRangeInDateAndNumberOrderWithNetSalesAndGrandTotals) {
  period();
  run(Management::Sales);
  // The body is 42 lines long: four sales and the five lines of the totals make 9, and fill
  // supplies the other 33 so that the footer lands at the foot of the page.
  EXPECT_EQ(printed(), "\r" + sales_header(march(1), march(31)) +
                           sale("   101", "C1", "03/01/24", "      100.00", "      5.00", "    2.50", "      107.50") +
                           sale("   105", "C3", "03/15/24", "      -25.00", "      0.00", "    0.00", "      -25.00") +
                           sale("   110", "C2", "03/15/24", "      200.00", "     12.70", "    0.00", "      212.70") +
                           sale("   102", "C2", "03/31/24", "      900.00", "     40.00", "    0.00", "      940.00") +
                           sales_totals("     1175.00", "     57.70", "     2.50", "     1235.20") +
                           fill(42 - 9) + kSalesFooter);
  // A report that runs to its end is shown on the screen from its output file, once.
  EXPECT_EQ(viewed, std::vector<std::string>{"TEMP.TXT"});
}

// ---- the tax liability report ----

std::string tax_header(std::int32_t from, std::int32_t to) {
  return line({{29, kCompany}}) + "\r\n" + line({{32, "Tax Liability Report"}}) + empty_lines(2) +
         line({{34, "For the Period"}}) + line({{30, mdy(from)}, {40, "to"}, {44, mdy(to)}}) +
         empty_lines(3) + line({{6, "Invoice         Bill        Cust      Tax        Tax"}}) +
         line({{7, "Number         Date        Code      State      Rate          Tax Due"}}) + dashes(79) + "\r\n";
}
std::string taxed(const char* inv, const char* date, const char* cust, const char* state, const char* rate,
                  const char* tax) {
  // The state is not padded here, so an invoice without one has to be passed as two blanks.
  return line({{7, inv}, {19, date}, {34, pad(cust, 6)}, {46, state}, {54, rate}, {66, tax}});
}
// Takes five lines, blank ones included. The rule starts at column 64 and the ten-character amount
// at 66, so both end in column 75.
std::string state_total(const char* state, const char* total) {
  return line({{64, "------------"}}) + "\r\n" +
         line({{18, "Total Taxes Due for"}, {38, state}, {41, "------------------->   $"}, {66, total}}) +
         dashes(79) + "\r\n" + "\r\n";
}
const std::string kTaxFooter = line({{36, "Page #:"}, {44, "  1"}}) + "\r\n\f";

// The blank tax state is a group of its own, first; "ny" and "NY" are one state, and each total band names
// the state it closes.
TEST_F(ManagementReports, TaxListsEveryInvoiceOfTheRangeByStateWithATotalPerState) {
  period();
  run(Management::TaxLiability);
  // The tax body is 43 lines, one more than in the other reports. Four invoices and three bands of
  // five lines make the 19. A lone carriage return precedes each group and one more follows the
  // last.
  EXPECT_EQ(printed(), "\r" + tax_header(march(1), march(31)) + "\r" +
                           taxed("   105", "03/15/24", "C3", "  ", "0.0000", "      0.00") +
                           state_total("  ", "      0.00") + "\r" +
                           taxed("   110", "03/15/24", "C2", "CT", "0.0635", "     12.70") +
                           state_total("CT", "     12.70") + "\r" +
                           taxed("   102", "03/31/24", "C2", "ny", "0.0500", "     40.00") +
                           taxed("   101", "03/01/24", "C1", "NY", "0.0500", "      5.00") +
                           state_total("ny", "     45.00") + "\r" + fill(43 - 19) + kTaxFooter);
}

// ---- the salesman performance report ----

std::string salesman_header(std::int32_t from, std::int32_t to) {
  return line({{29, kCompany}}) + empty_lines(2) + line({{28, "Salesman Performance Report"}}) + "\r\n" +
         line({{30, mdy(from)}, {40, "to"}, {44, mdy(to)}}) + empty_lines(5) +
         "Salesman                Invoice     Customer     Bill Date          Invoice Amt\r\n" + dashes(80) +
         "\r\n" + "\r\n";
}
// An invoice without a salesman is passed as an empty string, which pad turns into 15 blanks.
std::string sold(const char* salesman, const char* inv, const char* cust, const char* date, const char* amount) {
  return line({{1, pad(salesman, 15)}, {25, inv}, {37, pad(cust, 6)}, {50, date}, {68, amount}});
}
// Takes eight lines, blank ones included. The total, the rate and the commission all end in column
// 79, as the amounts above them do.
std::string salesman_total(const char* code, const char* total, const char* rate, const char* commission) {
  return line({{68, "------------"}}) +
         line({{25, "Total Sales for"}, {41, pad(code, 15)}, {57, "-------->"}, {68, total}}) +
         line({{69, "X"}, {74, rate}}) + line({{68, "============"}}) +
         line({{42, "Commission Due -------->"}, {68, commission}}) + "\r\n" + dashes(80) + "\r\n" + "\r\n";
}
const std::string kSalesmanFooter = line({{35, "Page # :"}, {44, "  1"}}) + "\r\n\f";

// The group without a salesman comes first with no commission; "joe" and "JOE" are one salesman, found in
// the salesman file whichever way it spells the code; ANN's band keeps ANN's code and rate.
TEST_F(ManagementReports, SalesmanPerformanceGroupsBySalesmanWithCommission) {
  period();
  run(Management::SalesmanPerformance);
  EXPECT_EQ(printed(), "\r" + salesman_header(march(1), march(31)) + "\r" +
                           sold("", "   105", "C3", "03/15/24", "      -25.00") +
                           salesman_total("", "      -25.00", ".00000", "        0.00") + "\r" +
                           sold("ANN", "   110", "C2", "03/15/24", "      200.00") +
                           salesman_total("ANN", "      200.00", ".10000", "       20.00") + "\r" +
                           sold("joe", "   102", "C2", "03/31/24", "      900.00") +
                           sold("JOE", "   101", "C1", "03/01/24", "      100.00") +
                           salesman_total("joe", "     1000.00", ".05000", "       50.00") + "\r" +
                           fill(42 - 28) + kSalesmanFooter);
}

// "ANNA" and "anna" are two salesmen with their own rates, listed as one group: each invoice earns its own
// salesman's rate (300.00 x .05 + 1000.00 x .04 = 55.00, not 1300.00 x .05) and the band shows no one rate.
TEST_F(ManagementReports, SalesmenWhoseCodesDifferOnlyInCaseEachEarnTheirOwnRate) {
  add_invoice(301, march(3), "C1", "NY", "ANNA", "300", "0", "15", "0", "315", "0.05");
  add_invoice(302, march(4), "C2", "NY", "anna", "1000", "0", "50", "0", "1050", "0.05");
  add_salesman("ANNA", "0.05");
  add_salesman("anna", "0.04");
  run(Management::SalesmanPerformance);
  // The usual band with the line for the rate replaced by a sentence. It still takes eight lines,
  // so with the two invoices 10 come off the body.
  const std::string mixed_total =
      line({{68, "------------"}}) +
      line({{25, "Total Sales for"}, {41, pad("ANNA", 15)}, {57, "-------->"}, {68, "     1300.00"}}) +
      line({{42, "At each salesman's own rate"}}) + line({{68, "============"}}) +
      line({{42, "Commission Due -------->"}, {68, "       55.00"}}) + "\r\n" + dashes(80) + "\r\n" + "\r\n";
  EXPECT_EQ(printed(), "\r" + salesman_header(march(1), march(31)) + "\r" +
                           sold("ANNA", "   301", "C1", "03/03/24", "      300.00") +
                           sold("anna", "   302", "C2", "03/04/24", "     1000.00") + mixed_total + "\r" +
                           fill(42 - 10) + kSalesmanFooter);
}

// The invoices without a tax state or salesman come in the order they were stored, as the key lists the
// invoices of one code: 201 (03/20), 202 (03/05), 203 (03/12); 204 is after the range.
TEST_F(ManagementReports, TheGroupWithABlankCodeComesInTheOrderTheInvoicesWereStored) {
  add_invoice(201, march(20), "C1", "", "", "10", "0", "0", "0", "10", "0");
  add_invoice(202, march(5), "C2", "", "", "20", "0", "0", "0", "20", "0");
  // Stored between 202 and 203, so the report has to pass over an invoice outside the range and
  // read on; stopping at it would lose 203.
  add_invoice(204, store::day_number(2024, 4, 1), "C4", "", "", "40", "0", "0", "0", "40", "0");
  add_invoice(203, march(12), "C3", "", "", "30", "0", "0", "0", "30", "0");
  run(Management::TaxLiability);
  EXPECT_EQ(printed(), "\r" + tax_header(march(1), march(31)) + "\r" +
                           taxed("   201", "03/20/24", "C1", "  ", "0.0000", "      0.00") +
                           taxed("   202", "03/05/24", "C2", "  ", "0.0000", "      0.00") +
                           taxed("   203", "03/12/24", "C3", "  ", "0.0000", "      0.00") +
                           state_total("  ", "      0.00") + "\r" + fill(43 - 8) + kTaxFooter);
  // The same invoices also lack a salesman, so one set of data checks the order in both reports.
  run(Management::SalesmanPerformance);
  EXPECT_EQ(printed(), "\r" + salesman_header(march(1), march(31)) + "\r" +
                           sold("", "   201", "C1", "03/20/24", "       10.00") +
                           sold("", "   202", "C2", "03/05/24", "       20.00") +
                           sold("", "   203", "C3", "03/12/24", "       30.00") +
                           salesman_total("", "       60.00", ".00000", "        0.00") + "\r" + fill(42 - 11) +
                           kSalesmanFooter);
}

// ---- the back-order report ----

std::string back_order_header() {
  // The date is written out and has to match the run date that run() passes. This report has no
  // range in its heading.
  return line({{29, kCompany}, {70, "Page :"}, {77, "  1"}}) + empty_lines(2) +
         line({{26, "B a c k o r d e r   R e p o r t"}}) + "\r\n" + line({{37, "03/15/24"}}) + empty_lines(4) +
         "Invoice   Product           Product                        Quantity         Back\r\n"
         "Number    Code              Description                Ordered  Shipped  Ordered\r\n" +
         dashes(80) + "\r\n";
}
const std::string kBackOrderFooter = dashes(80) + "\r\n\r\n\r\n\f";

// A line is listed when less was shipped than ordered: BOLT with 10 - 7 = 3 and the pipe with 5 -
// 0 = 5. NUT, shipped in full, and WASHER, shipped 12 for 10, stay out. The pipe is stored first
// but listed last, as the rows go by invoice number, and its code is cut to the 15 characters of
// its column.
TEST_F(ManagementReports, BackOrdersListTheLinesShippedShortOfTheOrder) {
  add_line(105, "PIPE-COPPER-22MM-XL", "Copper pipe", 5, 0);  // nothing shipped
  add_line(101, "NUT", "Nut", 10, 10);
  add_line(101, "BOLT", "Bolt 10mm", 10, 7);
  add_line(102, "WASHER", "Washer", 10, 12);
  run(Management::BackOrders);
  auto back = [](const char* inv, const char* code, const char* desc, const char* ord, const char* shp,
                 const char* bo) {
    return line({{1, inv}, {11, pad(code, 15)}, {29, pad(desc, 25)}, {56, ord}, {65, shp}, {73, bo}});
  };
  EXPECT_EQ(printed(), "\r" + back_order_header() +
                           back("   101", "BOLT", "Bolt 10mm", "     10", "      7", "       3") +
                           back("   105", "PIPE-COPPER-22M", "Copper pipe", "      5", "      0", "       5") +
                           "\r" + fill(42 - 2) + kBackOrderFooter);
}

// ---- ranges without invoices ----

TEST_F(ManagementReports, ReversedOrEmptyRangesPrintTheHeadingsAndZeroTotals) {
  period();
  struct Range {
    std::int32_t from, to;
  };
  // March backwards, which could match no date, and June, which is the right way round but has no
  // invoices.
  const Range ranges[] = {{march(31), march(1)}, {store::day_number(2024, 6, 1), store::day_number(2024, 6, 30)}};
  for (const Range& r : ranges) {
    run(Management::Sales, r.from, r.to);
    EXPECT_EQ(printed(), "\r" + sales_header(r.from, r.to) +
                             sales_totals("        0.00", "      0.00", "     0.00", "        0.00") +
                             fill(42 - 5) + kSalesFooter);
    run(Management::TaxLiability, r.from, r.to);
    EXPECT_EQ(printed(), "\r" + tax_header(r.from, r.to) + "\r" + state_total("  ", "      0.00") + "\r" +
                             fill(43 - 5) + kTaxFooter);
    run(Management::SalesmanPerformance, r.from, r.to);
    EXPECT_EQ(printed(), "\r" + salesman_header(r.from, r.to) + "\r" +
                             salesman_total("", "        0.00", ".00000", "        0.00") + "\r" + fill(42 - 8) +
                             kSalesmanFooter);
  }
  // period() stores invoice heads but no lines, so this report has no row and no total band, and
  // the whole body of 42 lines is fill.
  run(Management::BackOrders);  // no invoice lines at all
  EXPECT_EQ(printed(), "\r" + back_order_header() + "\r" + fill(42) + kBackOrderFooter);
}

TEST_F(ManagementReports, CtrlEscShowsTheOutputOnlyForTheReportsThatShowItOnAbandon) {
  period();
  // Gives the back-order report a row to print, as period() stores no invoice lines.
  add_line(101, "BOLT", "Bolt 10mm", 10, 7);
  struct Case {
    Management which;
    bool shown;
  };
  const Case cases[] = {{Management::Sales, false},
                        {Management::TaxLiability, true},
                        {Management::BackOrders, false},
                        {Management::SalesmanPerformance, true}};
  for (const Case& c : cases) {
    // The names of the files shown add up over the runs, so the list is emptied to tell what this
    // report did.
    viewed.clear();
    // The plain key comes first to show that it does not stop the report; both keys must have been
    // read by the end.
    keys = {'x', ui::key::CtrlEsc};
    run(c.which);
    EXPECT_EQ(!viewed.empty(), c.shown) << int(c.which);
    EXPECT_EQ(output_name, "TEMP.TXT");
    EXPECT_EQ(printed().back(), '\f') << int(c.which);  // closed with the page footer
    // The sales report is the one that prints these words, so this shows that it stopped before
    // its totals. For the others it holds anyway.
    EXPECT_EQ(printed().find("GRAND TOTALS"), std::string::npos);
    EXPECT_TRUE(keys.empty());
  }
}

// ---- from the report menu ----

class ManagementMenu : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    testing_support::open_all_files();
    store::CLEAR_RECORD(MASTER);
    // The heading of the printed report takes the company name from this record, centred as in
    // kCompany.
    MAS::COMPANY = "ACME SUPPLY";
    store::ADD(MASTER);
    // These are globals that outlive a test, so a choice made in one would otherwise carry over
    // into the next.
    tamarind::OUTPUT_NAME = "";
    tamarind::DEVICE = "";  // the device choice starts on SCRN
  }
  testing_support::TempDataDir dir;
};

TEST_F(ManagementMenu, SalesReportAsksForTheDatesAndTheOutput) {
  add_invoice(101, march(1), "C1", "NY", "JOE", "100", "0", "5", "2.50", "107.50", "0.05");
  script.text("03/01/24").key(ui::key::Enter).text("03/31/24").key(ui::key::Enter);
  // Right moves from the screen to the printer, whose output ends up in LPT1.PRN in the temporary
  // directory.
  script.keys({ui::key::Right, ui::key::Enter, ui::key::Enter});  // LPT1
  tamarind::SALES_RPT();
  EXPECT_TRUE(script.done());
  EXPECT_EQ(testing_support::read_file("LPT1.PRN"),
            "\r" + sales_header(march(1), march(31)) +
                sale("   101", "C1", "03/01/24", "      100.00", "      5.00", "    2.50", "      107.50") +
                sales_totals("      100.00", "      5.00", "     2.50", "      107.50") + fill(42 - 6) +
                kSalesFooter);
  // The name is a fixed-width field, so its trailing blanks are trimmed before comparing.
  EXPECT_EQ(tamarind::OUTPUT_NAME.trimmed(), "LPT1:");
}

TEST_F(ManagementMenu, BackOrderReportAsksOnlyForTheOutputAndNothingPrintsBeforeOneWasChosen) {
  // The device was emptied in SetUp, so leaving the choice here has no earlier one to fall back
  // on.
  script.key(ui::key::Esc);  // no device chosen yet in this run: nothing is printed
  tamarind::BACK_ORD();
  EXPECT_TRUE(script.done());
  EXPECT_FALSE(std::filesystem::exists("LPT1.PRN"));

  script.keys({ui::key::Right, ui::key::Enter, ui::key::Enter});
  tamarind::BACK_ORD();
  EXPECT_TRUE(script.done());
  // Only the first row is compared, because the heading further down carries a date that this
  // script does not supply.
  const std::string first_row = "\r" + line({{29, kCompany}, {70, "Page :"}, {77, "  1"}});
  EXPECT_EQ(testing_support::read_file("LPT1.PRN").substr(0, first_row.size()), first_row);
}

}  // namespace
