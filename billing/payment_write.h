#pragma once
// The one write of a payment record (PAYMENTS.DAT), for every form that enters payments.
//
// It is the update forms' hold-and-compare write (forms::StoredRecord: the stored payment is held, read again
// by its position and compared whole with the image taken when the form opened; then it is added, replaced or
// deleted), with one rule of its own: a payment whose flag is not blank (posted to the A/R) is never
// written, deleted or given back a blank flag. A payment posted since the form opened differs from the
// image in its flag, so the compare finds it; once the image is the posted version, the write is refused
// before anything is held. What a form adds is always open.
#include <optional>

#include "masters/form.h"

namespace tamarind {

// The outcome of the write, or nullopt when the stored payment is posted: nothing was written, and the
// buffer and the image hold the stored payment.
std::optional<forms::StoredRecord::Outcome> write_payment(forms::StoredRecord& stored);

}  // namespace tamarind
