// SERV_BODY, the line screen of a service invoice (a member of the browse-table family). Its line form
// SERV_PRO_BOD is in service_line_form.cpp, handed the screen's state.
//
// As on the product side the screen keeps the taxable and non-taxable sums over the invoice's lines,
// rebuilt from the file when the cursor passes the first stop going forward and whenever the lines file
// changed since they were built, and kept current from the forms in between. Before every key the
// customer's tax rate is copied into the header first and the tax computed with it, so the totals in the
// header buffer always agree with its rate. Every line written writes the header too, with its totals
// recomputed from the lines on disk: a service invoice left with Esc carries the total of its lines.
#include <string>

#include "billing/billing.h"
#include "billing/header_write.h"
#include "billing/line_screen_family.h"
#include "billing/look_up.h"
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

using Amounts = invoice::ServiceSums;

invoice::ServiceLines g;  // the screen's state, handed to its line form

Amounts stored_service_amounts() { return {SER::TAXABLE_TOT.get(), SER::NONTAX_TOT.get()}; }

// The invoice's customer into its buffer, without waiting for a station that holds it; cleared when there
// is none.
void peek_customer() {
  const CUS::Record shown = CUS::RECORD;
  store::CLEAR_RECORD(CUSTOMER);
  CUS::CODE = INV::CODE;
  const int e = invoice::get_without_waiting(CUSTOMER, CUS::KEY1);
  if (e == store::err::kRecordNotFound || e == store::err::kEof)
    store::CLEAR_RECORD(CUSTOMER);
  else if (e != 0)
    CUS::RECORD = shown;
}

const browse::Member& service_lines_member() {
  static const browse::Member m = [] {
    using ui::display;
    using ui::text;
    browse::Member m;
    m.name = "SERV_BODY";
    m.file = &SER_BODY;
    m.key = &SER::SER_BOD_KEY;
    m.screen = ui::ScreenDef{.rows = 25, .cols = 80, .row = 1, .col = 1, .attr = ui::colour::dark};
    m.screen.add(text(1, 1, "Customer Code")).add(text(1, 15, ":")).add(display(1, 16, "@s6", INV::CODE))
        .add(text(1, 22, ":"))
        .add(ui::box(3, 4, 8, 32, ui::colour::dark))
        .add(display(4, 6, "@s25", CUS::NAME))
        .add(display(5, 6, "@s25", CUS::ADR1))
        .add(display(6, 6, "@s25", CUS::ADR2))
        .add(display(7, 6, "@s25", CUS::ADR3))
        .add(ui::box(3, 56, 6, 78, ui::colour::dark))
        .add(text(4, 58, "Invoice #")).add(text(4, 68, ":")).add(display(4, 69, "@n6", INV::INVNUMB))
        .add(text(4, 75, ":"))
        .add(text(5, 58, "Bill Date")).add(text(5, 68, ":")).add(display(5, 69, "@d1", INV::BILLDATE))
        .add(text(5, 77, ":"))
        .add(text(10, 5, "Description", ui::colour::dark_text))
        .add(text(10, 42, "Qty/Hour   Rate/Amt", ui::colour::dark_text))
        .add(text(10, 65, "Line Total", ui::colour::dark_text))
        .add(text(8, 77, "T", ui::colour::dark_text))
        .add(text(9, 77, "a", ui::colour::dark_text))
        .add(text(10, 77, "x", ui::colour::dark_text))
        .add(ui::box(11, 3, 20, 79, ui::colour::dark))
        .add(display(21, 38, "@n-12.2", g.totals.taxable))
        .add(display(22, 38, "@n-12.2", g.totals.nontax))
        .add(display(23, 42, "@n-8.4", g.rate))
        .add(text(21, 54, "Taxable Total")).add(display(21, 69, "@n-12.2", g.totals.taxable))
        .add(text(22, 54, "Non Tax Total")).add(display(22, 69, "@n-12.2", g.totals.nontax))
        .add(text(23, 54, "Sales Tax (")).add(display(23, 65, "@s2", g.taxstate)).add(text(23, 67, ")"))
        .add(display(23, 71, "@n-10.2", g.totals.tax))
        .add(text(24, 54, std::string(27, '=')))
        .add(text(25, 52, "Invoice Total  $")).add(display(25, 69, "@n-12.2", g.totals.total))
        .add(text(25, 2, "F10=Save", ui::colour::dark_text))
        .add(text(25, 12, "Insert=Add", ui::colour::dark_text))
        .add(text(25, 24, "Delete=Remove", ui::colour::dark_text))
        .add(text(25, 39, "Enter=Edit", ui::colour::dark_text));
    m.row = 12, m.col = 4, m.width = 75, m.rows = 8, m.lines = 1;
    m.highlight = ui::colour::bar;
    m.columns = {{1, 5, "@s35", SER::DESCRIPTION},
                 {1, 42, "@n-7.2", SER::QTY_HOUR},
                 {1, 51, "@n-10.2", SER::RATE},
                 {1, 63, "@n-12.2", SER::TOTAL},
                 {1, 77, "@s1", SER::TAXABLE}};
    m.form = [] { invoice::service_line_form(g); };
    m.within = [] { return SER::INVNUMB.get() == Decimal(g.number); };
    m.low = m.high = [] { SER::INVNUMB = Decimal(g.number); };
    m.on_open = [] {
      g = invoice::ServiceLines{};
      g.number = invoice::number_of_header();
      SER::INVNUMB = Decimal(g.number);
    };
    m.insert = [](browse::Table& t) { t.add([] { SER::INVNUMB = Decimal(g.number); }); };
    const auto refresh_sums = invoice::keep_sums<Amounts, Amounts>(
        m, g.run, SER_BODY, [] { return invoice::service_sums_of_lines(g.number); }, stored_service_amounts);
    // The screen's totals before every key, into the header buffer: the customer's rate first, then the tax
    // (what is stored is recomputed by the header write, the authority).
    m.each_round = [refresh_sums](browse::Table&) {
      refresh_sums();
      SER::INVNUMB = Decimal(g.number);
      peek_customer();
      g.rate = CUS::TAXRATE.get();
      g.taxstate = CUS::TAXSTATE;
      INV::TAXRATE = g.rate;
      INV::TAXSTATE = g.taxstate;
      g.totals = invoice::service_totals(g.run.sums.taxable, g.run.sums.nontax, INV::TAXRATE.get());
      invoice::store_totals(g.totals);  // totals that do not fit were refused where their line was typed
    };
    m.keys = {key::f(10)};
    m.on_key = [](browse::Table& t, int) {
      if (t.on_rows()) t.read_row(t.highlighted());
      SAVE_SERV();
      t.refill();
      return true;
    };
    return m;
  }();
  return m;
}

}  // namespace

void SERV_BODY() { browse::run(service_lines_member()); }

void SERV_PRO_BOD() { invoice::service_line_form(g); }

}  // namespace tamarind
