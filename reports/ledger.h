#pragma once
// The period's invoices and payments as a double-entry journal for the general ledger, in the plain-text
// format of hledger (which ledger reads too).
//
// Each invoice is one transaction on its bill date: its customer's receivable takes INV:TOTAL; the sales
// account the invoice's sales, INV:TOTAL less freight, tax and discount (the lines' amounts, and the cent a
// total rounded from its unrounded parts may differ by); the discount account the discount (INV:DISC_AMT,
// stored negative); the freight account INV:FREIGHT; the sales tax account of the invoice's tax state
// INV:TAX. So the sales and discount accounts together hold the sales report's net sales. A credit memo (a
// negative total) is the same transaction with every sign reversed. Each payment is one transaction on its
// date: the cash account takes PAY:AMOUNT from the customer's receivable. Amounts are exact to the cent and
// every transaction balances; postings of 0 are left out, and an invoice with nothing to post is too.
//
// Posted invoices and payments are cleared transactions ("*"), those not yet posted pending ("!"): they may
// still change. Balances carried forward at a close are not exported: the books hold them already.
#include <cstdint>
#include <optional>
#include <string>

#include "ui/settings.h"

namespace reports {

// The account names: the receivable and the sales tax are parents of one account per customer code and per
// tax state ("Assets:Receivable:ALDER", "Liabilities:Sales Tax:CA"; a blank state posts to the parent).
struct LedgerAccounts {
  std::string receivable = "Assets:Receivable";
  std::string sales = "Income:Sales";
  std::string discounts = "Income:Discounts";
  std::string freight = "Income:Freight";
  std::string sales_tax = "Liabilities:Sales Tax";
  std::string cash = "Assets:Cash";
};

// The account names of the [Ledger] section of the settings (RECEIVABLE, SALES, DISCOUNTS, FREIGHT,
// SALES TAX, CASH), the defaults for those not given. nullopt, with the reason in *error, for a name the
// journal format cannot hold (empty, two blanks or a tab in a row, an empty part between colons, ...).
std::optional<LedgerAccounts> ledger_accounts(const ui::Settings& settings, std::string* error);

struct LedgerJournal {
  std::string text;
  int invoices = 0, payments = 0;  // transactions written
  int pending = 0;                 // of them, not yet posted to A/R
};

// The journal of the invoices billed and the payments dated from `from` to `to` (both included), in date
// order: on one day the invoices by number, then the payments by customer. Reads the invoice, payment,
// customer and company files.
LedgerJournal ledger_journal(std::int32_t from, std::int32_t to, const LedgerAccounts& accounts);

}  // namespace reports
