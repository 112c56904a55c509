// The receivables at size, each beside a key-order scan of the same records:
//   posting N invoices and N payments (TAMARIND_BENCH_AR_N, default 100,000 each) of 10,000 customers;
//   the A/R report over a journal of J records (TAMARIND_BENCH_AR_JOURNAL, default 1,000,000);
//   the statements of the 10,000 customers over that journal.
// Prints the time of each phase and its ratio to the scan. Runs in a temporary directory under /tmp.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "output/report.h"
#include "receivables/ar.h"
#include "store/decimal.h"
#include "bench/bench_support.h"
#include "store/dict.h"

namespace {

using bench::Clock;
using bench::die;
using bench::seconds_since;
void check(const char* what) {
  if (store::ERROR_CODE()) die(what);
}

constexpr int kCustomers = 10000;
std::string customer(long i) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "C%05ld", i % kCustomers);
  return buf;
}

// Reads every record of f in the order of k; returns how many.
long scan(store::File& f, const store::Key& k) {
  long n = 0;
  store::SET(k);
  for (store::NEXT(f); store::ERROR_CODE() == 0; store::NEXT(f)) ++n;
  return n;
}

void fresh(store::File& f) {
  store::CREATE(f);
  check("CREATE");
  store::CLOSE(f);
  store::SHARE(f);
  check("SHARE");
}

}  // namespace

int main() {
  const long n = bench::env_count("TAMARIND_BENCH_AR_N", 100000);
  const long journal = bench::env_count("TAMARIND_BENCH_AR_JOURNAL", 1000000);

  const std::string dir = bench::enter_scratch_dir("ar");
  for (store::File* f : store::all_files()) fresh(*f);
  const std::int32_t day = store::day_number(2026, 3, 31);

  for (long i = 0; i < kCustomers; ++i) {
    store::CLEAR_RECORD(CUSTOMER);
    CUS::CODE = customer(i);
    CUS::NAME = "Customer " + std::to_string(i);
    CUS::PHONE = "(555)123-4567";
    CUS::TERMS = "Net 30";
    store::ADD(CUSTOMER);
    check("ADD CUSTOMER");
  }
  for (long i = 1; i <= n; ++i) {
    store::CLEAR_RECORD(INVHEAD);
    INV::INVNUMB = store::Decimal(i);
    INV::CODE = customer(i * 7);
    INV::BILLDATE = day - std::int32_t(i % 28);
    INV::TOTAL = store::Decimal::scaled(1000 + i % 50000, 2);
    INV::SERV_PROD = "P";
    store::ADD(INVHEAD);
    check("ADD INVHEAD");
    store::CLEAR_RECORD(PAYMENTS);
    PAY::CODE = customer(i * 13);
    PAY::CHECK = std::string("CHK").append(std::to_string(i));
    PAY::DATE = day - std::int32_t(i % 28);
    PAY::AMOUNT = store::Decimal::scaled(500 + i % 20000, 2);
    store::ADD(PAYMENTS);
    check("ADD PAYMENTS");
  }

  auto t0 = Clock::now();
  const long scanned = scan(INVHEAD, INV::KEY3) + scan(PAYMENTS, PAY::PAYCODE);
  const double post_scan_s = seconds_since(t0);
  t0 = Clock::now();
  const auto run = tamarind::receivables::post_all(day);
  const double post_s = seconds_since(t0);
  if (scanned != 2 * n || run.posted != 2 * n) die("posting count");

  // The journal at its size: what posting wrote, filled up with further records of the customers.
  for (long i = 2 * n; i < journal; ++i) {
    store::CLEAR_RECORD(AR_DET);
    AR_::CODE = customer(i);
    AR_::DATE = day - std::int32_t(i % 28);
    AR_::AMOUNT = store::Decimal::scaled((i % 2 ? 1 : -1) * (100 + i % 9000), 2);
    AR_::PMT_OR_CHG = std::string("INVOICE ").append(std::to_string(i));
    store::ADD(AR_DET);
    check("ADD AR_DET");
  }
  t0 = Clock::now();
  const long in_journal = scan(AR_DET, AR_::AR_KEY);
  const double journal_scan_s = seconds_since(t0);
  if (in_journal != std::max(journal, 2 * n)) die("journal count");

  store::CLEAR_RECORD(MASTER);
  MAS::COMPANY = "ACME SUPPLY";
  std::string output_name = "AR.TXT";
  reports::RunEnv env{&output_name, reports::file_opener(), [] { return 0; }, nullptr};
  t0 = Clock::now();
  tamarind::receivables::run_ar_report(env, day, false);
  const double report_s = seconds_since(t0);

  output_name = "STATES.TXT";
  t0 = Clock::now();
  tamarind::receivables::run_all_statements(env, day);
  const double statements_s = seconds_since(t0);

  std::printf("bench_receivables: %ld invoices and %ld payments, %ld journal records, %d customers\n", n, n,
              in_journal, kCustomers);
  std::printf("  scan invoices and payments %8.2f s\n", post_scan_s);
  std::printf("  post them                  %8.2f s  (%.1f x the scan, %.0f records/s)\n", post_s,
              post_s / post_scan_s, double(2 * n) / post_s);
  std::printf("  scan the journal           %8.2f s\n", journal_scan_s);
  std::printf("  A/R report                 %8.2f s  (%.1f x the scan)\n", report_s, report_s / journal_scan_s);
  std::printf("  all statements             %8.2f s  (%.1f x the scan)\n", statements_s,
              statements_s / journal_scan_s);

  for (store::File* f : store::all_files()) store::CLOSE(*f);
  bench::leave_scratch_dir(dir);
  return 0;
}
