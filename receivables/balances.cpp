// The A/R report, which stores every customer's balance from the journal, and the balance forward.
#include <map>
#include <string>
#include <vector>

#include "common/globals.h"
#include "common/notice_box.h"
#include "output/report_output.h"
#include "receivables/ar.h"
#include "receivables/journal_read.h"
#include "receivables/receivables.h"
#include "store/decimal.h"
#include "store/dict.h"
#include "ui/palette.h"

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

Band ar_header(std::int32_t run_date) {
  return BandLayout(10)
      .field(1, 29, 25, centred_of(MAS::COMPANY, 25))
      .text(3, 28, "Accounts Receivable Report")
      .field(5, 37, "@d1", date_of(run_date))
      .text(9, 1, "Customer")
      .text(9, 28, "Phone")
      .text(9, 44, "Contact")
      .text(9, 71, "Amount Due")
      .text(10, 1, hyphens(80))
      .build();
}

// The customer's telephone through its pattern; a blank one (a code without a customer has none) prints
// blank, not the pattern's fixed characters.
reports::FieldValue phone() {
  constexpr int width = 13;
  if (CUS::PHONE.blank()) return std::string(width, ' ');
  return reports::format_report_field("@P(###)###-####P", width, CUS::PHONE.str());
}

// As a table's row the line carries the journal's customer code too.
Band ar_customer(const Decimal& total, const std::string& code) {
  return BandLayout(1)
      .field(1, 1, 25, text_of(CUS::NAME))
      .field(1, 28, 13, phone)
      .field(1, 44, 20, text_of(CUS::CONTACT))
      .field(1, 69, "@n-12.2", number_of(total))
      .build()
      .column("CODE", reports::CellKind::Text, -1, text_of(code))
      .name_fields({"NAME", "PHONE", "CONTACT", "BALANCE"});
}

Band ar_total(const Decimal& grand) {
  return BandLayout(2)
      .text(1, 68, "-------------")
      .text(2, 20, "Total Accounts Receivable   ---------------->")
      .field(2, 68, "@n-13.2", number_of(grand))
      .build();
}

Band ar_footer() {
  return BandLayout(3)
      .text(1, 1, hyphens(80))
      .text(3, 37, "PAGE")
      .field(3, 42, "@n3", page_number())
      .build(true);
}

// Stores `total` as the balance of the customer with exactly this code (held, read again, written) and
// leaves the customer in the buffer for the line; a code without a customer leaves the buffer blank.
void store_balance(const store::Str<6>& code, const Decimal& total, Balances& out) {
  store::CLEAR_RECORD(CUSTOMER);
  CUS::CODE = code;
  store::HOLD(CUSTOMER);
  store::GET(CUSTOMER, CUS::KEY1);
  const int e = store::ERROR_CODE();
  if (e != 0) {
    store::RELEASE(CUSTOMER);
    store::CLEAR_RECORD(CUSTOMER);
    if (e == store::err::kHeld) out.not_stored.push_back(code.trimmed() + ": held by another station");
    return;
  }
  const Decimal before = CUS::OWES_US.get();
  try {
    CUS::OWES_US = total;
  } catch (const store::ValueTooLarge&) {
    store::RELEASE(CUSTOMER);
    out.not_stored.push_back(code.trimmed() + ": too large for the balance");
    return;
  }
  store::PUT(CUSTOMER);
  if (store::ERROR_CODE() != 0) {
    CUS::OWES_US = before;
    out.not_stored.push_back(code.trimmed() + ": " + store::ERROR_TEXT());
  }
}

// The customer with exactly this code in the buffer for the line, a blank buffer when there is none.
void look_up(const store::Str<6>& code) {
  store::CLEAR_RECORD(CUSTOMER);
  CUS::CODE = code;
  store::GET(CUSTOMER, CUS::KEY1);
  if (store::ERROR_CODE() != 0) store::CLEAR_RECORD(CUSTOMER);
}

}  // namespace

Balances run_ar_report(const reports::RunEnv& env, std::int32_t run_date, bool store_after_abandon,
                       bool store_balances) {
  Balances out;
  store::SET(AR_::AR_KEY);
  bool more = read_next(AR_DET);

  Decimal line_total, grand;
  std::string line_code;
  const Band cr("\r"), customer = ar_customer(line_total, line_code), total = ar_total(grand);
  reports::ReportRun run(reports::ReportDef{45, ar_header(run_date), ar_footer()},
                         reports::with_document(env, "AR", run_date), true);
  run.table_of(customer);
  bool printing = true;
  // Prints while the report is not abandoned; false once the work is to stop as well.
  auto print = [&](const Band& b) {
    if (printing) printing = run.print(b);
    return printing || store_after_abandon;
  };

  while (more) {
    // One group of the key; inside it the balances go by the exact code.
    const auto group = journal_group(AR_DET.record);
    if (!print(cr)) return out;
    std::map<std::string, Decimal> totals;
    while (more && journal_group(AR_DET.record) == group) {
      if (!print(cr)) return out;
      totals[AR_::CODE.str()] += AR_::AMOUNT.get();
      grand += AR_::AMOUNT.get();
      more = read_next(AR_DET);
    }
    for (const auto& [code, sum] : totals) {  // the journal buffer holds the next group's first record
      if (store_balances)
        store_balance(store::Str<6>(code), sum, out);
      else
        look_up(store::Str<6>(code));
      line_total = sum;
      line_code = code;
      if (!sum.is_zero() && !print(customer)) return out;
    }
  }
  if (!print(total)) return out;
  run.finish();
  return out;
}

void sum_ar(std::int32_t day) {
  store::SET(CUS::KEY1);
  while (read_next(CUSTOMER)) {
    if (CUS::OWES_US.get().is_zero()) continue;
    store::CLEAR_RECORD(AR_DET);
    AR_::CODE = CUS::CODE;
    AR_::DATE = day;
    AR_::AMOUNT = CUS::OWES_US.get();
    AR_::PMT_OR_CHG = kBalanceForward;
    store::ADD(AR_DET);
  }
}

}  // namespace tamarind::receivables

namespace tamarind {

void AR_CALC() {
  WHERE_TO();
  const auto env = chosen_env();
  if (!env) return;
  const receivables::Balances b = receivables::run_ar_report(*env, store::today(), false);
  if (b.not_stored.empty()) return;
  std::vector<std::string> lines = {"Balances not stored: print the report again"};
  for (std::size_t i = 0; i < b.not_stored.size() && i < 3; ++i) lines.push_back(b.not_stored[i]);
  notice_box(7, 11, 13, 60, ui::colour::alert, lines);
}

void SUM_AR() { receivables::sum_ar(store::today()); }

}  // namespace tamarind
