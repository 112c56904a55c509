/*
 * Changes a product's quantity on hand under a record hold and words the failures for the caller
 * to show.
 */
#include "billing/stock.h"

#include "billing/invoice_totals.h"

namespace tamarind::invoice {

Stock move_stock(const store::Str<19>& code, const store::Decimal& delta) {
  // Returns before the product buffer is touched, so PRO:RECORD keeps what it held.
  if (delta.is_zero()) return Stock::Moved;
  store::CLEAR_RECORD(PRODUCTS);
  PRO::CODE = code;
  store::HOLD(PRODUCTS);
  store::GET(PRODUCTS, PRO::KEY2);
  const int e = store::ERROR_CODE();
  if (e != 0) {
    store::RELEASE(PRODUCTS);  // also gives up the hold asked for when nothing was read
    // Every error except a missing record is reported as Held.
    return e == store::err::kRecordNotFound ? Stock::NoProduct : Stock::Held;
  }
  // No floor at zero: 0 on hand and a delta of -1 give -1, limited only by fits_in.
  const store::Decimal q = PRO::QTY_ON_HAND.get() + delta;
  if (!fits_in(q, PRO::QTY_ON_HAND)) {
    store::RELEASE(PRODUCTS);
    return Stock::TooLarge;
  }
  PRO::QTY_ON_HAND = q;
  store::PUT(PRODUCTS);
  return Stock::Moved;
}

std::string stock_reason(Stock s, const store::Str<19>& code) {
  switch (s) {
    case Stock::Held: return "Qty on hand of " + code.trimmed() + " not changed: held by another station";
    case Stock::TooLarge: return "Qty on hand of " + code.trimmed() + " not changed: too large";
    default: return "";
  }
}

}  // namespace tamarind::invoice
