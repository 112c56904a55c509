// The record store against SQLite on the same work and the same data: CUSTOMER.DAT records with both keys
// (CUS:KEY1 unique on CODE, CUS:KEY12 duplicates, case-insensitive, on TAXSTATE).
//
// Both sides give the same promise: a write reported done survives the death of the process, not that of the
// machine. The store writes every change through to the file (no fsync); SQLite runs with journal_mode=WAL and
// synchronous=OFF (a commit is in the WAL file when the statement returns, and the WAL is never synced), one
// statement per operation in autocommit, as the store locks and writes per operation in shared mode.
// (journal_mode=OFF would be faster and would not be the same promise: a process killed in the middle of an
// INSERT can leave the database damaged.) Both get the same cache budget: SQLite a 64 MiB page cache, the
// store 64 MiB of key block cache shared by its two key files (the data file itself goes through the system's
// page cache only). SQLite is tuned as a user would within that class: its database file is mapped into
// memory (mmap_size 1 GiB), and it runs twice, on the two layouts a user would choose between:
//   rowid table     the customer table with a unique index on code and one on taxstate
//   WITHOUT ROWID   the table keyed by code (its rows in code order) with the index on taxstate
// Each line is compared with the faster of the two.
//
// The same work is timed on both sides: making the record's values is left out on both, filling the record
// buffer is timed as SQLite's binds are, and get and scan read every field (text and decimals) on both.
//
//   add    fill the buffer + ADD per record     bind every column + one INSERT per (autocommit) transaction
//   get    random GET by CUS:KEY1               SELECT by the unique index
//   scan   SET + NEXT over every record         SELECT ... ORDER BY code
//   build  BUILD of both key files              CREATE INDEX of the indexes that are not the table (after
//                                               dropping them): both, or the one on taxstate WITHOUT ROWID
//   pack   PACK after deleting 1 %              VACUUM after deleting the same rows
//
// Each line "ratio vs sqlite: OPERATION VALUE" gives our throughput divided by that of the faster SQLite
// layout (above 1: faster).
// TAMARIND_BENCH_N sets the number of records (default 1,000,000). Runs in a temporary directory under /tmp.
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/sqlite_support.h"
#include "store/dict.h"
#include "store/file_detail.h"
#include "store/keyfile.h"
#include "store/stop.h"

namespace {

using bench::sql::exec;
using bench::sql::fetch_row;
using bench::sql::prepare;
using bench::sql::step_done;

constexpr std::size_t kCacheBytes = 64u << 20;
constexpr std::uint64_t kCodeSpace = 2176782336ull;  // 36^6

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

long peak_kib() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss;
}

// A field of /proc/self/status in KiB ("RssAnon", "RssFile"), 0 when not there.
long status_kib(const char* field) {
  FILE* fp = std::fopen("/proc/self/status", "r");
  if (!fp) return 0;
  char line[256];
  long v = 0;
  const std::size_t n = std::strlen(field);
  while (std::fgets(line, sizeof line, fp))
    if (std::strncmp(line, field, n) == 0 && line[n] == ':') v = std::atol(line + n + 1);
  std::fclose(fp);
  return v;
}

// Progress on stderr, so that a long run shows where it is (and a trace shows where each phase starts).
void phase(const char* side, const char* name) {
  std::fprintf(stderr, "%s %s\n", side, name);
  std::fflush(stderr);
}

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "bench_store: %s\n", what.c_str());
  std::exit(1);
}

// ---- the data: record i (0-based) is a function of i alone ----

std::uint64_t mix(std::uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdull;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ull;
  x ^= x >> 33;
  return x;
}

// A bijection of 0 .. 36^6 - 1 (the multiplier is prime to 36), so codes are distinct and in no order.
std::string code_of(std::uint64_t i) {
  std::uint64_t v = (i * 2654435761ull + 12345) % kCodeSpace;
  static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string s(6, '0');
  for (int k = 5; k >= 0; --k, v /= 36) s[std::size_t(k)] = digits[v % 36];
  return s;
}

