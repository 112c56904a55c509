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
#include "store/dict.h"

namespace {

using Clock = std::chrono::steady_clock;
double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

[[noreturn]] void die(const char* what) {
  std::fprintf(stderr, "bench_listing: %s: %s\n", what, store::ERROR_TEXT().c_str());
  std::exit(1);
}

// Six-character codes, distinct and added in no particular order.
std::string code_of(std::uint64_t i) {
  std::uint64_t v = (i * 2654435761ull + 12345) % 2176782336ull;  // 36^6, multiplier prime to 36
  static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string s(6, '0');
  for (int k = 5; k >= 0; --k, v /= 36) s[std::size_t(k)] = digits[v % 36];
  return s;
}

}  // namespace

int main() {
  long n = 1000000;
  if (const char* e = std::getenv("TAMARIND_BENCH_N")) n = std::atol(e);

  char tmpl[] = "/tmp/tamarind-bench-listing-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  std::filesystem::current_path(dir);

  auto t0 = Clock::now();
  store::CREATE(CUSTOMER);
  if (store::ERROR_CODE()) die("CREATE");
  store::CLOSE(CUSTOMER);
  store::OPEN(CUSTOMER);
  if (store::ERROR_CODE()) die("OPEN");
  for (long i = 0; i < n; ++i) {
    store::CLEAR_RECORD(CUSTOMER);
    CUS::CODE = code_of(std::uint64_t(i));
    CUS::NAME = "Customer " + std::to_string(i);
    CUS::ADR1 = "1 Main Street";
    CUS::ADR2 = "Springfield";
    CUS::SHPNAME = CUS::NAME.str();
    CUS::PHONE = "(555)123-4567";
    CUS::TERMS = "Net 30";
    CUS::CONTACT = "Accounts";
    store::ADD(CUSTOMER);
    if (store::ERROR_CODE()) die("ADD");
  }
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
  std::filesystem::current_path("/");
  std::filesystem::remove_all(dir);
  return 0;
}
