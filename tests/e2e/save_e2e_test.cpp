// The real program in tmux finishing invoices on two stations at once: a product invoice with freight and
// a payment at the counter saved to the main menu, and beside it a service invoice with a work description
// saved; the records and the printed copies on disk afterwards.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "store/dict.h"
#include "tests/e2e/invoice_data.h"
#include "tests/e2e/session.h"

namespace {

using e2e::DataDir;
using e2e::have_tmux;
using e2e::Session;
using namespace invoice_data;

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(SaveE2E, AProductInvoicePaidAtTheCounterAndAServiceInvoiceSavedOnTwoStations) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  DataDir dir;
  prepare(dir.path());
  in_dir(dir.path(), [] {
    add(MASTER, [] {
      MAS::COMPANY = "Tamarind Test";
      MAS::STINVNO = Decimal(1);
      MAS::INV_TYPE = "PLAIN-PAPER";
      MAS::PRENAME = "NO";
    });
  });
  Session a(dir.path()), b(dir.path());

  // Station A: product invoice 1 of the worked example's three lines, freight 12.50.
  ASSERT_TRUE(a.shows("2 - Create Product Invoice")) << a.screen();
  a.keys("Enter");
  ASSERT_TRUE(a.shows(" Invoice Header ")) << a.screen();
  a.keys("Enter C1 Enter Enter Enter Enter PO-1 Enter UPS Enter");
  for (const char* line : {"P1 Enter Enter 3 Enter 3 Enter Enter", "IC P2 Enter Enter 2 Enter 2 Enter Enter",
                           "IC P3 Enter Enter 1 Enter 1 Enter Enter"}) {
    ASSERT_TRUE(a.shows("F3=Freight")) << a.screen();
    a.keys(line);
  }
  ASSERT_TRUE(shows_row(a, "Invoice Total $", " 87.37")) << a.screen();
  a.keys("F3");
  ASSERT_TRUE(a.shows("Please Enter Freight Charges")) << a.screen();
  a.keys("12.5 Enter");
  ASSERT_TRUE(shows_row(a, "Freight Chg", " 12.50")) << a.screen();
  ASSERT_TRUE(shows_row(a, "Invoice Total $", " 99.87")) << a.screen();

  // F5: the customer has no payments yet, so the payment form opens at once; the change due shows.
  a.keys("F5");
  ASSERT_TRUE(a.shows("Please Enter Chk # or Type 'Cash Pmt' :")) << a.screen();
  a.keys("'Cash Pmt' Enter Enter 100 Enter");
  ASSERT_TRUE(shows_row(a, "Customers Change", " -0.13")) << a.screen();
  a.keys("Enter");  // the pause: the payment is written and saving opens
  ASSERT_TRUE(a.shows("How many Packing List Would You Like to Print")) << a.screen();

  // Station B meanwhile: service invoice 2 with a work description and one line.
  ASSERT_TRUE(b.shows("3 - Create Service Invoice")) << b.screen();
  b.keys("Down Enter");
  ASSERT_TRUE(b.shows("Invoice Listing")) << b.screen();
  b.keys("IC");
  ASSERT_TRUE(b.shows("Service Invoice Header Information")) << b.screen();
  b.keys("Enter C1 Enter Enter Enter F5");
  ASSERT_TRUE(b.shows("Please Enter The Work Description Below")) << b.screen();
  b.keys("'Replaced the pump' Enter 'Tested the seals' C-j");
  ASSERT_TRUE(b.shows("Press F5 for Work Description")) << b.screen();
  b.keys("PO-9 Enter");
  ASSERT_TRUE(b.shows("Working On SERVICE INVOICE # :")) << b.screen();
  b.keys("Enter Labour Enter 2.5 Enter 40 Enter Right Enter");
  ASSERT_TRUE(shows_row(b, "Invoice Total  $", " 106.25")) << b.screen();
  b.keys("F10");
  ASSERT_TRUE(b.shows("How many Invoices Would You Like to Print :")) << b.screen();

  // Both save, one after the other: A two invoices and one packing list, B one invoice; each lands on the
  // main menu.
  a.keys("2 Enter 1 Enter Enter");
  ASSERT_TRUE(a.shows("2 - Create Product Invoice")) << a.screen();
  EXPECT_TRUE(a.gone("Invoice Listing")) << a.screen();
  b.keys("1 Enter Enter");
  ASSERT_TRUE(b.shows("2 - Create Product Invoice")) << b.screen();
  EXPECT_TRUE(b.gone("Invoice Listing")) << b.screen();

  in_dir(dir.path(), [] {
    EXPECT_EQ(headers(), (std::vector<std::string>{"1 C1 P 99.87", "2 C1 S 106.25"}));
    store::CLEAR_RECORD(INVHEAD);
    INV::INVNUMB = Decimal(1);
    store::GET(INVHEAD, INV::KEY3);
    EXPECT_EQ(INV::FREIGHT.get().fixed(2), "12.50");
    EXPECT_TRUE(INV::POSTED.blank());
    EXPECT_TRUE(INV::CLEAR_IT.blank());  // saved: no longer marked as a new invoice, so it is posted
    INV::INVNUMB = Decimal(2);
    store::GET(INVHEAD, INV::KEY3);
    EXPECT_TRUE(INV::CLEAR_IT.blank());
    EXPECT_EQ(INV::MEMO.str().substr(0, 74).find("Replaced the pump"), 0u);
    EXPECT_EQ(INV::MEMO.str().substr(74, 74).find("Tested the seals"), 0u);
    EXPECT_EQ(INV::TAX.get().fixed(2), "6.25");
    store::SET(PAY::PAYCODE);
    store::NEXT(PAYMENTS);
    ASSERT_EQ(store::ERROR_CODE(), 0);
    EXPECT_EQ(PAY::CODE.trimmed() + "|" + PAY::CHECK.trimmed() + "|" + PAY::AMOUNT.get().fixed(2) + "|" +
                  PAY::POSTED.str(),
              "C1|Cash Pmt|99.87| ");  // 100.00 tendered: what pays the invoice, the change handed back
    EXPECT_EQ(PAY::DATE.get(), store::today());
    store::NEXT(PAYMENTS);
    EXPECT_EQ(store::ERROR_CODE(), 33);  // one payment
    store::GET(MASTER, 1);
    EXPECT_EQ(MAS::STINVNO.get(), Decimal(3));  // both saved invoices were the expected ones in turn
  });
  std::ifstream prn(dir.path() + "/PRN.PRN", std::ios::binary);
  std::stringstream printed;
  printed << prn.rdbuf();
  EXPECT_EQ(count(printed.str(), "* *   INVOICE   * *"), 3u) << printed.str();
  EXPECT_EQ(count(printed.str(), "This is a Packing List"), 1u);
  EXPECT_EQ(count(printed.str(), "Replaced the pump"), 1u);
}

}  // namespace
