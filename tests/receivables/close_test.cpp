// The close of the period: the steps in their order on a fixture and the files afterwards; refused while
// another station has a file open or while something cannot be posted; cut off at every step (and killed at
// random moments) and run again, it ends as a close that ran through. Then the screen: NO and Esc change
// nothing, YES closes through the device choices.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "common/globals.h"
#include "output/report_output.h"
#include "receivables/ar.h"
#include "receivables/receivables.h"
#include "store/datafile.h"
#include "tests/receivables/ar_fixture.h"
#include "tests/support/data_files.h"
#include "tests/support/station.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "ui/script_backend.h"

namespace {

using namespace ar_test;
using testing_support::hear;
using testing_support::Station;
using testing_support::tell;
namespace rcv = tamarind::receivables;

constexpr int kCloseDay = 31;

// A period: an old balance forward, invoices of both kinds with lines, a credit memo, a placeholder, a
// payment posted before and one not yet, customers whose period cancels out.
void period() {
  add_customer("C1", "One");
  add_customer("C2", "Two", "3.00");
  add_customer("C3", "Three", "120.00");
  add_journal("C3", day(1), "120.00", "BALANCE FORRWARD");
  add_invoice(101, "C1", day(2), "50.00");
  add_invoice(102, "C2", day(3), "40.00");
  add_invoice(103, "C1", day(4), "-5.00", "S");
  add_invoice(104, "", 0, "0.00", "");  // a placeholder another station left behind
  for (int n : {101, 102}) {
    store::CLEAR_RECORD(BODY);
    BOD::INVNUMB = store::Decimal(n);
    BOD::PRODUCT = "P1";
    store::ADD(BODY);
  }
  store::CLEAR_RECORD(SER_BODY);
  SER::INVNUMB = store::Decimal(103);
  store::ADD(SER_BODY);
  add_payment("C2", "CHK1", day(5), "40.00");
  add_payment("C1", "Cash Pmt", day(6), "10.00", "*");
  add_journal("C1", day(6), "-10.00", "Cash Pmt");
  store::CLEAR_RECORD(MASTER);
  MAS::COMPANY = "ACME SUPPLY";
  MAS::STINVNO = store::Decimal(100);
  store::ADD(MASTER);
}

std::uint32_t records(const store::File& f) {
  const store::Header h = testing_support::header_of(f);
  return h.slots - h.deleted;
}

// What the close leaves: the journal, the balances, the counter and the records left in each emptied file.
std::string state() {
  std::string s;
  for (const std::string& j : journal()) s += j + "\n";
  for (const char* c : {"C1", "C2", "C3"}) s += std::string(c) + " owes " + balance_of(c) + "\n";
  store::GET(MASTER, 1);
  s += "next invoice " + MAS::STINVNO.get().str() + "\n";
  for (store::File* f : {&INVHEAD, &BODY, &SER_BODY, &PAYMENTS})
    s += f->base() + " " + std::to_string(records(*f)) + "\n";
  return s;
}

const std::string kClosed =
    "C1|31|35.00|BALANCE FORRWARD\n"
    "C3|31|120.00|BALANCE FORRWARD\n"
    "C1 owes 35.00\n"
    "C2 owes 0.00\n"
    "C3 owes 120.00\n"
    "next invoice 105\n"
    "INVHEAD 0\nBODY 0\nSER_BODY 0\nPAYMENTS 0\n";

class ClosePeriod : public ArFiles {
 protected:
  // The close with the bodies of its steps; the management reports only say they ran.
  rcv::CloseSteps steps(std::vector<std::string>* order = nullptr) {
    auto note = [order](const char* what) {
      return [order, what] {
        if (order) order->push_back(what);
      };
    };
    rcv::CloseSteps s;
    s.sales = note("sales");
    s.post = [this, note] {
      note("post")();
      rcv::post_all(day(kCloseDay));
    };
    s.ar_report = [this, note] {
      note("balances")();
      rcv::run_ar_report(env(), day(kCloseDay), true);
    };
    s.statements = [this, note] {
      note("statements")();
      rcv::run_all_statements(env(), day(kCloseDay));
    };
    s.tax = note("tax");
    s.back_orders = note("back orders");
    return s;
  }
  static void close_files() {
    for (store::File* f : store::all_files())
      if (f->mode() != store::OpenMode::Closed) store::CLOSE(*f);
  }
  static void share_files() {
    for (store::File* f : store::all_files()) store::SHARE(*f);
  }
};

TEST_F(ClosePeriod, StepsInTheirOrderThenOneBalanceForwardPerCustomerAndTheNextInvoiceNumber) {
  period();
  std::vector<std::string> order;
  const rcv::Close c = rcv::close_period(steps(&order), day(kCloseDay));
  EXPECT_EQ(c.end, rcv::CloseEnd::Done);
  EXPECT_EQ(order, (std::vector<std::string>{"sales", "post", "balances", "statements", "tax", "back orders"}));
  EXPECT_EQ(state(), kClosed);
  // the statement of a customer who owed 120.00: one balance forward dated the day of the close
  AR_::CODE = "C3";
  rcv::run_statement(env(), day(kCloseDay));
  EXPECT_NE(printed().find("03/31/26" + std::string(24, ' ') + "BALANCE FORRWARD" + std::string(23, ' ') + "   120.00"),
            std::string::npos);
  EXPECT_NE(printed().find("Balance Due ---------->    " + std::string(6, ' ') + "120.00"), std::string::npos);
  for (store::File* f : rcv::close_files()) EXPECT_EQ(f->mode(), store::OpenMode::Shared) << f->base();
  // a second close the same day with nothing new carries the same balances again
  EXPECT_EQ(rcv::close_period(steps(), day(kCloseDay)).end, rcv::CloseEnd::Done);
  EXPECT_EQ(state(), kClosed);
}

TEST_F(ClosePeriod, RefusedWhileAnotherStationHasOneOfItsFilesOpen) {
  period();
  const std::string before = state();
  close_files();
  Station other([](int in, int out) {
    store::SHARE(PAYMENTS);
    tell(out, 'o');
    hear(in);
  });
  ASSERT_EQ(other.receive(), 'o');
  share_files();
  std::vector<std::string> order;
  const rcv::Close c = rcv::close_period(steps(&order), day(kCloseDay));
  EXPECT_EQ(c.end, rcv::CloseEnd::InUse);
  EXPECT_EQ(c.reasons, std::vector<std::string>{"PAYMENTS"});
  EXPECT_TRUE(order.empty());
  EXPECT_EQ(state(), before);
  for (store::File* f : rcv::close_files()) EXPECT_EQ(f->mode(), store::OpenMode::Shared) << f->base();
}

TEST_F(ClosePeriod, NothingIsEmptiedWhileSomethingCannotBePostedOrCarried) {
  period();
  add_invoice(105, "C1", day(7), "10000000.00");
  add_invoice(106, "C1", day(7), "12.00");  // left by a station that died entering it
  INV::CLEAR_IT = "U";
  store::PUT(INVHEAD);
  const rcv::Close c = rcv::close_period(steps(), day(kCloseDay));
  EXPECT_EQ(c.end, rcv::CloseEnd::Unposted);
  EXPECT_EQ(c.reasons, (std::vector<std::string>{"INVOICE 105", "INVOICE 106 NEVER SAVED"}));
  EXPECT_EQ(records(INVHEAD), 6u);
  EXPECT_EQ(records(PAYMENTS), 2u);
  EXPECT_EQ(journal().size(), 6u);  // posted, not emptied
}

// Cut off at each moment (the station dies there), then run again: the state of a close that ran through.
TEST_F(ClosePeriod, CutOffAtEachStepAndRunAgainEndsAsACloseThatRanThrough) {
  const char* moments[] = {"alone",   "sales",           "posted",           "balances",         "statements",
                           "tax",     "back orders",     "counter",          "emptied INVHEAD",  "emptied SER_BODY",
                           "emptied BODY", "emptied PAYMENTS", "emptied AR_DET", "balance forward"};
  for (const char* moment : moments) {
    SCOPED_TRACE(moment);
    open_all_files();
    period();
    close_files();
    Station dying([&](int, int out) {
      share_files();
      rcv::CloseSteps s = steps();
      const std::string at = moment;
      s.checkpoint = [&](const std::string& where) {
        if (where == at) _exit(0);
      };
      rcv::close_period(s, day(kCloseDay));
      tell(out, 'x');  // never reached
    });
    EXPECT_EQ(dying.receive(), 0);  // the station ended at the moment, without a word
    dying.kill9();                  // gone for good: its files are closed
    share_files();
    EXPECT_EQ(rcv::close_period(steps(), day(kCloseDay)).end, rcv::CloseEnd::Done);
    EXPECT_EQ(state(), kClosed);
  }
}

TEST_F(ClosePeriod, KilledAtRandomMomentsAndRunAgainEndsAsACloseThatRanThrough) {
  std::mt19937 rng(31);
  long close_us = 0;
  for (int trial = 0; trial < 12; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    open_all_files();
    period();
    close_files();
    Station closing([&](int in, int out) {
      share_files();
      tell(out, 'o');
      hear(in);
      rcv::close_period(steps(), day(kCloseDay));
      tell(out, 'd');
      hear(in);
    });
    ASSERT_EQ(closing.receive(), 'o');
    const auto t0 = std::chrono::steady_clock::now();
    closing.send('g');
    if (trial == 0) {  // the first one runs through: how long a close takes here
      ASSERT_EQ(closing.receive(), 'd');
      close_us = std::max<long>(
          1000, long(std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count()));
    } else {
      usleep(useconds_t(rng() % std::uint64_t(close_us)));
    }
    closing.kill9();
    share_files();
    EXPECT_EQ(rcv::close_period(steps(), day(kCloseDay)).end, rcv::CloseEnd::Done);
    EXPECT_EQ(state(), kClosed);
  }
}

// Posting after a close cut off between emptying the journal and writing every balance forward: the
// balances that have no record yet are carried first, so a later A/R report keeps them.
TEST_F(ClosePeriod, PostingAfterACloseCutOffInTheBalanceForwardCarriesTheBalancesFirst) {
  add_customer("C1", "One", "35.00");
  add_customer("C3", "Three", "120.00");
  add_journal("C3", day(kCloseDay), "120.00", "BALANCE FORRWARD");  // C1's was not written yet
  add_payment("C1", "CHK2", day(kCloseDay), "5.00");
  const rcv::Posting run = rcv::post_all(day(kCloseDay));
  EXPECT_EQ(run.carried, 1);
  rcv::run_ar_report(env(), day(kCloseDay), false);
  EXPECT_EQ(balance_of("C1"), "30.00");
  EXPECT_EQ(balance_of("C3"), "120.00");
}

class CloseScreen : public ArFiles {
 protected:
  void SetUp() override {
    ArFiles::SetUp();
    ui::screen().reset();
    ui::screen().set_backend(&script);
  }
  void TearDown() override {
    ui::screen().set_backend(nullptr);
    ui::screen().reset();
  }
  static std::string files() {
    std::string s;
    for (store::File* f : store::all_files()) s += testing_support::read_file(std::string(f->def.name));
    return s;
  }
  ui::ScriptBackend script;
};

TEST_F(CloseScreen, NoAndEscapeChangeNothing) {
  namespace key = ui::key;
  struct Case {
    const char* name;
    std::vector<int> keys;
  };
  const Case cases[] = {{"NO", {key::Enter}},
                        {"Esc at the pause, Esc on the menu", {key::Right, key::Enter, key::Esc, key::Esc}},
                        {"Ctrl-Esc at the pause", {key::Right, key::Enter, key::CtrlEsc}},
                        {"Esc on the menu", {key::Esc}}};
  period();
  const std::string before = files();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int k : c.keys) script.key(k);
    tamarind::CLOSE_PERIOD({});
    EXPECT_TRUE(script.done());
    EXPECT_EQ(files(), before);
  }
}

