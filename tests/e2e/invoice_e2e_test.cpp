// The real program in tmux writing product invoices: a new invoice with three lines, its totals on the
// screen and its records on disk, a second station numbering and invoicing beside it, and a new invoice
// that is left unsaved taking its lines and their stock with it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "store/dict.h"
#include "tests/e2e/invoice_data.h"
#include "tests/e2e/session.h"

namespace {

using e2e::DataDir;
using e2e::have_tmux;
using e2e::Session;
using store::Decimal;
using namespace invoice_data;

// On disk: "invoice product qty" for each line; stock.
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

  // F10 opens saving; Esc there goes back to the line screen. Leaving the header form gives the unsaved
  // invoice up, with its lines and their stock.
  a.keys("F10");
  ASSERT_TRUE(a.shows("How many Invoices Would You Like to Print")) << a.screen();
  a.keys("Escape");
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
