#pragma once
// The management reports of the period: sales, tax liability, back orders and salesman performance.
//
// The bodies run against a RunEnv (output name, opener, keyboard poll, viewer), so they can be driven without
// the screens; SALES_RPT, TAX_RPT, BACK_ORD and SM_PERF_RPT ask for the dates and the output first and then
// run the body with the screens' environment. The company name comes from the company record buffer as the
// device choice left it.
#include <cstdint>

#include "output/report.h"

namespace reports {

enum class Management {
  Sales,                // SALES_RPT: invoices in date order with the grand totals
  TaxLiability,         // TAX_RPT: invoices by tax state, the tax due per state
  BackOrders,           // BACK_ORD: product lines shipped short of the quantity ordered
  SalesmanPerformance,  // SM_PERF_RPT: invoices by salesman, sales and commission per salesman
};

// Runs one report. `from` and `to` are the date range, both included (the back-order report has none);
// `run_date` is printed in the back-order report's heading.
void run_management_report(Management which, const RunEnv& env, std::int32_t from, std::int32_t to,
                           std::int32_t run_date);

}  // namespace reports
