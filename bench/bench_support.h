#pragma once
// What the benchmark programs share: the clock, sizes from the environment, the scratch data directory,
// the failure exit, distinct customer codes and the customer record of the listing benchmarks.
#include <errno.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "store/dict.h"

namespace bench {

using Clock = std::chrono::steady_clock;
inline double seconds_since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// The number in the environment variable `name`, or `dflt` when it is not set.
inline long env_count(const char* name, long dflt) {
  const char* e = std::getenv(name);
  return e ? std::atol(e) : dflt;
}

// Ends the program after a failed file service: "<program>: what: <the service's error text>".
[[noreturn]] inline void die(const char* what) {
  std::fprintf(stderr, "%s: %s: %s\n", program_invocation_short_name, what, store::ERROR_TEXT().c_str());
  std::exit(1);
}

// A fresh directory /tmp/tamarind-bench-NAME-XXXXXX, made the current one; `leave_scratch_dir` removes it.
inline std::string enter_scratch_dir(const char* name) {
  std::string tmpl = std::string("/tmp/tamarind-bench-") + name + "-XXXXXX";
  if (!mkdtemp(tmpl.data())) die("mkdtemp");
  std::filesystem::current_path(tmpl);
  return tmpl;
}
inline void leave_scratch_dir(const std::string& dir) {
  std::filesystem::current_path("/");
  std::filesystem::remove_all(dir);
}

// Six-character codes, distinct for 0 .. 36^6 - 1 and in no particular order (the multiplier is prime
// to 36).
inline std::string code_of(std::uint64_t i) {
  std::uint64_t v = (i * 2654435761ull + 12345) % 2176782336ull;  // 36^6
  static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string s(6, '0');
  for (int k = 5; k >= 0; --k, v /= 36) s[std::size_t(k)] = digits[v % 36];
  return s;
}

// Customer number `i` with the code `code`, as the customer listing benchmarks fill the file, added.
inline void add_listed_customer(long i, const std::string& code) {
  store::CLEAR_RECORD(CUSTOMER);
  CUS::CODE = code;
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

}  // namespace bench
