#pragma once
// The billing procedures: product and service invoices, freight and tender, saving, and the printing of
// invoices and packing lists.
namespace tamarind {

void CRE_INV();   // the product invoice list (main menu item 2)
void SERV_INV();  // the service invoice list (main menu item 3)

}  // namespace tamarind
