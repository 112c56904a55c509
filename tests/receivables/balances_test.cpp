// The A/R report and the balances it stores: the whole byte stream of a small journal, the empty journal,
// codes that differ only in case, an abandoned report inside and outside the close; the balance forward.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "receivables/ar.h"
#include "tests/receivables/ar_fixture.h"
#include "ui/keys.h"

namespace {

using namespace ar_test;
using tamarind::receivables::run_ar_report;
using tamarind::receivables::sum_ar;

const std::string kCompany = "       ACME SUPPLY       ";  // centred in 25

std::string ar_header() {
  return line({{29, kCompany}}) + empty_lines(1) + line({{28, "Accounts Receivable Report"}}) + empty_lines(1) +
         line({{37, "03/20/26"}}) + empty_lines(3) +
         line({{1, "Customer"}, {28, "Phone"}, {44, "Contact"}, {71, "Amount Due"}}) + dashes(80) + "\r\n";
}
std::string ar_footer(int page) {
  return dashes(80) + "\r\n" + "\r\n" + line({{37, "PAGE"}, {42, "  " + std::to_string(page)}}) + "\f";
}
std::string total_band(const std::string& grand) {
  return line({{68, "-------------"}}) +
         line({{20, "Total Accounts Receivable   ---------------->"}, {68, pad("", 13 - grand.size()) + grand}});
}

class ArReport : public ArFiles {
 protected:
  void run(bool store_after_abandon = false) { result = run_ar_report(env(), day(20), store_after_abandon); }
  tamarind::receivables::Balances result;
};

TEST_F(ArReport, BytesOfASmallJournalAndTheBalancesItStores) {
  store::CLEAR_RECORD(CUSTOMER);
  CUS::CODE = "C1";
  CUS::NAME = "Jane Doe";
  CUS::PHONE = "(555)123-4567";
  CUS::CONTACT = "Bob";
  store::ADD(CUSTOMER);
  add_customer("C2", "Zeta Tools", "44.00");  // invoiced 50.00 and paid 50.00: 0, not listed
  add_customer("C3", "Quiet Ltd", "33.00");   // no journal record: keeps its balance
  add_journal("C1", day(2), "120.00", "INVOICE 1");
  add_journal("C1", day(4), "-100.00", "CHK1");
  add_journal("C2", day(3), "50.00", "INVOICE 2");
  add_journal("C2", day(5), "-50.00", "CHK2");
  add_journal("X9", day(6), "5.00", "INVOICE 3");  // a code without a customer

  run();

  const std::string jane = line({{1, pad("Jane Doe", 25)}, {28, "(555)123-4567"}, {44, pad("Bob", 20)},
                                 {69, "       20.00"}});
  const std::string nobody = line({{1, pad("", 25)}, {28, pad("", 13)}, {44, pad("", 20)}, {69, "        5.00"}});
  EXPECT_EQ(printed(), "\r" + ar_header() + "\r\r\r" + jane + "\r\r\r" + "\r\r" + nobody + total_band("25.00") +
                           fill(41) + ar_footer(1));
  EXPECT_EQ(balance_of("C1"), "20.00");
  EXPECT_EQ(balance_of("C2"), "0.00");
  EXPECT_EQ(balance_of("C3"), "33.00");
  EXPECT_EQ(viewed, std::vector<std::string>{"TEMP.TXT"});
  EXPECT_TRUE(result.not_stored.empty());
}

TEST_F(ArReport, AnEmptyJournalPrintsTheHeaderAZeroTotalAndTheFooter) {
  add_customer("C1", "Jane Doe", "12.00");
  run();
  EXPECT_EQ(printed(), "\r" + ar_header() + total_band("0.00") + fill(43) + ar_footer(1));
  EXPECT_EQ(balance_of("C1"), "12.00");
}

// "abc" and "ABC" are two customers; the journal's key takes them as one group and mixes their records.
TEST_F(ArReport, CodesThatDifferOnlyInCaseKeepTheirOwnBalances) {
  add_customer("ABC", "Upper", "1.00");
  add_customer("abc", "Lower", "1.00");
  add_journal("ABC", day(1), "7.00", "INVOICE 1");
  add_journal("abc", day(2), "5.00", "INVOICE 2");
  add_journal("ABC", day(3), "1.00", "INVOICE 3");
  run();
  EXPECT_EQ(balance_of("ABC"), "8.00");
  EXPECT_EQ(balance_of("abc"), "5.00");
  const std::string& p = printed();
  EXPECT_LT(p.find("Upper"), p.find("Lower"));
  EXPECT_NE(p.find("        8.00\r\n"), std::string::npos);
  EXPECT_NE(p.find("        5.00\r\n"), std::string::npos);
}

// Ctrl-Esc at the fourth band (the start of C2's group): C1 is stored; the others keep their balances
// unless the close asks for all of them.
TEST_F(ArReport, AnAbandonedReportStoresAllBalancesOnlyInsideTheClose) {
  for (bool in_close : {false, true}) {
    SCOPED_TRACE(in_close ? "inside the close" : "from the report menu");
    open_all_files();
    for (const char* c : {"C1", "C2", "C3"}) {
      add_customer(c, c, "1.00");
      add_journal(c, day(1), c[1] == '1' ? "10.00" : c[1] == '2' ? "20.00" : "30.00", "INVOICE");
    }
    keys = {0, 0, 0, ui::key::CtrlEsc};
    viewed.clear();
    run(in_close);
    EXPECT_EQ(balance_of("C1"), "10.00");
    EXPECT_EQ(balance_of("C2"), in_close ? "20.00" : "1.00");
    EXPECT_EQ(balance_of("C3"), in_close ? "30.00" : "1.00");
    EXPECT_EQ(viewed, std::vector<std::string>{"TEMP.TXT"});  // the report shows its output on abandon
    EXPECT_EQ(printed().find("Total Accounts Receivable"), std::string::npos);
  }
}

TEST_F(ArReport, BalanceForwardOneRecordPerCustomerWithABalance) {
  add_customer("C1", "One", "120.00");
  add_customer("C2", "Two", "0.00");
  add_customer("C3", "Three", "-4.50");
  sum_ar(day(31));
  EXPECT_EQ(journal(), (std::vector<std::string>{"C1|31|120.00|BALANCE FORRWARD", "C3|31|-4.50|BALANCE FORRWARD"}));
  EXPECT_EQ(balance_of("C1"), "120.00");
}

}  // namespace
