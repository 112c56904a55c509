#pragma once
// The one write of a payment record (PAYMENTS.DAT), shared by every form that enters payments: the payments
// form of the receivables and the tender form of the invoice screen.
//
// The buffer PAY:RECORD holds the payment as edited. An add writes it as a new, open payment. A change or
// delete holds the stored payment, reads it again by its record position and compares the whole record with
// the image the form took when it opened:
//   - gone (another station deleted it): a change adds it again, a delete counts as done;
//   - not open (posted, or being posted, by a station meanwhile): nothing is written, ever, whatever the
//     image says, so that a posted payment is never changed, deleted or given back a blank flag;
//   - different from the image: nothing is written; the buffer and the image now hold the stored payment;
//   - otherwise the edited payment replaces it or it is deleted.
// The hold is given back in every case.
#include <cstdint>
#include <vector>

namespace tamarind {

enum class PaymentWrite {
  Written,    // added, replaced or deleted (or a delete of a payment already gone)
  Changed,    // another station changed it: nothing written, the stored payment is in the buffer and image
  Posted,     // the stored payment is not open: nothing written, the stored payment is in the buffer and image
  Held,       // another station holds it beyond the wait: nothing written, the buffer is as edited
  Duplicate,  // refused with error 40 by a unique key: nothing written, the buffer is as edited
  Failed,     // any other file error, already shown in the "Program Stop" box: nothing written
};

struct PaymentEdit {
  int op = 0;                        // 1 add, 2 change, 3 delete; a change of a payment gone becomes an add
  std::int32_t recno = 0;            // the stored payment's position (0 for an add); the new one after an add
  std::vector<unsigned char> image;  // the payment as the form opened it; as written after a write
};

// The edit of the payment now in the buffer for action `op` (1, 2 or 3), taken when a form opens.
PaymentEdit begin_payment_edit(int op);

PaymentWrite write_payment(PaymentEdit& edit);

}  // namespace tamarind
