// Billing procedures the menus already reach but that are not written yet: each returns at once. A
// procedure that gets its real body is removed from this file.
#include "billing/billing.h"

namespace tamarind {

void CRE_INV() {}
void SERV_INV() {}

}  // namespace tamarind
