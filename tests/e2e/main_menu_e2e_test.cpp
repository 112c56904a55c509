// The real program in tmux at 80x25 on a fresh data directory: the main menu, Esc staying on it, a
// sub-menu and back, and both ways of ending (item 8, Ctrl-C for Ctrl-Esc).
#include <gtest/gtest.h>

#include "tests/e2e/tmux_session.h"

namespace {

using e2e::have_tmux;
using e2e::Session;


TEST(MainMenuE2E, EscStaysSubMenuReturnsAndItemEightEnds) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  Session s;
  ASSERT_TRUE(s.shows("Main Menu")) << s.screen();
  EXPECT_TRUE(s.shows("2 - Create Product Invoice"));
  EXPECT_TRUE(s.shows("Tamarind"));

  s.keys("Escape");
  s.keys("Escape");
  s.keys("Down Down Down Enter");  // still on the main menu: the report menu opens
  ASSERT_TRUE(s.shows("Report Menu")) << s.screen();
  EXPECT_TRUE(s.shows("X - Return to Main Menu"));

  s.keys("Escape");
  ASSERT_TRUE(s.gone("Report Menu")) << s.screen();
  EXPECT_TRUE(s.shows("8 - Quit Tamarind"));

  s.keys("Down Down Down Enter");  // from item 5, three down is "8 - Quit Tamarind"
  EXPECT_EQ(s.exit_status(), 0) << s.screen();
}

TEST(MainMenuE2E, CtrlCEndsLikeCtrlEsc) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  Session s;
  ASSERT_TRUE(s.shows("Main Menu")) << s.screen();
  s.keys("C-c");
  EXPECT_EQ(s.exit_status(), 0) << s.screen();
}

}  // namespace
