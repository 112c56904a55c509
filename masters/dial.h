#pragma once
// The clock the modem wait reads: the time of day in hundredths of a second plus 1 (tests put in their own).
#include <cstdint>

namespace tamarind {

using DialClock = std::int32_t (*)();
void set_dial_clock(DialClock clock);  // nullptr: the system clock

}  // namespace tamarind
