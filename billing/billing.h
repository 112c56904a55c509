#pragma once
// The billing procedures: product and service invoices, freight and tender, saving, and the printing of
// invoices and packing lists.
namespace tamarind {

void CRE_INV();   // the product invoice list (main menu item 2)
void SERV_INV();  // the service invoice list (main menu item 3)

void HEAD();     // the product invoice header form
void ITEMS();    // the line screen of the invoice in the header buffer
void ADD_ITM();  // the line form

void FREIGHT();      // F3 on the line screen: the freight charge
void TENDER();       // F5 on the line screen: payments taken with the invoice
void TENDER_PMTS();  // the payment form of the tender list; a payment written goes on to saving
void SAVE_PROD();    // F10 on the line screen: saving and printing; completed, it ends at the main menu
void SAVE_PROD2();   // the packing lists, then the main menu

void SERV_HEAD();     // the service invoice header form
void ENTER_MEMO();    // F5 on the service header: the work description
void SERV_BODY();     // the service line screen
void SERV_PRO_BOD();  // the service line form
void SAVE_SERV();     // F10 on the service line screen: printing; completed, it ends at the main menu

}  // namespace tamarind
