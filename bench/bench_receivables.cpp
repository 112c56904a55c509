// The receivables at size, each beside a key-order scan of the same records:
//   posting N invoices and N payments (TAMARIND_BENCH_AR_N, default 100,000 each) of 10,000 customers, and
//   the same posting on SQLite ("ratio vs sqlite: posting");
//   the A/R report over a journal of J records (TAMARIND_BENCH_AR_JOURNAL, default 1,000,000);
//   the statements of the 10,000 customers over that journal.
// Prints the time of each phase and its ratio to the scan. Runs in a temporary directory under /tmp.
//
// The posting on SQLite does what posting does with the records, in the store's durability class (WAL,
// synchronous=OFF, the database file mapped): it reads the invoices in number order and the payments in
// (code, date) order for those not posted, then for each reads it again by rowid and writes the same three
// rows as the store: the flag "+", the journal row, the flag "*"; one transaction per 100 records. Its
// tables carry the indexes of the store's keys (seven on the invoices, one on the payments and the journal),
// those on fields the records leave blank partial, as the store's keys hold no entry for a blank value.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "bench/sqlite_support.h"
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

// ---- the same posting on SQLite ----

using bench::sql::exec;
using bench::sql::prepare;
using bench::sql::step_done;

constexpr int kBatch = 100;  // records per transaction