const char* const kStates[] = {"AL", "AK", "AZ", "AR", "CA", "CO", "CT", "DE", "FL", "GA", "HI", "ID", "IL",
                               "IN", "IA", "KS", "KY", "LA", "ME", "MD", "MA", "MI", "MN", "MS", "MO", "MT",
                               "NE", "NV", "NH", "NJ", "NM", "NY", "NC", "ND", "OH", "OK", "OR", "PA", "RI",
                               "SC", "SD", "TN", "TX", "UT", "VT", "VA", "WA", "WV", "WI", "WY"};
const char* const kTerms[] = {"NET 30", "NET 10", "COD", "2/10 NET 30", "PREPAID"};

struct Customer {
  std::string code, name, adr1, adr2, adr3, shpname, shpadr1, shpadr2, shpadr3, phone, terms, taxstate;
  std::int64_t taxrate, owes_us;  // ten-thousandths and cents
  std::string tax_exempt, contact, extension, prefix, suffix;
};

Customer customer(std::uint64_t i) {
  std::uint64_t h = mix(i + 1);
  Customer c;
  c.code = code_of(i);
  c.name = "CUSTOMER " + std::to_string(i);
  c.adr1 = std::to_string(h % 9999 + 1) + " MAIN STREET";
  c.adr2 = "SUITE " + std::to_string(h % 400);
  c.adr3 = "SPRINGFIELD";
  c.shpname = c.name;
  c.shpadr1 = c.adr1;
  c.shpadr2 = c.adr2;
  c.shpadr3 = c.adr3;
  char ph[16];
  std::snprintf(ph, sizeof ph, "%03u%03u%04u", unsigned(200 + h % 700), unsigned(h / 7 % 1000),
                unsigned(h / 13 % 10000));
  c.phone = ph;
  c.terms = kTerms[h / 17 % 5];
  std::string st = kStates[h / 19 % 50];
  if (h / 23 % 4 == 0) st[1] = char(st[1] - 'A' + 'a');  // mixed case: the key compares upper-cased
  c.taxstate = st;
  c.taxrate = std::int64_t(h / 29 % 1000);
  c.owes_us = std::int64_t(h / 31 % 10000000);
  c.tax_exempt = h % 10 == 0 ? "EX-" + std::to_string(h % 100000) : "";
  c.contact = "CONTACT " + std::to_string(h % 1000);
  c.extension = std::to_string(h % 1000);
  c.prefix = "MR";
  c.suffix = h % 3 == 0 ? "JR" : "";
  return c;
}

// Reads every field of the record buffer as a caller would: each text with its length, each decimal as a
// number.
std::uint64_t read_fields() {
  std::uint64_t s = 0;
  for (const auto& fd : CUSTOMER.def.fields) {
    const unsigned char* p = CUSTOMER.record + fd.offset;
    if (fd.type == store::FieldType::Decimal) {
      s += std::uint64_t(store::packed_scaled(p, int(fd.length)));  // the exact value, in units of its last place
    } else {
      std::size_t n = fd.length;
      while (n > 0 && p[n - 1] == ' ') --n;
      s += n + p[0];
    }
  }
  return s;
}

void fill_buffer(const Customer& c) {
  CLEAR_RECORD(CUSTOMER);
  CUS::CODE = c.code;
  CUS::NAME = c.name;
  CUS::ADR1 = c.adr1;
  CUS::ADR2 = c.adr2;
  CUS::ADR3 = c.adr3;
  CUS::SHPNAME = c.shpname;
  CUS::SHPADR1 = c.shpadr1;
  CUS::SHPADR2 = c.shpadr2;
  CUS::SHPADR3 = c.shpadr3;
  CUS::PHONE = c.phone;
  CUS::TERMS = c.terms;
  CUS::TAXSTATE = c.taxstate;
  CUS::TAXRATE = store::Decimal::scaled(c.taxrate, 4);
  CUS::OWES_US = store::Decimal::scaled(c.owes_us, 2);
  CUS::TAX_EXEMPT = c.tax_exempt;
  CUS::CONTACT = c.contact;
  CUS::EXTENSION = c.extension;
  CUS::PREFIX = c.prefix;
  CUS::SUFFIX = c.suffix;
}

// The random record numbers (0-based) the get runs look up; the same for both.
std::vector<std::uint32_t> lookups(std::size_t n, std::size_t count) {
  std::mt19937_64 rng(42);
  std::uniform_int_distribution<std::uint64_t> d(0, n - 1);
  std::vector<std::uint32_t> v(count);
  for (auto& x : v) x = std::uint32_t(d(rng));
  return v;
}

