// The product invoice screens over a large invoice file: N invoices (TAMARIND_BENCH_INVOICES, default
// 999,000: invoice numbers have six digits, and Insert needs numbers left) and one invoice of L lines (TAMARIND_BENCH_LINES, default 1,000) beside one of a single line,
// in a temporary directory; the screens driven by key scripts whose checks take the time of each step:
//
//   list open     CRE_INV opens and shows its first page
//   list locate   a six-digit invoice number typed at once: one search, the page filled from it
//   insert        Insert: the next number reserved by a placeholder, the header form open
//   give up       Esc out of that header form: the placeholder removed, the list refilled
//   lines open    ITEMS opens on an invoice: its sums rebuilt from its lines, the first page shown
//   lines key     one key on ITEMS (a pass of its loop: the totals from the running sums)
//   line write    a line added through ADD_ITM: the line, its stock and the header with its totals
//
// "lines open" and "line write" read every line of the invoice (the sums are rebuilt, and every header
// write recomputes its totals from the lines on disk); "lines key" reads none, however long the invoice.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "billing/billing.h"
#include "common/globals.h"
#include "store/dict.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "ui/script_backend.h"

namespace {

using clock_type = std::chrono::steady_clock;
using store::Decimal;
namespace key = ui::key;

[[noreturn]] void die(const char* what) {
  std::fprintf(stderr, "bench_invoices: %s failed: %s\n", what, store::ERROR_TEXT().c_str());
  std::exit(1);
}

long env(const char* name, long dflt, long lo, long hi) {
  const char* e = std::getenv(name);
  return std::clamp(e ? std::atol(e) : dflt, lo, hi);
}

struct Step {
  std::string name;
  std::vector<double> ms;
};

void report(const Step& s) {
  std::vector<double> v = s.ms;
  std::sort(v.begin(), v.end());
  std::printf("bench_invoices: %-24s median %8.3f ms  max %8.3f ms  (%zu runs)\n", s.name.c_str(), v[v.size() / 2],
              v.back(), v.size());
}

// Times from mark() to lap() across the keys between them.
struct Stopwatch {
  clock_type::time_point t;
  void mark() { t = clock_type::now(); }
  void lap(Step& s) { s.ms.push_back(std::chrono::duration<double, std::milli>(clock_type::now() - t).count()); }
};

void add_lines(long number, long n) {
  for (long i = 0; i < n; ++i) {
    store::CLEAR_RECORD(BODY);
    BOD::INVNUMB = Decimal(number);
    char code[20];
    std::snprintf(code, sizeof code, "P%05ld", i % 50);
    BOD::PRODUCT = code;
    BOD::DESC = "Part";
    BOD::PRICE = Decimal::scaled(1250, 2);
    BOD::QTYORD = Decimal(2);
    BOD::QTYSHP = Decimal(2);
    BOD::TAXABLE = "YES";
    BOD::TAXABLE_TOT = Decimal(25);
    BOD::SUB_2_DISC = Decimal(25);
    store::ADD(BODY);
    if (store::ERROR_CODE()) die("ADD of a line");
  }
}

void read_invoice(long number) {
  store::CLEAR_RECORD(INVHEAD);
  INV::INVNUMB = Decimal(number);
  store::GET(INVHEAD, INV::KEY3);
  if (store::ERROR_CODE()) die("GET of an invoice");
}

}  // namespace

