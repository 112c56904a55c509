#pragma once
// Shared by the tests that run reports on small files: a fresh data directory with every file open and
// the company record in its buffer, report outputs kept in memory, a keyboard poll on a key script, and
// helpers to write expected printed text by hand (texts at 1-based columns).
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "output/report.h"
#include "store/dict.h"
#include "tests/support/memory_outputs.h"
#include "tests/support/tempdir.h"

namespace testing_support {

// One printed line: each text at its column, blanks between, then CR LF.
inline std::string line(std::initializer_list<std::pair<int, std::string>> parts) {
  std::string s;
  for (const auto& [col, text] : parts) {
    const std::size_t at = std::size_t(col - 1);
    if (s.size() < at + text.size()) s.resize(at + text.size(), ' ');
    s.replace(at, text.size(), text);
  }
  return s + "\r\n";
}
inline std::string empty_lines(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "\r\n";
  return s;
}
inline std::string pad(std::string s, std::size_t width) {
  s.resize(width, ' ');
  return s;
}
inline std::string dashes(int n) { return std::string(std::size_t(n), '-'); }
// The page fill before a footer: CR and n LF.
inline std::string fill(int n) { return "\r" + std::string(std::size_t(n), '\n'); }

// Creates every file afresh in the current directory and opens it shared.
inline void open_all_files() {
  for (store::File* f : store::all_files()) {
    if (f->mode() != store::OpenMode::Closed) store::CLOSE(*f);
    store::CREATE(*f);
    ASSERT_EQ(store::ERROR_CODE(), 0) << f->path();
    store::CLOSE(*f);
    store::SHARE(*f);
    ASSERT_EQ(store::ERROR_CODE(), 0) << f->path();
  }
}

class ReportFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    open_all_files();
    store::CLEAR_RECORD(MASTER);
    MAS::COMPANY = "ACME SUPPLY";
    MAS::ADR1 = "12 Harbour Road";
    MAS::ADR2 = "Port Town";
    MAS::PHONE = "(555)010-2000";
  }

  reports::RunEnv env() {
    return reports::RunEnv{&output_name, out.opener(), [this] { return next_key(); },
                           [this](const std::string& f) { viewed.push_back(f); }};
  }
  int next_key() {
    if (keys.empty()) return 0;
    const int k = keys.front();
    keys.erase(keys.begin());
    return k;
  }
  const std::string& printed() { return out.files["TEMP.TXT"]; }

  TempDataDir dir;
  MemoryOutputs out;
  std::string output_name = "TEMP.TXT";
  std::vector<int> keys;  // the keyboard poll after each band takes these, then finds none
  std::vector<std::string> viewed;
};

}  // namespace testing_support
