#pragma once
// Runs the program's binary (or any command) as a child process: its arguments, standard input, and what
// it wrote to standard output and standard error with its exit status.
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace testing_support {

struct Ran {
  int status = -1;  // exit status, or -1 when it did not exit normally
  std::string out, err;
};

inline Ran run_command(const std::vector<std::string>& argv, const std::string& input = "") {
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) std::abort();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) ::close(fd);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  (void)!write(in[1], input.data(), input.size());
  ::close(in[1]);
  Ran r;
  // Both pipes at once, so that neither fills while the other is read.
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* to[2] = {&r.out, &r.err};
  int open = 2;
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[65536];
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        to[i]->append(buf, std::size_t(n));
      } else {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int st = 0;
  waitpid(pid, &st, 0);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

// The program itself: `tamarind ARGS...`.
inline Ran tamarind(std::vector<std::string> args, const std::string& input = "") {
  args.insert(args.begin(), TAMARIND_BINARY);
  return run_command(args, input);
}

// Reads a CSV file with Python's csv module, as a spreadsheet would, and compares it with the rows expected,
// given as JSON: "ok\n", or what it read.
inline std::string python_reads(const std::string& file, const std::string& json_rows) {
  const std::string script =
      "import csv, json, sys\n"
      "rows = list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8')))\n"
      "want = json.loads(sys.argv[2])\n"
      "print('ok' if rows == want else 'got ' + json.dumps(rows))\n";
  const auto r = run_command({"/usr/bin/python3", "-c", script, file, json_rows});
  return r.out + r.err;
}

}  // namespace testing_support
