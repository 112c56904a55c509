// Several stations on one data directory, against the same work on one SQLite database in WAL mode, in three
// mixes:
//   writers and readers     four processes adding and changing CUSTOMER records while four others read them
//                           by key and in sequence ("stations writes", "stations reads")
//   lookups beside writers  three writing processes and one reading by key alone ("stations lookups")
//   readers alone           the four readers of the first mix with no writer ("stations readers-alone")
//
// Store: every process SHAREs CUSTOMER.DAT. A writer alternates an ADD of a new customer with a change of a
// random existing one (HOLD, GET by CUS:KEY1, PUT: the pattern of the update forms). A reader alternates a GET
// by CUS:KEY1 of a random customer with a sequence of 50 records (SET at a random code, NEXT). Every record
// read has every field read.
// A lookup reader does the GETs alone.
// SQLite: one connection per process, journal_mode=WAL, synchronous=OFF (the store's promise: a write survives
// the death of the process, not of the machine), the database file mapped (mmap_size 1 GiB), busy_timeout
// 10 s, one statement per operation in autocommit: INSERT; UPDATE ... WHERE code = ?; SELECT * WHERE code = ?;
// SELECT * WHERE code >= ? ORDER BY code LIMIT 50. It runs each mix on two layouts of the customer table: a
// rowid table with a unique index on code and one on taxstate, and a WITHOUT ROWID table keyed by code with
// the index on taxstate.
//
// Throughput counts operations (an add, a change, a record read by key or in a sequence) done by all the
// processes in the measured time; each "ratio vs sqlite: NAME VALUE" is ours divided by that of the faster
// SQLite layout on that line.
// TAMARIND_BENCH_STATIONS_SECONDS sets the time per side (default 5), TAMARIND_BENCH_STATIONS_N the number of
// customers there before the run (default 20,000).
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/sqlite_support.h"
#include "store/dict.h"
#include "store/stop.h"

namespace {

using bench::sql::exec;
using bench::sql::fetch_row;
using bench::sql::prepare;
using bench::sql::step_done;

using Clock = std::chrono::steady_clock;
constexpr int kRun = 50;

// A mix of stations: how many write, how many read, and whether the readers read sequences beside lookups.
struct Mix {
  const char* name;
  int writers, readers;
  bool sequences;
};
constexpr Mix kMixes[] = {{"writers and readers", 4, 4, true},
                          {"lookups beside writers", 3, 1, false},
                          {"readers alone", 0, 4, true}};

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "bench_stations: %s\n", what.c_str());
  std::fflush(stderr);
  _exit(1);
}

// ---- the records: customer (writer, n) is a function of its two numbers alone; writer 0 is the preload ----
std::string code_of(int writer, std::uint32_t n) {
  char c[7];
  static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::uint32_t v = n * 2654435761u % 1679616u;  // 36^4: the preload's codes scatter
  c[0] = char('A' + writer);
  c[1] = digits[v / 46656 % 36];
  c[2] = digits[v / 1296 % 36];
  c[3] = digits[v / 36 % 36];
  c[4] = digits[v % 36];
  c[5] = digits[n / 1679616 % 36];
  c[6] = 0;
  return c;
}

struct Customer {
  std::string code, name, adr1, adr3, phone, terms, taxstate, contact;
  std::int64_t taxrate, owes_us;  // ten-thousandths and cents
};

Customer customer(int writer, std::uint32_t n) {
  std::uint32_t h = (n + 1) * 2246822519u ^ std::uint32_t(writer) * 3266489917u;
  Customer c;
  c.code = code_of(writer, n);
  c.name = "CUSTOMER " + c.code;
  c.adr1 = std::to_string(h % 9999 + 1) + " MAIN STREET";
  c.adr3 = "SPRINGFIELD";
  c.phone = "(555)" + std::to_string(100 + h % 900) + "-" + std::to_string(1000 + h % 9000);
  c.terms = h % 2 ? "NET 30" : "COD";
  static const char* const states[] = {"CA", "NY", "TX", "WA", "OR", "NV", "AZ", "FL"};
  c.taxstate = states[h % 8];
  c.contact = "CONTACT " + std::to_string(h % 1000);
  c.taxrate = std::int64_t(h % 1000);
  c.owes_us = std::int64_t(h % 1000000);
  return c;
}

// A random customer of the preload.
std::string random_code(std::mt19937& rng, int preload) { return code_of(0, rng() % std::uint32_t(preload)); }

