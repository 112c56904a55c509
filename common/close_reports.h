#pragma once
// The management reports that the close of the period prints. They live on a floor above the receivables,
// so the close reaches them through this table, which start-up fills; a report left empty prints nothing.
namespace tamarind {

struct CloseReports {
  void (*sales)() = nullptr;        // SALES_RPT
  void (*tax)() = nullptr;          // TAX_RPT
  void (*back_orders)() = nullptr;  // BACK_ORD
};
inline CloseReports close_reports;

}  // namespace tamarind
