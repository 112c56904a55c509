#pragma once
// Reading helpers of the receivables work: the next record in key order, and the journal's customer groups.
#include <vector>

#include "store/dict.h"

namespace tamarind::receivables {

// The next record of `f` in the order set; false at the end or when it cannot be read.
inline bool read_next(store::File& f) {
  store::NEXT(f);
  return store::ERROR_CODE() == 0;
}

// The customer code of the journal record `record` as the journal's key compares it (upper case): codes
// that differ only in case are one group in the key's order.
inline std::vector<unsigned char> journal_group(const unsigned char* record) {
  auto v = store::key_value(AR_DET, AR_::AR_KEY.index, record);
  v.resize(sizeof AR_::CODE);
  return v;
}

}  // namespace tamarind::receivables
