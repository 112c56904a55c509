#pragma once
// The shared dialogs: the erase confirmations of the make-new-files menu and the refusal notices.
namespace tamarind {

// Erase confirmations. Each asks "Are You Absolutely Sure!" with a YES/NO menu; the choice goes into ANSWER,
// and YES empties the confirmation's files (records, keys and memo). Completed with Enter, either answer sets
// the action code to 0; Esc back to the first stop and Ctrl-Esc leave with nothing emptied and ACTION and
// ANSWER unchanged.
void CUST_SURE();     // CUSTOMER.DAT
void SALES_SURE();    // SALESMAN.DAT
void INVENT_SURE();   // PRODUCTS.DAT, CATAGORY.DAT
void TAX_SURE();      // TAXRATE.DAT
void INVOICE_SURE();  // INVHEAD.DAT, BODY.DAT, SER_BODY.DAT
void PAYMENT_SURE();  // PAYMENTS.DAT
void MASTER_SURE();   // MASTER.DAT
void SUP_SURE();      // SUPPLIER.DAT
void AR_SURE();       // AR_DET.DAT
void SURE();          // all thirteen files

// Refusal notices: a red box with its text and "Press Return to Continue". Enter or Ctrl-Enter on the pause
// returns with the action code 0; Esc back to the first stop and Ctrl-Esc return with it unchanged; any other
// key beeps.
void CANT_EDITS();  // a service invoice chosen in the product invoice list, or a posted one
void CANT_EDITP();  // a product invoice chosen in the service invoice list, or a posted one
void POSTED();      // a payment already posted to the A/R

}  // namespace tamarind