// The invoices and payments as the store's side has them, unposted, and an empty journal.
sqlite3* sqlite_fill(long n, std::int32_t day) {
  sqlite3* db = bench::sql::open_tuned("ar.db", 8192);
  exec(db,
       "CREATE TABLE invhead(invnumb INTEGER, code TEXT, billdate INTEGER, total INTEGER, salesman TEXT, "
       "neginv INTEGER, taxstate TEXT, serv_prod TEXT, posted TEXT);"
       "CREATE UNIQUE INDEX inv_key3 ON invhead(invnumb);"
       "CREATE INDEX inv_key31 ON invhead(salesman COLLATE NOCASE) WHERE salesman IS NOT NULL;"
       "CREATE UNIQUE INDEX inv_key32 ON invhead(neginv) WHERE neginv IS NOT NULL;"
       "CREATE INDEX inv_key33 ON invhead(code COLLATE NOCASE);"
       "CREATE INDEX inv_key34 ON invhead(billdate, invnumb);"
       "CREATE INDEX inv_key35 ON invhead(taxstate COLLATE NOCASE) WHERE taxstate IS NOT NULL;"
       "CREATE INDEX inv_key36 ON invhead(salesman COLLATE NOCASE) WHERE salesman IS NOT NULL;"
       "CREATE TABLE payments(checkno TEXT, date INTEGER, amount INTEGER, code TEXT, posted TEXT);"
       "CREATE INDEX pay_paycode ON payments(code COLLATE NOCASE, date);"
       "CREATE TABLE ar_det(code TEXT, date INTEGER, amount INTEGER, pmt_or_chg TEXT);"
       "CREATE INDEX ar_key ON ar_det(code COLLATE NOCASE, date)");
  // Blank fields are NULL, and the indexes on them partial: a key holds no entry for a blank value.
  sqlite3_stmt* inv = prepare(db, "INSERT INTO invhead VALUES(?,?,?,?,NULL,NULL,NULL,'P',' ')");
  sqlite3_stmt* pay = prepare(db, "INSERT INTO payments VALUES(?,?,?,?,' ')");
  exec(db, "BEGIN");
  for (long i = 1; i <= n; ++i) {
    const std::string code = customer(i * 7), pcode = customer(i * 13), check = "CHK" + std::to_string(i);
    sqlite3_bind_int64(inv, 1, i);
    sqlite3_bind_text(inv, 2, code.data(), int(code.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(inv, 3, day - std::int32_t(i % 28));
    sqlite3_bind_int64(inv, 4, 1000 + i % 50000);
    step_done(db, inv);
    sqlite3_bind_text(pay, 1, check.data(), int(check.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(pay, 2, day - std::int32_t(i % 28));
    sqlite3_bind_int64(pay, 3, 500 + i % 20000);
    sqlite3_bind_text(pay, 4, pcode.data(), int(pcode.size()), SQLITE_TRANSIENT);
    step_done(db, pay);
  }
  exec(db, "COMMIT");
  sqlite3_finalize(inv);
  sqlite3_finalize(pay);
  return db;
}

// Posts one table: `open_rows` lists the rowids not posted in key order, `read` reads one again
// (code, date, amount, description), `flag` sets its flag. Returns the records posted.
long sqlite_post(sqlite3* db, const char* open_rows, const char* read, const char* flag, bool negate) {
  std::vector<std::int64_t> todo;
  sqlite3_stmt* list = prepare(db, open_rows);
  while (sqlite3_step(list) == SQLITE_ROW) todo.push_back(sqlite3_column_int64(list, 0));
  sqlite3_finalize(list);
  sqlite3_stmt* get = prepare(db, read);
  sqlite3_stmt* set = prepare(db, flag);
  sqlite3_stmt* add = prepare(db, "INSERT INTO ar_det VALUES(?,?,?,?)");
  long posted = 0;
  for (std::size_t at = 0; at < todo.size(); at += kBatch) {
    exec(db, "BEGIN");
    for (std::size_t k = at; k < std::min(todo.size(), at + kBatch); ++k) {
      sqlite3_bind_int64(get, 1, todo[k]);
      if (sqlite3_step(get) != SQLITE_ROW) bench::sql::fail("posting: a row went missing");
      if (std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(get, 4))) != " ") {
        sqlite3_reset(get);
        continue;
      }
      sqlite3_bind_text(set, 1, "+", 1, SQLITE_STATIC);
      sqlite3_bind_int64(set, 2, todo[k]);
      step_done(db, set);
      sqlite3_bind_value(add, 1, sqlite3_column_value(get, 0));
      sqlite3_bind_int64(add, 2, sqlite3_column_int64(get, 1));
      sqlite3_bind_int64(add, 3, negate ? -sqlite3_column_int64(get, 2) : sqlite3_column_int64(get, 2));
      sqlite3_bind_value(add, 4, sqlite3_column_value(get, 3));
      step_done(db, add);
      sqlite3_reset(get);
      sqlite3_bind_text(set, 1, "*", 1, SQLITE_STATIC);
      sqlite3_bind_int64(set, 2, todo[k]);
      step_done(db, set);
      ++posted;
    }
    exec(db, "COMMIT");
  }
  sqlite3_finalize(get);
  sqlite3_finalize(set);
  sqlite3_finalize(add);
  return posted;
}

long sqlite_post_all(sqlite3* db) {
  return sqlite_post(db, "SELECT rowid FROM invhead WHERE posted<>'*' AND serv_prod<>' ' ORDER BY invnumb",
                     "SELECT code, billdate, total, 'INVOICE ' || invnumb, posted FROM invhead WHERE rowid=?",
                     "UPDATE invhead SET posted=? WHERE rowid=?", false) +
         sqlite_post(db, "SELECT rowid FROM payments WHERE posted<>'*' ORDER BY code COLLATE NOCASE, date",
                     "SELECT code, date, amount, checkno, posted FROM payments WHERE rowid=?",
                     "UPDATE payments SET posted=? WHERE rowid=?", true);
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

  sqlite3* lite = sqlite_fill(n, day);
  t0 = Clock::now();
  const long lite_posted = sqlite_post_all(lite);
  const double lite_post_s = seconds_since(t0);
  sqlite3_close(lite);
  if (lite_posted != 2 * n) die("SQLite posting count");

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
  std::printf("  the same posting on SQLite %8.2f s  (%.0f records/s, %d to a transaction)\n", lite_post_s,
              double(2 * n) / lite_post_s, kBatch);
  std::printf("  scan the journal           %8.2f s\n", journal_scan_s);
  std::printf("  A/R report                 %8.2f s  (%.1f x the scan)\n", report_s, report_s / journal_scan_s);
  std::printf("  all statements             %8.2f s  (%.1f x the scan)\n", statements_s,
              statements_s / journal_scan_s);

  std::printf("ratio vs sqlite: posting %.2f\n", lite_post_s / post_s);

  for (store::File* f : store::all_files()) store::CLOSE(*f);
  bench::leave_scratch_dir(dir);
  return 0;
}
