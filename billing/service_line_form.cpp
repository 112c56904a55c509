// SERV_PRO_BOD, the line form of a service invoice (a member of the update-form family), over the state of
// the line screen SERV_BODY that opened it: an amount is checked against the screen's running sums, and a
// product chosen through F5 for an added line takes one from stock when the line is written.
#include <cstring>
#include <string>
#include <vector>

#include "billing/header_write.h"
#include "billing/line_screen_family.h"
#include "billing/line_write.h"
#include "billing/look_up.h"
#include "common/globals.h"
#include "masters/form.h"
#include "masters/masters.h"
#include "store/dict.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "ui/palette.h"

namespace tamarind {

namespace {

using store::Decimal;
namespace key = ui::key;

enum { PRODUCT = 1, DESCRIPTION, QTY_HOUR, RATE, TAXABLE };

SER::Record service_line_opened(forms::Form& f) {
  SER::Record r;
  std::memcpy(&r, f.image().data(), sizeof r);
  return r;
}

// Whether the line's amount, and the invoice's totals with it, fit their fields.
bool amount_fits(const invoice::ServiceLines& s, forms::Form& f, const Decimal& amount) {
  if (!invoice::fits_in(amount, SER::TOTAL)) return false;
  invoice::ServiceSums sums = s.run.sums;
  if (f.operation() != kAdd) {
    const SER::Record was = service_line_opened(f);
    sums.taxable -= was.TAXABLE_TOT.get();
    sums.nontax -= was.NONTAX_TOT.get();
  }
  sums.taxable += amount;  // the larger of the two totals it can end up in
  const invoice::ServiceTotals t = invoice::service_totals(sums.taxable, sums.nontax, INV::TAXRATE.get());
  return invoice::totals_fit(t);
}

// The product chosen through F5 fills a new line: its description, its price as the rate, its flag. A code
// typed without F5 fills nothing (the product buffer may hold any product read before): a new line starts
// with a blank description, rate 0 and "N".
void from_product(invoice::ServiceLines& s, forms::Form& f) {
  SER::PRODUCT = PRO::CODE.trimmed();
  s.chosen = PRO::CODE;
  if (f.operation() == kAdd) {
    SER::DESCRIPTION = PRO::DESC.trimmed();
    SER::RATE = invoice::fits_in(PRO::PRICE.get(), SER::RATE) ? PRO::PRICE.get() : Decimal();
    SER::TAXABLE = PRO::TAXABLE.b[0] == 'Y' ? "Y" : "N";
  }
}

// The last stop: the line, the stock of a product chosen through F5 for an added line, and the header.
void write_service_form(const invoice::ServiceLines& s, forms::Form& f) {
  invoice::LineRefused why;
  if (invoice::write_service_line(f, s.chosen, why)) return;
  if (!why.line_tried) {
    MESSAGE = invoice::reason(why.header);
    f.stay(PRODUCT);
    return;
  }
  switch (why.line) {
    case forms::StoredRecord::Outcome::Changed:
      MESSAGE = "CHANGED BY ANOTHER STATION";
      f.show();
      f.stay(PRODUCT);
      return;
    case forms::StoredRecord::Outcome::Refused:
      MESSAGE = f.stored().error();
      f.stay(PRODUCT);
      return;
    default:
      f.stay(PRODUCT);
      return;
  }
}

}  // namespace

namespace invoice {

void service_line_form(ServiceLines& s) {
  using ui::display;
  using ui::entry;
  using ui::text;
  const forms::Member m = [&s] {
    forms::Member m{.file = SER_BODY,
                    .key_field = PRODUCT,
                    .screen = ui::ScreenDef{.rows = 9, .cols = 80, .attr = ui::colour::form},
                    .fields = {}};
    m.screen.add(ui::box(1, 1, 9, 80, ui::colour::form))
        .add(text(1, 22, " Working On SERVICE INVOICE # : "))
        .add(display(1, 54, "@n6", SER::INVNUMB))
        .add(text(1, 60, " "))
        .add(text(3, 7, "Press")).add(text(3, 13, "F5")).add(text(3, 16, "to Lookup Product Code or Leave Blank"))
        .add(text(3, 54, ":")).add(text(3, 74, ":"))
        .add(text(5, 3, "Description")).add(text(5, 44, "Qty/Hours")).add(text(5, 57, "Rate"))
        .add(text(5, 69, "Taxable"))
        .add(text(7, 72, "(")).add(text(7, 74, "/")).add(text(7, 76, ")"))
        .add(ui::string(9, 26, 30));  // the message line, in the bottom border
    m.fields = {entry(3, 55, "@s19", SER::PRODUCT), entry(7, 3, "@s35", SER::DESCRIPTION),
                entry(7, 44, "@n-7.2", SER::QTY_HOUR), entry(7, 55, "@n-10.2", SER::RATE),
                ui::menu(SER::TAXABLE, {ui::MenuItem{7, 73, "N", -1, ui::colour::highlight},
                                        ui::MenuItem{7, 75, "Y", -1, ui::colour::highlight}})};
    m.message_string = 1;
    m.pause_row = 7, m.pause_col = 77;
    m.keys = {key::f(5)};
    m.each_key = [](forms::Form&) { SER::INVNUMB = INV::INVNUMB.get(); };
    // F5 in the product field: the product list at the typed code; a product chosen there fills the line.
    m.on_key = [&s](forms::Form& f, int) {
      if (f.window().field() != PRODUCT + 1) {
        ui::screen().beep();
        return;
      }
      f.window().copy_all();
      // the list opens at the typed code: on that product when there is one
      store::CLEAR_RECORD(PRODUCTS);
      PRO::CODE = SER::PRODUCT;
      invoice::get_without_waiting(PRODUCTS, PRO::KEY2);
      if (!forms::choose(PROD_UPD)) {
        f.show();
        f.stay(PRODUCT, false);
        return;
      }
      from_product(s, f);
      f.show();
      f.stay(DESCRIPTION, false);
    };
    m.rule = [&s](forms::Form& f, int field) {
      switch (field) {
        case PRODUCT:
          if (f.operation() == kAdd && SER::TAXABLE.blank()) SER::TAXABLE = "N";
          f.show();
          return;
        case DESCRIPTION:
          SER::TAXABLE_TOT = Decimal();
          SER::NONTAX_TOT = Decimal();
          return;
        case RATE: {
          const Decimal amount = invoice::service_amount(SER::QTY_HOUR.get(), SER::RATE.get());
          if (!amount_fits(s, f, amount)) {
            MESSAGE = "AMOUNT TOO LARGE TO STORE";
            f.stay(RATE);
            return;
          }
          SER::TOTAL = amount;
          f.show();
          return;
        }
        case TAXABLE: {
          const invoice::ServiceSums a =
              invoice::service_line_amounts(SER::QTY_HOUR.get(), SER::RATE.get(), SER::TAXABLE == "Y");
          SER::TAXABLE_TOT = a.taxable;
          SER::NONTAX_TOT = a.nontax;
          return;
        }
        default:
          return;
      }
    };
    m.write = [&s](forms::Form& f) { write_service_form(s, f); };
    return m;
  }();
  s.chosen = "";
  forms::run(m);
}

}  // namespace invoice
}  // namespace tamarind
