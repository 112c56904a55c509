#pragma once
// The posting flag of invoices and payments (INV:POSTED, PAY:POSTED).
//
//   blank   open: the record may be changed, deleted and posted
//   "*"     posted to the A/R journal
//   "+"     being posted: marked before its journal record is added, so that a posting run cut off between
//           the journal record and the flag is settled by the next run instead of posting the record twice
//
// Only a blank flag is open to change: a form or a write path refuses every record whose flag is not blank.
#include "store/value.h"

namespace tamarind {

inline constexpr char kPostedFlag = '*';
inline constexpr char kPostingFlag = '+';

inline bool open_to_change(const store::Str<1>& flag) { return flag.blank(); }

}  // namespace tamarind
