// The integrity check and the CSV of a listing over a large customer file: N customers (TAMARIND_BENCH_N,
// default 200,000) added to a fresh CUSTOMER.DAT, then check_file on it (data file, both key files against
// a scan) and the customer listing as a CSV table on disk. Prints the time of each and its rate, and the
// memory the check takes at its peak (the high-water mark of the resident set while it runs, less the
// resident set before it, with the memory the adding freed handed back first), in all and per record.
// Runs in a temporary directory under /tmp.
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "output/csv.h"
#include "reports/listings.h"
#include "store/check.h"
#include "bench/bench_support.h"
#include "store/dict.h"

namespace {

using bench::Clock;
using bench::die;
using bench::seconds_since;

// A figure of /proc/self/status in KiB ("VmRSS", "VmHWM"), or -1 when it cannot be read.
long status_kib(const std::string& name) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.compare(0, name.size() + 1, name + ":") == 0) return std::atol(line.c_str() + name.size() + 1);
  return -1;
}

// Starts the high-water mark of the resident set afresh; false when the system does not allow it.
bool reset_peak() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
  out.flush();
  return bool(out);
}

}  // namespace

int main() {
  const long n = bench::env_count("TAMARIND_BENCH_N", 200000);
  const std::string dir = bench::enter_scratch_dir("check");

  store::CREATE(CUSTOMER);
  if (store::ERROR_CODE()) die("CREATE");
  const char* states[] = {"NY", "NJ", "CT", "PA", "MA"};
  for (long i = 0; i < n; ++i) {
    store::CLEAR_RECORD(CUSTOMER);
    CUS::CODE = bench::code_of(std::uint64_t(i));
    CUS::NAME = "Customer " + std::to_string(i);
    CUS::ADR1 = "1 Main Street";
    CUS::TAXSTATE = states[i % 5];
    CUS::PHONE = "(555)123-4567";
    store::ADD(CUSTOMER);
    if (store::ERROR_CODE()) die("ADD");
  }
  store::CLOSE(CUSTOMER);

  malloc_trim(0);
  const bool peak_known = reset_peak();
  const long rss_before = status_kib("VmRSS");
  auto t0 = Clock::now();
  store::FileCheck fc = store::check_file(CUSTOMER.def);
  const double check_s = seconds_since(t0);
  const long peak = status_kib("VmHWM");
  if (!fc.findings.empty()) die("findings in a sound file");
  fc = store::FileCheck{};

  store::SHARE(CUSTOMER);
  std::string name = "-";
  reports::RunEnv env{&name, reports::file_opener(), nullptr, nullptr};
  auto table = std::make_shared<reports::CsvTable>(reports::file_opener()("customers.csv", false));
  env.table = table;
  t0 = Clock::now();
  reports::run_listing(reports::Listing::Customers, env, store::today());
  table->close();
  const double csv_s = seconds_since(t0);
  const double mb = double(std::filesystem::file_size("customers.csv")) / double(1 << 20);

  std::printf("bench_check: %ld customers\n", n);
  std::printf("  check CUSTOMER     %8.2f s  (%.0f records/s, data file and 2 key files)\n", check_s,
              double(n) / check_s);
  if (peak_known && rss_before >= 0 && peak >= rss_before)
    std::printf("  check peak memory  %8.1f MiB (%.0f bytes a record)\n", double(peak - rss_before) / 1024,
                double(peak - rss_before) * 1024 / double(n));
  else
    std::printf("  check peak memory  not measured (no /proc/self/clear_refs)\n");
  std::printf("  customers as CSV   %8.2f s  (%.0f MB, %.0f rows/s)\n", csv_s, mb, double(n) / csv_s);

  store::CLOSE(CUSTOMER);
  bench::leave_scratch_dir(dir);
  return 0;
}
