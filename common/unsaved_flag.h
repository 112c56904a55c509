#pragma once
// The mark of a new invoice that has not been saved (INV:CLEAR_IT).
//
//   blank   a saved invoice (and every invoice written before the mark existed)
//   "U"     a new invoice: set on the placeholder header that reserves its number and carried by every write
//           of the header until the invoice is saved, which clears it
//
// A new invoice lives on disk from Insert on (its number, header and lines are written as they are entered),
// but it is kept only by saving it. While its station runs, the screens give it up again when it is left;
// a station that dies leaves it behind with the mark, so that posting never charges it, the management
// reports leave it out, `check` names it and Delete on the invoice list removes it with its lines and their
// stock.
// INV:CLEAR_IT is a field no other operation reads or writes, so the record layout is unchanged.
#include "store/value.h"

namespace tamarind {

inline constexpr char kUnsavedFlag[] = "U";

inline bool never_saved(const store::Str<1>& clear_it) { return clear_it == kUnsavedFlag; }

}  // namespace tamarind