// The codes of those records, made before the clock starts (fixed size, so they cost little memory).
std::vector<std::array<char, 6>> codes_of(const std::vector<std::uint32_t>& recs) {
  std::vector<std::array<char, 6>> v(recs.size());
  for (std::size_t i = 0; i < recs.size(); ++i) {
    std::string c = code_of(recs[i]);
    std::memcpy(v[i].data(), c.data(), 6);
  }
  return v;
}

struct Figures {
  double add = 0, get = 0, scan = 0, build = 0, pack = 0;  // operations per second
};

// ---- the store ----

void store_stop(const std::string& message) { die("store stopped: " + message); }

void check(const char* what) {
  if (store::ERROR_CODE() != 0) die(std::string(what) + ": error " + std::to_string(store::ERROR_CODE()));
}

void set_key_budget() {
  // The two key files share the budget.
  auto& keys = store::detail::state(CUSTOMER).keys_;
  for (auto& k : keys) k->set_cache_budget(kCacheBytes / keys.size());
}

Figures run_store(std::size_t n, const std::vector<std::uint32_t>& gets) {
  using namespace store;
  set_stop_handler(store_stop);
  Figures fig;
  CREATE(CUSTOMER);
  check("CREATE");
  CLOSE(CUSTOMER);
  SHARE(CUSTOMER);
  check("SHARE");
  set_key_budget();

  phase("store", "add");
  auto t0 = Clock::now();
  double gen = 0;  // time spent making the records, left out of the figure
  for (std::size_t i = 0; i < n; ++i) {
    auto g0 = Clock::now();
    Customer c = customer(i);
    gen += seconds_since(g0);
    fill_buffer(c);
    ADD(CUSTOMER);
    check("ADD");
  }
  fig.add = double(n) / (seconds_since(t0) - gen);

  auto codes = codes_of(gets);
  std::uint64_t sum = 0;
  phase("store", "get");
  t0 = Clock::now();
  for (const auto& c : codes) {
    CUS::CODE = std::string_view(c.data(), c.size());
    GET(CUSTOMER, CUS::KEY1);
    check("GET");
    sum += read_fields();
  }
  fig.get = double(codes.size()) / seconds_since(t0);

  phase("store", "scan");
  t0 = Clock::now();
  SET(CUS::KEY1);
  std::size_t seen = 0;
  for (;;) {
    NEXT(CUSTOMER);
    if (ERROR_CODE() == err::kEof) break;
    check("NEXT");
    sum += read_fields();
    ++seen;
  }
  fig.scan = double(seen) / seconds_since(t0);
  if (seen != n) die("scan saw " + std::to_string(seen) + " records of " + std::to_string(n));

  phase("store", "build");
  t0 = Clock::now();
  BUILD(CUSTOMER);
  check("BUILD");
  fig.build = double(n) / seconds_since(t0);
  set_key_budget();

  // Delete every 100th record (not timed), then pack what is left.
  for (std::size_t r = 100; r <= n; r += 100) {
    GET(CUSTOMER, std::int32_t(r));
    check("GET by number");
    DELETE(CUSTOMER);
    check("DELETE");
  }
  CLOSE(CUSTOMER);
  phase("store", "pack");
  t0 = Clock::now();
  PACK(CUSTOMER);
  check("PACK");
  fig.pack = double(n) / seconds_since(t0);
  benchmark::DoNotOptimize(sum);
  return fig;
}

// ---- SQLite ----

// A layout of the customer table: the statements that make it, those that make the indexes that are not the
// table itself (dropped and made again as the build), and those that drop them.
struct Layout {
  const char* name;
  const char* file;
  std::string table;
  const char* indexes;
  const char* drop;
};

const char* const kColumns =
    "name TEXT, adr1 TEXT, adr2 TEXT, adr3 TEXT, shpname TEXT, shpadr1 TEXT, shpadr2 TEXT, shpadr3 TEXT, "
    "phone TEXT, terms TEXT, taxstate TEXT, taxrate INTEGER, owes_us INTEGER, tax_exempt TEXT, contact TEXT, "
    "extension TEXT, prefix TEXT, suffix TEXT";

