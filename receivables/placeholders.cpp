// Receivables procedures the menus already reach but that are not written yet: each returns at once. A
// procedure that gets its real body is removed from this file.
#include "receivables/receivables.h"

namespace tamarind {

void SHOW_PMTS() {}
void RPT_AR() {}
void AR_CALC() {}
void RPT_STATE1() {}
void ALL_STATE() {}
void CLOSE_PERIOD() {}

}  // namespace tamarind
