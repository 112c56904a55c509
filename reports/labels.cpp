// Customer address labels on continuous stock of 6 lines per label: the individual label of one customer
// (ICUST_LABEL asks for the code, ICUS_PRNT prints it) and one rolodex card label per customer.
// Labels are an unpaged report whose page header and footer are each a single CR, so no form feed is sent.
#include <string>

#include "common/globals.h"
#include "common/window_loop.h"
#include "output/report_output.h"
#include "masters/form.h"
#include "masters/masters.h"
#include "reports/listings.h"
#include "reports/reports.h"
#include "store/dict.h"
#include "ui/keys.h"
#include "ui/palette.h"
#include "ui/window.h"

namespace reports {
namespace {

ReportDef label_report() { return ReportDef{0, Band("\r"), Band("\r")}; }

// Both labels print the billing address, 25 characters from column 2.
Band individual_label() {
  return BandLayout(6)
      .field(2, 2, 25, text_of(CUS::NAME))
      .field(3, 2, 25, text_of(CUS::ADR1))
      .field(4, 2, 25, text_of(CUS::ADR2))
      .field(5, 2, 25, text_of(CUS::ADR3))
      .build();
}

Band rolodex_label() {
  return BandLayout(6)
      .field(1, 2, 25, text_of(CUS::NAME))
      .field(2, 2, 25, text_of(CUS::ADR1))
      .field(3, 2, 25, text_of(CUS::ADR2))
      .field(4, 2, 25, text_of(CUS::ADR3))
      .field(5, 2, "@P(###)###-####P", text_of(CUS::PHONE))
      .build();
}

}  // namespace

void run_customer_label(const RunEnv& env) {
  const store::Str<6> code = CUS::CODE;
  store::CLEAR_RECORD(CUSTOMER, -1);
  CUS::CODE = code;
  store::SET(CUS::KEY1, CUS::KEY1);
  store::NEXT(CUSTOMER);
  const bool found = store::ERROR_CODE() == 0 && CUS::CODE == code;

  ReportRun run(label_report(), env, true);
  if (found && !run.print(individual_label())) return;
  if (!run.print(Band("\r"))) return;
  run.finish();
}

void run_rolodex_labels(const RunEnv& env) {
  store::SET(CUS::KEY1);
  store::NEXT(CUSTOMER);
  bool more = store::ERROR_CODE() == 0;
  ReportRun run(label_report(), env, true);
  const Band label = rolodex_label();
  for (; more; store::NEXT(CUSTOMER), more = store::ERROR_CODE() == 0)
    if (!run.print(label)) return;
  if (!run.print(Band("\r"))) return;
  run.finish();
}

}  // namespace reports

namespace tamarind {
namespace {

// The label reports run with the screens' environment after the device choice; before any device was
// ever chosen in the run the output name is blank and nothing is printed.
void labels(void (*body)(const reports::RunEnv&)) {
  WHERE_TO();
  if (const auto env = chosen_env()) body(*env);
}

}  // namespace

void ICUS_PRNT() { labels(reports::run_customer_label); }
void ACUST_LABEL() { labels(reports::run_rolodex_labels); }

// The code window: a customer code, chosen from the customer table when no customer has it, then the label.
void ICUST_LABEL() {
  store::Str<6> code;
  ui::ScreenDef def{.rows = 25, .cols = 80, .attr = ui::colour::window};
  def.add(ui::box(8, 26, 14, 56, ui::colour::window))
      .add(ui::text(10, 28, "Please Enter Customer Code"))
      .add(ui::stop())
      .add(ui::entry(12, 39, "@s6", code))
      .add(ui::stop());
  enum { FirstStop = 1, Code = 2, Done = 3 };

  ui::Window w(def);
  window_loop(w, 0, [&](int field) {
    if (field == Code) {
      CUS::CODE = code;
      store::GET(CUSTOMER, CUS::KEY1);
      if (store::ERROR_CODE() == 0) return true;
      if (forms::choose(CUST_UPD)) {
        code = CUS::CODE;
        w.show_all();
      } else {
        w.select(Code);
      }
      return true;
    }
    if (field == Done) {
      CUS::CODE = code;
      ACTION = kChange;
      ICUS_PRNT();
      if (ACTION == kDone) return false;
      w.select(Code);
    }
    return true;
  });
}

}  // namespace tamarind
