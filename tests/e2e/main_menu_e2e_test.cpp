// The real program in tmux at 80x25 on a fresh data directory: the main menu, Esc staying on it, a
// sub-menu and back, and both ways of ending (item 8, Ctrl-C for Ctrl-Esc); and in a window too small,
// the way out.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace {

std::string shell(const std::string& cmd) {
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

class Session {
 public:
  explicit Session(int rows = 25) {
    static int counter = 0;
    socket_ = "tamarind-e2e-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    char tmpl[] = "/tmp/tamarind-e2e-XXXXXX";
    dir_ = mkdtemp(tmpl);
    tmux("new-session -d -x 80 -y " + std::to_string(rows) + " -s t '" + std::string(TAMARIND_BINARY) + " --data " + dir_ +
         "' \\; set-option -t t remain-on-exit on");
  }
  ~Session() {
    tmux("kill-server");
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string tmux(const std::string& args) { return shell("tmux -L " + socket_ + " " + args + " 2>/dev/null"); }
  std::string screen() { return tmux("capture-pane -p -t t"); }
  const std::string& dir() const { return dir_; }
  void keys(const std::string& k) {
    tmux("send-keys -t t " + k);
    // A lone Esc is told from the start of a key sequence by a short pause after it.
    std::this_thread::sleep_for(std::chrono::milliseconds(k.find("Escape") != std::string::npos ? 400 : 100));
  }
  // Waits (up to a generous limit) until `pred` holds for the screen.
  template <typename Pred>
  bool wait(Pred pred) {
    for (int i = 0; i < 200; ++i) {
      if (pred(screen())) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  bool shows(const std::string& text) {
    return wait([&](const std::string& s) { return s.find(text) != std::string::npos; });
  }
  bool gone(const std::string& text) {
    return wait([&](const std::string& s) { return s.find(text) == std::string::npos; });
  }
  // Waits for the program to end; returns its exit status, -1 if it is still running.
  int exit_status() {
    for (int i = 0; i < 200; ++i) {
      std::string dead = tmux("display-message -p -t t '#{pane_dead} #{pane_dead_status}'");
      if (dead.rfind("1 ", 0) == 0) return std::atoi(dead.c_str() + 2);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
  }

 private:
  std::string socket_;
  std::string dir_;
};

bool have_tmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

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
