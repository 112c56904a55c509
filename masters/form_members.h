#pragma once
// The members of the update-form family that a spreadsheet can fill: the procedures run them (CUST_EDT,
// PROD_EDT, ...), and the import checks its rows by the same fields, pictures, keys and rules.
#include "masters/form.h"

namespace tamarind::forms {

Member customer_member();
Member product_member();
Member salesman_member();
Member supplier_member();
Member tax_member();
Member category_member();

}  // namespace tamarind::forms
