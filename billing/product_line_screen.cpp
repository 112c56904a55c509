// ITEMS, the line screen of a product invoice (a member of the browse-table family, two screen rows per
// line). Its line form ADD_ITM is in product_line_form.cpp, handed the screen's state.
//
// The line screen keeps three running sums over the invoice's lines. They are rebuilt from the file each
// time the cursor passes the first stop going forward and whenever the lines file changed since they were
// built (another station's line, or the invoice deleted), and kept up to date in between from the forms: a
// line's amounts as it was are taken out after it was changed or deleted, its amounts as written are put in
// after it was added or changed. A pass of the loop in which nothing changed costs the same however long the
// invoice (one look at the file's change stamp): the totals come from the sums, not from the lines.
#include <string>

#include "billing/billing.h"
#include "billing/header_write.h"
#include "billing/line_screen_family.h"
#include "common/globals.h"
#include "masters/browse.h"
#include "store/dict.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "ui/palette.h"

namespace tamarind {

namespace {

using store::Decimal;
namespace key = ui::key;

invoice::ProductLines g;  // the screen's state, handed to its line form

// The lowest (-1) or highest (1) key value of the invoice's lines into the buffer.
void lines_edge(int end) {
  BOD::INVNUMB = Decimal(g.number);
  store::clear_field(store::FieldType::String, reinterpret_cast<unsigned char*>(BOD::PRODUCT.b),
                     sizeof BOD::PRODUCT.b, end);
}

const browse::Member& product_lines_member() {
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
    m.form = [] { invoice::product_line_form(g); };
    m.within = [] { return BOD::INVNUMB.get() == Decimal(g.number); };
    m.low = [] { lines_edge(-1); };
    m.high = [] { lines_edge(1); };
    m.row_values = [] { g.extension = invoice::extension(BOD::QTYSHP.get(), BOD::PRICE.get()); };
    m.on_open = [] {
      g = invoice::ProductLines{};
      g.number = invoice::number_of_header();
      BOD::INVNUMB = Decimal(g.number);
      store::GET(DISCOUNT, 1);  // without it the tiers keep what the buffer holds
      invoice::forget_freight();
    };
    m.insert = [](browse::Table& t) { t.add([] { BOD::INVNUMB = Decimal(g.number); }); };
    const auto refresh_sums = invoice::keep_sums<invoice::Sums, invoice::LineAmounts>(
        m, g.run, BODY, [] { return invoice::sums_of_lines(g.number); }, invoice::stored_amounts);
    // The screen's totals of the invoice, before every key, into the header buffer (for the screen and the
    // tender form; what is stored is recomputed by the header write, the authority).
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

}  // namespace

void ITEMS() {
  browse::run(product_lines_member());
  invoice::forget_freight();
}

void ADD_ITM() { invoice::product_line_form(g); }

}  // namespace tamarind
