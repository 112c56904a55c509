#pragma once
// The SQLite side of the store benchmarks: opening a database tuned as a user would in the store's durability
// class, running a statement, preparing one, stepping one that returns no row, and reading every column of a
// row as a caller filling its record would.
#include <errno.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace bench::sql {

// Ends the program (or the forked station) after a failed SQLite call: "<program>: what".
[[noreturn]] inline void fail(const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, what.c_str());
  std::fflush(nullptr);
  _exit(1);
}

inline void exec(sqlite3* db, const char* sql) {
  char* msg = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &msg) != SQLITE_OK) fail(std::string(sql) + ": " + (msg ? msg : "?"));
}

// Opens (or makes) the database `path` in the store's durability class, at its best in that class: a write
// reported done survives the death of the process, not that of the machine, so journal_mode=WAL with
// synchronous=OFF (journal_mode=OFF would not be the same promise: a process killed in the middle of a write
// can leave the database damaged); a page cache of `cache_kib` KiB, and the database file mapped into memory
// (mmap_size 1 GiB), so reads of pages beyond the cache cost no system call. `busy_ms` is how long a
// statement waits for another connection's lock.
inline sqlite3* open_tuned(const char* path, long cache_kib, int busy_ms = 0) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path, &db) != SQLITE_OK) fail(std::string("sqlite3_open ") + path);
  if (busy_ms > 0) sqlite3_busy_timeout(db, busy_ms);
  exec(db, "PRAGMA journal_mode=WAL");
  exec(db, "PRAGMA synchronous=OFF");
  exec(db, ("PRAGMA cache_size=-" + std::to_string(cache_kib)).c_str());
  exec(db, "PRAGMA mmap_size=1073741824");
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA mmap_size", -1, &st, nullptr) != SQLITE_OK || sqlite3_step(st) != SQLITE_ROW ||
      sqlite3_column_int64(st, 0) != 1073741824)
    fail("this SQLite does not map 1 GiB of the database (mmap_size)");
  sqlite3_finalize(st);
  return db;
}

inline sqlite3_stmt* prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) fail(std::string(sql) + ": " + sqlite3_errmsg(db));
  return st;
}

inline void step_done(sqlite3* db, sqlite3_stmt* st) {
  if (sqlite3_step(st) != SQLITE_DONE) fail(std::string("step: ") + sqlite3_errmsg(db));
  sqlite3_reset(st);
}

// Reads every column of the current row; the sum only keeps the reads from being optimised away.
inline std::uint64_t fetch_row(sqlite3_stmt* st) {
  std::uint64_t s = 0;
  const int cols = sqlite3_column_count(st);
  for (int c = 0; c < cols; ++c) {
    const int type = sqlite3_column_type(st, c);
    if (type == SQLITE_INTEGER) {
      s += std::uint64_t(sqlite3_column_int64(st, c));
    } else if (type == SQLITE_FLOAT) {
      s += std::uint64_t(sqlite3_column_double(st, c));
    } else {
      const unsigned char* t = sqlite3_column_text(st, c);
      s += std::uint64_t(sqlite3_column_bytes(st, c)) + (t ? t[0] : 0);
    }
  }
  return s;
}

}  // namespace bench::sql
