#pragma once
// A code typed on an invoice that must name a record of another file (the customer, the salesman, the
// product): the record is read by its key; when there is none, the file's table opens as a chooser and a
// record chosen there gives its code. And the read of such a record that never waits for another station.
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

// Reads the record whose `key` value is in the buffer without waiting for a station that holds it (such a
// read fails at once, its buffer left as the read left it); the error code of the read.
inline int get_without_waiting(store::File& file, const store::Key& key) {
  const int wait = store::hold_wait();
  store::set_hold_wait(0);
  store::GET(file, key);
  store::set_hold_wait(wait);
  return store::ERROR_CODE();
}

}  // namespace tamarind::invoice
