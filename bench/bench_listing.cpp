// The customer listing over a large customer file: N customers (TAMARIND_BENCH_N, default 1,000,000) added
// to a fresh CUSTOMER.DAT, then the listing run in customer-code order into a report file on disk.
// Prints the time of each phase, the report size and its rate. Runs in a temporary directory under /tmp.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "reports/listings.h"
#include "bench/bench_support.h"
#include "store/dict.h"

namespace {

using bench::Clock;
using bench::die;
using bench::seconds_since;

}  // namespace

int main() {
  const long n = bench::env_count("TAMARIND_BENCH_N", 1000000);
  const std::string dir = bench::enter_scratch_dir("listing");

  auto t0 = Clock::now();
  store::CREATE(CUSTOMER);
  if (store::ERROR_CODE()) die("CREATE");
  store::CLOSE(CUSTOMER);
  store::OPEN(CUSTOMER);
  if (store::ERROR_CODE()) die("OPEN");
  for (long i = 0; i < n; ++i) bench::add_listed_customer(i, bench::code_of(std::uint64_t(i)));
  const double add_s = seconds_since(t0);

  // The same walk through CUS:KEY1 without printing: what the listing is measured against.
  t0 = Clock::now();
  long seen = 0;
  store::SET(CUS::KEY1);
  for (store::NEXT(CUSTOMER); store::ERROR_CODE() == 0; store::NEXT(CUSTOMER)) ++seen;
  const double scan_s = seconds_since(t0);
  if (seen != n) die("scan count");

  store::CLEAR_RECORD(MASTER);
  MAS::COMPANY = "ACME SUPPLY";
  std::string output_name = "TEMP.TXT";
  reports::RunEnv env{&output_name, reports::file_opener(), [] { return 0; }, nullptr};
  t0 = Clock::now();
  reports::run_listing(reports::Listing::Customers, env, store::today());
  const double list_s = seconds_since(t0);
  const double mb = double(std::filesystem::file_size("TEMP.TXT")) / double(1 << 20);

  std::printf("bench_listing: %ld customers\n", n);
  std::printf("  add customers      %8.2f s\n", add_s);
  std::printf("  key-order scan     %8.2f s\n", scan_s);
  std::printf("  customer listing   %8.2f s  (%.0f MB report, %.0f MB/s, %.0f customers/s)\n", list_s, mb,
              mb / list_s, double(n) / list_s);

  store::CLOSE(CUSTOMER);
  bench::leave_scratch_dir(dir);
  return 0;
}
