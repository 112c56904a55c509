// A name with a colon too many ("LPT2::", which no lookup can name) is a line that cannot be understood.
#include <gtest/gtest.h>

#include "ui/settings.h"

TEST(SettingNames, ANameNoLookupFindsIsAProblem) {
  std::vector<std::string> problems;
  const ui::Settings s = ui::Settings::parse("LPT2:: = |lp -d counter\nLPT1: = printer.out\n", &problems);
  EXPECT_EQ(s.get("LPT1"), "printer.out");
  EXPECT_EQ(s.get("LPT2"), std::nullopt);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0], "TAMARIND.INI line 1: expected NAME = VALUE: LPT2:: = |lp -d counter");
}
