// Procedures the menus already reach but that are not written yet: each returns at once. A procedure
// that gets its real body elsewhere is removed from this file.
#include "app/procedures.h"

namespace tamarind {

void CRE_INV() {}
void SERV_INV() {}
void SHOW_PMTS() {}
void CLOSE_PERIOD() {}
void RPT_AR() {}
void SALES_RPT() {}
void TAX_RPT() {}
void BACK_ORD() {}
void SM_PERF_RPT() {}
void AR_CALC() {}
void RPT_STATE1() {}
void ALL_STATE() {}

}  // namespace tamarind
