// A new user's first run: `tamarind demo DIR`, then the program on DIR shows the company's invoices and
// customers at once, and `tamarind check` finds the files sound.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/e2e/session.h"

namespace {

using e2e::have_tmux;
using e2e::Session;

TEST(DemoE2E, TheDemoCompanyOpensWithItsInvoicesAndCustomers) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  e2e::DataDir dir;
  const std::string tamarind = TAMARIND_BINARY, demo = dir.path() + "/try";
  ASSERT_EQ(std::system((tamarind + " demo " + demo + " >/dev/null").c_str()), 0);
  Session s(demo);
  ASSERT_TRUE(s.shows("Main Menu")) << s.screen();
  s.keys("Enter");  // 2 - Create Product Invoice: the invoice list
  ASSERT_TRUE(s.shows("1001")) << s.screen();
  s.keys("C-c");
  ASSERT_TRUE(s.shows("Main Menu")) << s.screen();
  s.keys("Down Down Down Down Down Enter");  // 7 - Update Data Files
  ASSERT_TRUE(s.shows("2)..Customer Update")) << s.screen();
  s.keys("Down Enter");
  EXPECT_TRUE(s.shows("Abbot Home Repairs")) << s.screen();
  EXPECT_TRUE(s.shows("Alder Street Hardware")) << s.screen();
  const std::string checked = e2e::shell(tamarind + " check --data " + demo + " | tail -1");
  EXPECT_NE(checked.find("records: sound"), std::string::npos) << checked;
}

}  // namespace
