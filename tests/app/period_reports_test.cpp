// The maintenance menu's close of the period is handed the reports it prints, which sit a floor above it.
#include <gtest/gtest.h>

#include <string>

#include "app/procedures.h"
#include "app/startup.h"
#include "tests/support/tempdir.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "ui/script_backend.h"

namespace {

namespace key = ui::key;

TEST(PeriodReports, TheMenusCloseIsHandedTheSalesTaxAndBackOrderReports) {
  const tamarind::PeriodReports& reports = tamarind::period_reports();
  EXPECT_EQ(reports.sales, &tamarind::SALES_RPT);
  EXPECT_EQ(reports.tax, &tamarind::TAX_RPT);
  EXPECT_EQ(reports.back_orders, &tamarind::BACK_ORD);
}

// Through the menus, YES on the close screen starts the period's sales report: its date range is asked.
TEST(PeriodReports, CloseFromTheMaintenanceMenuStartsWithTheSalesReport) {
  testing_support::TempDataDir dir;
  ui::ScriptBackend script;
  ui::screen().reset();
  for (int i = 0; i < 5; ++i) script.key(key::Down);
  script.key(key::Enter);  // "7 - Update Data Files"
  for (int i = 0; i < 9; ++i) script.key(key::Down);
  script.key(key::Enter);  // "A)..Close Period"
  script.keys({key::Right, key::Enter, key::Enter});  // YES, and Enter at the pause
  bool asked = false;
  script.check([&] {
    std::string shown;
    for (int c = 1; c <= 80; ++c) shown += char(ui::screen().cells.at(6, c).ch);
    asked = shown.find("Please Enter Upper & Lower Date Ranges") != std::string::npos;
  });
  EXPECT_THROW(tamarind::run(script), ui::ScriptExhausted);
  EXPECT_TRUE(asked);
  ui::screen().reset();
}

}  // namespace
