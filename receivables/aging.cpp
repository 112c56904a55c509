/*
 * Matches each customer's credits against the oldest charges first and turns what is left into the
 * aging report or into open amounts by invoice. Both results rest on apply_credits: age spreads
 * its leftovers over columns by days, while open_on_invoices keys them by invoice number.
 * run_aging loads the whole journal, then ages and prints one customer at a time through a single
 * Run record. The money fields read that record by reference, so it must be filled before each
 * print.
 */
#include "receivables/aging.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "receivables/ar.h"
#include "receivables/journal_read.h"
#include "store/dict.h"

namespace tamarind {

using store::Decimal;
using namespace reports;

// The result's left runs parallel to entries; credits and entries dated after as_of keep zero
// there. A credit pays charges whatever its own date, as long as it is not after as_of. With
// charges of 100 and then 50 and a credit of 120, left is 0 and 30 and no credit remains.
Applied apply_credits(std::span<const JournalEntry> entries, std::int32_t as_of) {
  Applied out{std::vector<Decimal>(entries.size()), Decimal{}};
  std::vector<std::size_t> charges;
  Decimal& credit = out.unused_credit;  // the credits, as a positive amount still to apply
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const JournalEntry& e = entries[i];
    if (e.date > as_of) continue;
    if (e.amount.sign() > 0)
      charges.push_back(i);
    else
      credit -= e.amount;
  }
  // Indices are sorted, not entries, so that left keeps the caller's order; charges of the same
  // date are paid in that order.
  std::stable_sort(charges.begin(), charges.end(),
                   [&](std::size_t a, std::size_t b) { return entries[a].date < entries[b].date; });
  for (std::size_t i : charges) {
    Decimal left = entries[i].amount;
    if (credit.sign() > 0) {
      const Decimal used = std::min(credit, left);
      credit -= used;
      left -= used;
    }
    out.left[i] = left;
  }
  return out;
}

Aged age(std::span<const JournalEntry> entries, std::int32_t as_of) {
  const Applied applied = apply_credits(entries, as_of);
  Aged a;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (applied.left[i].is_zero()) continue;
    const std::int32_t days = as_of - entries[i].date;
    // Day 30 is still current, day 31 starts the next column and day 91 is over 90. Later-dated
    // entries were skipped above, so days is not negative here.
    Decimal& column = days <= 30 ? a.current : days <= 60 ? a.days_31_60 : days <= 90 ? a.days_61_90 : a.over_90;
    column += applied.left[i];
  }
  // Credit remains only when every charge is fully paid, so this can turn current negative: a
  // charge of 20 and a credit of 50 give -30.
  a.current -= applied.unused_credit;  // a credit no charge used up
  return a;
}

// Invoices with nothing left are absent from the map. Entries marked -1 take part in the matching
// but are not returned.
std::map<std::int64_t, Decimal> open_on_invoices(std::int32_t as_of) {
  struct Account {
    std::vector<JournalEntry> entries;
    std::vector<std::int64_t> invoice;  // beside each entry: its invoice number, or -1
  };
  std::map<std::string, Account> accounts;  // by the exact customer code
  auto add = [&](const std::string& code, std::int32_t date, const Decimal& amount, std::int64_t invoice) {
    if (date > as_of) return;
    Account& a = accounts[code];
    a.entries.push_back(JournalEntry{date, amount});
    a.invoice.push_back(invoice);
  };
  using receivables::read_next;
  store::SET(AR_::AR_KEY);
  // Only balances forward come from the journal; invoices and payments are read from their own
  // files below.
  while (read_next(AR_DET))
    if (AR_::PMT_OR_CHG == receivables::kBalanceForward) add(AR_::CODE.str(), AR_::DATE.get(), AR_::AMOUNT.get(), -1);
  store::SET(INV::KEY34);
  while (read_next(INVHEAD))
    if (!INV::SERV_PROD.blank())
      add(INV::CODE.str(), INV::BILLDATE.get(), INV::TOTAL.get(), INV::INVNUMB.get().round_to_int());
  // Payments are negated because apply_credits takes amounts below zero as credits.
  store::SET(PAY::PAYCODE);
  while (read_next(PAYMENTS)) add(PAY::CODE.str(), PAY::DATE.get(), -PAY::AMOUNT.get(), -1);

  std::map<std::int64_t, Decimal> open;
  for (const auto& [code, a] : accounts) {
    const Applied applied = apply_credits(a.entries, as_of);
    for (std::size_t i = 0; i < a.entries.size(); ++i)
      if (a.invoice[i] >= 0 && applied.left[i].sign() > 0) open[a.invoice[i]] = applied.left[i];
  }
  return open;
}

