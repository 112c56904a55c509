// The terminal backend on a real pseudo-terminal: a key waiting in the terminal is seen by a zero-timeout
// read (the keyboard poll of the reports, Esc while the viewer indexes, the locator's typing ahead).
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ui/device.h"
#include "ui/settings.h"
#include "ui/terminal.h"

TEST(TerminalOnAPty, AZeroTimeoutReadSeesAWaitingKey) {
  int master = -1;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int status = 1;
    try {
      ui::Terminal t;
      usleep(300000);  // the key arrives meanwhile
      status = t.read_key(0) == 'x' ? 0 : 2;
    } catch (...) {
      status = 3;
    }
    _exit(status);
  }
  usleep(100000);
  ASSERT_EQ(write(master, "x", 1), 1);
  // Drain what the child writes to its screen so that it never blocks on a full pty.
  char buf[4096];
  int status = 0;
  for (;;) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    fd_set set;
    FD_ZERO(&set);
    FD_SET(master, &set);
    timeval tv{0, 50000};
    if (select(master + 1, &set, nullptr, nullptr, &tv) > 0 && read(master, buf, sizeof buf) <= 0) usleep(10000);
  }
  close(master);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// ---------------------------------------------------------------------------------------------------------
// The keyboard modes asked for, from the replies of recorded terminals to the start-up queries.

TEST(KeyboardModes, ChosenFromTheTerminalsReplies) {
  struct Case {
    const char* terminal;
    std::string replies;
    bool complete;
    std::string enable, restore;
  };
  const Case cases[] = {
      {"xterm (level 0)", "\x1b[>4;0m\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c", true, "\x1b[>4;2m", "\x1b[>4;0m"},
      {"xterm (modifyOtherKeys: 1)", "\x1b[>4;1m\x1b[?64;1;2;6;9;15;18;21;22c", true, "\x1b[>4;2m", "\x1b[>4;1m"},
      {"xterm (modifyOtherKeys: 2)", "\x1b[>4;2m\x1b[?64;1;2;6;9;15;18;21;22c", true, "", ""},  // never lowered
      {"xterm, no level in the reply", "\x1b[>4m\x1b[?64;1;2c", true, "\x1b[>4;2m", "\x1b[>4;0m"},
      {"tmux, VTE, older xterm", "\x1b[?1;2c", true, "\x1b[>4;2m", "\x1b[>4m"},
      {"kitty", "\x1b[?0u\x1b[?62;c", true, "\x1b[>1u", "\x1b[<u"},
      {"kitty, flags already set", "\x1b[?3u\x1b[>4;0m\x1b[?62;c", true, "\x1b[>3u", "\x1b[<u"},
      {"keys typed among the replies", "x\x1b[>4;1mq\x1b[?1;2c", true, "\x1b[>4;2m", "\x1b[>4;1m"},
      {"no answer", "", false, "\x1b[>4;2m", "\x1b[>4m"},
      {"an answer cut off", "\x1b[>4;1m\x1b[?64;1", false, "\x1b[>4;2m", "\x1b[>4;1m"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ui::keyboard_replies_complete(c.replies), c.complete) << c.terminal;
    const ui::KeyboardModes m = ui::keyboard_modes(c.replies);
    EXPECT_EQ(m.enable, c.enable) << c.terminal;
    EXPECT_EQ(m.restore, c.restore) << c.terminal;
  }
}

// ---------------------------------------------------------------------------------------------------------
// The terminal on a pseudo-terminal of a given size, with the program side in a child process.

namespace {

class PtyChild {
 public:
  PtyChild(int rows, int cols, const std::function<int()>& body) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(cols);
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      int status = 99;
      try {
        status = body();
      } catch (...) {
      }
      _exit(status);
    }
  }
  ~PtyChild() {
    if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }
  bool started() const { return pid_ > 0; }
  // What the child wrote to its screen so far; reads on for up to a few seconds until `text` is in it.
  bool wait_for(std::string_view text) {
    for (int i = 0; i < 100 && output_.find(text) == std::string::npos; ++i) drain(50);
    return output_.find(text) != std::string::npos;
  }
  void type(std::string_view bytes) { ASSERT_EQ(write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
  // The child's exit status once it has ended (reading its screen meanwhile); -1 when it did not end
  // within `ms`.
  int exit_status(int ms = 5000) {
    int status = 0;
    for (int i = 0; i < ms / 25; ++i) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        drain(0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      drain(25);
    }
    return -1;
  }
  const std::string& output() const { return output_; }
  pid_t pid() const { return pid_; }

 private:
  // Reads what is there, waiting up to `ms` for the first bytes (the whole `ms` once the child has hung up).
  void drain(int ms) {
    pollfd p{master_, POLLIN, 0};
    while (poll(&p, 1, ms) > 0) {
      char buf[4096];
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) {
        usleep(useconds_t(ms) * 1000);
        return;
      }
      output_.append(buf, std::size_t(n));
      ms = 0;
    }
  }
  pid_t pid_ = -1;
  int master_ = -1;
  std::string output_;
};

