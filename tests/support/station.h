#pragma once
// A second station for tests: `body(in, out)` runs in a child process on the same data directory and talks
// to the test over two pipes, a byte at a time. The child starts with every file closed (the parent's opens,
// and so its locks, are not its own); it is killed when the Station goes out of scope.
#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

#include "store/dict.h"
#include "store/file_detail.h"

namespace testing_support {

inline void tell(int fd, char c) { (void)!write(fd, &c, 1); }
inline char hear(int fd) {
  char c = 0;
  return read(fd, &c, 1) == 1 ? c : 0;
}

struct Station {
  pid_t pid = -1;
  int to_child = -1, from_child = -1;

  template <typename Body>
  explicit Station(Body body) {
    int a[2], b[2];
    if (pipe(a) != 0 || pipe(b) != 0) std::abort();
    pid = fork();
    if (pid == 0) {
      ::close(a[1]);
      ::close(b[0]);
      for (auto* f : store::all_files()) {
        auto& s = store::detail::state(*f);
        s.fd_ = -1;
        s.mode_ = store::OpenMode::Closed;
        s.keys_.clear();
        s.held_ = 0;
        s.hold_next_ = false;
        s.ahead_.valid = false;
      }
      try {
        body(a[0], b[1]);
      } catch (...) {
        tell(b[1], 'x');
      }
      _exit(0);
    }
    ::close(a[0]);
    ::close(b[1]);
    to_child = a[1];
    from_child = b[0];
  }
  ~Station() {
    if (pid > 0) kill9();
    ::close(to_child);
    ::close(from_child);
  }
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;

  void send(char c) { tell(to_child, c); }
  char receive() { return hear(from_child); }
  // Lets the child go on ('g') and waits for its answer.
  char go() {
    send('g');
    return receive();
  }
  void kill9() {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
};

}  // namespace testing_support
