// The customer table over a large customer file: N customers (TAMARIND_BENCH_N, default 1,000,000) added in
// a temporary directory, then the table driven by a key script whose checks take the time of each step:
//
//   open     the table opens and shows its first page
//   scroll   Down on the last row: one record on
//   pgdn     PgDn: the next page
//   locate   a six-character code typed at once: one search, the page filled from the record found
//
// Each step also reports how many records it read through the key (the rows it shows).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "common/globals.h"
#include "masters/browse.h"
#include "store/dict.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "ui/script_backend.h"

namespace {

using clock_type = std::chrono::steady_clock;

[[noreturn]] void die(const char* what) {
  std::fprintf(stderr, "bench_browse: %s failed: %s\n", what, store::ERROR_TEXT().c_str());
  std::exit(1);
}

std::string code_of(long i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%06ld", i);
  return buf;
}

struct Step {
  const char* name;
  std::vector<double> ms;
  std::vector<long> reads;
};

void report(const Step& s, int rows) {
  std::vector<double> v = s.ms;
  std::sort(v.begin(), v.end());
  long most = *std::max_element(s.reads.begin(), s.reads.end());
  std::printf("bench_browse: %-7s median %7.3f ms  max %7.3f ms  records read at most %ld (rows shown %d)\n", s.name,
              v[v.size() / 2], v.back(), most, rows);
}

}  // namespace

int main() {
  long n = 1000000;
  if (const char* e = std::getenv("TAMARIND_BENCH_N")) n = std::atol(e);
  n = std::clamp(n, 100L, 1000000L);  // codes are six digits

  char tmpl[] = "/tmp/tamarind-bench-browse-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  std::filesystem::current_path(dir);

  const auto b0 = clock_type::now();
  store::CREATE(CUSTOMER);
  if (store::ERROR_CODE()) die("CREATE");
  for (long i = 0; i < n; ++i) {
    store::CLEAR_RECORD(CUSTOMER);
    const std::string c = code_of(i);
    CUS::CODE = c;
    CUS::NAME = "Customer " + c;
    store::ADD(CUSTOMER);
    if (store::ERROR_CODE()) die("ADD");
  }
  store::CLOSE(CUSTOMER);
  store::SHARE(CUSTOMER);
  if (store::ERROR_CODE()) die("SHARE");
  std::printf("bench_browse: %ld customers added in %.1f s\n", n,
              std::chrono::duration<double>(clock_type::now() - b0).count());

  // The customer table, with a count of the records it reads through its key.
  long reads = 0;
  tamarind::browse::Member m = *tamarind::browse::member("CUST_UPD");
  m.within = [&reads] {
    ++reads;
    return true;
  };

  Step open{"open", {}, {}}, scroll{"scroll", {}, {}}, pgdn{"pgdn", {}, {}}, locate{"locate", {}, {}};
  const int rounds = 50;
  for (int r = 0; r < rounds; ++r) {
    ui::screen().reset();
    ui::ScriptBackend script;
    ui::screen().set_backend(&script);
    clock_type::time_point t;
    auto lap = [&](Step& s) {
      const auto now = clock_type::now();
      s.ms.push_back(std::chrono::duration<double, std::milli>(now - t).count());
      s.reads.push_back(reads);
    };
    auto mark = [&] {
      reads = 0;
      t = clock_type::now();
    };
    script.check([&] { lap(open); });
    for (int i = 1; i < m.rows; ++i) script.key(ui::key::Down);  // the bar to the last row
    script.check(mark).key(ui::key::Down).check([&] { lap(scroll); });
    script.check(mark).key(ui::key::PgDn).check([&] { lap(pgdn); });
    // a code somewhere in the file, different each round, typed at once
    script.check(mark).text(code_of((n / rounds) * r + 7)).check([&] { lap(locate); });
    script.key(ui::key::CtrlEsc);
    tamarind::ACTION = 0;
    mark();
    tamarind::browse::run(m);
    ui::screen().set_backend(nullptr);
  }
  report(open, m.rows);
  report(scroll, m.rows);
  report(pgdn, m.rows);
  report(locate, m.rows);

  store::CLOSE(CUSTOMER);
  std::filesystem::current_path("/");
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
