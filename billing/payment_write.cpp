#include "billing/payment_write.h"

#include <cstring>

#include "common/globals.h"
#include "store/dict.h"

namespace tamarind {
namespace {

// Whether the payment of an image (a copy of PAY:RECORD) is open to change; an add's image is.
bool open_to_change(const forms::Image& image) {
  PAY::Record r;
  if (image.size() < sizeof r) return true;
  std::memcpy(&r, image.data(), sizeof r);
  return r.POSTED.blank();
}

}  // namespace

std::optional<forms::StoredRecord::Outcome> write_payment(forms::StoredRecord& stored) {
  using Outcome = forms::StoredRecord::Outcome;
  if (stored.operation() != kAdd && !open_to_change(stored.image())) {
    forms::put_back(PAYMENTS, stored.image());
    return std::nullopt;
  }
  if (stored.operation() == kAdd) PAY::POSTED = "";
  const Outcome o = stored.write();
  if (o == Outcome::Changed && !open_to_change(stored.image())) return std::nullopt;
  return o;
}

}  // namespace tamarind
