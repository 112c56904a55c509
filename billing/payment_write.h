#pragma once
// The one write of a payment record (PAYMENTS.DAT), shared by every form that enters payments: the payments
// form of the receivables and the tender form of the invoice screen.
//
// It is the update forms' hold-and-compare write (forms::StoredRecord: hold the stored payment, read it
// again by its position, compare the whole record with the image taken when the form opened, then add,
// replace or delete), with one rule of its own: a payment that is not open (posted, or being posted, see
// common/posted_flag.h) is never written, deleted or given back a blank flag. A payment posted since the
// form opened differs from the image in its flag, so the compare finds it; once the image itself is the
// posted version, the write is refused before anything is held.
//
// A form member uses it as its write:
//   m.write_with = [](forms::Form& f) {
//     if (auto o = write_payment(f.stored())) return *o;
//     ... the POSTED notice, f.leave() ...
//     return forms::StoredRecord::Outcome::Failed;
//   };
#include <optional>

#include "masters/form.h"

namespace tamarind {

// The outcome of the write, or nullopt when the stored payment is not open: nothing was written, and the
// buffer and the image hold the stored payment.
std::optional<forms::StoredRecord::Outcome> write_payment(forms::StoredRecord& stored);

}  // namespace tamarind
