#pragma once
// The invoice header forms (HEAD for product invoices, SERV_HEAD for service invoices): members of the
// update-form family over INVHEAD.DAT that share their write and most of their field rules. The write is
// the invoice header's one write, checked against the header and memo the form opened; once written the
// form goes on to its line screen and stays open when it returns. A member says only where it differs:
// its field numbers, its line screen and what it adds when a number or a customer is taken.
#include <cstdint>

#include "masters/form.h"
#include "store/dict.h"

namespace tamarind::invoice {

struct HeaderForm {
  int number, customer, salesman;  // the fields the shared rules serve
  int last;                        // the field the form stays on after the line screen
  void (*lines)();                 // the line screen opened after a write
  void (*number_taken)() = nullptr;    // after a number is accepted (the form is shown after it)
  void (*customer_taken)() = nullptr;  // after a customer is taken and its tax brought in
};

// The header and memo as the form opened them (or as last written or shown).
INV::Record opened_header(forms::Form& f);
std::int32_t opened_number(forms::Form& f);
INV::Memo opened_memo(forms::Form& f);

// The shared field rules: true when `field` is one of them (it has been dealt with), false otherwise.
bool header_rule(const HeaderForm& h, forms::Form& f, int field);
// The form's write, then its line screen.
void write_header_form(const HeaderForm& h, forms::Form& f);

}  // namespace tamarind::invoice
