#pragma once
// The management reports the close of the period prints: the sales, tax liability and back-order reports.
// They belong to the reports, a floor above the receivables, so the close calls them through this table,
// which start-up fills in (app/startup.cpp) before the main menu runs. An entry left empty prints nothing.
namespace tamarind {

struct PeriodReports {
  void (*sales)() = nullptr;        // SALES_RPT
  void (*tax)() = nullptr;          // TAX_RPT
  void (*back_orders)() = nullptr;  // BACK_ORD
};
inline PeriodReports PERIOD_REPORTS;

}  // namespace tamarind
