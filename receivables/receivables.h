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

// The management reports the close of the period prints: the sales, tax liability and back-order reports.
// They belong to the reports, a floor above, so the caller of the close hands them in (the maintenance
// menu: app/menus.cpp). An entry left empty prints nothing.
struct PeriodReports {
  void (*sales)() = nullptr;        // SALES_RPT
  void (*tax)() = nullptr;          // TAX_RPT
  void (*back_orders)() = nullptr;  // BACK_ORD
};

void CLOSE_PERIOD(const PeriodReports& reports);  // the close of the period

}  // namespace tamarind