// The bytes written after `from` in `s` (all of them when `from` is not there).
std::string after(const std::string& s, std::string_view from) {
  const std::size_t at = s.find(from);
  return at == std::string::npos ? s : s.substr(at + from.size());
}

}  // namespace

TEST(TerminalOnAPty, AsksForTheKeyboardModesTheTerminalAllowsAndPutsItsOwnBack) {
  struct Case {
    const char* terminal;
    std::string replies;
    std::vector<std::string> sent;  // after the queries, in this order
    std::vector<std::string> never;
  };
  const Case cases[] = {
      {"xterm at level 1", "\x1b[>4;1m\x1b[?64;1;2c", {"\x1b[>4;2m", "\x1b[>4;1m\x1b[0m"}, {"\x1b[>1u"}},
      {"xterm at level 2", "\x1b[>4;2m\x1b[?64;1;2c", {"\x1b[0m\x1b[?2004l"}, {"\x1b[>4;", "\x1b[>1u"}},
      {"kitty", "\x1b[?0u\x1b[?62;c", {"\x1b[>1u", "\x1b[<u\x1b[0m"}, {"\x1b[>4;"}},
  };
  for (const Case& c : cases) {
    PtyChild child(25, 80, [] {
      ui::Terminal t;
      return t.read_key(-1) == 'q' ? 0 : 2;  // the key typed among the replies is kept
    });
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(child.wait_for(ui::kKeyboardQuery)) << c.terminal;
    child.type("q" + c.replies);
    EXPECT_EQ(child.exit_status(), 0) << c.terminal;
    std::string rest = after(child.output(), ui::kKeyboardQuery);
    for (const std::string& s : c.sent) {
      const std::size_t at = rest.find(s);
      ASSERT_NE(at, std::string::npos) << c.terminal << ": " << testing::PrintToString(s);
      rest = rest.substr(at + s.size());
    }
    for (const std::string& s : c.never)
      EXPECT_EQ(after(child.output(), ui::kKeyboardQuery).find(s), std::string::npos) << c.terminal;
  }
}

TEST(TerminalOnAPty, AWindowTooSmallAsksFor80x25AndCtrlCEndsTheProgramCleanly) {
  char tmpl[] = "/tmp/tamarind-pty-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  const std::string screen_file = dir + "/TEMP.TXT";
  PtyChild child(24, 80, [&] {
    ui::Terminal t;
    std::FILE* f = std::fopen(screen_file.c_str(), "w");
    if (f) std::fclose(f);
    ui::remove_when_program_ends(screen_file);
    ui::Settings none;
    std::string error;
    auto job = ui::Output::open("LPT1:", none, dir, &error);  // a print job in the middle of its run
    if (!job || !job->write("\rhalf a report")) return 3;
    for (;;) t.read_key(-1);  // keys are dropped while the window is too small
  });
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.wait_for("Please enlarge the window to 80x25 (now 80x24)."));
  EXPECT_TRUE(child.wait_for("Ctrl-C ends Tamarind."));
  const std::string& out = child.output();
  EXPECT_LT(out.find("\x1b[8;25;80t"), out.find("Please enlarge"));  // asked for the size first
  child.type("\x1b[?1;2c");  // the terminal's answer to the queries
  child.type("x\r\x1b");
  EXPECT_EQ(child.exit_status(300), -1);  // still there: those keys were dropped
  child.type("\x03");
  EXPECT_EQ(child.exit_status(), 0);
  EXPECT_NE(after(child.output(), "Ctrl-C ends").find("\x1b[?1049l"), std::string::npos);  // screen put back
  EXPECT_FALSE(std::filesystem::exists(screen_file));
  EXPECT_EQ(std::filesystem::file_size(dir + "/LPT1.PRN"), 0u);  // the unfinished job printed nothing
  std::filesystem::remove_all(dir);
}

TEST(TerminalOnAPty, FilesToRemoveAreRemovedWhenAHangUpEndsTheProgram) {
  char tmpl[] = "/tmp/tamarind-pty-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  PtyChild child(25, 80, [&]() -> int {
    ui::Terminal t;
    ui::remove_when_program_ends(dir);
    ui::remove_when_program_ends(dir + "/TEMP.TXT");
    std::FILE* f = std::fopen((dir + "/TEMP.TXT").c_str(), "w");
    if (f) std::fclose(f);
    std::printf("ready");
    std::fflush(stdout);
    for (;;) t.read_key(-1);
  });
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.wait_for("ready"));
  kill(child.pid(), SIGHUP);
  EXPECT_EQ(child.exit_status(), 128 + SIGHUP);
  EXPECT_FALSE(std::filesystem::exists(dir));
  std::filesystem::remove_all(dir);
}
