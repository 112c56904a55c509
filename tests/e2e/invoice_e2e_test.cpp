// The real program in tmux writing product invoices: a new invoice with three lines, its totals on the
// screen and its records on disk, a second station numbering and invoicing beside it, and a new invoice
// that is left unsaved taking its lines and their stock with it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "store/dict.h"
#include "tests/e2e/session.h"

namespace {

using e2e::DataDir;
using e2e::have_tmux;
using e2e::Session;
using store::Decimal;

Decimal dec(const char* s) { return *Decimal::parse(s); }

// Runs `f` in `dir` with the files shared, as one more station would.
void in_dir(const std::string& dir, const std::function<void()>& f) {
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
void prepare(const std::string& dir) {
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

// On disk: "number customer kind total" for each invoice; "invoice product qty" for each line; stock.
std::vector<std::string> headers() {
  std::vector<std::string> out;
  store::SET(INV::KEY3);
  for (;;) {
    store::NEXT(INVHEAD);
    if (store::ERROR_CODE() != 0) return out;
    out.push_back(INV::INVNUMB.get().str() + " " + INV::CODE.trimmed() + " " + INV::SERV_PROD.str() + " " +
                  INV::TOTAL.get().fixed(2));
  }
}
std::vector<std::string> lines() {
  std::vector<std::string> out;
  store::SET(BOD::KEY6);
  for (;;) {
    store::NEXT(BODY);
    if (store::ERROR_CODE() != 0) return out;
    out.push_back(BOD::INVNUMB.get().str() + " " + BOD::PRODUCT.trimmed() + " " + BOD::QTYSHP.get().str());
  }
}
std::vector<long long> stock() {
  std::vector<long long> out;
  store::SET(PRO::KEY2);
  for (;;) {
    store::NEXT(PRODUCTS);
    if (store::ERROR_CODE() != 0) return out;
    out.push_back(PRO::QTY_ON_HAND.get().round_to_int());
  }
}

// A screen line holding `label` followed, further right, by `value`.
bool row_shows(const std::string& screen, const std::string& label, const std::string& value) {
  std::size_t at = 0;
  while ((at = screen.find(label, at)) != std::string::npos) {
    const std::size_t end = screen.find('\n', at);
    if (screen.substr(at, end - at).find(value, label.size()) != std::string::npos) return true;
    at += label.size();
  }
  return false;
}
bool shows_row(Session& s, const std::string& label, const std::string& value) {
  return s.wait([&](const std::string& screen) { return row_shows(screen, label, value); });
}

// The header form from the invoice number on: customer C1, no salesman, a purchase order and a carrier.
void fill_header(Session& s) {
  s.keys("Enter C1 Enter Enter Enter Enter PO-1 Enter UPS Enter");
}
// The line form: product, description as filled in, quantities, the price as filled in.
void fill_line(Session& s, const std::string& product, const std::string& qty) {
  s.keys(product + " Enter Enter " + qty + " Enter " + qty + " Enter Enter");
}

TEST(InvoiceE2E, AnInvoiceOfThreeLinesBesideASecondStation) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  DataDir dir;
  prepare(dir.path());
  Session a(dir.path());
  ASSERT_TRUE(a.shows("2 - Create Product Invoice")) << a.screen();
  a.keys("Enter");  // the list is empty: invoice 1 starts at once
  ASSERT_TRUE(a.shows(" Invoice Header ")) << a.screen();
  ASSERT_TRUE(a.shows("Record will be Added")) << a.screen();
  fill_header(a);
  ASSERT_TRUE(a.shows("Product Code :")) << a.screen();  // no lines yet: the line form opens at once
  fill_line(a, "P1", "3");
  ASSERT_TRUE(a.shows("Insert=Add")) << a.screen();
  a.keys("IC");
  fill_line(a, "P2", "2");
  a.keys("IC");
  fill_line(a, "P3", "1");
  ASSERT_TRUE(shows_row(a, "Invoice Total $", " 87.37")) << a.screen();
  const std::string screen = a.screen();
  EXPECT_TRUE(row_shows(screen, "Taxable Amt", " 47.50")) << screen;
  EXPECT_TRUE(row_shows(screen, "Non Taxable", " 40.00")) << screen;
  EXPECT_TRUE(row_shows(screen, "Sales Tax (NY)", " 2.97")) << screen;
  EXPECT_TRUE(row_shows(screen, "Discount Amt", " -3.10")) << screen;
  EXPECT_TRUE(row_shows(screen, "Total of Items Subject to Discount :", " 77.50")) << screen;
  EXPECT_TRUE(row_shows(screen, "Invoice #", " 1:")) << screen;

  // A second station meanwhile: the list shows invoice 1, Insert gives 2, one line of P1.
  Session b(dir.path());
  ASSERT_TRUE(b.shows("2 - Create Product Invoice")) << b.screen();
  b.keys("Enter");
  ASSERT_TRUE(b.shows("Invoice Listing")) << b.screen();
  ASSERT_TRUE(shows_row(b, "     1 P", " C1")) << b.screen();
  b.keys("IC");
  ASSERT_TRUE(b.shows(" Invoice Header ")) << b.screen();
  fill_header(b);
  ASSERT_TRUE(b.shows("Product Code :")) << b.screen();
  fill_line(b, "P1", "2");
  ASSERT_TRUE(shows_row(b, "Invoice Total $", " 26.56")) << b.screen();  // 25.00 + tax 1.5625, no tier reached
  EXPECT_TRUE(row_shows(b.screen(), "Invoice #", " 2:")) << b.screen();

  in_dir(dir.path(), [] {
    EXPECT_EQ(headers(), (std::vector<std::string>{"1 C1 P 87.37", "2 C1 P 26.56"}));
    EXPECT_EQ(lines(), (std::vector<std::string>{"1 P1 3", "1 P2 2", "1 P3 1", "2 P1 2"}));
    EXPECT_EQ(stock(), (std::vector<long long>{5, 8, 9}));
  });

  // F10 opens nothing yet; the line screen stays. Leaving the header form gives the unsaved invoice up,
  // with its lines and their stock.
  a.keys("F10");
  EXPECT_TRUE(shows_row(a, "Invoice Total $", " 87.37")) << a.screen();
  a.keys("Escape");
  ASSERT_TRUE(a.shows("Record will be Changed")) << a.screen();
  a.keys("C-c");
  ASSERT_TRUE(a.shows("Invoice Listing")) << a.screen();
  in_dir(dir.path(), [] {
    EXPECT_EQ(headers(), (std::vector<std::string>{"2 C1 P 26.56"}));
    EXPECT_EQ(lines(), (std::vector<std::string>{"2 P1 2"}));
    EXPECT_EQ(stock(), (std::vector<long long>{8, 10, 10}));
  });
}

}  // namespace
