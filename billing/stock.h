#pragma once
// Quantities on hand as invoice lines change them. A product is held, read again by its code and written, so
// two stations invoicing one product at the same moment never lose each other's change.
#include <string>

#include "store/decimal.h"
#include "store/dict.h"

namespace tamarind::invoice {

enum class Stock {
  Moved,      // written (also when there was nothing to move)
  NoProduct,  // no product has this code: nothing to change
  Held,       // held by another station beyond the wait: not changed
  TooLarge,   // the new quantity would not fit PRO:QTY_ON_HAND: not changed
};

// Adds `delta` to PRO:QTY_ON_HAND of the product `code`. Afterwards PRO:RECORD holds the product as read
// (and written).
Stock move_stock(const store::Str<19>& code, const store::Decimal& delta);
// The text shown when a move could not be made; blank for Moved and NoProduct.
std::string stock_reason(Stock s, const store::Str<19>& code);

}  // namespace tamarind::invoice
