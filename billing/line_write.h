#pragma once
// The line write, one sequence for the line forms of both kinds of invoice (ADD_ITM and SERV_PRO_BOD):
//
//   hold the header -> write the line -> move the stock -> recompute the totals -> write the header -> release
//
// The header is held, read again and checked (still its number, not posted) before the line is touched, so a
// line is never written to an invoice another station has posted or removed meanwhile, and the header with
// its totals recomputed from the lines on disk is written in the same hold (billing/header_write.h).
#include <string>

#include "billing/header_write.h"
#include "masters/form.h"
#include "store/dict.h"

namespace tamarind::invoice {

// Why a line was not written.
struct LineRefused {
  bool line_tried = false;  // false: the header refused before the line was touched
  Outcome header = Outcome::Written;
  forms::StoredRecord::Outcome line = forms::StoredRecord::Outcome::Failed;
};

// The line form's write at its last stop, the line in the form's buffer. True when the line was written (or a
// delete met a line already gone): what went wrong after it (the stock, the header) has been told and the
// form left. False: nothing written, `why` says what refused, for the form to tell.
//
// A product line takes the tax of the invoice's customer as it is now (a deleted one changes no rate) and
// moves its quantity shipped: an added line takes it from its product, a deleted one gives it back, a
// changed one gives the old quantity back to the old product and takes the new one from the new product.
bool write_product_line(forms::Form& f, LineRefused& why);
// A service line added for the product `chosen` through F5 takes one of it from stock; no other service line
// moves stock.
bool write_service_line(forms::Form& f, const store::Str<19>& chosen, LineRefused& why);

}  // namespace tamarind::invoice
