#pragma once
// Invoice and packing-list printing: one copy of a document for the invoice in the invoice header buffer, on
// plain paper or on one of the two pre-printed continuous forms, to the standard printer "PRN".
//
// Three documents (the product invoice, the service invoice, the packing list of a product invoice), each
// on three forms; the two pre-printed forms of a document differ only in the body length. Saving picks the
// procedure with print_procedure(document, invoice_form()) and calls it once per copy.
//
// Input: the invoice header buffer (INV:RECORD with INV:MEMO), the company record buffer as the caller read
// it, and the files BODY.DAT, SER_BODY.DAT, CUSTOMER.DAT and INVHEAD.DAT. No record is changed.
#include "output/report.h"

namespace tamarind {

enum class Document { ProductInvoice, ServiceInvoice, PackingList };
enum class InvoiceForm { Plain, Form9050, Form12165 };

// The form MAS:INV_TYPE names: "9050-52" and "12165" are the pre-printed forms, anything else plain paper.
InvoiceForm invoice_form();

using PrintProcedure = void (*)();
// PROD_PLAIN ... PL_12165 for a document on a form.
PrintProcedure print_procedure(Document doc, InvoiceForm form);

// Prints one copy through `env`, whose output name is the printer; the procedures below call it with the
// screens' keyboard poll and the device layer's "PRN".
void print_document(Document doc, InvoiceForm form, const reports::RunEnv& env);

void PROD_PLAIN();
void PROD_9050();
void PROD_12165();
void SERV_PLAIN();
void SERV_9050();
void SERV_12165();
void PL_PLAIN();
void PL_9050();
void PL_12165();

}  // namespace tamarind
