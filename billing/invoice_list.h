#pragma once
// The invoice lists (CRE_INV and SERV_INV): every invoice of INVHEAD.DAT, product and service alike, in number order
// through INV:KEY3, with a numeric locator. Insert reserves the next number with a placeholder header and opens the
// side's header form as an addition (action code 5); a placeholder the form gives back (any return but 0) is removed
// again with its lines. Enter and Delete open the header form on the highlighted invoice unless it belongs to the other
// side (the side's refusal window), is posted (nothing happens) or is another station's placeholder (Enter beeps;
// Delete, with its confirmation, removes one a dead station left).
// While the header form runs, the invoice's header record is marked in use (store::mark_in_use): posting
// skips it, and Delete on another station says so instead of removing it.
//
// The product list (CRE_INV) and the service list are two members of this family:
//
//   const browse::Member& m = invoice::list({"CRE_INV", HEAD, other_side, CANT_EDITS});
#include "masters/browse.h"

namespace tamarind::invoice {

struct Side {
  const char* name;                 // the procedure ("CRE_INV")
  void (*header)();                 // its header form
  bool (*other_side)(char serv_prod);  // an invoice this list refuses
  void (*refusal)();                // the refusal window shown for it
};

// The list member of a side (built once per side and kept).
browse::Member list(const Side& side);

}  // namespace tamarind::invoice

namespace tamarind::invoice {
// The product side's member, CRE_INV (for the tests and the benchmark).
const browse::Member& product_list();
// An invoice of the product side ("P", and "I", which nothing writes): the service side refuses it.
bool product_side(char serv_prod);
}  // namespace tamarind::invoice
