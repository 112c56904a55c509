#pragma once
// Every procedure the menus run: the menus themselves and each subsystem's own procedures, declared in
// that subsystem's header. Each opens its own screen and returns to its caller; all but the close of the
// period (handed the reports it prints) take no arguments.
#include "billing/billing.h"
#include "masters/masters.h"
#include "receivables/receivables.h"
#include "reports/reports.h"

namespace tamarind {

// Menus (app/menus.cpp).
void MAIN();
void MAINT_MNU();
void RPT_MNU();
void LABELS();
// The management reports the maintenance menu's close of the period is handed to print.
const PeriodReports& period_reports();

// File maintenance items that belong to the program itself (app/utilities.cpp).
void PAK();
void MAKE_NEW();
void BACKIT();

}  // namespace tamarind