std::vector<Layout> layouts() {
  return {{"rowid table", "customer.db", std::string("CREATE TABLE customer(code TEXT, ") + kColumns + ")",
           "CREATE UNIQUE INDEX cus_key1 ON customer(code);"
           "CREATE INDEX cus_key12 ON customer(taxstate COLLATE NOCASE)",
           "DROP INDEX cus_key1; DROP INDEX cus_key12"},
          {"WITHOUT ROWID", "customer-wr.db",
           std::string("CREATE TABLE customer(code TEXT PRIMARY KEY, ") + kColumns + ") WITHOUT ROWID",
           "CREATE INDEX cus_key12 ON customer(taxstate COLLATE NOCASE)", "DROP INDEX cus_key12"}};
}

Figures run_sqlite(const Layout& lay, std::size_t n, const std::vector<std::uint32_t>& gets) {
  Figures fig;
  sqlite3* db = bench::sql::open_tuned(lay.file, long(kCacheBytes / 1024));
  exec(db, lay.table.c_str());
  exec(db, lay.indexes);

  sqlite3_stmt* ins = prepare(db, "INSERT INTO customer VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
  phase(lay.name, "add");
  auto t0 = Clock::now();
  double gen = 0;
  for (std::size_t i = 0; i < n; ++i) {
    auto g0 = Clock::now();
    Customer c = customer(i);
    gen += seconds_since(g0);
    const std::string* text[] = {&c.code,    &c.name,    &c.adr1,     &c.adr2,  &c.adr3,    &c.shpname,
                                 &c.shpadr1, &c.shpadr2, &c.shpadr3,  &c.phone, &c.terms,   &c.taxstate};
    int col = 1;
    for (const auto* s : text) sqlite3_bind_text(ins, col++, s->data(), int(s->size()), SQLITE_STATIC);
    sqlite3_bind_int64(ins, col++, c.taxrate);
    sqlite3_bind_int64(ins, col++, c.owes_us);
    for (const auto* s : {&c.tax_exempt, &c.contact, &c.extension, &c.prefix, &c.suffix})
      sqlite3_bind_text(ins, col++, s->data(), int(s->size()), SQLITE_STATIC);
    step_done(db, ins);
  }
  fig.add = double(n) / (seconds_since(t0) - gen);
  sqlite3_finalize(ins);

  auto codes = codes_of(gets);
  std::uint64_t sum = 0;
  sqlite3_stmt* sel = prepare(db, "SELECT * FROM customer WHERE code=?");
  phase(lay.name, "get");
  t0 = Clock::now();
  for (const auto& c : codes) {
    sqlite3_bind_text(sel, 1, c.data(), int(c.size()), SQLITE_STATIC);
    if (sqlite3_step(sel) != SQLITE_ROW) die("SELECT found nothing for " + std::string(c.data(), c.size()));
    sum += fetch_row(sel);
    sqlite3_reset(sel);
  }
  fig.get = double(codes.size()) / seconds_since(t0);
  sqlite3_finalize(sel);

  sqlite3_stmt* scan = prepare(db, "SELECT * FROM customer ORDER BY code");
  phase(lay.name, "scan");
  t0 = Clock::now();
  std::size_t seen = 0;
  while (sqlite3_step(scan) == SQLITE_ROW) {
    sum += fetch_row(scan);
    ++seen;
  }
  fig.scan = double(seen) / seconds_since(t0);
  sqlite3_finalize(scan);
  if (seen != n) die("SQLite scan saw " + std::to_string(seen) + " rows");

  exec(db, lay.drop);
  phase(lay.name, "build");
  t0 = Clock::now();
  exec(db, lay.indexes);
  fig.build = double(n) / seconds_since(t0);

  // The records the store deletes, by record number r: customer r - 1.
  sqlite3_stmt* del = prepare(db, "DELETE FROM customer WHERE code=?");
  for (std::size_t r = 100; r <= n; r += 100) {
    const std::string code = code_of(r - 1);
    sqlite3_bind_text(del, 1, code.data(), int(code.size()), SQLITE_TRANSIENT);
    step_done(db, del);
    if (sqlite3_changes(db) != 1) die("DELETE of " + code + " found no row");
  }
  sqlite3_finalize(del);
  phase(lay.name, "pack");
  t0 = Clock::now();
  exec(db, "VACUUM");
  fig.pack = double(n) / seconds_since(t0);
  sqlite3_close(db);
  benchmark::DoNotOptimize(sum);
  return fig;
}

}  // namespace

