// ITEMS, the line screen of a product invoice (a member of the browse-table family, two screen rows per
// line), and ADD_ITM, its line form (a member of the update-form family).
//
// The line screen keeps three running sums over the invoice's lines. They are rebuilt from the file each
// time the cursor passes the first stop going forward and whenever the lines file changed since they were
// built (another station's line, or the invoice deleted), and kept up to date in between from the forms: a
// line's amounts as it was are taken out after it was changed or deleted, its amounts as written are put in
// after it was added or changed. A pass of the loop in which nothing changed costs the same however long the
// invoice (one look at the file's change stamp): the totals come from the sums, not from the lines.
#include <cstring>
#include <string>
#include <vector>

#include "billing/billing.h"
#include "billing/invoice_header.h"
#include "billing/line_screen.h"
#include "billing/look_up.h"
#include "billing/stock.h"
#include "billing/warn.h"
#include "common/globals.h"
#include "masters/browse.h"
#include "masters/form.h"
#include "masters/masters.h"
#include "store/dict.h"
#include "ui/keys.h"
#include "ui/palette.h"
#include "ui/screen.h"

namespace tamarind {

namespace {

using store::Decimal;
namespace key = ui::key;

// The line screen's state while it is open.
struct Lines {
  std::int32_t number = 0;        // the invoice, kept in BOD:INVNUMB
  invoice::RunningSums<invoice::Sums, invoice::LineAmounts> run;  // over its lines in BODY.DAT
  invoice::Totals totals;         // of the last pass
  store::Str<2> taxstate;         // shown between the parentheses of "Sales Tax ("
  Decimal extension;              // of the line being turned into an entry
};
Lines g;

// A message in a box that waits for a key (the line form has no message line).
void tell(const std::vector<std::string>& lines) { invoice::warn(lines); }

// The lowest (-1) or highest (1) key value of the invoice's lines into the buffer.
void lines_edge(int end) {
  BOD::INVNUMB = Decimal(g.number);
  store::clear_field(store::FieldType::String, reinterpret_cast<unsigned char*>(BOD::PRODUCT.b),
                     sizeof BOD::PRODUCT.b, end);
}

const browse::Member& lines_member() {
  static const browse::Member m = [] {
    using ui::display;
    using ui::text;
    browse::Member m;
    m.name = "ITEMS";
    m.file = &BODY;
    m.key = &BOD::KEY6;
    m.screen = ui::ScreenDef{.rows = 25, .cols = 80, .row = 1, .col = 1, .attr = ui::colour::window};
    m.screen.add(text(1, 1, "Customer Code")).add(text(1, 15, ":")).add(display(1, 16, "@s6", INV::CODE))
        .add(text(1, 22, ":"))
        .add(text(2, 1, "Invoice #")).add(text(2, 15, ":")).add(display(2, 16, "@n6", INV::INVNUMB))
        .add(text(2, 22, ":"))
        .add(text(3, 1, "Bill Date")).add(text(3, 15, ":")).add(display(3, 16, "@d1", INV::BILLDATE))
        .add(text(3, 24, ":"))
        .add(display(2, 29, "@n-12.2", g.totals.taxable))
        .add(display(2, 42, "@n-12.2", g.totals.nontax))
        .add(display(2, 55, "@n-10.2", g.totals.sub_2_disc))
        .add(display(2, 66, "@n7.4", g.totals.rate_1_3))
        .add(display(2, 74, "@n7.4", g.totals.disc_rate))
        .add(text(4, 31, "Qty Ord   Unit", ui::colour::panel))
        .add(text(4, 52, "Unit Price", ui::colour::panel))
        .add(text(4, 71, "Extended", ui::colour::panel))
        .add(text(5, 3, "Description", ui::colour::panel))
        .add(text(5, 31, "Qty Shp   Meas.", ui::colour::panel))
        .add(ui::box(6, 1, 18, 80, ui::colour::window))
        .add(text(19, 1, "Total of Items Subject to Discount :"))
        .add(display(19, 38, "@n-10.2", g.totals.sub_2_disc))
        .add(text(21, 6, "Insert=Add", ui::colour::panel))
        .add(text(21, 18, "Delete=Remove", ui::colour::panel))
        .add(text(21, 33, "Enter=Select", ui::colour::panel))
        .add(text(23, 10, "F3=Freight", ui::colour::panel))
        .add(text(23, 22, "F5=Payment", ui::colour::panel))
        .add(text(23, 34, "F10=Save", ui::colour::panel))
        .add(text(19, 50, std::string(1, ui::cp437::Vertical), ui::colour::window, 7))
        .add(text(19, 52, "Taxable Amt")).add(display(19, 68, "@n-12.2", g.totals.taxable))
        .add(text(20, 52, "Non Taxable")).add(display(20, 68, "@n-12.2", g.totals.nontax))
        .add(text(21, 52, "Freight Chg")).add(display(21, 71, "@n-9.2", INV::FREIGHT))
        .add(text(22, 53, "Sales Tax (")).add(display(22, 64, "@s2", g.taxstate)).add(text(22, 66, ")"))
        .add(display(22, 70, "@n-10.2", g.totals.tax))
        .add(text(23, 52, "Discount Amt")).add(display(23, 70, "@n-10.2", g.totals.disc_amt))
        .add(text(24, 52, std::string(28, '=')))
        .add(text(25, 52, "Invoice Total $")).add(display(25, 68, "@n-12.2", g.totals.total));
    m.row = 7, m.col = 2, m.width = 78, m.rows = 5, m.lines = 2;
    m.highlight = ui::colour::bar;
    m.columns = {{1, 3, "@s15", BOD::PRODUCT},     {1, 31, "@n-7", BOD::QTYORD}, {1, 43, "@s2", BOD::MEASURE},
                 {1, 50, "@n-12.4", BOD::PRICE},   {1, 67, "@n-12.2", g.extension},
                 {2, 3, "@s25", BOD::DESC},        {2, 31, "@n-7", BOD::QTYSHP}};
    m.form = ADD_ITM;
    m.within = [] { return BOD::INVNUMB.get() == Decimal(g.number); };
    m.low = [] { lines_edge(-1); };
    m.high = [] { lines_edge(1); };
    m.row_values = [] { g.extension = invoice::extension(BOD::QTYSHP.get(), BOD::PRICE.get()); };
    m.on_open = [] {
      g = Lines{};
      g.number = invoice::number_of_header();
      BOD::INVNUMB = Decimal(g.number);
      store::GET(DISCOUNT, 1);  // without it the tiers keep what the buffer holds
      invoice::forget_freight();
    };
    m.insert = [](browse::Table& t) { t.add([] { BOD::INVNUMB = Decimal(g.number); }); };
    const auto refresh_sums = invoice::keep_sums<invoice::Sums, invoice::LineAmounts>(
        m, g.run, BODY, [] { return invoice::sums_of_lines(g.number); }, invoice::stored_amounts);
    // The totals of the invoice, before every key, into the header buffer.
    m.each_round = [refresh_sums](browse::Table&) {
      refresh_sums();
      BOD::INVNUMB = Decimal(g.number);
      g.taxstate = CUS::TAXSTATE;
      g.totals = invoice::product_totals(g.run.sums, invoice::tiers(), INV::TAXRATE.get(), INV::FREIGHT.get());
      INV::TAXSTATE = g.taxstate;
      invoice::store_totals(g.totals);  // totals that do not fit were refused where their line was typed
    };
    m.keys = {key::f(3), key::f(5), key::f(10)};
    m.on_key = [](browse::Table& t, int k) {
      if (t.on_rows()) t.read_row(t.highlighted());
      if (k == key::f(3)) FREIGHT();
      if (k == key::f(5)) TENDER();
      if (k == key::f(10)) SAVE_PROD();
      t.refill();
      return true;
    };
    return m;
  }();
  return m;
}

// ---- the line form ----

enum { PRODUCT = 1, DESCRIPTION, QTY_ORDERED, QTY_SHIPPED, UNIT_PRICE };

BOD::Record line_opened(forms::Form& f) {
  BOD::Record r;
  std::memcpy(&r, f.image().data(), sizeof r);
  return r;
}

// The product named on the form, read without waiting for a station that holds it.
void peek_product() {
  const PRO::Record shown = PRO::RECORD;
  const int wait = store::hold_wait();
  store::set_hold_wait(0);
  store::CLEAR_RECORD(PRODUCTS);
  PRO::CODE = BOD::PRODUCT;
  store::GET(PRODUCTS, PRO::KEY2);
  store::set_hold_wait(wait);
  if (store::ERROR_CODE() == store::err::kRecordNotFound) store::CLEAR_RECORD(PRODUCTS);
  else if (store::ERROR_CODE() != 0) PRO::RECORD = shown;
}

// The quantities on hand a written line changes: an added line takes its quantity from its product, a
// deleted one gives it back, a changed one gives the old quantity back to the old product and takes the new
// quantity from the new product.
std::vector<std::string> stock_for_line(int op, bool replaced, const BOD::Record& before) {
  std::vector<std::string> trouble;
  auto move = [&](const store::Str<19>& code, const Decimal& delta) {
    const invoice::Stock s = invoice::move_stock(code, delta);
    if (std::string r = invoice::stock_reason(s, code); !r.empty()) trouble.push_back(r);
  };
  if (op == kDelete) {
    move(before.PRODUCT, before.QTYSHP.get());
  } else if (!replaced) {
    move(BOD::PRODUCT, -BOD::QTYSHP.get());
  } else if (before.PRODUCT == BOD::PRODUCT) {
    move(BOD::PRODUCT, before.QTYSHP.get() - BOD::QTYSHP.get());
  } else {
    move(before.PRODUCT, before.QTYSHP.get());
    move(BOD::PRODUCT, -BOD::QTYSHP.get());
  }
  return trouble;
}

// The last stop: the line, its stock and the header.
void write_line(forms::Form& f) {
  const int op = f.operation();
  const BOD::Record before = line_opened(f);
  invoice::LineWrite w;
  // a line typed takes the tax of the invoice's customer as it is now (a deleted one changes no rate)
  if (op != kDelete) w.own = [] { invoice::take_customer_tax(); };
  w.after_line = [&](std::vector<std::string>& trouble) {
    trouble = stock_for_line(op, op != kAdd && f.stored().operation() != kAdd, before);
  };
  invoice::LineRefused why;
  if (invoice::write_line(f, w, why)) return;
  if (!why.line_tried) {  // the header refused before the line was touched
    tell({"Line not written: " + invoice::reason(why.header)});
    f.stay(PRODUCT, false);
    return;
  }
  switch (why.line) {
    case forms::StoredRecord::Outcome::Changed:  // the other station's line is shown
      f.show();
      f.stay(PRODUCT);
      return;
    case forms::StoredRecord::Outcome::Refused:
      tell({"Line not written: " + f.stored().error()});
      f.stay(PRODUCT, false);
      return;
    default:
      f.stay(PRODUCT);
      return;
  }
}

}  // namespace

void ITEMS() {
  browse::run(lines_member());
  invoice::forget_freight();
}

void ADD_ITM() {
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
  m.rule = [](forms::Form& f, int field) {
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
        invoice::Sums s = g.run.sums;
        if (f.operation() != kAdd) s -= g.run.taken;
        s += a;
        const invoice::Totals t =
            invoice::product_totals(s, invoice::tiers(), CUS::TAXRATE.get(), INV::FREIGHT.get());
        if (!invoice::fits<13, 2>(a.taxable) || !invoice::fits<13, 2>(a.nontax) ||
            !invoice::fits<9, 2>(a.sub_2_disc) || !invoice::totals_fit(t)) {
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
  m.write = write_line;
  forms::run(m);
}

}  // namespace tamarind
