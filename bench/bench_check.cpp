// The integrity check and the CSV of a listing over a large customer file: N customers (TAMARIND_BENCH_N,
// default 200,000) added to a fresh CUSTOMER.DAT, then check_file on it (data file, both key files against
// a scan) and the customer listing as a CSV table on disk. Prints the time of each and its rate. Runs in a
// temporary directory under /tmp.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "output/csv.h"
#include "reports/listings.h"
#include "store/check.h"
#include "store/dict.h"

namespace {

using Clock = std::chrono::steady_clock;
double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

[[noreturn]] void die(const char* what) {
  std::fprintf(stderr, "bench_check: %s: %s\n", what, store::ERROR_TEXT().c_str());
  std::exit(1);
}

std::string code_of(std::uint64_t i) {
  std::uint64_t v = (i * 2654435761ull + 12345) % 2176782336ull;
  static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string s(6, '0');
  for (int k = 5; k >= 0; --k, v /= 36) s[std::size_t(k)] = digits[v % 36];
  return s;
}

}  // namespace

int main() {
  long n = 200000;
  if (const char* e = std::getenv("TAMARIND_BENCH_N")) n = std::atol(e);
  char tmpl[] = "/tmp/tamarind-bench-check-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  std::filesystem::current_path(dir);

  store::CREATE(CUSTOMER);
  if (store::ERROR_CODE()) die("CREATE");
  const char* states[] = {"NY", "NJ", "CT", "PA", "MA"};
  for (long i = 0; i < n; ++i) {
    store::CLEAR_RECORD(CUSTOMER);
    CUS::CODE = code_of(std::uint64_t(i));
    CUS::NAME = "Customer " + std::to_string(i);
    CUS::ADR1 = "1 Main Street";
    CUS::TAXSTATE = states[i % 5];
    CUS::PHONE = "(555)123-4567";
    store::ADD(CUSTOMER);
    if (store::ERROR_CODE()) die("ADD");
  }
  store::CLOSE(CUSTOMER);

  auto t0 = Clock::now();
  const store::FileCheck fc = store::check_file(CUSTOMER.def);
  const double check_s = seconds_since(t0);
  if (!fc.findings.empty()) die("findings in a sound file");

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
  std::printf("  customers as CSV   %8.2f s  (%.0f MB, %.0f rows/s)\n", csv_s, mb, double(n) / csv_s);

  store::CLOSE(CUSTOMER);
  std::filesystem::current_path("/");
  std::filesystem::remove_all(dir);
  return 0;
}