int main() {
  std::size_t n = 1000000;
  if (const char* e = std::getenv("TAMARIND_BENCH_N")) {
    long long v = std::atoll(e);
    if (v < 100 || v > 10000000) die("TAMARIND_BENCH_N must be between 100 and 10000000");
    n = std::size_t(v);
  }
  const std::size_t ngets = n;
  auto gets = lookups(n, ngets);

  char tmpl[] = "/tmp/tamarind-bench-XXXXXX";
  if (!mkdtemp(tmpl)) die("mkdtemp");
  std::filesystem::path dir = tmpl, old = std::filesystem::current_path();
  std::filesystem::current_path(dir);

  std::printf("store against SQLite %s (journal_mode=WAL, synchronous=OFF, mmap_size 1 GiB; rowid table and "
              "WITHOUT ROWID): %zu CUSTOMER records, both keys, cache budget %zu MiB\n",
              sqlite3_libversion(), n, kCacheBytes >> 20);
  std::fflush(stdout);
  long rss0 = peak_kib();
  Figures ours = run_store(n, gets);
  long rss_store = peak_kib();  // the store runs first, so this peak is the store's
  // The data file is mapped for reading: the pages read count in the resident size, but they are the
  // system's file cache, shared with every station, not memory of the store's own.
  const long rss_file = status_kib("RssFile"), rss_anon = status_kib("RssAnon");
  std::uintmax_t dat = std::filesystem::file_size("CUSTOMER.DAT");
  std::uintmax_t k1 = std::filesystem::file_size("CUSTOMER.K01"), k2 = std::filesystem::file_size("CUSTOMER.K02");
  CLOSE(CUSTOMER);
  const std::vector<Layout> lays = layouts();
  std::vector<Figures> lite;
  for (const Layout& lay : lays) lite.push_back(run_sqlite(lay, n, gets));

  struct Row {
    const char* name;
    double Figures::*figure;
    const char* unit;
  } rows[] = {{"add", &Figures::add, "records/s"},
              {"get", &Figures::get, "lookups/s"},
              {"scan", &Figures::scan, "records/s"},
              {"build", &Figures::build, "records/s"},
              {"pack", &Figures::pack, "records/s"}};
  std::printf("%-6s %12s  %14s  %14s  (%s)\n", "", "store", lays[0].name, lays[1].name, "operations/s");
  std::vector<double> best;
  for (const auto& r : rows) {
    double b = 0;
    for (const Figures& f : lite) b = std::max(b, f.*r.figure);
    best.push_back(b);
    std::printf("%-6s %12.0f  %14.0f  %14.0f  %s\n", r.name, ours.*r.figure, lite[0].*r.figure,
                lite[1].*r.figure, r.unit);
  }
  for (std::size_t i = 0; i < std::size(rows); ++i)
    std::printf("ratio vs sqlite: %s %.2f\n", rows[i].name, ours.*rows[i].figure / best[i]);
  std::printf("store peak memory (ru_maxrss): %.1f MiB (%.1f MiB before the store ran)\n", rss_store / 1024.0,
              rss0 / 1024.0);
  std::printf("store resident at its end: %.1f MiB of its own, %.1f MiB of file pages mapped\n", rss_anon / 1024.0,
              rss_file / 1024.0);
  std::printf("files after pack: CUSTOMER.DAT %.1f MiB, K01 %.1f MiB, K02 %.1f MiB", double(dat) / 1048576,
              double(k1) / 1048576, double(k2) / 1048576);
  for (const Layout& lay : lays) {
    std::error_code wal_ec;
    std::uintmax_t wal = std::filesystem::file_size(std::string(lay.file) + "-wal", wal_ec);
    std::printf("; %s %.1f MiB (WAL %.1f MiB)", lay.file, double(std::filesystem::file_size(lay.file)) / 1048576,
                wal_ec ? 0.0 : double(wal) / 1048576);
  }
  std::printf("\n");

  std::filesystem::current_path(old);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
