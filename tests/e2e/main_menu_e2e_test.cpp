// The real program in tmux at 80x25 on a fresh data directory: the main menu, Esc staying on it, a
// sub-menu and back, and both ways of ending (item 8, Ctrl-C for Ctrl-Esc); and in a window too small,
// the way out.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/e2e/session.h"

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

TEST(MainMenuE2E, AWindowOf80x24ShowsTheRequestToEnlargeItAndCtrlCEnds) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  Session s(24);  // tmux does not resize a pane on request
  ASSERT_TRUE(s.shows("Please enlarge the window to 80x25 (now 80x24).")) << s.screen();
  EXPECT_TRUE(s.shows("Ctrl-C ends Tamarind."));
  s.keys("Enter");
  s.keys("Escape");
  EXPECT_TRUE(s.shows("Please enlarge"));
  s.keys("C-c");
  EXPECT_EQ(s.exit_status(), 0) << s.screen();
  EXPECT_TRUE(std::filesystem::exists(s.dir() + "/CUSTOMER.DAT"));  // the files were opened and are whole
}

}  // namespace
