// SERV_BODY, the line screen of a service invoice (a member of the browse-table family), and SERV_PRO_BOD,
// its line form (a member of the update-form family).
//
// As on the product side the screen keeps the taxable and non-taxable sums over the invoice's lines,
// rebuilt from the file when the cursor passes the first stop going forward and whenever the lines file
// changed since they were built, and kept current from the forms in between. Before every key the customer's tax rate is copied into the header first and the tax
// computed with it, so the totals in the header buffer always agree with its rate. Every line written
// writes the header too, with its totals recomputed from the lines on disk: a service invoice left with
// Esc carries the total of its lines.
#include <cstring>
#include <string>
#include <vector>

#include "billing/billing.h"
#include "billing/invoice_header.h"
#include "billing/line_screen.h"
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

using Amounts = invoice::ServiceSums;

// The line screen's state while it is open.
struct Lines {
  std::int32_t number = 0;    // the invoice, kept in SER:INVNUMB
  invoice::RunningSums<Amounts, Amounts> run;  // over its lines in SER_BODY.DAT
  invoice::ServiceTotals totals;
  Decimal rate;               // the customer's tax rate
  store::Str<2> taxstate;
  bool open = false;          // the screen is open (the form's checks use its sums)
};
Lines g;

Amounts stored_amounts() { return {SER::TAXABLE_TOT.get(), SER::NONTAX_TOT.get()}; }

// The invoice's customer into its buffer, without waiting for a station that holds it; cleared when there
// is none.
void peek_customer() {
  const CUS::Record shown = CUS::RECORD;
  const int wait = store::hold_wait();
  store::set_hold_wait(0);
  store::CLEAR_RECORD(CUSTOMER);
  CUS::CODE = INV::CODE;
  store::GET(CUSTOMER, CUS::KEY1);
  store::set_hold_wait(wait);
  if (store::ERROR_CODE() == store::err::kRecordNotFound || store::ERROR_CODE() == store::err::kEof)
    store::CLEAR_RECORD(CUSTOMER);
  else if (store::ERROR_CODE() != 0)
    CUS::RECORD = shown;
}

const browse::Member& lines_member() {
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
    m.form = SERV_PRO_BOD;
    m.within = [] { return SER::INVNUMB.get() == Decimal(g.number); };
    m.low = m.high = [] { SER::INVNUMB = Decimal(g.number); };
    m.on_open = [] {
      g = Lines{};
      g.open = true;
      g.number = invoice::number_of_header();
      SER::INVNUMB = Decimal(g.number);
    };
    m.insert = [](browse::Table& t) { t.add([] { SER::INVNUMB = Decimal(g.number); }); };
    const auto refresh_sums = invoice::keep_sums<Amounts, Amounts>(
        m, g.run, SER_BODY, [] { return invoice::service_sums_of_lines(g.number); }, stored_amounts);
    // The totals before every key, into the header buffer: the customer's rate first, then the tax.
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

// ---- the line form ----

enum { PRODUCT = 1, DESCRIPTION, QTY_HOUR, RATE, TAXABLE };

store::Str<19> g_chosen;  // the product chosen through F5 for the line on the form

SER::Record line_opened(forms::Form& f) {
  SER::Record r;
  std::memcpy(&r, f.image().data(), sizeof r);
  return r;
}

// Whether the line's amount, and the invoice's totals with it, fit their fields.
bool amount_fits(forms::Form& f, const Decimal& amount) {
  if (!invoice::fits<11, 2>(amount)) return false;
  Amounts s = g.run.sums;
  if (f.operation() != kAdd) {
    const SER::Record was = line_opened(f);
    s.taxable -= was.TAXABLE_TOT.get();
    s.nontax -= was.NONTAX_TOT.get();
  }
  s.taxable += amount;  // the larger of the two totals it can end up in
  const invoice::ServiceTotals t = invoice::service_totals(s.taxable, s.nontax, INV::TAXRATE.get());
  return invoice::fits<13, 2>(t.taxable) && invoice::fits<13, 2>(t.nontax) && invoice::fits<11, 2>(t.tax) &&
         invoice::fits<13, 2>(t.total);
}

// The product chosen through F5 fills a new line: its description, its price as the rate, its flag. A code
// typed without F5 fills nothing (the product buffer may hold any product read before): a new line starts
// with a blank description, rate 0 and "N".
void from_product(forms::Form& f) {
  SER::PRODUCT = PRO::CODE.trimmed();
  g_chosen = PRO::CODE;
  if (f.operation() == kAdd) {
    SER::DESCRIPTION = PRO::DESC.trimmed();
    SER::RATE = invoice::fits<9, 2>(PRO::PRICE.get()) ? PRO::PRICE.get() : Decimal();
    SER::TAXABLE = PRO::TAXABLE.b[0] == 'Y' ? "Y" : "N";
  }
}

// The last stop: the line, the stock of a product chosen through F5 for an added line, and the header.
void write_line(forms::Form& f) {
  const int op = f.operation();
  invoice::LineWrite w;
  w.after_line = [&](std::vector<std::string>& trouble) {
    if (op == kAdd && f.stored().operation() == kAdd && !g_chosen.blank() && SER::PRODUCT == g_chosen) {
      const SER::Record written = SER::RECORD;
      const invoice::Stock s = invoice::move_stock(g_chosen, Decimal(-1));
      if (std::string r = invoice::stock_reason(s, g_chosen); !r.empty()) trouble.push_back(r);
      SER::RECORD = written;
      if (s == invoice::Stock::Moved) invoice::service_line_took_stock();
    }
  };
  invoice::LineRefused why;
  if (invoice::write_line(f, w, why)) return;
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

void SERV_BODY() { browse::run(lines_member()); }

void SERV_PRO_BOD() {
  using ui::display;
  using ui::entry;
  using ui::text;
  static const forms::Member m = [] {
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
    m.on_key = [](forms::Form& f, int) {
      if (f.window().field() != PRODUCT + 1) {
        ui::screen().beep();
        return;
      }
      f.window().copy_all();
      // the list opens at the typed code: on that product when there is one
      store::CLEAR_RECORD(PRODUCTS);
      PRO::CODE = SER::PRODUCT;
      const int wait = store::hold_wait();
      store::set_hold_wait(0);
      store::GET(PRODUCTS, PRO::KEY2);
      store::set_hold_wait(wait);
      if (!forms::choose(PROD_UPD)) {
        f.show();
        f.stay(PRODUCT, false);
        return;
      }
      from_product(f);
      f.show();
      f.stay(DESCRIPTION, false);
    };
    m.rule = [](forms::Form& f, int field) {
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
          const Decimal amount = SER::QTY_HOUR.get() * SER::RATE.get();
          if (!amount_fits(f, amount)) {
            MESSAGE = "AMOUNT TOO LARGE TO STORE";
            f.stay(RATE);
            return;
          }
          SER::TOTAL = amount;
          f.show();
          return;
        }
        case TAXABLE: {
          const Decimal amount = SER::QTY_HOUR.get() * SER::RATE.get();
          const bool taxable = SER::TAXABLE == "Y";
          SER::TAXABLE_TOT = taxable ? amount : Decimal();
          SER::NONTAX_TOT = taxable ? Decimal() : amount;
          return;
        }
        default:
          return;
      }
    };
    m.write = write_line;
    return m;
  }();
  g_chosen = "";
  forms::run(m);
}

}  // namespace tamarind
