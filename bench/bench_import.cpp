// The writing of an import: N customers (TAMARIND_BENCH_N, default 100,000) added as one change with
// store::add_all, which is what `tamarind import` holds the file's lock for, into an empty CUSTOMER.DAT and
// into one that already holds N; beside it the same records added one ADD at a time, each its own change.
// Prints the time of each and its rate. Runs in a temporary directory under /tmp.
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "store/dict.h"

namespace {

using bench::Clock;
using bench::die;
using bench::seconds_since;

std::vector<std::vector<unsigned char>> customers(long from, long n) {
  std::vector<std::vector<unsigned char>> out;
  for (long i = from; i < from + n; ++i) {
    store::CLEAR_RECORD(CUSTOMER);
    CUS::CODE = bench::code_of(std::uint64_t(i));
    CUS::NAME = "Customer " + std::to_string(i);
    CUS::ADR1 = "1 Main Street";
    CUS::TAXSTATE = "NY";
    CUS::PHONE = "(555)123-4567";
    out.emplace_back(CUSTOMER.record, CUSTOMER.record + CUSTOMER.def.record_length - store::kRecordHeader);
  }
  return out;
}

double one_change(const std::vector<std::vector<unsigned char>>& batch) {
  const auto t0 = Clock::now();
  store::add_all(CUSTOMER, batch);
  if (store::ERROR_CODE()) die("add_all");
  return seconds_since(t0);
}

}  // namespace

int main() {
  const long n = bench::env_count("TAMARIND_BENCH_N", 100000);
  const std::string dir = bench::enter_scratch_dir("import");
  store::CREATE(CUSTOMER);
  if (store::ERROR_CODE()) die("CREATE");
  const double empty_s = one_change(customers(0, n));
  const double full_s = one_change(customers(n, n));

  store::CREATE(CUSTOMER);
  const auto batch = customers(0, n);
  const auto t0 = Clock::now();
  for (const auto& rec : batch) {
    std::copy(rec.begin(), rec.end(), CUSTOMER.record);
    store::ADD(CUSTOMER);
    if (store::ERROR_CODE()) die("ADD");
  }
  const double each_s = seconds_since(t0);

  std::printf("bench_import: %ld customers\n", n);
  std::printf("  add_all, empty file        %8.3f s  (%.0f records/s, one change)\n", empty_s, double(n) / empty_s);
  std::printf("  add_all, file of %-9ld  %8.3f s  (%.0f records/s, one change)\n", n, full_s, double(n) / full_s);
  std::printf("  ADD one at a time          %8.3f s  (%.0f records/s, a change each)\n", each_s, double(n) / each_s);
  store::CLOSE(CUSTOMER);
  bench::leave_scratch_dir(dir);
  return 0;
}
