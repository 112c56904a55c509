// The close of the period: the period's reports, posting, the balances, the statements, then the invoices,
// lines, payments and journal emptied and one balance-forward record per customer with a balance.
//
// The close takes every file it empties or rewrites for this station alone before its first step, so that
// no station enters an invoice or payment that would be emptied unposted, and it empties nothing while
// anything is left unposted. Each step can be run again: a close cut off anywhere (a killed station) and
// started again ends as a close that ran through. Posting settles what a cut-off posting run left; the A/R
// report finds the same balances in the journal, or, once the journal was emptied, the journal holds only
// balance-forward records equal to the stored balances (and posting first completes those a cut-off close
// had not written, see complete_balance_forward); the emptying and the balance forward start afresh.
#include <string>
#include <vector>

#include "common/globals.h"
#include "common/notice_box.h"
#include "common/posted_flag.h"
#include "common/unsaved_flag.h"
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

using store::Decimal;

bool waiting(const store::Str<1>& flag) { return flag.blank() || flag.str()[0] == kPostingFlag; }

// What would be lost by emptying now: invoices and payments not posted, balances the journal cannot carry.
std::vector<std::string> left_open() {
  std::vector<std::string> out;
  store::SET(INV::KEY3);
  while (read_next(INVHEAD))
    if (!INV::SERV_PROD.blank() && waiting(INV::POSTED))  // one never saved is deleted from the list, not posted
      out.push_back("INVOICE " + INV::INVNUMB.get().str() + (never_saved(INV::CLEAR_IT) ? " NEVER SAVED" : ""));
  store::SET(PAY::PAYCODE);
  while (read_next(PAYMENTS))
    if (waiting(PAY::POSTED))
      out.push_back("PAYMENT " + PAY::CODE.trimmed() + " " + PAY::CHECK.trimmed() + " " +
                    PAY::AMOUNT.get().fixed(2));
  store::SET(CUS::KEY1);
  while (read_next(CUSTOMER)) {
    try {
      store::Dec<9, 2> carried;
      carried = CUS::OWES_US.get();
    } catch (const store::ValueTooLarge&) {
      out.push_back("BALANCE OF " + CUS::CODE.trimmed() + " " + CUS::OWES_US.get().fixed(2));
    }
  }
  return out;
}

// Before the invoice file is emptied: the company's invoice counter goes past the highest number, so that
// numbering continues from it. Without a company record one is added to keep the counter.
void raise_invoice_counter() {
  store::CLEAR_RECORD(INVHEAD, 1);
  store::SET(INV::KEY3, INV::KEY3);
  store::PREVIOUS(INVHEAD);
  if (store::ERROR_CODE() != 0) return;
  const Decimal next = INV::INVNUMB.get() + 1;
  store::HOLD(MASTER);
  store::GET(MASTER, 1);
  if (store::ERROR_CODE() == 0) {
    if (MAS::STINVNO.get() >= next) {
      store::RELEASE(MASTER);
      return;
    }
    MAS::STINVNO = next;
    store::PUT(MASTER);
    return;
  }
  store::RELEASE(MASTER);
  store::CLEAR_RECORD(MASTER);
  MAS::STINVNO = next;
  store::ADD(MASTER);
}

// The close's files for this station alone for as long as it lasts, then shared again.
class Alone {
 public:
  Alone() {
    for (store::File* f : close_files()) {
      store::CLOSE(*f);
      store::OPEN(*f);
      if (store::ERROR_CODE() != 0) in_use_.push_back(f->base());
    }
  }
  ~Alone() {
    for (store::File* f : close_files()) {
      store::CLOSE(*f);
      store::SHARE(*f);
    }
  }
  Alone(const Alone&) = delete;
  Alone& operator=(const Alone&) = delete;
  const std::vector<std::string>& in_use() const { return in_use_; }

 private:
  std::vector<std::string> in_use_;
};

}  // namespace

std::vector<store::File*> close_files() {
  return {&CUSTOMER, &INVHEAD, &MASTER, &BODY, &PAYMENTS, &SER_BODY, &AR_DET};
}

Close close_period(const CloseSteps& s, std::int32_t day) {
  auto at = [&](const std::string& where) {
    if (s.checkpoint) s.checkpoint(where);
  };
  auto run = [](const std::function<void()>& step) {
    if (step) step();
  };
  Alone alone;
  if (!alone.in_use().empty()) return Close{CloseEnd::InUse, alone.in_use()};
  at("alone");
  run(s.sales);
  at("sales");
  run(s.post);
  at("posted");
  run(s.ar_report);
  at("balances");
  run(s.statements);
  at("statements");
  run(s.tax);
  at("tax");
  run(s.back_orders);
  at("back orders");
  if (auto open = left_open(); !open.empty()) return Close{CloseEnd::Unposted, open};
  raise_invoice_counter();
  at("counter");
  for (store::File* f : {&INVHEAD, &SER_BODY, &BODY, &PAYMENTS, &AR_DET}) {
    store::EMPTY(*f);
    at("emptied " + f->base());
  }
  sum_ar(day);
  at("balance forward");
  return Close{};
}

}  // namespace tamarind::receivables

