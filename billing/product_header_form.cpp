// HEAD, the header form of a product invoice: a member of the update-form family whose write is the invoice
// header's one write, and which goes on to the line screen after writing and stays open when it returns.
#include <string>

#include "billing/billing.h"
#include "billing/header_form_family.h"
#include "common/globals.h"
#include "common/posted_flag.h"
#include "masters/form.h"
#include "masters/masters.h"
#include "store/dict.h"
#include "ui/palette.h"

namespace tamarind {

namespace {

using forms::Form;

enum { NUMBER = 1, CUSTOMER_CODE, BILL_DATE, SHIP_DATE, SALESMAN_CODE, PURCHASE_ORDER, SHIPPED_VIA };

// A label at column 23 filled with dots to column 41, then " :" (the colon at column 43).
std::string label(std::string s) {
  s.resize(19, '.');
  return s + " :";
}

// From MAS:STINVNO on, an invoice is dated today.
bool dated_today() { return INV::INVNUMB.get() >= MAS::STINVNO.get(); }

const invoice::HeaderForm kHead{.number = NUMBER,
                                .customer = CUSTOMER_CODE,
                                .salesman = SALESMAN_CODE,
                                .last = SHIPPED_VIA,
                                .lines = ITEMS,
                                .customer_taken = [] {
                                  if (dated_today() || INV::BILLDATE == 0) INV::BILLDATE = store::today();
                                }};

}  // namespace

void HEAD() {
  using ui::entry;
  using ui::text;
  forms::Member m{.file = INVHEAD,
                  .dup_key = &INV::KEY3,
                  .dup_field = NUMBER,
                  .key_field = NUMBER,
                  .screen = ui::ScreenDef{.rows = 25, .cols = 80, .row = 1, .col = 1, .attr = ui::colour::form},
                  .fields = {}};
  m.screen.add(ui::box(1, 1, 25, 80, ui::colour::form, " Invoice Header "))
      .add(ui::box(6, 21, 17, 61, ui::colour::form))
      .add(ui::shadow(6, 21, 17, 61, ui::colour::shadow))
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
    if (invoice::header_rule(kHead, f, field)) return;
    switch (field) {
      case BILL_DATE:
        if (dated_today()) INV::SHIPDATE = store::today();
        f.show();
        return;
      case SHIPPED_VIA:
        INV::SERV_PROD = "P";
        return;
      default:
        return;
    }
  };
  m.write = [](Form& f) { invoice::write_header_form(kHead, f); };
  forms::run(m);
}

}  // namespace tamarind
