#pragma once
// Shared by the receivables tests: the report fixture, and small writers of customers, invoices, payments
// and journal records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "output/report.h"
#include "receivables/ar.h"
#include "store/decimal.h"
#include "store/dict.h"
#include "tests/support/report_fixture.h"
#include "ui/screen.h"

namespace ar_test {

inline store::Decimal money(const char* text) { return *store::Decimal::parse(text); }
inline std::int32_t day(int d) { return store::day_number(2026, 3, d); }

using testing_support::dashes;
using testing_support::empty_lines;
using testing_support::fill;
using testing_support::line;
using testing_support::open_all_files;
using testing_support::pad;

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

// The journal records the invoices and payments give, sorted.
inline std::vector<std::string> expected_journal() {
  std::vector<std::string> out;
  auto line = [](const AR_::Record& j) {
    return j.CODE.trimmed() + "|" + std::to_string(store::from_day_number(j.DATE.get()).day) + "|" +
           j.AMOUNT.get().fixed(2) + "|" + j.PMT_OR_CHG.str();
  };
  store::SET(INV::KEY3);
  for (store::NEXT(INVHEAD); store::ERROR_CODE() == 0; store::NEXT(INVHEAD))
    out.push_back(line(*tamarind::receivables::journal_of_invoice()));
  store::SET(PAY::PAYCODE);
  for (store::NEXT(PAYMENTS); store::ERROR_CODE() == 0; store::NEXT(PAYMENTS))
    out.push_back(line(*tamarind::receivables::journal_of_payment()));
  std::sort(out.begin(), out.end());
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

using ArFiles = testing_support::ReportFixture;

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
