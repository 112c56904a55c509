#pragma once
// The registers an accountant asks for: the invoices with what is still open on each, the invoices' lines,
// and the payments received (the cash-receipts journal of a bank deposit). They are reports of the report
// layer: printed pages with a totals band, or as a table their detail lines, one row each. They only read.
//
// The bodies run against a RunEnv; the company name comes from the company record buffer as the caller
// read it. Placeholders (an invoice number without a kind) are no invoices and never listed.
#include <cstdint>
#include <optional>
#include <string>

#include "output/report.h"

namespace reports {

struct InvoiceSelection {
  std::int32_t from = 0, to = 0;        // bill dates, both included
  std::int32_t as_of = 0;               // the open amounts and their ages are as of this day
  std::optional<std::string> customer;  // the invoices of this customer code alone (exact)
  bool open_only = false;               // only the invoices with something open
};

// The invoices by bill date, then number: kind, customer, the header's amounts, posted or not, and what is
// still open on each on the as-of date by the aging's rule (receivables/aging.h) with its age in days.
void run_invoice_register(const RunEnv& env, const InvoiceSelection& s);

// Every line of the invoices billed from `from` to `to`, invoice by invoice in bill-date order: product
// lines (BODY.DAT) and service lines (SER_BODY.DAT) with the invoice's number, date and customer.
void run_invoice_lines(const RunEnv& env, std::int32_t from, std::int32_t to);

// The payments dated from `from` to `to`, by date (then customer), with their total.
void run_payment_register(const RunEnv& env, std::int32_t from, std::int32_t to);

}  // namespace reports
