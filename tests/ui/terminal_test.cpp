// The terminal backend on a real pseudo-terminal: a key waiting in the terminal is seen by a zero-timeout
// read (the keyboard poll of the reports, Esc while the viewer indexes, the locator's typing ahead).
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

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
