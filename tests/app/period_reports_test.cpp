// Start-up hands the close of the period the reports it prints, which sit a floor above it.
#include <gtest/gtest.h>

#include "app/procedures.h"
#include "app/startup.h"
#include "common/period_reports.h"
#include "tests/support/tempdir.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "ui/script_backend.h"

namespace {

TEST(PeriodReports, StartUpFillsInTheSalesTaxAndBackOrderReports) {
  testing_support::TempDataDir dir;
  ui::ScriptBackend script;
  ui::screen().reset();
  tamarind::PERIOD_REPORTS = {};
  script.key(ui::key::CtrlEsc);
  EXPECT_EQ(tamarind::run(script), 0);
  EXPECT_EQ(tamarind::PERIOD_REPORTS.sales, &tamarind::SALES_RPT);
  EXPECT_EQ(tamarind::PERIOD_REPORTS.tax, &tamarind::TAX_RPT);
  EXPECT_EQ(tamarind::PERIOD_REPORTS.back_orders, &tamarind::BACK_ORD);
  ui::screen().reset();
}

}  // namespace