struct Counts {
  std::uint64_t adds = 0, changes = 0, reads = 0;
};

// Forks the stations of the mix, lets them run for `seconds` from a common start, and adds up what they did.
template <typename Writer, typename Reader>
Counts run_stations(const Mix& mix, double seconds, Writer writer, Reader reader) {
  const int kWriters = mix.writers, kReaders = mix.readers;
  int go[2], back[2];
  if (pipe(go) != 0 || pipe(back) != 0) die("pipe");
  std::vector<pid_t> pids;
  for (int i = 0; i < kWriters + kReaders; ++i) {
    pid_t p = fork();
    if (p < 0) die("fork");
    if (p == 0) {
      ::close(go[1]);
      ::close(back[0]);
      char c;
      if (read(go[0], &c, 1) != 1) _exit(1);
      const Clock::time_point until =
          Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
      Counts n = i < kWriters ? writer(i + 1, until) : reader(i, until);
      if (write(back[1], &n, sizeof n) != ssize_t(sizeof n)) _exit(1);
      _exit(0);
    }
    pids.push_back(p);
  }
  ::close(go[0]);
  ::close(back[1]);
  const std::string start(std::size_t(kWriters + kReaders), 'g');
  if (write(go[1], start.data(), start.size()) != ssize_t(start.size())) die("start");
  Counts total;
  for (std::size_t i = 0; i < pids.size(); ++i) {
    Counts n;
    if (read(back[0], &n, sizeof n) != ssize_t(sizeof n)) die("a station failed");
    total.adds += n.adds;
    total.changes += n.changes;
    total.reads += n.reads;
  }
  for (pid_t p : pids) waitpid(p, nullptr, 0);
  ::close(go[1]);
  ::close(back[0]);
  return total;
}

// ---- the store ----
void store_stop(const std::string& message) { die("store stopped: " + message); }

void check(const char* what) {
  if (store::ERROR_CODE() != 0) die(std::string(what) + ": error " + std::to_string(store::ERROR_CODE()));
}

void fill(const Customer& c) {
  CLEAR_RECORD(CUSTOMER);
  CUS::CODE = c.code;
  CUS::NAME = c.name;
  CUS::ADR1 = c.adr1;
  CUS::ADR3 = c.adr3;
  CUS::PHONE = c.phone;
  CUS::TERMS = c.terms;
  CUS::TAXSTATE = c.taxstate;
  CUS::CONTACT = c.contact;
  CUS::TAXRATE = store::Decimal::scaled(c.taxrate, 4);
  CUS::OWES_US = store::Decimal::scaled(c.owes_us, 2);
}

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

Counts run_store(const Mix& mix, int preload, double seconds) {
  using namespace store;
  set_stop_handler(store_stop);
  CREATE(CUSTOMER);
  check("CREATE");
  CLOSE(CUSTOMER);
  SHARE(CUSTOMER);
  for (int i = 0; i < preload; ++i) {
    fill(customer(0, std::uint32_t(i)));
    ADD(CUSTOMER);
    check("ADD");
  }
  CLOSE(CUSTOMER);
  auto writer = [preload](int w, Clock::time_point until) {
    Counts n;
    std::mt19937 rng{std::uint32_t(w)};
    SHARE(CUSTOMER);
    check("SHARE");
    for (std::uint32_t i = 0; Clock::now() < until; ++i) {
      fill(customer(w, i));
      ADD(CUSTOMER);
      check("ADD");
      ++n.adds;
      CLEAR_RECORD(CUSTOMER);
      CUS::CODE = random_code(rng, preload);
      HOLD(CUSTOMER);
      GET(CUSTOMER, CUS::KEY1);
      check("GET");
      CUS::OWES_US = store::Decimal::scaled(std::int64_t(rng() % 1000000), 2);
      PUT(CUSTOMER);
      check("PUT");
      ++n.changes;
    }
    CLOSE(CUSTOMER);
    return n;
  };
  auto reader = [preload, &mix](int r, Clock::time_point until) {
    Counts n;
    std::mt19937 rng{std::uint32_t(r)};
    std::uint64_t sum = 0;
    SHARE(CUSTOMER);
    check("SHARE");
    while (Clock::now() < until) {
      CLEAR_RECORD(CUSTOMER);
      CUS::CODE = random_code(rng, preload);
      GET(CUSTOMER, CUS::KEY1);
      check("GET");
      sum += read_fields();
      ++n.reads;
      if (!mix.sequences) continue;
      CUS::CODE = random_code(rng, preload);
      SET(CUS::KEY1, CUS::KEY1);
      for (int k = 0; k < kRun; ++k) {
        NEXT(CUSTOMER);
        if (ERROR_CODE() == store::err::kEof) break;
        check("NEXT");
        sum += read_fields();
        ++n.reads;
      }
    }
    CLOSE(CUSTOMER);
    if (sum == 42) std::printf(" ");
    return n;
  };
  return run_stations(mix, seconds, writer, reader);
}

