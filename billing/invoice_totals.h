#pragma once
// The invoice arithmetic, used by the forms, the screens, the header write and the printing alike: a product
// line's extension and its three amounts, the invoice's totals from the sums of its lines, the discount
// table, the tax rate and the freight; a service line's amount and where it goes, and the service totals;
// and whether a value fits the field it is stored into.
//
// Everything is exact: a line's extension, the sums, the tax and the discount keep every digit, and a value
// is rounded (half away from zero) only when it is stored into a field of a line or of the header. The total
// therefore adds the unrounded tax and discount: 47.50 taxable at 0.0625 and 77.50 discountable at 0.04
// with 40.00 non-taxable and 5.00 freight give a tax of 2.96875, a discount of -3.10 and a total of 92.36875,
// stored 2.97, -3.10 and 92.37.
//
// The discount rate is that of the last tier, in table order, whose starting amount the discountable sum
// reaches (tiers 1 to 3 first, then 4 to 6 starting from that rate): it is not the tier with the highest
// starting amount reached. With tier 2 from 200.00 and tier 3 from 100.00, 250.00 takes tier 3; tiers left at
// 0.00 with rate 0 are reached by every sum of 0 or more, so they take the discount away.
#include <array>

#include "store/decimal.h"
#include "store/value.h"

namespace tamarind::invoice {

using store::Decimal;

// The amounts of one line. Its extension (quantity shipped x unit price) goes to `taxable` or to `nontax`,
// and also to `sub_2_disc` when the product takes the quantity discount.
struct LineAmounts {
  Decimal taxable, nontax, sub_2_disc;
};
Decimal extension(const Decimal& qty_shipped, const Decimal& price);
LineAmounts line_amounts(const Decimal& qty_shipped, const Decimal& price, bool taxable, bool discounts);

// Sums over the lines of an invoice: S (subject to discount), T (taxable), N (non-taxable).
struct Sums {
  Decimal sub_2_disc, taxable, nontax;
  Sums& operator+=(const LineAmounts& a);
  Sums& operator-=(const LineAmounts& a);
};

// One tier of the discount table: from this amount on, this rate (0.0500 is 5 %).
struct Tier {
  Decimal from, rate;
};
using Tiers = std::array<Tier, 6>;

struct Totals {
  Decimal sub_2_disc, taxable, nontax;  // S, T, N
  Decimal freight;                      // F
  Decimal rate_1_3;                     // the rate tiers 1 to 3 give, shown on its own
  Decimal disc_rate;                    // r
  Decimal tax;                          // t = T x tax rate
  Decimal disc_amt;                     // d = -(S x r)
  Decimal total;                        // N + T + F + t + d
};
Decimal discount_rate(const Decimal& s, const Tiers& tiers, Decimal* rate_1_3 = nullptr);
Totals product_totals(const Sums& sums, const Tiers& tiers, const Decimal& tax_rate, const Decimal& freight);

// The amount of a service line (hours or quantity x rate, unrounded), and the amounts it brings into the
// invoice: all of it to `taxable` when the line is taxable, otherwise to `nontax`. Also the sums over the
// service lines of an invoice.
struct ServiceSums {
  Decimal taxable, nontax;
  ServiceSums& operator+=(const ServiceSums& a);
  ServiceSums& operator-=(const ServiceSums& a);
};
Decimal service_amount(const Decimal& qty_hour, const Decimal& rate);
ServiceSums service_line_amounts(const Decimal& qty_hour, const Decimal& rate, bool taxable);

// A service invoice: the sums of its lines' taxable and non-taxable amounts, the tax T x rate, and the
// total N + T + tax; no freight, no discount. The rate is the one the invoice stores (copied from the
// customer before the tax is computed).
struct ServiceTotals {
  Decimal taxable, nontax;  // T, N
  Decimal tax;              // t = T x tax rate
  Decimal total;            // N + T + t
};
ServiceTotals service_totals(const Decimal& taxable, const Decimal& nontax, const Decimal& tax_rate);

// True when v, rounded to P places, needs at most D digits (it can be stored into a DECIMAL(D,P)).
template <int D, int P>
bool fits(const Decimal& v) {
  Decimal limit = 1;
  for (int i = 0; i < D - P; ++i) limit *= 10;
  const Decimal r = v.rounded(P);
  return (r.sign() < 0 ? -r : r) < limit;
}
// True when v can be stored into `field`: the digits and places are those of its type.
template <int D, int P>
bool fits_in(const Decimal& v, const store::Dec<D, P>& /*field*/) {
  return fits<D, P>(v);
}

}  // namespace tamarind::invoice
