// Report procedures the menus already reach but that are not written yet: each returns at once. A
// procedure that gets its real body is removed from this file.
#include "reports/reports.h"

namespace tamarind {

void SALES_RPT() {}
void TAX_RPT() {}
void BACK_ORD() {}
void SM_PERF_RPT() {}

}  // namespace tamarind
