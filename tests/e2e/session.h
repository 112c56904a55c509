#pragma once
// The real program in tmux at 80x25: a session on a data directory (a fresh one, or one another session
// uses, for a second station), keys sent by tmux's key names, and the screen read back with capture-pane.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace e2e {

inline std::string shell(const std::string& cmd) {
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// A fresh data directory, removed with the object.
class DataDir {
 public:
  DataDir() {
    char tmpl[] = "/tmp/tamarind-e2e-XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  ~DataDir() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  DataDir(const DataDir&) = delete;
  DataDir& operator=(const DataDir&) = delete;
  const std::string& path() const { return dir_; }

 private:
  std::string dir_;
};

class Session {
 public:
  // The program on a fresh data directory of its own, in a window of 80 x `rows`.
  explicit Session(int rows = 25) : own_(std::make_unique<DataDir>()) { start(own_->path(), rows); }
  // The program on `dir`, which the caller keeps.
  explicit Session(const std::string& dir) { start(dir, 25); }
  // The program on a fresh data directory into which `prepare` puts files before it starts.
  explicit Session(const std::function<void(const std::string& dir)>& prepare, int rows = 25)
      : own_(std::make_unique<DataDir>()) {
    prepare(own_->path());
    start(own_->path(), rows);
  }
  ~Session() { tmux("kill-server"); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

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
  void start(const std::string& dir, int rows) {
    static int counter = 0;
    socket_ = "tamarind-e2e-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    dir_ = dir;
    tmux("new-session -d -x 80 -y " + std::to_string(rows) + " -s t '" + std::string(TAMARIND_BINARY) + " --data " + dir +
         "' \\; set-option -t t remain-on-exit on");
  }

  std::unique_ptr<DataDir> own_;
  std::string dir_;
  std::string socket_;
};

inline bool have_tmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

}  // namespace e2e
