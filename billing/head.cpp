// HEAD, the header form of a product invoice: a member of the update-form family whose write is the invoice
// header's one write, and which goes on to the line screen after writing and stays open when it returns.
#include <cstring>
#include <string>

#include "billing/billing.h"
#include "billing/invoice_header.h"
#include "billing/look_up.h"
#include "common/globals.h"
#include "common/posted_flag.h"
#include "masters/form.h"
#include "masters/masters.h"
#include "store/dict.h"

namespace tamarind {

namespace {

using forms::Form;
using invoice::Outcome;

constexpr int kBlackOnGrey = 0x70, kShadow = 0x08;

enum { NUMBER = 1, CUSTOMER_CODE, BILL_DATE, SHIP_DATE, SALESMAN_CODE, PURCHASE_ORDER, SHIPPED_VIA };

// A label at column 23 filled with dots to column 41, then " :" (the colon at column 43).
std::string label(std::string s) {
  s.resize(19, '.');
  return s + " :";
}

// The header as the form opened it (or as last written or shown): the write checks the stored header
// against it, the whole record and the memo.
INV::Record opened_header(Form& f) {
  INV::Record r;
  std::memcpy(&r, f.image().data(), sizeof r);
  return r;
}
std::int32_t opened_number(Form& f) { return std::int32_t(opened_header(f).INVNUMB.get().round_to_int()); }
store::Str<740> opened_memo(Form& f) {
  store::Str<740> memo;
  std::memcpy(memo.b, f.image().data() + sizeof(INV::Record), sizeof memo.b);
  return memo;
}

// From MAS:STINVNO on, an invoice is dated today.
bool dated_today() { return INV::INVNUMB.get() >= MAS::STINVNO.get(); }

void write(Form& f) {
  invoice::HeaderWrite w;
  w.op = f.operation();
  w.position = f.position();
  w.number = opened_number(f);
  const INV::Record opened = opened_header(f);
  w.opened = &opened;
  const store::Str<740> memo = opened_memo(f);
  w.memo = &memo;
  const Outcome o = invoice::write_header(w);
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
      MESSAGE = invoice::reason(o);
      f.image() = forms::take(INVHEAD);
      f.show();
      f.stay(NUMBER);
      return;
    default:
      if (o != Outcome::Refused) MESSAGE = invoice::reason(o);
      f.show();
      f.stay(NUMBER);
      return;
  }
  f.adopt_current();
  ACTION = kChange;
  ITEMS();
  // Back from the lines: the header as the lines left it on disk becomes the one the next write checks.
  const INV::Record mine = INV::RECORD;
  const store::Str<740> my_memo = INV::MEMO;
  store::GET(INVHEAD, store::POINTER(INVHEAD));
  if (store::ERROR_CODE() != 0 || invoice::number_of_header() != std::int32_t(mine.INVNUMB.get().round_to_int())) {
    INV::RECORD = mine;
    INV::MEMO = my_memo;
  }
  f.adopt_current();
  ACTION = kChange;
  MESSAGE = forms::action_message(kChange);
  f.show();
  f.stay(SHIPPED_VIA, false);
}

}  // namespace

void HEAD() {
  using ui::entry;
  using ui::text;
  forms::Member m{.file = INVHEAD,
                  .dup_key = &INV::KEY3,
                  .dup_field = NUMBER,
                  .key_field = NUMBER,
                  .screen = ui::ScreenDef{.rows = 25, .cols = 80, .row = 1, .col = 1, .attr = kBlackOnGrey},
                  .fields = {}};
  m.screen.add(ui::box(1, 1, 25, 80, kBlackOnGrey, " Invoice Header "))
      .add(ui::box(6, 21, 17, 61, kBlackOnGrey))
      .add(ui::shadow(6, 21, 17, 61, kShadow))
      .add(ui::string(17, 27, 30));  // the message line, in the inner box's bottom border
  const struct {
    int row;
    const char* label;
    int width;
  } rows[] = {{8, "Invoice #", 6},  {9, "Customer Code", 6}, {11, "Bill Date", 8},         {12, "Ship Date", 8},
              {13, "Salesman", 15}, {14, "Purchase Order #", 10}, {15, "Shipped Via", 15}};
  for (const auto& r : rows) m.screen.add(text(r.row, 23, label(r.label))).add(text(r.row, 44 + r.width, ":"));
  m.fields = {entry(8, 44, "@n6", INV::INVNUMB),   entry(9, 44, "@s6", INV::CODE),
              entry(11, 44, "@d1", INV::BILLDATE), entry(12, 44, "@d1", INV::SHIPDATE),
              entry(13, 44, "@s15", INV::SALESMAN), entry(14, 44, "@s10", INV::PURORD),
              entry(15, 44, "@s15", INV::SHPVIA)};
  m.message_string = 1;
  m.pause_row = 15, m.pause_col = 60;
  // Posted invoices and service invoices are not opened here.
  m.may_open = [] { return open_to_change(INV::POSTED) && INV::SERV_PROD.b[0] != 'S'; };
  m.rule = [](Form& f, int field) {
    switch (field) {
      case NUMBER: {
        // 0 would leave the invoice without an entry in INV:KEY3, so out of every list
        if (INV::INVNUMB.get().is_zero()) {
          MESSAGE = "INVOICE # MUST NOT BE 0";
          f.stay(NUMBER);
          return;
        }
        const std::int32_t was = opened_number(f);
        if (f.operation() != kAdd && invoice::number_of_header() != was && invoice::has_lines(was)) {
          MESSAGE = invoice::reason(Outcome::HasLines);
          INV::INVNUMB = store::Decimal(was);
          f.show();
          f.stay(NUMBER);
        }
        return;
      }
      case CUSTOMER_CODE:
        if (!invoice::look_up(INV::CODE, CUSTOMER, CUS::KEY1, CUS::CODE, CUST_UPD)) {
          f.show();
          f.stay(CUSTOMER_CODE, false);
          return;
        }
        invoice::tax_of_customer(opened_header(f));  // the customer just read is in its buffer
        if (dated_today()) INV::BILLDATE = store::today();
        f.show();
        return;
      case BILL_DATE:
        if (dated_today()) INV::SHIPDATE = store::today();
        f.show();
        return;
      case SALESMAN_CODE:
        if (INV::SALESMAN.blank()) return;
        if (!invoice::look_up(INV::SALESMAN, SALESMAN, SAL::SALESCODE, SAL::SALES_CODE, SALESMAN_TBL)) {
          f.show();
          f.stay(SALESMAN_CODE, false);
          return;
        }
        f.show();
        return;
      case SHIPPED_VIA:
        INV::SERV_PROD = "P";
        return;
      default:
        return;
    }
  };
  m.write = write;
  forms::run(m);
}

}  // namespace tamarind
