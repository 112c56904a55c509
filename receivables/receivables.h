#pragma once
// The receivables procedures: payments, posting to the A/R journal, balances, statements and the close
// of the period.
namespace tamarind {

void SHOW_PMTS();     // the payment list (main menu item 4)
void RPT_AR();        // the A/R report, which stores every customer's balance
void AR_CALC();       // the A/R report of the report menu
void RPT_STATE1();    // one customer's statement
void ALL_STATE();     // the statements of every customer with a balance
void CLOSE_PERIOD();  // the close of the period

}  // namespace tamarind