int main() {
  const long n = env("TAMARIND_BENCH_INVOICES", 999000, 100, 999000);
  const long lines = env("TAMARIND_BENCH_LINES", 1000, 1, 100000);
  // TAMARIND_BENCH_DIR: where the scratch directory goes (a network share, say); /tmp otherwise.
  const char* parent = std::getenv("TAMARIND_BENCH_DIR");
  std::string tmpl = std::string(parent ? parent : "/tmp") + "/tamarind-bench-invoices-XXXXXX";
  if (!mkdtemp(tmpl.data())) die("mkdtemp");
  const std::string dir = tmpl;
  std::filesystem::current_path(dir);

  const auto b0 = clock_type::now();
  for (store::File* f : store::all_files()) {
    store::CREATE(*f);
    if (store::ERROR_CODE()) die("CREATE");
  }
  store::CLEAR_RECORD(CUSTOMER);
  CUS::CODE = "C1";
  CUS::TAXSTATE = "NY";
  CUS::TAXRATE = Decimal::scaled(625, 4);
  store::ADD(CUSTOMER);
  for (int p = 0; p < 50; ++p) {
    store::CLEAR_RECORD(PRODUCTS);
    char code[20];
    std::snprintf(code, sizeof code, "P%05d", p);
    PRO::CODE = code;
    PRO::PRICE = Decimal::scaled(1250, 2);
    PRO::TAXABLE = "YES";
    PRO::DISCOUNTS = "YES";
    PRO::QTY_ON_HAND = Decimal(1000000);
    store::ADD(PRODUCTS);
  }
  for (long i = 1; i <= n; ++i) {
    store::CLEAR_RECORD(INVHEAD);
    INV::INVNUMB = Decimal(i);
    INV::CODE = "C1";
    INV::SERV_PROD = "P";
    INV::BILLDATE = std::int32_t(70000 + i % 3000);
    store::ADD(INVHEAD);
    if (store::ERROR_CODE()) die("ADD of an invoice");
  }
  const long big = n / 2, small = n / 2 + 1;
  add_lines(big, lines);
  add_lines(small, 1);
  for (store::File* f : store::all_files()) store::CLOSE(*f);
  for (store::File* f : store::all_files()) store::SHARE(*f);
  store::CLEAR_RECORD(CUSTOMER);
  CUS::CODE = "C1";
  store::GET(CUSTOMER, CUS::KEY1);
  std::printf("bench_invoices: %ld invoices and %ld lines written in %.1f s\n", n, lines + 1,
              std::chrono::duration<double>(clock_type::now() - b0).count());

  Step open{"list open", {}}, locate{"list locate", {}}, insert{"insert (numbering)", {}},
      give_up{"give up (placeholder)", {}};
  const int rounds = 30;
  Stopwatch w;
  for (int r = 0; r < rounds; ++r) {
    ui::screen().reset();
    ui::ScriptBackend script;
    ui::screen().set_backend(&script);
    char number[8];
    std::snprintf(number, sizeof number, "%06ld", (n / rounds) * r + 7);
    script.check([&] { w.lap(open); });
    script.check([&] { w.mark(); }).text(number).check([&] { w.lap(locate); });
    script.check([&] { w.mark(); }).key(key::Ins).check([&] { w.lap(insert); });
    script.check([&] { w.mark(); }).key(key::CtrlEsc).check([&] { w.lap(give_up); });
    script.key(key::CtrlEsc);
    tamarind::ACTION = 0;
    w.mark();
    tamarind::CRE_INV();
    ui::screen().set_backend(nullptr);
  }
  for (const Step* s : {&open, &locate, &insert, &give_up}) report(*s);

  for (long invoice : {small, big}) {
    const std::string of = " (" + std::to_string(invoice == big ? lines : 1) + " line" + (invoice == big ? "s)" : ")");
    Step lopen{"lines open" + of, {}}, lkey{"lines key" + of, {}}, lwrite{"line write" + of, {}};
    for (int r = 0; r < 10; ++r) {
      ui::screen().reset();
      ui::ScriptBackend script;
      ui::screen().set_backend(&script);
      script.check([&] { w.lap(lopen); });
      for (int k = 0; k < 20; ++k) script.check([&] { w.mark(); }).key('x').check([&] { w.lap(lkey); });
      script.check([&] { w.mark(); }).key(key::Ins);
      script.text("P00001").key(key::Enter).key(key::Enter).text("1").key(key::Enter).text("1").key(key::CtrlEnter);
      script.check([&] { w.lap(lwrite); }).key(key::CtrlEsc);
      read_invoice(invoice);
      tamarind::ACTION = tamarind::kChange;
      w.mark();
      tamarind::ITEMS();
      ui::screen().set_backend(nullptr);
    }
    for (const Step* s : {&lopen, &lkey, &lwrite}) report(*s);
  }

  for (store::File* f : store::all_files()) store::CLOSE(*f);
  std::filesystem::current_path("/");
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
