#pragma once
// The globals that carry the conversation between procedures, beside the record buffers.
#include <cstdint>

#include "store/value.h"

namespace tamarind {

// The action code: 0 done (nothing pending), 1 add, 2 change, 3 delete, 4 choose from a list,
// 5 a placeholder record already added, written as a change while presented as an addition.
inline int ACTION = 0;
enum Action : int { kDone = 0, kAdd = 1, kChange = 2, kDelete = 3, kSelect = 4, kPlaceholder = 5 };

// The message line of the update forms, shown centred in their bottom border.
inline store::Str<30> MESSAGE;

// The last answer of a confirmation: "YES" or "NO".
inline store::Str<3> ANSWER;

// Where a report goes: "TEMP.TXT" (the screen), "LPT1:" or "LPT2:"; a leading "+" means append.
inline store::Str<30> OUTPUT_NAME;

// The date range of the reports that select by date, both ends included (day numbers).
inline std::int32_t DATE_FROM = 0;
inline std::int32_t DATE_TO = 0;

}  // namespace tamarind
