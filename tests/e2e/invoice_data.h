#pragma once
// The data directory of the end-to-end invoice tests: the customer, products and discount table of the
// worked example, a look at the files as another station would take it, and rows read off the screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "store/dict.h"
#include "tests/e2e/session.h"

namespace invoice_data {

using e2e::Session;
using store::Decimal;

inline Decimal dec(const char* s) { return *Decimal::parse(s); }

// Runs `f` in `dir` with the files shared, as one more station would.
inline void in_dir(const std::string& dir, const std::function<void()>& f) {
  const auto old = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  for (store::File* file : store::all_files()) store::SHARE(*file);
  f();
  for (store::File* file : store::all_files()) store::CLOSE(*file);
  std::filesystem::current_path(old);
}

template <typename Fill>
void add(store::File& file, Fill fill) {
  store::CLEAR_RECORD(file);
  fill();
  store::ADD(file);
  ASSERT_EQ(store::ERROR_CODE(), 0) << file.def.name;
}

// The customer, the three products and the discount table of the worked example.
inline void prepare(const std::string& dir) {
  const auto old = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  for (store::File* f : store::all_files()) store::CREATE(*f);
  add(CUSTOMER, [] {
    CUS::CODE = "C1";
    CUS::NAME = "First Customer";
    CUS::TAXSTATE = "NY";
    CUS::TAXRATE = dec(".0625");
  });
  const struct {
    const char *code, *price, *taxable, *discounts;
  } products[] = {{"P1", "12.5", "YES", "YES"}, {"P2", "20", "NO", "YES"}, {"P3", "10", "YES", "NO"}};
  for (const auto& p : products)
    add(PRODUCTS, [&] {
      PRO::CODE = p.code;
      PRO::DESC = std::string("Part ") + p.code;
      PRO::PRICE = dec(p.price);
      PRO::TAXABLE = p.taxable;
      PRO::DISCOUNTS = p.discounts;
      PRO::QTY_ON_HAND = Decimal(10);
      PRO::UNIT_MEASURE = "EA";
    });
  add(DISCOUNT, [] {
    DIS::BEG_AMT1 = dec("50"), DIS::DISC_PCT1 = dec(".02");
    DIS::BEG_AMT2 = dec("75"), DIS::DISC_PCT2 = dec(".04");
    DIS::BEG_AMT3 = dec("100"), DIS::DISC_PCT3 = dec(".07");
    DIS::BEG_AMT4 = dec("1000"), DIS::DISC_PCT4 = dec(".08");
    DIS::BEG_AMT5 = dec("5000"), DIS::DISC_PCT5 = dec(".09");
    DIS::BEG_AMT6 = dec("10000"), DIS::DISC_PCT6 = dec(".10");
  });
  for (store::File* f : store::all_files()) store::CLOSE(*f);
  std::filesystem::current_path(old);
}

// On disk: "number customer kind total" for each invoice.
inline std::vector<std::string> headers() {
  std::vector<std::string> out;
  store::SET(INV::KEY3);
  for (;;) {
    store::NEXT(INVHEAD);
    if (store::ERROR_CODE() != 0) return out;
    out.push_back(INV::INVNUMB.get().str() + " " + INV::CODE.trimmed() + " " + INV::SERV_PROD.str() + " " +
                  INV::TOTAL.get().fixed(2));
  }
}
// A screen line holding `label` followed, further right, by `value`.
inline bool row_shows(const std::string& screen, const std::string& label, const std::string& value) {
  std::size_t at = 0;
  while ((at = screen.find(label, at)) != std::string::npos) {
    const std::size_t end = screen.find('\n', at);
    if (screen.substr(at, end - at).find(value, label.size()) != std::string::npos) return true;
    at += label.size();
  }
  return false;
}
inline bool shows_row(Session& s, const std::string& label, const std::string& value) {
  return s.wait([&](const std::string& screen) { return row_shows(screen, label, value); });
}

}  // namespace invoice_data
