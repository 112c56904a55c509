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
#include "tests/support/tempdir.h"

namespace {

std::string shell(const std::string& cmd) {
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

bool have_tmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

class Program {
 public:
  explicit Program(const std::string& dir) : socket_("tamarind-e2e-ar-" + std::to_string(getpid())) {
    tmux("new-session -d -x 80 -y 25 -s t '" + std::string(TAMARIND_BINARY) + " --data " + dir +
         "' \\; set-option -t t remain-on-exit on");
  }
  ~Program() { tmux("kill-server"); }
  std::string tmux(const std::string& args) { return shell("tmux -L " + socket_ + " " + args + " 2>/dev/null"); }
  std::string screen() { return tmux("capture-pane -p -t t"); }
  void keys(const std::string& k) {
    tmux("send-keys -t t " + k);
    std::this_thread::sleep_for(std::chrono::milliseconds(k.find("Escape") != std::string::npos ? 400 : 120));
  }
  void text(const std::string& s) { keys("-l '" + s + "'"); }
  bool shows(const std::string& text) {
    for (int i = 0; i < 200; ++i) {
      if (screen().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  int exit_status() {
    for (int i = 0; i < 200; ++i) {
      std::string dead = tmux("display-message -p -t t '#{pane_dead} #{pane_dead_status}'");
      if (dead.rfind("1 ", 0) == 0) return std::atoi(dead.c_str() + 2);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
  }

 private:
  std::string socket_;
};

void prepare() {
  for (store::File* f : {&CUSTOMER, &INVHEAD, &MASTER}) {
    store::CREATE(*f);
    ASSERT_EQ(store::ERROR_CODE(), 0);
  }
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
}

void down(Program& p, int n) {
  for (int i = 0; i < n; ++i) p.keys("Down");
}

TEST(ReceivablesE2E, APaymentPostedReportedAndStatedToAMappedPrinter) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  testing_support::TempDataDir dir;
  prepare();
  {
    Program p(dir.path());
    ASSERT_TRUE(p.shows("Main Menu")) << p.screen();
    down(p, 2);
    p.keys("Enter");  // "4 - Enter Payments Received": the empty list goes into the form
    ASSERT_TRUE(p.shows("Record will be Added")) << p.screen();
    p.text("C1");
    p.keys("Enter");
    p.text("CHK100");
    p.keys("Enter");
    p.text("03/09/26");
    p.keys("Enter");
    p.text("100");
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
    p.text("C1");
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
}

}  // namespace
