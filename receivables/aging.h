#pragma once
// The A/R aging report: for an as-of date, what each customer owes split by the age of the charges.
//
// Each customer's journal (AR_DET.DAT) up to the as-of date is taken together: the credits (payments,
// credit memos, any negative entry) are applied to the oldest charges first, and what is left of each
// charge goes into the column of its age in days on the as-of date: current (0 to 30), 31 to 60, 61 to 90
// and over 90. A credit larger than all the charges is left over as a negative current amount. Entries
// dated after the as-of date are not counted. Customers whose balance is zero are left out; the report
// ends with the total of each column. It is a report of the report layer, so it prints to any output and
// gives its customer lines as a table.
#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "output/report.h"
#include "store/decimal.h"

namespace tamarind {

struct JournalEntry {
  std::int32_t date = 0;  // day number
  store::Decimal amount;  // positive a charge, negative a credit
};

struct Aged {
  store::Decimal current, days_31_60, days_61_90, over_90;
  store::Decimal balance() const { return current + days_31_60 + days_61_90 + over_90; }
};

// One customer's entries once the credits are applied to the oldest charges first (charges of one date in
// the order given): for each entry what is left of it (the unpaid part of a charge; 0 for a credit and for
// an entry dated after as_of), and the credit no charge used up.
struct Applied {
  std::vector<store::Decimal> left;
  store::Decimal unused_credit;
};
Applied apply_credits(std::span<const JournalEntry> entries, std::int32_t as_of);

// Ages one customer's entries on `as_of` (entries in any order; those after as_of are left out).
Aged age(std::span<const JournalEntry> entries, std::int32_t as_of);

// What is still open on each invoice on `as_of`, by the same rule: each customer's account (the balance
// carried forward at the last close, and every invoice, credit memo and payment dated up to as_of, posted or
// not) with the credits applied to the oldest charges first, charges of one day in invoice-number order.
// By invoice number; an invoice that is not a charge, or is dated after as_of, has nothing open and is not
// in the map. Reads the invoice, payment and journal files (their buffers and positions change).
std::map<std::int64_t, store::Decimal> open_on_invoices(std::int32_t as_of);

// Runs the report for `as_of`, which the heading shows. The company name comes from the company record
// buffer as the caller read it.
void run_aging(const reports::RunEnv& env, std::int32_t as_of);

}  // namespace tamarind
