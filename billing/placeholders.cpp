// Billing procedures the menus and the line screen already reach but that are not written yet: each returns
// at once. A procedure that gets its real body is removed from this file.
#include "billing/billing.h"

namespace tamarind {

void SERV_INV() {}
void FREIGHT() {}
void TENDER() {}
void SAVE_PROD() {}

}  // namespace tamarind
