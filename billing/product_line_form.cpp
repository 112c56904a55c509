// ADD_ITM, the line form of a product invoice (a member of the update-form family), over the state of the
// line screen ITEMS that opened it: a price is checked against the screen's running sums, so that neither
// the line nor the invoice with it overflows a field.
#include <string>
#include <vector>

#include "billing/header_write.h"
#include "billing/line_screen_family.h"
#include "billing/line_write.h"
#include "billing/look_up.h"
#include "billing/warn.h"
#include "common/globals.h"
#include "masters/form.h"
#include "masters/masters.h"
#include "store/dict.h"
#include "ui/palette.h"

namespace tamarind {

namespace {

using store::Decimal;

enum { PRODUCT = 1, DESCRIPTION, QTY_ORDERED, QTY_SHIPPED, UNIT_PRICE };

// The product named on the form, read without waiting for a station that holds it.
void peek_product() {
  const PRO::Record shown = PRO::RECORD;
  store::CLEAR_RECORD(PRODUCTS);
  PRO::CODE = BOD::PRODUCT;
  const int e = invoice::get_without_waiting(PRODUCTS, PRO::KEY2);
  if (e == store::err::kRecordNotFound) store::CLEAR_RECORD(PRODUCTS);
  else if (e != 0) PRO::RECORD = shown;
}

// The last stop: the line, its stock and the header.
void write_product_form(forms::Form& f) {
  invoice::LineRefused why;
  if (invoice::write_product_line(f, why)) return;
  if (!why.line_tried) {  // the header refused before the line was touched
    invoice::warn({"Line not written: " + invoice::reason(why.header)});
    f.stay(PRODUCT, false);
    return;
  }
  switch (why.line) {
    case forms::StoredRecord::Outcome::Changed:  // the other station's line is shown
      f.show();
      f.stay(PRODUCT);
      return;
    case forms::StoredRecord::Outcome::Refused:
      invoice::warn({"Line not written: " + f.stored().error()});
      f.stay(PRODUCT, false);
      return;
    default:
      f.stay(PRODUCT);
      return;
  }
}

}  // namespace

namespace invoice {

void product_line_form(ProductLines& s) {
  using ui::display;
  using ui::entry;
  using ui::text;
  forms::Member m{.file = BODY,
                  .key_field = PRODUCT,
                  .screen = ui::ScreenDef{.rows = 7, .cols = 44, .attr = ui::colour::form},
                  .fields = {}};
  m.screen.add(ui::box(1, 1, 7, 44, ui::colour::form))
      .add(text(2, 2, "Product Code :"))
      .add(display(2, 40, "@s3", PRO::TAXABLE))
      .add(text(3, 2, "Description  :"))
      .add(text(4, 2, "Qty Ordered  :"))
      .add(text(5, 2, "Qty Shipped  :"))
      .add(display(5, 26, "@s2", PRO::UNIT_MEASURE))
      .add(text(6, 2, "Unit Price   :"))
      .add(ui::box(4, 30, 6, 43, ui::colour::form, "On Hand"))
      .add(display(5, 33, "@n-9", PRO::QTY_ON_HAND));
  m.fields = {entry(2, 17, "@s15", BOD::PRODUCT), entry(3, 17, "@s25", BOD::DESC), entry(4, 17, "@n-7", BOD::QTYORD),
              entry(5, 17, "@n-7", BOD::QTYSHP), entry(6, 17, "@n-12.4", BOD::PRICE)};
  m.pause_row = 6, m.pause_col = 29;
  // Before each key: the screen into the buffer, and the product it names with its stock, unit and flag.
  m.each_key = [](forms::Form& f) {
    f.window().copy_all();
    peek_product();
    BOD::TAXABLE = PRO::TAXABLE == "YES" ? "YES" : "NO";
  };
  m.rule = [&s](forms::Form& f, int field) {
    switch (field) {
      case PRODUCT:
        if (!invoice::look_up(BOD::PRODUCT, PRODUCTS, PRO::KEY2, PRO::CODE, PROD_UPD)) {
          f.show();
          f.stay(PRODUCT, false);
          return;
        }
        BOD::TAXABLE_TOT = Decimal();
        BOD::NONTAX_TOT = Decimal();
        BOD::SUB_2_DISC = Decimal();
        if (ACTION == kAdd || ACTION == kPlaceholder) {
          BOD::PRICE = PRO::PRICE.get();
          BOD::DESC = PRO::DESC;
        }
        f.show();
        return;
      case QTY_SHIPPED:
        BOD::MEASURE = PRO::UNIT_MEASURE;
        return;
      case UNIT_PRICE: {
        const invoice::LineAmounts a = invoice::line_amounts(BOD::QTYSHP.get(), BOD::PRICE.get(),
                                                             PRO::TAXABLE == "YES", PRO::DISCOUNTS == "YES");
        // The line and the invoice with it must fit their fields: a price that would overflow one is
        // refused here rather than stopping the program when the line or the header is stored.
        invoice::Sums sums = s.run.sums;
        if (f.operation() != kAdd) sums -= s.run.taken;
        sums += a;
        const invoice::Totals t =
            invoice::product_totals(sums, invoice::tiers(), CUS::TAXRATE.get(), INV::FREIGHT.get());
        if (!invoice::fits_in(a.taxable, BOD::TAXABLE_TOT) || !invoice::fits_in(a.nontax, BOD::NONTAX_TOT) ||
            !invoice::fits_in(a.sub_2_disc, BOD::SUB_2_DISC) || !invoice::totals_fit(t)) {
          f.stay(UNIT_PRICE);
          return;
        }
        BOD::TAXABLE_TOT = a.taxable;
        BOD::NONTAX_TOT = a.nontax;
        BOD::SUB_2_DISC = a.sub_2_disc;
        INV::TAXRATE = CUS::TAXRATE.get();
        return;
      }
      default:
        return;
    }
  };
  m.write = write_product_form;
  forms::run(m);
}

}  // namespace invoice
}  // namespace tamarind
