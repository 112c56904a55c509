// Customer statements: the journal of one customer in date order with its balance, for one customer or for
// every customer with a balance, and the window that asks for the customer and the output.
#include <cstring>
#include <string>
#include <vector>

#include "common/globals.h"
#include "common/window_loop.h"
#include "masters/form.h"
#include "masters/masters.h"
#include "output/report_output.h"
#include "receivables/ar.h"
#include "receivables/journal_read.h"
#include "receivables/receivables.h"
#include "store/decimal.h"
#include "store/dict.h"
#include "ui/centre.h"
#include "ui/keys.h"
#include "ui/palette.h"
#include "ui/window.h"

namespace tamarind::receivables {
namespace {

using reports::Band;
using reports::centred_of;
using reports::date_of;
using reports::hyphens;
using reports::number_of;
using reports::page_number;
using reports::text_of;
using reports::BandLayout;
using store::Decimal;

// The header shows a copy of the customer record taken when the statement starts, so that the look-ups of
// the statement itself (and the customer file read by ALL_STATE) never change it between pages.
Band statement_header(const CUS::Record& c, std::int32_t run_date) {
  return BandLayout(23)
      .field(1, 29, 25, centred_of(MAS::COMPANY, 25))
      .field(2, 29, 25, centred_of(MAS::ADR1, 25))
      .field(3, 29, 25, centred_of(MAS::ADR2, 25))
      .field(4, 29, 25, centred_of(MAS::ADR3, 25))
      .text(5, 30, "Phone # :")
      .field(5, 40, "@P(###)###-####P", text_of(MAS::PHONE))
      .text(8, 31, "Statement of Account")
      .text(10, 28, "For Period Ending")
      .field(10, 46, "@d1", date_of(run_date))
      .field(14, 4, 6, text_of(c.CODE))
      .field(15, 4, 25, text_of(c.NAME))
      .field(16, 4, 25, text_of(c.ADR1))
      .field(17, 4, 25, text_of(c.ADR2))
      .field(18, 4, 25, text_of(c.ADR3))
      .text(22, 1, "Date")
      .text(22, 33, "Transaction")
      .text(22, 75, "Amount")
      .text(23, 1, hyphens(80))
      .build();
}

Band transaction_line() {
  return BandLayout(1)
      .field(1, 1, "@d1", number_of(AR_::DATE))
      .field(1, 33, 16, text_of(AR_::PMT_OR_CHG))
      .field(1, 72, "@n-9.2", number_of(AR_::AMOUNT))
      .build()
      .column("CODE", reports::CellKind::Text, -1, text_of(AR_::CODE))  // as a table's row, whose it is
      .name_fields({"DATE", "TRANSACTION", "AMOUNT"});
}

Band balance_band(const Decimal& balance, const store::Str<15>& terms) {
  return BandLayout(6)
      .text(2, 69, "------------")
      .text(3, 42, "Balance Due ---------->")
      .field(3, 69, "@n-12.2", number_of(balance))
      .text(6, 21, "Please Note, Your Terms are")
      .field(6, 49, 15, text_of(terms))
      .build();
}

Band statement_footer() {
  return BandLayout(2)
      .text(1, 1, hyphens(80))
      .text(2, 36, "Page # :")
      .field(2, 44, "@n3", page_number())
      .build(true);
}

// The customer with exactly this code, or a blank record when there is none.
CUS::Record customer_of(const store::Str<6>& code) {
  store::CLEAR_RECORD(CUSTOMER);
  CUS::CODE = code;
  store::GET(CUSTOMER, CUS::KEY1);
  if (store::ERROR_CODE() != 0) store::CLEAR_RECORD(CUSTOMER);
  return CUS::RECORD;
}

}  // namespace

void run_statement(const reports::RunEnv& env, std::int32_t run_date) {
  const store::Str<6> code = AR_::CODE;
  store::CLEAR_RECORD(AR_DET, -1);
  AR_::CODE = code;
  const auto group = journal_group(AR_DET.record);
  store::SET(AR_::AR_KEY, AR_::AR_KEY);
  // The customer's records are those of its key group with exactly its code; codes that differ only in
  // case are other customers, whose records the key interleaves with these.
  auto next_of_customer = [&] {
    while (read_next(AR_DET) && journal_group(AR_DET.record) == group)
      if (AR_::CODE == code) return true;
    return false;
  };
  bool more = next_of_customer();

  const CUS::Record customer = customer_of(code);
  Decimal balance;
  store::Str<15> terms;
  const Band cr("\r"), line = transaction_line(), balance_line = balance_band(balance, terms);
  reports::RunEnv named = env;  // each statement a document of its own: STATEMENT-ALDER-2027-01-02
  named.document = reports::document_name("STATEMENT-" + code.trimmed(), run_date);
  reports::ReportRun run(reports::ReportDef{33, statement_header(customer, run_date), statement_footer()}, named,
                         true);
  run.table_of(line);
  auto finish = [&] { AR_::CODE = code; };
  if (!run.print(cr)) return finish();
  for (; more; more = next_of_customer()) {
    if (!run.print(line)) return finish();
    balance += AR_::AMOUNT.get();
  }
  terms = customer_of(code).TERMS;
  if (!run.print(balance_line) || !run.print(cr)) return finish();
  run.finish();
  finish();
}

void run_all_statements(const reports::RunEnv& env, std::int32_t run_date) {
  store::SET(CUS::KEY1);
  while (read_next(CUSTOMER)) {
    if (CUS::OWES_US.get().is_zero()) continue;
    const CUS::Record seen = CUS::RECORD;
    const std::int32_t recno = store::POINTER(CUSTOMER);
    AR_::CODE = CUS::CODE;
    run_statement(env, run_date);
    // on from this customer, whatever the statement read
    CUS::RECORD = seen;
    store::SET(CUS::KEY1, CUS::KEY1, recno + 1);
  }
}

}  // namespace tamarind::receivables

