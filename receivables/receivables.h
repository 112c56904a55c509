#pragma once
// The receivables procedures: payments, posting to the A/R journal, balances, statements and the close
// of the period.
namespace tamarind {

// Payments received.
void SHOW_PMTS();   // the payments list (main menu item 4)
void ENTER_PMTS();  // the payment form

// The A/R journal and the balances.
void RPT_AR();   // the posting window: posts every open invoice and payment
void POST_AR();  // posting without a screen
void AR_CALC();  // the A/R report, which stores every customer's balance
void SUM_AR();   // one balance-forward journal record per customer with a balance

// Statements.
void WHICH_CUST();    // asks for the customer and the output
void RPT_STATE1();    // one customer's statement
void RPT_STATEALL();  // the statement of the customer in AR_:CODE, to the output chosen
void ALL_STATE();     // the statements of every customer with a balance

void CLOSE_PERIOD();  // the close of the period

}  // namespace tamarind
