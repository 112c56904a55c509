// Kill -9 trials of `tamarind import`: an import of many good customers (the binary, as a user runs it) is
// killed at a seeded moment, at any point of its run or while it is writing, and a second station goes on
// adding customers of its own meanwhile. After each kill:
//   - the import is all or nothing: the customer file holds none of its rows or every one, each as written;
//   - every customer the live station was told was written is there, and it saw no error;
//   - the next start-up, the next import or `check --repair` (in turn) settles the files, after which
//     `check` finds them sound: no change cut off, no record slots beyond the header, keys in step;
//   - an import that left nothing, run again, adds every row.
// TAMARIND_IMPORT_TRIALS sets the number of kills (default 24), TAMARIND_IMPORT_SEED the seed.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <cstdio>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "store/dict.h"
#include "store/open_all.h"
#include "store/stop.h"
#include "tests/support/command.h"
#include "tests/support/station.h"
#include "tests/support/tempdir.h"

namespace {

using namespace std::chrono;
using testing_support::hear;
using testing_support::read_file;
using testing_support::Station;
using testing_support::tamarind;
using testing_support::tell;
using testing_support::write_file;

constexpr int kRows = 3000;

// Trial t's rows: codes of two base-36 letters for the trial and four digits for the row.
std::string code_of(int trial, int row) {
  const char* digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  char c[8];
  std::snprintf(c, sizeof c, "%c%c%04d", digits[trial / 36 % 36], digits[trial % 36], row);
  return c;
}
// The live station's n-th customer: L and five base-36 digits.
std::string live_code(std::uint32_t n) {
  const char* digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string c = "L00000";
  for (int i = 5; i >= 1; --i, n /= 36) c[std::size_t(i)] = digits[n % 36];
  return c;
}
std::string name_of(int trial, int row) { return "Trial " + std::to_string(trial) + " row " + std::to_string(row); }

std::string import_csv(int trial) {
  std::string csv = "CODE,NAME,ADR1,PHONE,TERMS\r\n";
  for (int i = 0; i < kRows; ++i)
    csv += code_of(trial, i) + "," + name_of(trial, i) + "," + std::to_string(i) + " Main St,(555)010-" +
           std::to_string(1000 + i % 9000) + ",NET 30\r\n";
  return csv;
}

// The live station: adds customers L00000, L00001, ... (one every 100 microseconds at most) and reports each one written ('k' + 4-byte number)
// until told to pause ('p', answered 'P'); 'x' + text reports a fault.
int g_live_out = -1;
void live_fault(const std::string& what) {
  std::string msg = "x" + what.substr(0, 119);
  msg.resize(120, ' ');
  (void)!write(g_live_out, msg.data(), msg.size());
}
void live_station(int in, int out) {
  g_live_out = out;
  store::set_stop_handler([](const std::string& m) {
    live_fault("Program Stop: " + m);
    _exit(1);
  });
  std::uint32_t next = 0;
  for (char c; (c = hear(in)) == 'g';) {
    for (;;) {
      pollfd p{in, POLLIN, 0};
      if (poll(&p, 1, 0) > 0) {
        if (hear(in) != 'p') return;
        store::CLOSE(CUSTOMER);  // so that check --repair may have the file alone
        tell(out, 'P');
        break;
      }
      store::CLEAR_RECORD(CUSTOMER);
      CUS::CODE = live_code(next);
      CUS::NAME = "Live station";
      store::ADD(CUSTOMER);
      if (store::ERROR_CODE() != 0) return live_fault("ADD gave " + std::to_string(store::ERROR_CODE()));
      char m[5] = {'k'};
      std::memcpy(m + 1, &next, 4);
      (void)!write(out, m, sizeof m);
      ++next;
      usleep(100);
    }
  }
}

// Reads the live station's reports up to its 'P': the numbers written, or a fault.
struct LiveLog {
  std::vector<std::uint32_t> written;
  std::string fault;
  bool paused = false;
};
LiveLog pause_live(Station& live) {
  live.send('p');
  LiveLog log;
  auto read_n = [&](void* p, std::size_t n) {
    for (std::size_t got = 0; got < n;) {
      const ssize_t r = read(live.from_child, static_cast<char*>(p) + got, n - got);
      if (r <= 0) return false;
      got += std::size_t(r);
    }
    return true;
  };
  for (char c; read_n(&c, 1);) {
    if (c == 'P') {
      log.paused = true;
      break;
    }
    if (c == 'k') {
      std::uint32_t n;
      if (!read_n(&n, 4)) break;
      log.written.push_back(n);
      continue;
    }
    char text[119] = {};
    read_n(text, sizeof text);
    log.fault = std::string(1, c) + std::string(text, sizeof text);
    break;
  }
  return log;
}

// Starts `tamarind import customers FILE --data DIR`, its output to import.out.
pid_t start_import(const std::string& file, const std::string& dir) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = ::open("import.out", O_WRONLY | O_CREAT | O_TRUNC, 0666);
    dup2(out, 1);
    dup2(out, 2);
    execl(TAMARIND_BINARY, TAMARIND_BINARY, "import", "customers", file.c_str(), "--data", dir.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

bool counter_odd(const std::string& dat) {
  const int fd = ::open(dat.c_str(), O_RDONLY);
  unsigned char c = 0;
  const bool odd = fd >= 0 && pread(fd, &c, 1, 71) == 1 && (c & 1);
  if (fd >= 0) ::close(fd);
  return odd;
}

int trial_count() {
  const char* env = std::getenv("TAMARIND_IMPORT_TRIALS");
  return env ? std::atoi(env) : 24;
}

// How many of trial t's rows the customer file holds; each one found must be exactly as its row gave it.
int rows_found(int trial, std::string* wrong) {
  int found = 0;
  for (int i = 0; i < kRows; ++i) {
    store::CLEAR_RECORD(CUSTOMER);
    CUS::CODE = code_of(trial, i);
    store::GET(CUSTOMER, CUS::KEY1);
    if (store::ERROR_CODE() == 35) continue;
    if (store::ERROR_CODE() != 0) {
      *wrong = "GET gave " + std::to_string(store::ERROR_CODE());
      return found;
    }
    ++found;
    if (CUS::NAME.trimmed() != name_of(trial, i) || CUS::SHPNAME.trimmed() != name_of(trial, i) ||
        CUS::ADR1.trimmed() != std::to_string(i) + " Main St")
      *wrong = code_of(trial, i) + " is not as its row gave it";
  }
  return found;
}

TEST(ImportTrials, AnImportKilledAtAnyMomentIsAllOrNothingAndTheNextStartSettlesIt) {
  std::signal(SIGPIPE, SIG_IGN);
  testing_support::TempDataDir dir;
  for (store::File* f : store::all_files()) {
    store::CREATE(*f);
    store::CLOSE(*f);
  }
  const std::string dat = dir.path() + "/CUSTOMER.DAT";
  Station live(live_station);
  std::set<std::uint32_t> live_written;
  const char* seed_env = std::getenv("TAMARIND_IMPORT_SEED");
  std::mt19937 rng(seed_env ? unsigned(std::atoi(seed_env)) : 1913u);
  // The length of a whole import and of its writing (while the change counter is odd), from a run that is not
  // cut off.
  microseconds whole{}, writing{};
  {
    write_file("calibrate.csv", import_csv(36 * 36 - 1));
    const auto started = steady_clock::now();
    std::optional<steady_clock::time_point> odd_from, odd_to;
    const pid_t pid = start_import("calibrate.csv", dir.path());
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) != pid) {
      const bool odd = counter_odd(dat);
      if (odd && !odd_from) odd_from = steady_clock::now();
      if (!odd && odd_from && !odd_to) odd_to = steady_clock::now();
      usleep(20);
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    whole = duration_cast<microseconds>(steady_clock::now() - started);
    if (odd_from) writing = duration_cast<microseconds>(odd_to.value_or(steady_clock::now()) - *odd_from);
  }
  int none = 0, all = 0, odd = 0, while_writing = 0;
  const int trials = trial_count();
  for (int trial = 0; trial < trials; ++trial) {
    const std::string file = dir.path() + "/trial.csv";
    write_file(file, import_csv(trial));
    // Even trials: a kill at any moment of the run, the live station adding meanwhile. Odd trials: a kill
    // while the import is writing, seen by the change counter going odd (the live station paused, so the
    // counter is the import's alone).
    const bool at_writing = trial % 2 == 1;
    if (!at_writing) live.send('g');
    const auto started = steady_clock::now();
    const pid_t pid = start_import(file, dir.path());
    int status = 0;
    bool ended = false;
    if (at_writing) {
      while (!counter_odd(dat) && !(ended = waitpid(pid, &status, WNOHANG) == pid)) usleep(50);
      if (!ended) {
        ++while_writing;
        const auto from = steady_clock::now();
        const auto wait = microseconds(rng() % std::uint64_t(writing.count() * 5 / 4 + 1));
        while (steady_clock::now() - from < wait && !(ended = waitpid(pid, &status, WNOHANG) == pid)) usleep(20);
      }
    } else {
      const auto wait = microseconds(rng() % std::uint64_t(whole.count() * 5 / 4 + 1));
      while (steady_clock::now() - started < wait && !(ended = waitpid(pid, &status, WNOHANG) == pid)) usleep(200);
    }
    if (!ended) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    // (A run may also have ended just before the kill.)
    ASSERT_TRUE((WIFEXITED(status) && WEXITSTATUS(status) == 0) || (!ended && WIFSIGNALED(status)))
        << "trial " << trial << ": the import failed by itself: " << read_file("import.out");
    if (!at_writing) {
      const LiveLog ll = pause_live(live);
      ASSERT_EQ(ll.fault, "") << "live station, trial " << trial;
      ASSERT_TRUE(ll.paused) << "the live station died, trial " << trial;
      live_written.insert(ll.written.begin(), ll.written.end());
    }
    odd += counter_odd(dat);

    // Settled in turn by start-up, by the next import, by check --repair.
    switch (trial / 2 % 3) {
      case 0: {
        struct View : store::OpenAllView {
          void sharing(const std::string&) override {}
          void rebuilding(const std::string&) override {}
          void rebuilt() override {}
          void stop(const std::string& m) override { throw std::runtime_error(m); }
          void done() override {}
        } view;
        store::open_all(view);
        for (store::File* f : store::all_files()) store::CLOSE(*f);
        break;
      }
      case 1: {
        write_file("next.csv", "CODE,NAME\r\nN" + code_of(trial, 0).substr(0, 2) + ",Next import\r\n");
        const auto r = tamarind({"import", "customers", "next.csv", "--data", dir.path()});
        ASSERT_EQ(r.status, 0) << "trial " << trial << r.err;
        break;
      }
      default: {
        const auto r = tamarind({"check", "--repair", "--data", dir.path()});
        ASSERT_EQ(r.status, 0) << "trial " << trial << ": " << r.out;
        break;
      }
    }
    const auto checked = tamarind({"check", "--data", dir.path()});
    ASSERT_EQ(checked.status, 0) << "trial " << trial << ": " << checked.out;

    store::SHARE(CUSTOMER);
    ASSERT_EQ(store::ERROR_CODE(), 0);
    std::string wrong;
    const int found = rows_found(trial, &wrong);
    ASSERT_EQ(wrong, "") << "trial " << trial;
    ASSERT_TRUE(found == 0 || found == kRows) << "trial " << trial << ": " << found << " of " << kRows
                                              << " rows written";
    (found ? all : none) += 1;
    for (std::uint32_t n : live_written) {
      store::CLEAR_RECORD(CUSTOMER);
      CUS::CODE = live_code(n);
      store::GET(CUSTOMER, CUS::KEY1);
      ASSERT_EQ(store::ERROR_CODE(), 0) << "trial " << trial << ": the live station's " << live_code(n) << " was lost";
    }
    store::CLOSE(CUSTOMER);
    // Run again, an import that left nothing adds every row (none is "in the file already").
    if (!found && trial % 6 == 1) {
      const auto r = tamarind({"import", "customers", file, "--data", dir.path()});
      ASSERT_EQ(r.status, 0) << "trial " << trial << ": " << r.err;
      store::SHARE(CUSTOMER);
      ASSERT_EQ(rows_found(trial, &wrong), kRows) << "trial " << trial;
      store::CLOSE(CUSTOMER);
    }
  }
  live.send('q');
  std::printf("an import of %d rows takes %lld ms, %lld ms of it writing\n", kRows,
              static_cast<long long>(whole.count() / 1000), static_cast<long long>(writing.count() / 1000));
  std::printf("%d import trials: %d left nothing, %d complete; %d killed once writing had begun, the change "
              "counter left odd by %d; the live station wrote %zu customers\n",
              trials, none, all, while_writing, odd, live_written.size());
}

}  // namespace
