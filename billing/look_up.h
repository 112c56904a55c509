#pragma once
// A code typed on an invoice that must name a record of another file (the customer, the salesman, the
// product): the record is read by its key; when there is none, the file's table opens as a chooser and a
// record chosen there gives its code.
#include "masters/form.h"
#include "store/dict.h"
#include "ui/screen.h"

namespace tamarind::invoice {

// True when the record was found (it is in its buffer) or chosen (it is in its buffer and `code` holds its
// code); false when nothing was chosen, or when the record is held by another station beyond the wait
// (with the beep: the operator tries again).
template <std::size_t N, std::size_t M>
bool look_up(store::Str<N>& code, store::File& file, const store::Key& key, store::Str<M>& key_code,
             void (*table)()) {
  store::CLEAR_RECORD(file);
  key_code = code.trimmed();
  store::GET(file, key);
  if (store::ERROR_CODE() == 0) return true;
  if (store::ERROR_CODE() != store::err::kRecordNotFound) {
    ui::screen().beep();
    return false;
  }
  if (!forms::choose(table)) return false;
  code = key_code.trimmed();
  return true;
}

}  // namespace tamarind::invoice
