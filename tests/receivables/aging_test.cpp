// The A/R aging: the split of one customer's journal by age, and the report on a small journal.
#include "receivables/aging.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/dict.h"
#include "tests/support/listing_fixture.h"

using namespace store::literals;
using store::Decimal;

namespace {

using tamarind::Aged;
using tamarind::JournalEntry;

// Both tests count ages back from this day, so they do not depend on today's date.
const std::int32_t kAsOf = store::day_number(2024, 6, 30);

TEST(Aging, CreditsGoToTheOldestChargesAndAgesFallIntoTheirColumns) {
  struct Case {
    const char* what;
    std::vector<JournalEntry> entries;  // days before the as-of date, amount
    Aged want;                          // current, 31-60, 61-90, over 90
  };
  // A negative days_ago gives a date after the as-of date.
  auto at = [](int days_ago, Decimal amount) { return JournalEntry{kAsOf - days_ago, amount}; };
  // Ages 30, 60 and 90 still belong to the younger column, so 61 and 90 days give 8 + 16 = 24. The
  // payment of 70 clears the 50 of 95 days, and its last 20 cut the 80 of 45 days to 60. Credit
  // left after all charges turns the current column negative: 25 - 100 = -75.
  const Case cases[] = {
      {"a charge of 31 days", {at(31, 100_dec)}, {0_dec, 100_dec, 0_dec, 0_dec}},
      {"bucket boundaries", {at(0, 1_dec), at(30, 2_dec), at(60, 4_dec), at(61, 8_dec), at(90, 16_dec), at(91, 32_dec)},
       {3_dec, 4_dec, 24_dec, 32_dec}},
      {"a payment larger than the oldest charge", {at(95, 50_dec), at(45, 80_dec), at(10, 20_dec), at(5, -70_dec)},
       {20_dec, 60_dec, 0_dec, 0_dec}},
      {"a credit with no charge", {at(12, -40_dec)}, {-40_dec, 0_dec, 0_dec, 0_dec}},
      {"a credit larger than every charge", {at(70, 25_dec), at(3, -100_dec)}, {-75_dec, 0_dec, 0_dec, 0_dec}},
      {"after the as-of date is left out", {at(40, 10_dec), at(-1, 99_dec), at(-2, -10_dec)},
       {0_dec, 10_dec, 0_dec, 0_dec}},
      {"paid in full", {at(20, 12.34_dec), at(2, -12.34_dec)}, {0_dec, 0_dec, 0_dec, 0_dec}},
  };
  for (const Case& c : cases) {
    const Aged a = tamarind::age(c.entries, kAsOf);
    EXPECT_EQ(a.current, c.want.current) << c.what;
    EXPECT_EQ(a.days_31_60, c.want.days_31_60) << c.what;
    EXPECT_EQ(a.days_61_90, c.want.days_61_90) << c.what;
    EXPECT_EQ(a.over_90, c.want.over_90) << c.what;
  }
}

class AgingReport : public listing_test::ReportFiles {};

// Stores one journal record through the shared record buffer, which is cleared first so that no
// field of the previous entry remains. A failed ASSERT leaves only this helper, not the test that
// called it.
void entry(const char* code, int days_ago, Decimal amount) {
  store::CLEAR_RECORD(AR_DET);
  AR_::CODE = code;
  AR_::DATE = kAsOf - days_ago;
  AR_::AMOUNT = amount;
  AR_::PMT_OR_CHG = "X";
  store::ADD(AR_DET);
  ASSERT_EQ(store::ERROR_CODE(), 0);
}

TEST_F(AgingReport, CustomersWithABalanceAndTheColumnTotals) {
  store::CLEAR_RECORD(CUSTOMER);
  CUS::CODE = "B2";
  CUS::NAME = "Bravo Builders Incorporated";  // 27 characters: 18 of them print
  store::ADD(CUSTOMER);
  // The credit of 120 goes to the charge of 100 days although a younger one is open: 300 - 120 =
  // 180 over 90 days, 50.25 in 31-60, 230.25 in all.
  entry("B2", 100, 300_dec);
  entry("B2", 40, 50.25_dec);
  entry("B2", 10, -120_dec);
  entry("A1", 5, 20_dec);  // no such customer: printed without a name
  entry("A1", 2, -20_dec);  // ... but A1's balance is 0: left out
  entry("Z9", 65, 10_dec);   // no such customer either

  // The report reads the stored files, so the customer and the entries must be added before this
  // call.
  tamarind::run_aging(env(), kAsOf);
  using listing_test::line;
  // Each text is placed at a column counted from 1. The five amounts are 11 wide from column 26
  // and end at column 80. The body has 45 lines, of which two customers, the rule, the totals and
  // a blank line use 5, so 40 are filled before the footer.
  const std::string want =
      "\r" +
      line({{29, "       ACME SUPPLY       "}}) + "\r\n" + line({{28, "Accounts Receivable Aging"}}) + "\r\n" +
      line({{33, "As of"}, {39, "06/30/24"}}) + "\r\n\r\n" +
      line({{29, "Current      31-60      61-90    Over 90    Balance"}}) +
      line({{1, "Customer"}, {30, "0-30       Days       Days       Days        Due"}}) +
      std::string(80, '-') + "\r\n" +
      line({{1, "B2    "}, {8, "Bravo Builders Inc"}, {26, "       0.00      50.25       0.00     180.00     230.25"}}) +
      line({{1, "Z9    "}, {8, std::string(18, ' ')}, {26, "       0.00       0.00      10.00       0.00      10.00"}}) +
      line({{26, std::string(55, '-')}}) +
      line({{8, "Totals"}, {26, "       0.00      50.25      10.00     180.00     240.25"}}) + "\r\n" +
      listing_test::fill(45 - 5) + std::string(80, '-') + "\r\n\r\n" + line({{36, "Page # :"}, {44, "  1"}}) + "\f";
  EXPECT_EQ(printed(), want);
  EXPECT_EQ(viewed, std::vector<std::string>{"TEMP.TXT"});
}

}  // namespace