namespace tamarind {
namespace {

// The code typed in WHICH_CUST.
store::Str<6> g_code;
}  // namespace

void WHICH_CUST() {
  store::GET(MASTER, 1);
  const std::string device = "Please Select Output Device";
  ui::ScreenDef def{.rows = 25, .cols = 80, .row = 1, .col = 1, .attr = ui::colour::alert};
  def.add(ui::box(1, 1, 25, 80, ui::colour::alert, "Which Customer"))
      .add(ui::box(7, 26, 13, 56, ui::colour::alert))
      .add(ui::shadow(7, 26, 13, 56, ui::colour::shadow))
      .add(ui::text(8, 30, "Customer Code :"))
      .add(ui::text(10, ui::centred_start(device, 31, 26), device))
      .add(ui::stop(12, 51))
      .add(ui::entry(8, 46, "@s6", g_code))
      .add(ui::menu(DEVICE, {ui::MenuItem{12, 33, "SCRN"}, ui::MenuItem{12, 39, "LPT1"}, ui::MenuItem{12, 45, "LPT2"}}))
      .add(ui::pause(25, 31, "Press Enter When Ready"))
      .add(ui::stop(25, 53));
  enum { FirstStop = 1, Code = 2, Device = 3, Pause = 4, LastStop = 5 };

  ui::Window w(def);
  ui::screen().hide_cursor();
  window_loop(w, LastStop, [&](int field) {
    if (field == Device) {
      take_device();
    } else if (field == Code) {
      store::CLEAR_RECORD(CUSTOMER);
      CUS::CODE = g_code;
      store::GET(CUSTOMER, CUS::KEY1);
      if (store::ERROR_CODE() != store::err::kRecordNotFound) {  // found (a customer another station holds exists too)
        AR_::CODE = g_code;
      } else if (forms::choose(CUST_UPD)) {
        g_code = CUS::CODE;
        AR_::CODE = CUS::CODE;
        w.show_all();
      } else {
        w.select(Code);
      }
    }
    return true;
  });
}

void RPT_STATEALL() { receivables::run_statement(run_env(), store::today()); }

// Left with Esc or Ctrl-Esc, the customer window chooses nothing: no statement is printed.
void RPT_STATE1() {
  const int saved = ACTION;
  ACTION = kChange;
  WHICH_CUST();
  const bool chosen = ACTION == kDone;
  ACTION = saved;
  if (chosen) RPT_STATEALL();
}

void ALL_STATE() {
  ui::ScreenDef def{.rows = 23, .cols = 80, .attr = ui::colour::panel};
  def.add(ui::box(7, 28, 14, 56, ui::colour::panel))
      .add(ui::text(9, ui::centred_start("Printing Statements", 29, 28), "Printing Statements"))
      .add(ui::text(12, ui::centred_start("Please Wait", 29, 28), "Please Wait"));
  ui::Window w(def);
  ui::screen().hide_cursor();
  WHERE_TO();
  if (const auto env = chosen_env()) receivables::run_all_statements(*env, store::today());
}

}  // namespace tamarind