TEST_F(CloseScreen, YesClosesThePeriodThroughTheDeviceChoices) {
  namespace key = ui::key;
  period();
  tamarind::DEVICE = "LPT1";
  // YES, the pause; the A/R report's device (LPT1) and the statements' device (LPT1). The reports take
  // keys typed ahead, so each device choice waits behind a check, which a report's look at the keyboard
  // does not pass.
  script.keys({key::Right, key::Enter, key::Enter});
  script.check([] {}).keys({key::Enter, key::Enter});
  script.check([] {}).keys({key::Enter, key::Enter});
  tamarind::CLOSE_PERIOD({});
  EXPECT_TRUE(script.done());
  const std::string today = std::to_string(store::from_day_number(store::today()).day);
  EXPECT_EQ(state(), "C1|" + today + "|35.00|BALANCE FORRWARD\nC3|" + today + "|120.00|BALANCE FORRWARD\n" +
                         kClosed.substr(kClosed.find("C1 owes")));
  const std::string printed = testing_support::read_file("LPT1.PRN");
  EXPECT_NE(printed.find("Accounts Receivable Report"), std::string::npos);
  int statements = 0;  // C1 and C3 owe something, C2 nothing
  for (std::size_t at = printed.find("Statement of Account"); at != std::string::npos;
       at = printed.find("Statement of Account", at + 1))
    ++statements;
  EXPECT_EQ(statements, 2);
}

}  // namespace
