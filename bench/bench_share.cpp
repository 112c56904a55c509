// The store on a network share against the same work on a local directory: ADD, GET by key and a scan of
// 1,000 records, by one station and by two clients at once (one on each of two mounts of the share, each on
// records of its own). The share is the one TAMARIND_SHARE_DIRS=DIR1:DIR2 names (scripts/network_share.sh
// --bench serves the documented GlusterFS volume and runs this); without it only the local figures are given.
// TAMARIND_BENCH_SHARE_RECORDS sets the records each station adds (default 1,000).
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "store/dict.h"

namespace {

struct Figures {
  double add = 0, get = 0, scan = 0;  // microseconds per operation (scan: per record)
};

// One station's work in the current directory, on codes base .. base + n - 1.
Figures station_work(long base, long n) {
  Figures out;
  auto t0 = bench::Clock::now();
  for (long i = 0; i < n; ++i) bench::add_listed_customer(base + i, bench::code_of(std::uint64_t(base + i)));
  out.add = bench::seconds_since(t0) * 1e6 / double(n);
  t0 = bench::Clock::now();
  for (long i = 0; i < n; ++i) {
    store::CLEAR_RECORD(CUSTOMER);
    CUS::CODE = bench::code_of(std::uint64_t(base + (i * 7919) % n));
    store::GET(CUSTOMER, CUS::KEY1);
    if (store::ERROR_CODE()) bench::die("GET");
  }
  out.get = bench::seconds_since(t0) * 1e6 / double(n);
  t0 = bench::Clock::now();
  long seen = 0;
  store::SET(CUS::KEY1);
  for (store::NEXT(CUSTOMER); store::ERROR_CODE() == 0 && seen < 1000; store::NEXT(CUSTOMER)) ++seen;
  out.scan = bench::seconds_since(t0) * 1e6 / double(std::max(1L, seen));
  return out;
}

void open_customers(bool create) {
  if (create) {
    store::CREATE(CUSTOMER);
    if (store::ERROR_CODE()) bench::die("CREATE");
    store::CLOSE(CUSTOMER);
  }
  store::SHARE(CUSTOMER);
  if (store::ERROR_CODE()) bench::die("SHARE");
}

// Two stations at once, each in its own directory (two mounts of one share, or one local directory twice):
// the mean of their figures.
Figures two_stations(const std::string& a, const std::string& b, long n) {
  int fds[2][2];
  pid_t pids[2];
  const std::string dirs[2] = {a, b};
  for (int s = 0; s < 2; ++s) {
    if (pipe(fds[s]) != 0) bench::die("pipe");
    pids[s] = fork();
    if (pids[s] == 0) {
      ::close(fds[s][0]);
      std::filesystem::current_path(dirs[s]);
      open_customers(false);
      Figures f = station_work(1000000L * (s + 1), n);
      (void)!write(fds[s][1], &f, sizeof f);
      _exit(0);
    }
    ::close(fds[s][1]);
  }
  Figures sum;
  for (int s = 0; s < 2; ++s) {
    Figures f;
    if (read(fds[s][0], &f, sizeof f) != ssize_t(sizeof f)) bench::die("a station");
    waitpid(pids[s], nullptr, 0);
    ::close(fds[s][0]);
    sum.add += f.add / 2;
    sum.get += f.get / 2;
    sum.scan += f.scan / 2;
  }
  return sum;
}

// One station, then two at once, in a fresh folder `dir` (seen as `dir2` through a second mount).
std::pair<Figures, Figures> run(const std::string& dir, const std::string& dir2, long n) {
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);
  open_customers(true);
  Figures one = station_work(0, n);
  store::CLOSE(CUSTOMER);
  Figures two = two_stations(dir, dir2, n);
  std::filesystem::current_path("/");
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return {one, two};
}

void print(const char* what, const std::pair<Figures, Figures>& local, const std::pair<Figures, Figures>* share) {
  auto row = [&](const char* op, double Figures::*m) {
    if (share)
      std::printf("bench_share: %-6s %-12s local %8.1f us   share %8.1f us   (%.0fx)\n", op, what, local.first.*m,
                  share->first.*m, share->first.*m / std::max(0.001, local.first.*m));
    else
      std::printf("bench_share: %-6s %-12s local %8.1f us\n", op, what, local.first.*m);
  };
  row("ADD", &Figures::add);
  row("GET", &Figures::get);
  row("scan", &Figures::scan);
}

}  // namespace

int main() {
  const long n = bench::env_count("TAMARIND_BENCH_SHARE_RECORDS", 1000);
  const std::string local = bench::enter_scratch_dir("share");
  auto l = run(local + "/one", local + "/one", n);
  std::pair<Figures, Figures> s;
  const char* env = std::getenv("TAMARIND_SHARE_DIRS");
  const std::string dirs = env ? env : "";
  const bool have_share = dirs.find(':') != std::string::npos;
  if (have_share) {
    const std::string sub = "/bench-" + std::to_string(getpid());
    s = run(dirs.substr(0, dirs.find(':')) + sub, dirs.substr(dirs.find(':') + 1) + sub, n);
  }
  std::filesystem::remove_all(local);
  print("one station", l, have_share ? &s : nullptr);
  std::pair<Figures, Figures> l2{l.second, l.second}, s2{s.second, s.second};
  print("two at once", l2, have_share ? &s2 : nullptr);
  if (!have_share)
    std::puts("bench_share: no share named (scripts/network_share.sh --bench runs this on a GlusterFS share)");
  return 0;
}