namespace tamarind {
namespace {


// The A/R report of the close: every balance is stored before the statements and the emptying, also when
// the printing is abandoned or no output was ever chosen.
void close_balances() {
  WHERE_TO();
  reports::RunEnv env = run_env();
  if (env.output_name.get().empty())
    env.open = [](std::string_view, bool) -> std::unique_ptr<reports::Sink> {
      struct Nowhere : reports::Sink {
        bool write(std::string_view) override { return true; }
      };
      return std::make_unique<Nowhere>();
    };
  receivables::run_ar_report(env, store::today(), true);
}

void refused(const std::vector<std::string>& lines) {
  std::vector<std::string> shown;
  for (std::size_t i = 0; i < lines.size() && i < 6; ++i) shown.push_back(lines[i]);
  if (lines.size() > 6) shown.push_back("and " + std::to_string(lines.size() - 6) + " more");
  notice_box(3, 9, 2 * int(shown.size()) + 3, 64, ui::colour::warning, shown);
}

}  // namespace

void CLOSE_PERIOD(const PeriodReports& reports) {
  const std::string warning = "Warning - You Should Backup Your Datafiles Before Going Any Further.";
  const std::string prompt = "Press ENTER to Continue or ESCAPE to QUIT";
  ui::ScreenDef def{.rows = 25, .cols = 80, .row = 1, .col = 1, .attr = ui::colour::panel};
  def.add(ui::box(1, 1, 25, 80, ui::colour::panel, "Close Period"))
      .add(ui::text(4, ui::centred_start(warning, 80), warning, ui::colour::heading))
      .add(ui::box(7, 20, 17, 60, ui::colour::panel))
      .add(ui::shadow(7, 20, 17, 60, ui::colour::shadow))
      .add(ui::text(8, 22, "This routine will"))
      .add(ui::text(9, 22, std::string(37, '-')));
  const char* list[] = {"* PRINT Sales Report for the period", "* PRINT Tax Report for the period",
                        "* PRINT Accounts Receivable Report",  "* PRINT All Customer Statements",
                        "* PRINT Back Order Report",           "* SUMARIZE the A/R File",
                        "* DELETE All Invoices & Payments"};
  for (int i = 0; i < 7; ++i) def.add(ui::text(10 + i, 22, list[i]));
  def.add(ui::text(20, 26, "Are You Ready to Continue"))
      .add(ui::stop())
      .add(ui::menu(ANSWER, {ui::MenuItem{20, 52, "NO", -1, ui::colour::highlight},
                             ui::MenuItem{20, 55, "YES", -1, ui::colour::highlight}}))
      .add(ui::pause(23, ui::centred_start(prompt, 80), prompt))
      .add(ui::stop());
  enum { FirstStop = 1, Choice = 2, Pause = 3, LastStop = 4 };

  ui::Window w(def);
  w.set_menu_item(1);
  ui::screen().hide_cursor();
  for (;;) {
    if (!w.accept_loop()) return;
    if (w.field() == FirstStop && w.key() == ui::key::Esc) return;
    if (w.field() == Choice && w.choice() == 1) return;  // NO
    if (w.field() == LastStop) break;
  }
  const receivables::CloseSteps steps{
      .sales = reports.sales,
      .post = RPT_AR,
      .ar_report = close_balances,
      .statements = ALL_STATE,
      .tax = reports.tax,
      .back_orders = reports.back_orders,
      .checkpoint = {},
  };
  const receivables::Close c = receivables::close_period(steps, store::today());
  if (c.end == receivables::CloseEnd::InUse) {
    std::vector<std::string> lines = {"The period was not closed: another station is", "using these files:"};
    std::string names;
    for (const std::string& n : c.reasons) names += (names.empty() ? "" : ", ") + n;
    lines.push_back(names);
    lines.push_back("End Tamarind there, then close the period.");
    refused(lines);
  } else if (c.end == receivables::CloseEnd::Unposted) {
    std::vector<std::string> lines = {"The period was not closed, nothing was emptied:", "not posted or not carried:"};
    lines.insert(lines.end(), c.reasons.begin(), c.reasons.end());
    refused(lines);
  }
}

}  // namespace tamarind
