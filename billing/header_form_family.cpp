#include "billing/header_form_family.h"

#include <cstring>

#include "billing/billing.h"
#include "billing/header_write.h"
#include "billing/look_up.h"
#include "common/globals.h"
#include "masters/masters.h"

namespace tamarind::invoice {

using forms::Form;

INV::Record opened_header(Form& f) {
  INV::Record r;
  std::memcpy(&r, f.image().data(), sizeof r);
  return r;
}

std::int32_t opened_number(Form& f) { return std::int32_t(opened_header(f).INVNUMB.get().round_to_int()); }

INV::Memo opened_memo(Form& f) {
  INV::Memo memo;
  std::memcpy(memo.b, f.image().data() + sizeof(INV::Record), sizeof memo.b);
  return memo;
}

bool header_rule(const HeaderForm& h, Form& f, int field) {
  if (field == h.number) {
    // 0 would leave the invoice without an entry in INV:KEY3, so out of every list
    if (INV::INVNUMB.get().is_zero()) {
      MESSAGE = "INVOICE # MUST NOT BE 0";
      f.stay(h.number);
      return true;
    }
    // an addition has written nothing yet, so no line can stand under its number
    const std::int32_t was = opened_number(f);
    if (f.operation() != kAdd && number_of_header() != was && has_lines(was)) {
      MESSAGE = reason(Outcome::HasLines);
      INV::INVNUMB = store::Decimal(was);
      f.show();
      f.stay(h.number);
      return true;
    }
    if (h.number_taken) {
      h.number_taken();
      f.show();
    }
    return true;
  }
  if (field == h.customer) {
    if (!look_up(INV::CODE, CUSTOMER, CUS::KEY1, CUS::CODE, CUST_UPD)) {
      f.show();
      f.stay(h.customer, false);
      return true;
    }
    tax_of_customer(opened_header(f));  // the customer just read is in its buffer
    if (h.customer_taken) h.customer_taken();
    f.show();
    return true;
  }
  if (field == h.salesman) {
    if (INV::SALESMAN.blank()) return true;
    if (!look_up(INV::SALESMAN, SALESMAN, SAL::SALESCODE, SAL::SALES_CODE, SALESMAN_TBL)) {
      f.show();
      f.stay(h.salesman, false);
      return true;
    }
    f.show();
    return true;
  }
  return false;
}

void write_header_form(const HeaderForm& h, Form& f) {
  HeaderWrite w;
  w.op = f.operation();
  w.position = f.position();
  w.number = opened_number(f);
  const INV::Record opened = opened_header(f);
  w.opened = &opened;
  const INV::Memo memo = opened_memo(f);
  w.memo = &memo;
  const Outcome o = write_header(w);
  switch (o) {
    case Outcome::Written:
      break;
    case Outcome::Deleted:
    case Outcome::Dropped:
      ACTION = kDone;
      f.leave();
      return;
    case Outcome::Changed:
    case Outcome::Posted:  // the stored header is shown; a second completion is checked against it
      MESSAGE = reason(o);
      f.image() = forms::take(INVHEAD);
      f.show();
      f.stay(h.number);
      return;
    default:
      if (o != Outcome::Refused) MESSAGE = reason(o);
      f.show();
      f.stay(h.number);
      return;
  }
  f.adopt_current();
  ACTION = kChange;
  h.lines();
  // Back from the lines: the header as the lines left it on disk becomes the one the next write checks.
  const INV::Record mine = INV::RECORD;
  const INV::Memo my_memo = INV::MEMO;
  store::GET(INVHEAD, f.position());
  if (store::ERROR_CODE() != 0 || number_of_header() != std::int32_t(mine.INVNUMB.get().round_to_int())) {
    INV::RECORD = mine;
    INV::MEMO = my_memo;
  }
  f.adopt_current();
  ACTION = kChange;
  MESSAGE = forms::action_message(kChange);
  f.show();
  f.stay(h.last, false);
}

}  // namespace tamarind::invoice
