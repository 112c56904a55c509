#include "billing/payment_write.h"

#include <cstring>

#include "common/globals.h"
#include "common/posted_flag.h"
#include "store/dict.h"

namespace tamarind {
namespace {
// The flag of a payment image (a copy of PAY:RECORD).
bool image_open(const forms::Image& image) {
  PAY::Record r;
  if (image.size() < sizeof r) return true;  // an add: nothing stored yet
  std::memcpy(&r, image.data(), sizeof r);
  return open_to_change(r.POSTED);
}
}  // namespace

std::optional<forms::StoredRecord::Outcome> write_payment(forms::StoredRecord& stored) {
  using Outcome = forms::StoredRecord::Outcome;
  if (stored.operation() != kAdd && !image_open(stored.image())) {
    forms::put_back(PAYMENTS, stored.image());
    return std::nullopt;
  }
  if (stored.operation() == kAdd) PAY::POSTED = "";  // a form never posts: what it adds is open
  const Outcome o = stored.write();
  if (o == Outcome::Changed && !image_open(stored.image())) return std::nullopt;
  return o;
}

}  // namespace tamarind
