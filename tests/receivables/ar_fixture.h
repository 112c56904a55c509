#pragma once
// Shared by the receivables tests: a fresh data directory with every file open, report outputs kept in
// memory, and small writers of customers, invoices, payments and journal records.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "output/report.h"
#include "store/decimal.h"
#include "store/dict.h"
#include "tests/reports/memory_outputs.h"
#include "tests/support/tempdir.h"
#include "ui/screen.h"

namespace ar_test {

inline store::Decimal money(const char* text) { return *store::Decimal::parse(text); }
inline std::int32_t day(int d) { return store::day_number(2026, 3, d); }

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

inline void add_customer(const char* code, const char* name, const char* owes = "0", const char* terms = "") {
  store::CLEAR_RECORD(CUSTOMER);
  CUS::CODE = code;
  CUS::NAME = name;
  CUS::OWES_US = money(owes);
  CUS::TERMS = terms;
  store::ADD(CUSTOMER);
  ASSERT_EQ(store::ERROR_CODE(), 0) << code;
}

// An invoice header; `side` "P" or "S" (blank: a placeholder that only reserves its number).
inline void add_invoice(int number, const char* code, std::int32_t billdate, const char* total,
                        const char* side = "P", const char* posted = "") {
  store::CLEAR_RECORD(INVHEAD);
  INV::INVNUMB = store::Decimal(number);
  INV::CODE = code;
  INV::BILLDATE = billdate;
  INV::TOTAL = money(total);
  INV::SERV_PROD = side;
  INV::POSTED = posted;
  store::ADD(INVHEAD);
  ASSERT_EQ(store::ERROR_CODE(), 0) << number;
}

inline void add_payment(const char* code, const char* check, std::int32_t date, const char* amount,
                        const char* posted = "") {
  store::CLEAR_RECORD(PAYMENTS);
  PAY::CODE = code;
  PAY::CHECK = check;
  PAY::DATE = date;
  PAY::AMOUNT = money(amount);
  PAY::POSTED = posted;
  store::ADD(PAYMENTS);
  ASSERT_EQ(store::ERROR_CODE(), 0) << code;
}

inline void add_journal(const char* code, std::int32_t date, const char* amount, const char* text) {
  store::CLEAR_RECORD(AR_DET);
  AR_::CODE = code;
  AR_::DATE = date;
  AR_::AMOUNT = money(amount);
  AR_::PMT_OR_CHG = text;
  store::ADD(AR_DET);
  ASSERT_EQ(store::ERROR_CODE(), 0) << code;
}

// The journal in key order, one line per record: "CODE|day of March|amount|description".
inline std::vector<std::string> journal() {
  std::vector<std::string> out;
  store::SET(AR_::AR_KEY);
  for (;;) {
    store::NEXT(AR_DET);
    if (store::ERROR_CODE() != 0) break;
    const auto ymd = store::from_day_number(AR_::DATE.get());
    out.push_back(AR_::CODE.trimmed() + "|" + std::to_string(ymd.day) + "|" + AR_::AMOUNT.get().fixed(2) + "|" +
                  AR_::PMT_OR_CHG.str());
  }
  return out;
}

// The posting flags of a file in key order, one character per record ("?" for one held elsewhere).
inline std::string flags(store::File& f, const store::Key& k, const store::Str<1>& flag) {
  std::string out;
  store::SET(k);
  for (;;) {
    store::NEXT(f);
    if (store::ERROR_CODE() == 43) {
      out += '?';
      store::SKIP(f, 1);
      continue;
    }
    if (store::ERROR_CODE() != 0) break;
    out += flag.str();
  }
  return out;
}
inline std::string invoice_flags() { return flags(INVHEAD, INV::KEY3, INV::POSTED); }
inline std::string payment_flags() { return flags(PAYMENTS, PAY::PAYCODE, PAY::POSTED); }

inline std::string balance_of(const char* code) {
  store::CLEAR_RECORD(CUSTOMER);
  CUS::CODE = code;
  store::GET(CUSTOMER, CUS::KEY1);
  return store::ERROR_CODE() == 0 ? CUS::OWES_US.get().fixed(2) : "missing";
}

class ArFiles : public ::testing::Test {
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

  testing_support::TempDataDir dir;
  testing_support::MemoryOutputs out;
  std::string output_name = "TEMP.TXT";
  std::vector<int> keys;  // the keyboard poll after each band takes these, then finds none
  std::vector<std::string> viewed;
};

// Expected printed text: each text at its 1-based column, then CR LF.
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
inline std::string fill(int n) { return "\r" + std::string(std::size_t(n), '\n'); }

// The screen, for the tests that run the screens on a key script.
inline std::string row_text(int r) {
  std::string row;
  for (int c = 1; c <= ui::kCols; ++c) row += char(ui::screen().cells.at(r, c).ch);
  return row;
}
inline bool on_screen(const std::string& s) {
  for (int r = 1; r <= ui::kRows; ++r)
    if (row_text(r).find(s) != std::string::npos) return true;
  return false;
}

}  // namespace ar_test