// ---- SQLite ----
// The store's default cache: 4 MiB of block cache per key file.
sqlite3* connect() { return bench::sql::open_tuned("customer.db", 8192, 10000); }

// The two layouts of the customer table.
struct Layout {
  const char* name;
  const char* schema;
};
const Layout kLayouts[] = {
    {"rowid table",
     "CREATE TABLE customer(code TEXT, name TEXT, adr1 TEXT, adr3 TEXT, phone TEXT, terms TEXT, "
     "taxstate TEXT, contact TEXT, taxrate INTEGER, owes_us INTEGER);"
     "CREATE UNIQUE INDEX cus_key1 ON customer(code);"
     "CREATE INDEX cus_key12 ON customer(taxstate COLLATE NOCASE)"},
    {"WITHOUT ROWID",
     "CREATE TABLE customer(code TEXT PRIMARY KEY, name TEXT, adr1 TEXT, adr3 TEXT, phone TEXT, terms TEXT, "
     "taxstate TEXT, contact TEXT, taxrate INTEGER, owes_us INTEGER) WITHOUT ROWID;"
     "CREATE INDEX cus_key12 ON customer(taxstate COLLATE NOCASE)"}};

void bind_customer(sqlite3_stmt* st, const Customer& c) {
  const std::string* text[] = {&c.code, &c.name, &c.adr1, &c.adr3, &c.phone, &c.terms, &c.taxstate, &c.contact};
  int col = 1;
  for (const auto* s : text) sqlite3_bind_text(st, col++, s->data(), int(s->size()), SQLITE_STATIC);
  sqlite3_bind_int64(st, col++, c.taxrate);
  sqlite3_bind_int64(st, col++, c.owes_us);
}

const char* const kInsert = "INSERT INTO customer VALUES(?,?,?,?,?,?,?,?,?,?)";

Counts run_sqlite(const Layout& layout, const Mix& mix, int preload, double seconds) {
  for (const char* f : {"customer.db", "customer.db-wal", "customer.db-shm"}) std::filesystem::remove(f);
  sqlite3* db = connect();
  exec(db, layout.schema);
  sqlite3_stmt* ins = prepare(db, kInsert);
  exec(db, "BEGIN");
  for (int i = 0; i < preload; ++i) {
    bind_customer(ins, customer(0, std::uint32_t(i)));
    step_done(db, ins);
  }
  exec(db, "COMMIT");
  sqlite3_finalize(ins);
  sqlite3_close(db);
  auto writer = [preload](int w, Clock::time_point until) {
    Counts n;
    std::mt19937 rng{std::uint32_t(w)};
    sqlite3* db = connect();
    sqlite3_stmt* ins = prepare(db, kInsert);
    sqlite3_stmt* upd = prepare(db, "UPDATE customer SET owes_us=? WHERE code=?");
    for (std::uint32_t i = 0; Clock::now() < until; ++i) {
      bind_customer(ins, customer(w, i));
      step_done(db, ins);
      ++n.adds;
      std::string code = random_code(rng, preload);
      sqlite3_bind_int64(upd, 1, std::int64_t(rng() % 1000000));
      sqlite3_bind_text(upd, 2, code.data(), int(code.size()), SQLITE_TRANSIENT);
      step_done(db, upd);
      ++n.changes;
    }
    sqlite3_finalize(ins);
    sqlite3_finalize(upd);
    sqlite3_close(db);
    return n;
  };
  auto reader = [preload, &mix](int r, Clock::time_point until) {
    Counts n;
    std::mt19937 rng{std::uint32_t(r)};
    std::uint64_t sum = 0;
    sqlite3* db = connect();
    sqlite3_stmt* get = prepare(db, "SELECT * FROM customer WHERE code=?");
    sqlite3_stmt* seq = prepare(db, "SELECT * FROM customer WHERE code>=? ORDER BY code LIMIT 50");
    while (Clock::now() < until) {
      std::string code = random_code(rng, preload);
      sqlite3_bind_text(get, 1, code.data(), int(code.size()), SQLITE_TRANSIENT);
      if (sqlite3_step(get) != SQLITE_ROW) die(std::string("SELECT: ") + sqlite3_errmsg(db));
      sum += fetch_row(get);
      ++n.reads;
      sqlite3_reset(get);
      if (!mix.sequences) continue;
      code = random_code(rng, preload);
      sqlite3_bind_text(seq, 1, code.data(), int(code.size()), SQLITE_TRANSIENT);
      int rc;
      while ((rc = sqlite3_step(seq)) == SQLITE_ROW) {
        sum += fetch_row(seq);
        ++n.reads;
      }
      if (rc != SQLITE_DONE) die(std::string("SELECT range: ") + sqlite3_errmsg(db));
      sqlite3_reset(seq);
    }
    sqlite3_finalize(get);
    sqlite3_finalize(seq);
    sqlite3_close(db);
    if (sum == 42) std::printf(" ");
    return n;
  };
  return run_stations(mix, seconds, writer, reader);
}

