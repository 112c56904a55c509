// The real program in tmux at 80x25 on a data directory holding a customer and an invoice, with LPT1 mapped
// to a file: a payment entered, the invoice and the payment posted, the A/R report and the customer's
// statement printed to the mapped file; then the files on disk.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "store/decimal.h"
#include "store/dict.h"
#include "tests/e2e/session.h"
#include "tests/support/tempdir.h"

namespace {

using e2e::Session;

bool have_tmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

void text(Session& s, const std::string& t) { s.keys("-l '" + t + "'"); }
void down(Session& s, int n) {
  for (int i = 0; i < n; ++i) s.keys("Down");
}

// A customer, an invoice of 250.00 and the company record; LPT1 mapped to printed.txt.
void prepare(const std::string& dir) {
  const auto here = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  for (store::File* f : {&CUSTOMER, &INVHEAD, &MASTER}) store::CREATE(*f);
  store::CLEAR_RECORD(CUSTOMER);
  CUS::CODE = "C1";
  CUS::NAME = "Jane Doe";
  CUS::TERMS = "Net 30";
  store::ADD(CUSTOMER);
  store::CLEAR_RECORD(INVHEAD);
  INV::INVNUMB = store::Decimal(1001);
  INV::CODE = "C1";
  INV::BILLDATE = store::day_number(2026, 3, 2);
  INV::TOTAL = *store::Decimal::parse("250.00");
  INV::SERV_PROD = "P";
  store::ADD(INVHEAD);
  store::CLEAR_RECORD(MASTER);
  MAS::COMPANY = "ACME SUPPLY";
  store::ADD(MASTER);
  for (store::File* f : {&CUSTOMER, &INVHEAD, &MASTER}) store::CLOSE(*f);
  std::ofstream("TAMARIND.INI") << "LPT1 = printed.txt\n";
  std::filesystem::current_path(here);
}

TEST(ReceivablesE2E, APaymentPostedReportedAndStatedToAMappedPrinter) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  Session p(prepare);
  {
    ASSERT_TRUE(p.shows("Main Menu")) << p.screen();
    down(p, 2);
    p.keys("Enter");  // "4 - Enter Payments Received": the empty list goes into the form
    ASSERT_TRUE(p.shows("Record will be Added")) << p.screen();
    text(p, "C1");
    p.keys("Enter");
    text(p, "CHK100");
    p.keys("Enter");
    text(p, "03/09/26");
    p.keys("Enter");
    text(p, "100");
    p.keys("Enter");
    ASSERT_TRUE(p.shows("CHK100")) << p.screen();  // back on the list
    p.keys("C-c");
    ASSERT_TRUE(p.shows("Main Menu")) << p.screen();

    down(p, 3);
    p.keys("Enter");  // "7 - Update Data Files"
    ASSERT_TRUE(p.shows("File Maintenance")) << p.screen();
    down(p, 10);
    p.keys("Enter");  // "B)..Post to A/R"
    p.keys("Escape");
    ASSERT_TRUE(p.shows("Main Menu")) << p.screen();

    p.keys("Up");
    p.keys("Up");
    p.keys("Enter");  // "5 - Print Reports Menu"
    ASSERT_TRUE(p.shows("Report Menu")) << p.screen();
    down(p, 10);
    p.keys("Enter");  // "B - Print A/R Report"
    ASSERT_TRUE(p.shows("Please Select Output Device")) << p.screen();
    p.keys("Down");
    p.keys("Enter");
    p.keys("Enter");  // LPT1, ready
    ASSERT_TRUE(p.shows("Report Menu")) << p.screen();
    p.keys("Down");
    p.keys("Enter");  // "C - Print a Customer Statement"
    ASSERT_TRUE(p.shows("Which Customer")) << p.screen();
    text(p, "C1");
    p.keys("Enter");
    p.keys("Enter");
    p.keys("Enter");  // LPT1 (the device chosen last), ready
    ASSERT_TRUE(p.shows("Report Menu")) << p.screen();
    p.keys("Escape");
    ASSERT_TRUE(p.shows("Main Menu")) << p.screen();
    down(p, 3);
    p.keys("Enter");  // "8 - Quit Tamarind"
    EXPECT_EQ(p.exit_status(), 0) << p.screen();
  }

  const auto here = std::filesystem::current_path();
  std::filesystem::current_path(p.dir());
  const std::string printed = testing_support::read_file("printed.txt");
  EXPECT_NE(printed.find("Accounts Receivable Report"), std::string::npos) << printed;
  EXPECT_NE(printed.find("Jane Doe"), std::string::npos);
  EXPECT_NE(printed.find("      150.00\r\n"), std::string::npos);  // 250.00 invoiced, 100.00 paid
  EXPECT_NE(printed.find("Statement of Account"), std::string::npos);
  EXPECT_NE(printed.find("INVOICE 1001"), std::string::npos);
  EXPECT_NE(printed.find("CHK100"), std::string::npos);
  EXPECT_NE(printed.find("  -100.00\r\n"), std::string::npos);
  EXPECT_NE(printed.find("Balance Due ---------->          150.00"), std::string::npos);

  for (store::File* f : {&CUSTOMER, &INVHEAD, &PAYMENTS, &AR_DET}) store::SHARE(*f);
  store::SET(PAY::PAYCODE);
  store::NEXT(PAYMENTS);
  ASSERT_EQ(store::ERROR_CODE(), 0);
  EXPECT_EQ(PAY::CHECK, "CHK100");
  EXPECT_EQ(PAY::AMOUNT.get(), store::Decimal(100));
  EXPECT_EQ(PAY::POSTED, "*");
  store::SET(INV::KEY3);
  store::NEXT(INVHEAD);
  EXPECT_EQ(INV::POSTED, "*");
  store::CLEAR_RECORD(CUSTOMER);
  CUS::CODE = "C1";
  store::GET(CUSTOMER, CUS::KEY1);
  EXPECT_EQ(CUS::OWES_US.get().fixed(2), "150.00");
  store::SET(AR_::AR_KEY);
  int journal = 0;
  for (store::NEXT(AR_DET); store::ERROR_CODE() == 0; store::NEXT(AR_DET)) ++journal;
  EXPECT_EQ(journal, 2);
  for (store::File* f : store::all_files())
    if (f->mode() != store::OpenMode::Closed) store::CLOSE(*f);
  std::filesystem::current_path(here);
}

}  // namespace
