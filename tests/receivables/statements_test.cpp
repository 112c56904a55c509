// Statements: the whole byte stream of one statement, a statement running onto a second page, all
// statements by stored balance, codes that differ only in case.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "receivables/ar.h"
#include "tests/receivables/ar_fixture.h"

namespace {

using namespace ar_test;
using tamarind::receivables::run_all_statements;
using tamarind::receivables::run_statement;

// These are 23 lines. The third address line is expected blank, so this fits only customers
// without ADR3, and the fixed period date goes with the day(20) the tests pass.
std::string statement_header(const std::string& code, const std::string& name, const std::string& adr1,
                             const std::string& adr2) {
  return line({{29, "       ACME SUPPLY       "}}) + line({{29, "     12 Harbour Road     "}}) +
         line({{29, "        Port Town        "}}) + line({{29, pad("", 25)}}) +
         line({{30, "Phone # :"}, {40, "(555)010-2000"}}) + empty_lines(2) + line({{31, "Statement of Account"}}) +
         empty_lines(1) + line({{28, "For Period Ending"}, {46, "03/20/26"}}) + empty_lines(3) +
         line({{4, pad(code, 6)}}) + line({{4, pad(name, 25)}}) + line({{4, pad(adr1, 25)}}) +
         line({{4, pad(adr2, 25)}}) + line({{4, pad("", 25)}}) + empty_lines(3) +
         line({{1, "Date"}, {33, "Transaction"}, {75, "Amount"}}) + dashes(80) + "\r\n";
}
std::string transaction(const std::string& date, const std::string& text, const std::string& amount) {
  // The amount ends in column 80: 120.00 gets 3 blanks before it. It must not exceed 9 characters,
  // because the subtraction is unsigned.
  return line({{1, date}, {33, pad(text, 16)}, {72, pad("", 9 - amount.size()) + amount}});
}
// Takes 6 body lines, a number the fill counts in the tests depend on. The 12-character balance
// ends in column 80, under the amounts.
std::string balance_band(const std::string& balance, const std::string& terms) {
  return empty_lines(1) + line({{69, "------------"}}) +
         line({{42, "Balance Due ---------->"}, {69, pad("", 12 - balance.size()) + balance}}) + empty_lines(2) +
         line({{21, "Please Note, Your Terms are"}, {49, pad(terms, 15)}});
}
// Two blanks and one digit make the three-character page number, so this holds for pages 1 to 9.
std::string statement_footer(int page) {
  return dashes(80) + "\r\n" + line({{36, "Page # :"}, {44, "  " + std::to_string(page)}}) + "\f";
}

class Statements : public ArFiles {
 protected:
  // run_statement gets no customer argument: it takes the code from AR_::CODE, which must be set
  // first.
  void statement(const char* code) {
    AR_::CODE = code;
    run_statement(env(), day(20));
  }
};

// The journal is filled out of date order and must come out as days 1, 5, 5, 7, with the two
// records of day 5 in the order they were added. The balance is 120.00 + 30.00 - 10.00 - 50.00 =
// 90.00, without the 99.00 of C2.
TEST_F(Statements, BalanceForwardInvoiceAndPaymentsInDateOrderWithTheirSum) {
  store::CLEAR_RECORD(CUSTOMER);
  CUS::CODE = "C1";
  CUS::NAME = "Jane Doe";
  CUS::ADR1 = "1 Main St";
  CUS::ADR2 = "Springfield";
  CUS::TERMS = "Net 30";
  store::ADD(CUSTOMER);
  add_journal("C1", day(7), "-50.00", "CHK88");
  add_journal("C1", day(5), "30.00", "INVOICE 1001");
  add_journal("C2", day(2), "99.00", "INVOICE 1000");  // another customer's
  add_journal("C1", day(5), "-10.00", "CHK89");        // two records on one day
  add_journal("C1", day(1), "120.00", "BALANCE FORRWARD");

  statement("C1");

  // The 4 transactions and the 6-line balance band use 10 of the 33 body lines; the fill takes the
  // rest.
  EXPECT_EQ(printed(), "\r" + statement_header("C1", "Jane Doe", "1 Main St", "Springfield") + "\r" +
                           transaction("03/01/26", "BALANCE FORRWARD", "120.00") +
                           transaction("03/05/26", "INVOICE 1001", "30.00") +
                           transaction("03/05/26", "CHK89", "-10.00") + transaction("03/07/26", "CHK88", "-50.00") +
                           balance_band("90.00", "Net 30") + "\r" + fill(33 - 10) + statement_footer(1));
  EXPECT_EQ(std::string(AR_::CODE.str()), "C1    ");  // the code is put back
}

// The first 33 transactions fill page 1. The last one goes to page 2 with the balance band, which
// makes 1 + 6 = 7 body lines there.
TEST_F(Statements, AStatementOfMoreThanThirtyThreeLinesRepeatsTheWholeHeader) {
  add_customer("C1", "Jane Doe", "0", "Net 10");
  for (int i = 1; i <= 34; ++i) add_journal("C1", day(1 + i % 28), "1.00", "INVOICE");
  statement("C1");
  const std::string& p = printed();
  const std::string header = statement_header("C1", "Jane Doe", "", "");
  const std::size_t second = p.find(statement_footer(1));
  // This must stop the test, since an offset computed from npos would wrap round.
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(p.substr(second + statement_footer(1).size(), header.size()), header);
  EXPECT_NE(p.find(balance_band("34.00", "Net 10") + "\r" + fill(33 - 7) + statement_footer(2)), std::string::npos);
  // the first page is full: its footer follows its 33rd line with no fill
  EXPECT_NE(p.find("\r\n" + fill(0) + statement_footer(1)), std::string::npos);
}

// The stored balance only decides who gets a statement. The amount due is still summed from the
// journal, so C3 is chosen for its stored 5.00 but shows 0.00.
TEST_F(Statements, AllStatementsGoByTheStoredBalanceNotTheJournal) {
  add_customer("C1", "One", "10.00");
  add_customer("C2", "Two", "0.00");  // its journal sums to 5.00, but the A/R report has not run since
  add_customer("C3", "Three", "5.00");  // no journal record: a statement with 0.00 due
  add_journal("C1", day(1), "10.00", "INVOICE 1");
  add_journal("C2", day(1), "5.00", "INVOICE 2");
  std::vector<std::string> shown;
  reports::RunEnv e = env();
  // Called once for each statement; the copy keeps each one for the checks after the run.
  e.view = [&](const std::string&) { shown.push_back(printed()); };
  run_all_statements(e, day(20));
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_NE(shown[0].find(line({{4, pad("One", 25)}})), std::string::npos);
  EXPECT_NE(shown[0].find(balance_band("10.00", "")), std::string::npos);
  EXPECT_NE(shown[1].find(line({{4, pad("Three", 25)}})), std::string::npos);
  EXPECT_NE(shown[1].find(balance_band("0.00", "")), std::string::npos);
}

// The dates of the two customers interleave, so a match that ignored case would give one balance
// of 13.00 instead of 7.00 + 1.00 = 8.00 and 5.00.
TEST_F(Statements, CodesThatDifferOnlyInCaseAreOtherCustomers) {
  add_customer("ABC", "Upper", "8.00");
  add_customer("abc", "Lower", "5.00");
  add_journal("ABC", day(1), "7.00", "INVOICE 1");
  add_journal("abc", day(2), "5.00", "INVOICE 2");
  add_journal("ABC", day(3), "1.00", "INVOICE 3");
  statement("ABC");
  EXPECT_NE(printed().find(transaction("03/03/26", "INVOICE 3", "1.00")), std::string::npos);
  EXPECT_EQ(printed().find("INVOICE 2"), std::string::npos);
  EXPECT_NE(printed().find(balance_band("8.00", "")), std::string::npos);
  statement("abc");
  EXPECT_EQ(printed().find("INVOICE 1"), std::string::npos);
  EXPECT_NE(printed().find(balance_band("5.00", "")), std::string::npos);
}

// The code line is blank too and does not show X9, while the journal record still counts towards
// the balance.
TEST_F(Statements, AJournalCodeWithoutCustomerHasABlankCustomerBlock) {
  add_journal("X9", day(1), "3.00", "INVOICE 9");
  statement("X9");
  EXPECT_NE(printed().find(statement_header("", "", "", "")), std::string::npos);
  EXPECT_NE(printed().find(balance_band("3.00", "")), std::string::npos);
}

}  // namespace
