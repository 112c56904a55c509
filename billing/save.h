#pragma once
// Saving an invoice: the windows that ask for the copies, write the final header, move the company's
// invoice counter on, print the copies and end at the main menu (SAVE_PROD, SAVE_PROD2, SAVE_SERV).
//
// The invoice being saved is remembered when the window opens (its record number, its number, the header
// as written), so that every later write goes to that invoice: the buffer a print procedure leaves behind
// is never written back (a print that could not read the invoice again would leave it empty), the header
// as written is put back after each copy.
#include <cstdint>

#include "billing/print.h"

namespace tamarind {

// The copies of the invoice and of the packing list to print, 0 to 5: 1 when the program starts, then
// the last count entered, for the next invoice of the run (the service side shares the invoice count).
inline int INVOICE_COPIES = 1;
inline int PACKING_COPIES = 1;

namespace invoice {

// How saving picks the procedure that prints one copy of a document on a form: print_procedure, unless a
// test put its own in.
using PrintChoice = PrintProcedure (*)(Document, InvoiceForm);
PrintChoice& print_choice();

// The invoice counter MAS:STINVNO, moved on by one when it equals `number`. The company record is held,
// read again and changed on the fresh copy, so two stations saving at once move it once and a setting
// changed meanwhile by another station is kept; it is written only when the counter moved. Afterwards
// MAS:RECORD holds the company record as stored (cleared when there is none).
enum class Counter {
  Advanced,   // it equalled the number and now is one more
  Unchanged,  // it did not equal the number
  NoCompany,  // there is no company record: nothing to move
  Held,       // held by another station beyond the wait, or not written: not moved
};
Counter advance_counter(std::int32_t number);

}  // namespace invoice
}  // namespace tamarind
