#pragma once
// A data directory with a customer, two products and the discount table of the worked example, a key
// script for the screens, and ways to look at the invoice files as they are on disk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/open_files.h"
#include "common/globals.h"
#include "store/dict.h"
#include "tests/support/station.h"
#include "tests/support/tempdir.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "ui/script_backend.h"

namespace billing_test {

using store::Decimal;
using testing_support::hear;
using testing_support::Station;
using testing_support::tell;
namespace key = ui::key;

inline Decimal dec(const char* s) { return *Decimal::parse(s); }

inline bool on_screen(const std::string& s) {
  for (int r = 1; r <= ui::kRows; ++r) {
    std::string row;
    for (int c = 1; c <= ui::kCols; ++c) row += char(ui::screen().cells.at(r, c).ch);
    if (row.find(s) != std::string::npos) return true;
  }
  return false;
}

inline std::string screen_text(int row, int col, int n) {
  std::string s;
  for (int c = col; c < col + n; ++c) s += char(ui::screen().cells.at(row, c).ch);
  return s;
}

template <typename Fill>
std::int32_t add(store::File& f, Fill fill) {
  store::CLEAR_RECORD(f);
  fill();
  store::ADD(f);
  EXPECT_EQ(store::ERROR_CODE(), 0) << f.def.name;
  return store::POINTER(f);
}

inline void add_product(const char* code, const char* price, bool taxable, bool discounts, int on_hand) {
  add(PRODUCTS, [&] {
    PRO::CODE = code;
    PRO::DESC = std::string("Part ") + code;
    PRO::PRICE = dec(price);
    PRO::TAXABLE = taxable ? "YES" : "NO";
    PRO::DISCOUNTS = discounts ? "YES" : "NO";
    PRO::QTY_ON_HAND = Decimal(on_hand);
    PRO::UNIT_MEASURE = "EA";
  });
}

// The quantity on hand of a product as it is on disk.
inline long long on_hand(const char* code) {
  const PRO::Record mine = PRO::RECORD;
  store::CLEAR_RECORD(PRODUCTS);
  PRO::CODE = code;
  store::GET(PRODUCTS, PRO::KEY2);
  EXPECT_EQ(store::ERROR_CODE(), 0) << code;
  const long long q = PRO::QTY_ON_HAND.get().round_to_int();
  PRO::RECORD = mine;
  return q;
}

// An invoice header on disk (and in the buffer); returns its record number.
inline std::int32_t add_invoice(int number, const char* kind = "P", const char* customer = "C1") {
  return add(INVHEAD, [&] {
    INV::INVNUMB = Decimal(number);
    INV::CODE = customer;
    INV::SERV_PROD = kind;
  });
}

// The header of invoice `number` as it is on disk (into the buffer); false when there is none.
inline bool read_invoice(int number) {
  store::CLEAR_RECORD(INVHEAD);
  INV::INVNUMB = Decimal(number);
  store::GET(INVHEAD, INV::KEY3);
  return store::ERROR_CODE() == 0;
}

// The body of another station that holds the header of invoice 1 until it is killed: it says 'h' once it
// holds it ('x' when it could not).
inline void hold_invoice_1(int in, int out) {
  for (store::File* f : store::all_files()) store::SHARE(*f);
  read_invoice(1);
  store::HOLD(INVHEAD);
  store::GET(INVHEAD, store::POINTER(INVHEAD));
  tell(out, store::ERROR_CODE() == 0 ? 'h' : 'x');
  hear(in);
}

// The numbers of every invoice on disk, in number order.
inline std::vector<long long> invoice_numbers() {
  std::vector<long long> out;
  store::SET(INV::KEY3);
  for (;;) {
    store::NEXT(INVHEAD);
    if (store::ERROR_CODE() != 0) return out;
    out.push_back(INV::INVNUMB.get().round_to_int());
  }
}

// The lines of invoice `number` on disk: "product x qty shipped" each.
inline std::vector<std::string> lines_of(int number) {
  std::vector<std::string> out;
  store::CLEAR_RECORD(BODY);
  BOD::INVNUMB = Decimal(number);
  store::SET(BOD::KEY6, BOD::KEY6);
  for (;;) {
    store::NEXT(BODY);
    if (store::ERROR_CODE() != 0 || BOD::INVNUMB.get() != Decimal(number)) return out;
    out.push_back(BOD::PRODUCT.trimmed() + " x " + BOD::QTYSHP.get().str());
  }
}

// A product line of invoice `number` on disk with its amounts (the line form's arithmetic), stock untouched.
inline void add_product_line(int number, const char* product, int qty, const char* price, bool taxable,
                             bool discounts) {
  add(BODY, [&] {
    BOD::INVNUMB = Decimal(number);
    BOD::PRODUCT = product;
    BOD::QTYORD = Decimal(qty);
    BOD::QTYSHP = Decimal(qty);
    BOD::PRICE = dec(price);
    const Decimal e = Decimal(qty) * dec(price);
    (taxable ? BOD::TAXABLE_TOT : BOD::NONTAX_TOT) = e;
    if (discounts) BOD::SUB_2_DISC = e;
    BOD::TAXABLE = taxable ? "YES" : "NO";
  });
}

// The company record, created or changed.
inline void set_company(int stinvno, const char* inv_type = "PLAIN-PAPER") {
  store::GET(MASTER, 1);
  const bool found = store::ERROR_CODE() == 0;
  if (!found) store::CLEAR_RECORD(MASTER), MAS::COMPANY = "Tamarind Test";
  MAS::STINVNO = Decimal(stinvno);
  MAS::INV_TYPE = inv_type;
  found ? store::PUT(MASTER) : store::ADD(MASTER);
  EXPECT_EQ(store::ERROR_CODE(), 0);
}

// MAS:STINVNO as it is on disk.
inline long long stored_stinvno() {
  const MAS::Record mine = MAS::RECORD;
  store::GET(MASTER, 1);
  const long long n = store::ERROR_CODE() == 0 ? MAS::STINVNO.get().round_to_int() : -1;
  MAS::RECORD = mine;
  return n;
}

class BillingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::screen().reset();
    ui::screen().set_backend(&script);
    tamarind::G_OPENFILES();
    tamarind::ACTION = 0;
    tamarind::MESSAGE = "";
    add(CUSTOMER, [] {
      CUS::CODE = "C1";
      CUS::NAME = "First Customer";
      CUS::TAXSTATE = "NY";
      CUS::TAXRATE = dec(".0625");
    });
    add_product("P1", "12.5", true, true, 10);
    add_product("P2", "20", false, true, 10);
    add_product("P3", "10", true, false, 10);
    add(DISCOUNT, [] {
      const char* tiers[6][2] = {{"50", ".02"}, {"75", ".04"}, {"100", ".07"},
                                 {"1000", ".08"}, {"5000", ".09"}, {"10000", ".10"}};
      store::Dec<9, 2>* from[] = {&DIS::BEG_AMT1, &DIS::BEG_AMT2, &DIS::BEG_AMT3,
                                  &DIS::BEG_AMT4, &DIS::BEG_AMT5, &DIS::BEG_AMT6};
      store::Dec<5, 4>* rate[] = {&DIS::DISC_PCT1, &DIS::DISC_PCT2, &DIS::DISC_PCT3,
                                  &DIS::DISC_PCT4, &DIS::DISC_PCT5, &DIS::DISC_PCT6};
      for (int i = 0; i < 6; ++i) {
        *from[i] = dec(tiers[i][0]);
        *rate[i] = dec(tiers[i][1]);
      }
    });
    // the customer of the invoices is in its buffer, as the header form leaves it
    store::CLEAR_RECORD(CUSTOMER);
    CUS::CODE = "C1";
    store::GET(CUSTOMER, CUS::KEY1);
  }
  void TearDown() override {
    ui::screen().set_backend(nullptr);
    ui::screen().reset();
  }

 public:
  // Runs a procedure on the script and expects it to use up every key.
  void run(void (*proc)()) {
    proc();
    EXPECT_TRUE(script.done()) << "keys left over";
  }

  testing_support::TempDataDir dir;
  ui::ScriptBackend script;
};

}  // namespace billing_test
