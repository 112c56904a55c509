// The maintenance menu's close of the period is handed the reports it prints, which sit a floor above it.
#include <gtest/gtest.h>

#include "app/procedures.h"

namespace {

TEST(PeriodReports, TheMenusCloseIsHandedTheSalesTaxAndBackOrderReports) {
  const tamarind::PeriodReports& reports = tamarind::period_reports();
  EXPECT_EQ(reports.sales, &tamarind::SALES_RPT);
  EXPECT_EQ(reports.tax, &tamarind::TAX_RPT);
  EXPECT_EQ(reports.back_orders, &tamarind::BACK_ORD);
}

}  // namespace