namespace {

constexpr const char* kMoney = "@n-11.2";

struct Run {
  std::string code, name;
  Aged line, total;
};

// Holds a reference, so the amount must outlive the band and its value is read when the field is
// evaluated.
Binding amount_of(const Decimal& d) {
  return [&d] { return FieldValue{d}; };
}

Band header(std::int32_t as_of) {
  return BandLayout(10)
      .field(1, 29, 25, centred_of(MAS::COMPANY, 25))
      .text(3, 28, "Accounts Receivable Aging")
      .text(5, 33, "As of")
      .field(5, 39, "@d1", date_of(as_of))
      .text(8, 29, "Current      31-60      61-90    Over 90    Balance")
      .text(9, 1, "Customer")
      .text(9, 30, "0-30       Days       Days       Days        Due")
      .text(10, 1, hyphens(80))
      .build();
}

Band detail(Run& r) {
  return BandLayout(1)
      .field(1, 1, 6, text_of(r.code))
      .field(1, 8, 18, text_of(r.name))
      .field(1, 26, kMoney, amount_of(r.line.current))
      .field(1, 37, kMoney, amount_of(r.line.days_31_60))
      .field(1, 48, kMoney, amount_of(r.line.days_61_90))
      .field(1, 59, kMoney, amount_of(r.line.over_90))
      .field(1, 70, kMoney, [&r] { return FieldValue{r.line.balance()}; })
      .build()
      .name_fields({"CODE", "NAME", "CURRENT", "DAYS_31_60", "DAYS_61_90", "OVER_90", "BALANCE"});
}

Band totals(Run& r) {
  return BandLayout(3)
      .text(1, 26, std::string(55, '-'))
      .text(2, 8, "Totals")
      .field(2, 26, kMoney, amount_of(r.total.current))
      .field(2, 37, kMoney, amount_of(r.total.days_31_60))
      .field(2, 48, kMoney, amount_of(r.total.days_61_90))
      .field(2, 59, kMoney, amount_of(r.total.over_90))
      .field(2, 70, kMoney, [&r] { return FieldValue{r.total.balance()}; })
      .build();
}

Band footer() {
  return BandLayout(3).text(1, 1, hyphens(80)).text(3, 36, "Page # :").field(3, 44, "@n3", page_number()).build(true);
}

}  // namespace

void run_aging(const RunEnv& env, std::int32_t as_of) {
  // The journal by customer code as stored (the journal's key compares codes without regard to case, but
  // customers are told apart by case), each customer's entries in date order.
  std::map<std::string, std::vector<JournalEntry>> journal;
  store::SET(AR_::AR_KEY);
  for (store::NEXT(AR_DET); store::ERROR_CODE() == 0; store::NEXT(AR_DET))
    journal[AR_::CODE.str()].push_back(JournalEntry{AR_::DATE.get(), AR_::AMOUNT.get()});

  // Declared before the bands that refer to it, so it outlives them.
  Run r;
  ReportRun run(ReportDef{45, header(as_of), footer()}, reports::with_document(env, "AGING", as_of), true);
  const Band line = detail(r);
  run.table_of(line);
  for (const auto& [code, entries] : journal) {
    r.line = age(entries, as_of);
    // A customer left out here adds nothing to the totals either.
    if (r.line.balance().is_zero()) continue;
    r.code = code;
    store::CLEAR_RECORD(CUSTOMER);
    CUS::CODE = code;
    store::GET(CUSTOMER, CUS::KEY1);
    // Without a customer record the line still prints, with a blank name.
    r.name = store::ERROR_CODE() == 0 ? CUS::NAME.str() : std::string();
    r.total.current += r.line.current;
    r.total.days_31_60 += r.line.days_31_60;
    r.total.days_61_90 += r.line.days_61_90;
    r.total.over_90 += r.line.over_90;
    // When print returns false the run ends here, without totals or finish.
    if (!run.print(line)) return;
  }
  if (!run.print(totals(r))) return;
  run.finish();
}

}  // namespace tamarind
