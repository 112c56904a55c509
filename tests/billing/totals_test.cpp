// The invoice arithmetic as a table: lines, discount tiers, tax rate and freight in; the totals as the
// header stores them out (each rounded once, when stored).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "billing/header_write.h"
#include "billing/invoice_totals.h"
#include "store/dict.h"

namespace {

using store::Decimal;
using namespace tamarind::invoice;

// Runs invoice lines from text literals through to the header fields and compares exact decimals
// at the end. A line goes through line_amounts, into the BOD fields and back out with
// stored_amounts into a Sums; product_totals turns the sums into Totals, and store_totals puts
// those in the INV fields that the checks read. The record fields are globals, so a value left by
// one case is still there for the next.
Decimal d(const char* s) { return *Decimal::parse(s); }

struct Line {
  const char* qty;
  const char* price;
  bool taxable, discounts;
};

// Each pair is a tier's start and rate. The order given is kept, because a tier's position decides
// which one wins.
Tiers tiers_of(std::vector<std::pair<const char*, const char*>> t) {
  Tiers out;
  for (std::size_t i = 0; i < t.size(); ++i) out[i] = Tier{d(t[i].first), d(t[i].second)};
  return out;
}

// A subtotal of 77.50 reaches the starts 50 and 75 but not 100, so it takes .04.
const Tiers kPartTiers = tiers_of({{"50", ".02"}, {"75", ".04"}, {"100", ".07"}, {"1000", ".08"},
                                   {"5000", ".09"}, {"10000", ".10"}});
// Small subtotals reach none of these tiers and get no discount, while 10000000 reaches all six
// and takes .5.
const Tiers kHigh = tiers_of({{"100000", ".5"}, {"100000", ".5"}, {"100000", ".5"}, {"100000", ".5"},
                              {"100000", ".5"}, {"100000", ".5"}});

TEST(InvoiceTotals, TableOfInvoices) {
  // S, T, N and r are compared with SUB_2_DISC, TAXABLE, NONTAXABLE and DISC_RATE, the rate to
  // four places and the amounts to two.
  struct Case {
    const char* name;
    std::vector<Line> lines;
    Tiers tiers;
    const char* rate;
    const char* freight;
    // as stored in the header
    const char *S, *T, *N, *r, *tax, *disc, *total;
  };
  // In the second case the total is 10 + 1.234 - 0.007 = 11.227, stored as 11.23, while the stored
  // parts add up to 11.22. Where tiers 4 to 6 are 0, a subtotal of 80 reaches their start of 0 as
  // well, so the last one wins with rate 0.
  const Case cases[] = {
      {"the three lines of the worked example",
       {{"3", "12.5", true, true}, {"2", "20", false, true}, {"1", "10", true, false}},
       kPartTiers, ".0625", "5", "77.50", "47.50", "40.00", "0.0400", "2.97", "-3.10", "92.37"},
      {"tax and discount enter the total unrounded: one cent more than the stored parts",
       {{"1", "10", true, true}},
       tiers_of({{"0", ".0007"}, {"10.01", ".5"}, {"10.01", ".5"}, {"10.01", ".5"}, {"10.01", ".5"}, {"10.01", ".5"}}),
       ".1234", "0", "10.00", "10.00", "0.00", "0.0007", "1.23", "-0.01", "11.23"},
      {"a subtotal equal to a tier's start takes that tier",
       {{"1", "75", false, true}}, kPartTiers, "0", "0", "75.00", "0.00", "75.00", "0.0400", "0.00", "-3.00", "72.00"},
      {"tiers out of order: the last tier reached in table order (200 then 100: 250 takes tier 3)",
       {{"1", "250", false, true}},
       tiers_of({{"50", ".01"}, {"200", ".02"}, {"100", ".03"}, {"100000", ".5"}, {"100000", ".5"}, {"100000", ".5"}}),
       "0", "0", "250.00", "0.00", "250.00", "0.0300", "0.00", "-7.50", "242.50"},
      {"tiers 4 to 6 left at 0.00 take the discount away",
       {{"1", "80", false, true}},
       tiers_of({{"50", ".02"}, {"75", ".04"}, {"100", ".07"}, {"0", "0"}, {"0", "0"}, {"0", "0"}}),
       "0", "0", "80.00", "0.00", "80.00", "0.0000", "0.00", "0.00", "80.00"},
      {"a credit memo: negative quantities reach no tier and give a negative total",
       {{"-2", "12.5", true, true}}, kPartTiers, ".0625", "0", "-25.00", "-25.00", "0.00", "0.0000", "-1.56",
       "0.00", "-26.56"},
      {"3 x 1.1150 = 3.345 stores 3.35",
       {{"3", "1.115", false, false}}, kHigh, "0", "0", "0.00", "0.00", "3.35", "0.0000", "0.00", "0.00", "3.35"},
      {"nothing shipped: the line's amounts are 0",
       {{"0", "19.99", true, true}}, kPartTiers, ".0625", "0", "0.00", "0.00", "0.00", "0.0000", "0.00", "0.00",
       "0.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sums s;
    for (const Line& l : c.lines) {
      const LineAmounts a = line_amounts(d(l.qty), d(l.price), l.taxable, l.discounts);
      // a line stores its amounts rounded, and the sums are of the stored amounts
      BOD::TAXABLE_TOT = a.taxable;
      BOD::NONTAX_TOT = a.nontax;
      BOD::SUB_2_DISC = a.sub_2_disc;
      // Must follow the three assignments, which do the rounding: 3 x 1.115 = 3.345 becomes 3.35
      // in NONTAX_TOT, and that is what gets summed.
      s += stored_amounts();
    }
    const Totals t = product_totals(s, c.tiers, d(c.rate), d(c.freight));
    // An assertion, because after a refused store the checks below would read the previous case's
    // header.
    ASSERT_TRUE(store_totals(t));
    EXPECT_EQ(INV::SUB_2_DISC.get().fixed(2), c.S);
    EXPECT_EQ(INV::TAXABLE.get().fixed(2), c.T);
    EXPECT_EQ(INV::NONTAXABLE.get().fixed(2), c.N);
    EXPECT_EQ(INV::DISC_RATE.get().fixed(4), c.r);
    EXPECT_EQ(INV::TAX.get().fixed(2), c.tax);
    EXPECT_EQ(INV::DISC_AMT.get().fixed(2), c.disc);
    EXPECT_EQ(INV::TOTAL.get().fixed(2), c.total);
  }
}

// Adds the line amounts without passing through the BOD fields, so nothing is rounded. Tax is
// 47.50 x .0625 = 2.96875, taken before discount and freight; the total is 87.50 + 5 + 2.96875 -
// 3.10 = 92.36875.
TEST(InvoiceTotals, TheWorkedExampleKeepsEveryDigitUntilStored) {
  Sums s;
  s += line_amounts(d("3"), d("12.5"), true, true);
  s += line_amounts(d("2"), d("20"), false, true);
  s += line_amounts(d("1"), d("10"), true, false);
  const Totals t = product_totals(s, kPartTiers, d(".0625"), d("5"));
  EXPECT_EQ(t.tax.str(), "2.96875");
  EXPECT_EQ(t.disc_amt.str(), "-3.1");
  EXPECT_EQ(t.total.str(), "92.36875");
  EXPECT_EQ(t.rate_1_3.str(), "0.04");  // tiers 1 to 3 alone
}

TEST(InvoiceTotals, TotalsThatDoNotFitAreNotStored) {
  // A marker value: finding 7 after the refused call shows that TOTAL was not overwritten.
  INV::TOTAL = Decimal(7);
  Sums s;
  s.sub_2_disc = d("10000000");  // past DECIMAL(9,2)
  s.nontax = s.sub_2_disc;
  EXPECT_FALSE(store_totals(product_totals(s, kHigh, Decimal(), Decimal())));
  EXPECT_EQ(INV::TOTAL.get(), Decimal(7));
  s.sub_2_disc = d("9999999.99");
  s.nontax = s.sub_2_disc;
  EXPECT_TRUE(store_totals(product_totals(s, kHigh, Decimal(), Decimal())));
  // The fit is judged after rounding to two places, and this rounds down to 9999999.99.
  EXPECT_TRUE((fits<9, 2>(d("9999999.994"))));
  EXPECT_FALSE((fits<9, 2>(d("9999999.995"))));  // rounds up past the digits
}

// What fits_in accepts for a field is exactly what the field stores: the largest value (either sign) goes in,
// the next one, rounded to the field's places, is refused by both.
template <class Field>
void expect_fits_as_stored(Field& field, const char* largest, const char* past) {
  SCOPED_TRACE(largest);
  for (const Decimal& v : {d(largest), -d(largest)}) {
    EXPECT_TRUE(fits_in(v, field));
    EXPECT_NO_THROW(field = v);
  }
  for (const Decimal& v : {d(past), -d(past)}) {
    EXPECT_FALSE(fits_in(v, field));
    EXPECT_THROW(field = v, store::ValueTooLarge);
  }
  // The last accepted value is still in the shared field, since the refused ones threw; zero it
  // for whatever runs next.
  field = Decimal();
}

TEST(InvoiceTotals, AValueFitsAFieldExactlyWhenTheFieldStoresIt) {
  expect_fits_as_stored(INV::TOTAL, "99999999999.994", "99999999999.995");
  expect_fits_as_stored(INV::TAX, "999999999.99", "999999999.995");
  expect_fits_as_stored(INV::DISC_RATE, "999.99994", "999.99995");
  expect_fits_as_stored(BOD::SUB_2_DISC, "9999999.99", "9999999.995");
  expect_fits_as_stored(SER::TOTAL, "999999999.99", "999999999.995");
  expect_fits_as_stored(PRO::QTY_ON_HAND, "999999999", "999999999.5");
}

}  // namespace
