#pragma once
// The SQLite side of the store benchmarks: running a statement, preparing one, stepping one that returns no
// row, and reading every column of a row as a caller filling its record would.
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
