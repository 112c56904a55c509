#pragma once
// The product invoice arithmetic the demo company's invoices are made with: a line's three amounts and the
// invoice's totals from the sums of its stored lines, the discount table (record 1 of DISCOUNT.DAT), the tax
// rate and the freight. Exact; the caller rounds once, storing into the fields.
#include <array>

#include "store/decimal.h"
#include "store/dict.h"

namespace tamarind::cli::demo_arith {

using store::Decimal;

struct LineAmounts {
  Decimal taxable, nontax, sub_2_disc;
};
inline LineAmounts line_amounts(const Decimal& qty_shipped, const Decimal& price, bool taxable, bool discounts) {
  const Decimal ext = qty_shipped * price;
  return LineAmounts{taxable ? ext : Decimal(), taxable ? Decimal() : ext, discounts ? ext : Decimal()};
}

struct Sums {
  Decimal sub_2_disc, taxable, nontax;
  Sums& operator+=(const LineAmounts& a) {
    sub_2_disc += a.sub_2_disc;
    taxable += a.taxable;
    nontax += a.nontax;
    return *this;
  }
};

struct Tier {
  Decimal from, rate;
};
using Tiers = std::array<Tier, 6>;
inline Tiers tiers() {
  return Tiers{{{DIS::BEG_AMT1.get(), DIS::DISC_PCT1.get()}, {DIS::BEG_AMT2.get(), DIS::DISC_PCT2.get()},
                {DIS::BEG_AMT3.get(), DIS::DISC_PCT3.get()}, {DIS::BEG_AMT4.get(), DIS::DISC_PCT4.get()},
                {DIS::BEG_AMT5.get(), DIS::DISC_PCT5.get()}, {DIS::BEG_AMT6.get(), DIS::DISC_PCT6.get()}}};
}

struct Totals {
  Decimal sub_2_disc, taxable, nontax, freight, disc_rate, tax, disc_amt, total;
};
// The rate of the last tier, in table order, whose starting amount the discountable sum reaches.
inline Totals product_totals(const Sums& s, const Tiers& t, const Decimal& tax_rate, const Decimal& freight) {
  Totals r{s.sub_2_disc, s.taxable, s.nontax, freight, {}, {}, {}, {}};
  for (const Tier& tier : t)
    if (s.sub_2_disc >= tier.from) r.disc_rate = tier.rate;
  r.tax = s.taxable * tax_rate;
  r.disc_amt = -(s.sub_2_disc * r.disc_rate);
  r.total = s.nontax + s.taxable + freight + r.tax + r.disc_amt;
  return r;
}

}  // namespace tamarind::cli::demo_arith
