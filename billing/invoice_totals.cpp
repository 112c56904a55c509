/*
 * Turns quantities and prices into line amounts, and sums of those into invoice totals, holding no
 * state between calls. Callers add line_amounts results into Sums and pass these to
 * product_totals, which gets its rate from discount_rate. Service lines follow a parallel path,
 * without discount.
 */
#include "billing/invoice_totals.h"

namespace tamarind::invoice {

Decimal extension(const Decimal& qty_shipped, const Decimal& price) { return qty_shipped * price; }

LineAmounts line_amounts(const Decimal& qty_shipped, const Decimal& price, bool taxable, bool discounts) {
  const Decimal e = extension(qty_shipped, price);
  LineAmounts a;
  (taxable ? a.taxable : a.nontax) = e;
  if (discounts) a.sub_2_disc = e;
  return a;
}

Sums& Sums::operator+=(const LineAmounts& a) {
  sub_2_disc += a.sub_2_disc;
  taxable += a.taxable;
  nontax += a.nontax;
  return *this;
}

// Nothing checks that the amounts were added before; callers must pass exactly what they put in.
Sums& Sums::operator-=(const LineAmounts& a) {
  sub_2_disc -= a.sub_2_disc;
  taxable -= a.taxable;
  nontax -= a.nontax;
  return *this;
}

Decimal discount_rate(const Decimal& s, const Tiers& tiers, Decimal* rate_1_3) {
  Decimal r;
  for (std::size_t n = 0; n < tiers.size(); ++n) {
    // Captured before tier 4 is tested, so a later tier can change the returned rate but not this
    // one.
    if (n == 3 && rate_1_3) *rate_1_3 = r;
    if (s >= tiers[n].from) r = tiers[n].rate;
  }
  return r;
}

Totals product_totals(const Sums& sums, const Tiers& tiers, const Decimal& tax_rate, const Decimal& freight) {
  Totals t;
  t.sub_2_disc = sums.sub_2_disc;
  t.taxable = sums.taxable;
  t.nontax = sums.nontax;
  t.freight = freight;
  t.disc_rate = discount_rate(t.sub_2_disc, tiers, &t.rate_1_3);
  // Tax is on the full taxable sum, before discount: 100.00 taxable and discountable, at 0.05 tax
  // and 0.10 discount, totals 95.00.
  t.tax = t.taxable * tax_rate;
  t.disc_amt = -(t.sub_2_disc * t.disc_rate);
  // sub_2_disc is left out because its amounts are already in taxable or nontax.
  t.total = t.nontax + t.taxable + t.freight + t.tax + t.disc_amt;
  return t;
}

ServiceSums& ServiceSums::operator+=(const ServiceSums& a) {
  taxable += a.taxable;
  nontax += a.nontax;
  return *this;
}

ServiceSums& ServiceSums::operator-=(const ServiceSums& a) {
  taxable -= a.taxable;
  nontax -= a.nontax;
  return *this;
}

Decimal service_amount(const Decimal& qty_hour, const Decimal& rate) { return qty_hour * rate; }

ServiceSums service_line_amounts(const Decimal& qty_hour, const Decimal& rate, bool taxable) {
  ServiceSums a;
  (taxable ? a.taxable : a.nontax) = service_amount(qty_hour, rate);
  return a;
}

ServiceTotals service_totals(const Decimal& taxable, const Decimal& nontax, const Decimal& tax_rate) {
  ServiceTotals t;
  t.taxable = taxable;
  t.nontax = nontax;
  t.tax = taxable * tax_rate;
  t.total = nontax + taxable + t.tax;
  return t;
}

}  // namespace tamarind::invoice
