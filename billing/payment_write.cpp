#include "billing/payment_write.h"

#include <cstring>
#include <string>

#include "common/globals.h"
#include "common/posted_flag.h"
#include "store/dict.h"
#include "store/datafile.h"
#include "store/stop.h"

namespace tamarind {
namespace {

using Image = std::vector<unsigned char>;

Image take() {
  const auto* p = reinterpret_cast<const unsigned char*>(&PAY::RECORD);
  return Image(p, p + sizeof PAY::RECORD);
}
void put_back(const Image& im) { std::memcpy(&PAY::RECORD, im.data(), sizeof PAY::RECORD); }

// Gives back a hold, also one asked for whose read found nothing (it would hold the next record read).
void release() {
  store::RELEASE(PAYMENTS);
  PAYMENTS.hold_next_ = false;
}

}  // namespace

PaymentEdit begin_payment_edit(int op) {
  return PaymentEdit{op, op == kAdd ? 0 : store::POINTER(PAYMENTS), take()};
}

PaymentWrite write_payment(PaymentEdit& edit) {
  if (edit.op == kChange || edit.op == kDelete) {
    const Image edited = take();
    store::HOLD(PAYMENTS);
    store::GET(PAYMENTS, edit.recno);
    const int e = store::ERROR_CODE();
    if (e == 35) {  // another station deleted it
      release();
      put_back(edited);
      if (edit.op == kDelete) return PaymentWrite::Written;
      edit.op = kAdd;
    } else if (e != 0) {
      release();
      put_back(edited);
      return e == 43 ? PaymentWrite::Held : PaymentWrite::Failed;
    } else if (!open_to_change(PAY::POSTED)) {
      release();
      edit.image = take();
      return PaymentWrite::Posted;
    } else if (take() != edit.image) {
      release();
      edit.image = take();
      return PaymentWrite::Changed;
    } else {
      put_back(edited);
    }
  }
  PAY::POSTED = "";  // a form never posts: what it writes is open
  const char* words = "ERROR IN ADD";
  switch (edit.op) {
    case kAdd: store::ADD(PAYMENTS); break;
    case kChange: words = "ERROR IN PUT"; store::PUT(PAYMENTS); break;
    case kDelete: words = "ERROR IN DELETE"; store::DELETE(PAYMENTS); break;
    default: return PaymentWrite::Failed;
  }
  const int e = store::ERROR_CODE();
  if (e != 0) {
    release();
    if (e == 40) return PaymentWrite::Duplicate;
    // codes the file services hand back (33) reach the stop box here; the others were shown there already
    if (e == 33) store::program_stop(std::string(words) + " PAYMENTS: " + store::error_text(e));
    return PaymentWrite::Failed;
  }
  if (edit.op == kAdd) edit.recno = store::POINTER(PAYMENTS);
  edit.image = edit.op == kDelete ? Image{} : take();
  return PaymentWrite::Written;
}

}  // namespace tamarind