double env_number(const char* name, double fallback, double lo, double hi) {
  const char* e = std::getenv(name);
  if (!e) return fallback;
  double v = std::atof(e);
  if (v < lo || v > hi) die(std::string(name) + " out of range");
  return v;
}

}  // namespace

int main() {
  const double seconds = env_number("TAMARIND_BENCH_STATIONS_SECONDS", 5, 0.5, 600);
  const int preload = int(env_number("TAMARIND_BENCH_STATIONS_N", 20000, 100, 1000000));
  char tmpl[] = "/tmp/tamarind-bench-XXXXXX";
  if (!mkdtemp(tmpl)) die("mkdtemp");
  std::filesystem::path dir = tmpl, old = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  std::printf("stations for %.1f s on %d customers, each mix from a fresh file; SQLite %s in WAL mode, "
              "synchronous=OFF, mmap_size 1 GiB, on a rowid table and a WITHOUT ROWID table\n",
              seconds, preload, sqlite3_libversion());
  std::fflush(stdout);
  auto line = [seconds](const char* side, const Counts& c) {
    std::printf("  %-14s adds %9.0f/s  changes %9.0f/s  records read %10.0f/s  all %10.0f ops/s\n", side,
                double(c.adds) / seconds, double(c.changes) / seconds, double(c.reads) / seconds,
                double(c.adds + c.changes + c.reads) / seconds);
    std::fflush(stdout);
  };
  // Ours against the faster layout, on what `of` counts.
  auto ratio = [](const Counts& ours, const std::vector<Counts>& lite, std::uint64_t (*of)(const Counts&)) {
    std::uint64_t best = 0;
    for (const Counts& c : lite) best = std::max(best, of(c));
    return best ? double(of(ours)) / double(best) : 0.0;
  };
  auto writes = [](const Counts& c) { return c.adds + c.changes; };
  auto reads = [](const Counts& c) { return c.reads; };
  std::vector<std::string> ratios;
  auto ratio_line = [&ratios](const char* name, double v) {
    char b[96];
    std::snprintf(b, sizeof b, "ratio vs sqlite: %s %.2f", name, v);
    ratios.push_back(b);
  };
  for (const Mix& mix : kMixes) {
    std::printf("%s: %d writing (ADD, and HOLD + GET + PUT), %d reading (%s)\n", mix.name, mix.writers,
                mix.readers, mix.sequences ? "GET by key, 50-record sequences" : "GET by key");
    std::fflush(stdout);
    const Counts ours = run_store(mix, preload, seconds);
    line("store", ours);
    std::vector<Counts> lite;
    for (const Layout& layout : kLayouts) {
      lite.push_back(run_sqlite(layout, mix, preload, seconds));
      line(layout.name, lite.back());
    }
    if (mix.writers && mix.readers && mix.sequences) {
      ratio_line("stations writes", ratio(ours, lite, writes));
      ratio_line("stations reads", ratio(ours, lite, reads));
    } else if (mix.writers) {
      ratio_line("stations lookups", ratio(ours, lite, reads));
    } else {
      ratio_line("stations readers-alone", ratio(ours, lite, reads));
    }
  }
  for (const std::string& r : ratios) std::printf("%s\n", r.c_str());
  std::filesystem::current_path(old);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
