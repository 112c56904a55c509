// Procedures not built yet; each is replaced by its real one.
#include "masters/masters.h"

namespace tamarind {
void CUST_EDT() {}
void PROD_EDT() {}
void ADD_SALESMAN() {}
void SUP_FORM() {}
void TAX_ADD() {}
void DISC_FORM() {}
void CATAGORY_FRM() {}
void COMP_UPD() {}
void MAIN_PASS() {}
}  // namespace tamarind
