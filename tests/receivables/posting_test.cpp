// Posting to the A/R journal: the journal records of invoices, credit memos and payments, runs that add
// nothing, records held elsewhere or too large, runs cut off and settled, two stations posting at once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "billing/billing.h"
#include "billing/header_write.h"
#include "billing/payment_write.h"
#include "common/globals.h"
#include "receivables/ar.h"
#include "receivables/receivables.h"
#include "tests/receivables/ar_fixture.h"
#include "tests/support/station.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "ui/script_backend.h"

namespace {

using namespace ar_test;
using testing_support::hear;
using testing_support::Station;
using testing_support::tell;
using tamarind::receivables::post_all;

class Posting : public ArFiles {};

const std::string kCheck = "CHK123          ";  // PAY:CHECK in 10 characters and six blanks

TEST_F(Posting, InvoicesCreditMemosAndPaymentsGoInOnceAsTheTableGivesThem) {
  add_customer("C1", "Jane Doe", "7.00");
  add_journal("C1", day(1), "7.00", "BALANCE FORRWARD");
  add_invoice(1001, "C1", day(2), "120.00");
  add_invoice(1002, "C1", day(3), "-25.00");
  add_invoice(1003, "C1", day(4), "0.00", "");   // a placeholder: only its number is reserved
  add_invoice(1004, "C1", day(5), "40.50", "S");  // service invoices post alike
  add_invoice(1005, "C1", day(6), "9.00", "P", "*");  // posted before
  add_payment("C1", "CHK123", day(4), "100.00");

  const auto run = post_all(day(20));
  EXPECT_EQ(run.posted, 4);
  EXPECT_TRUE(run.too_large.empty());
  EXPECT_EQ(journal(), (std::vector<std::string>{"C1|1|7.00|BALANCE FORRWARD", "C1|2|120.00|INVOICE 1001    ", "C1|3|-25.00|CM 1002         ",
                                                 "C1|4|-100.00|" + kCheck, "C1|5|40.50|INVOICE 1004    "}));
  EXPECT_EQ(invoice_flags(), "** **");
  EXPECT_EQ(payment_flags(), "*");
  EXPECT_EQ(balance_of("C1"), "7.00");  // posting alone changes no balance

  const auto again = post_all(day(20));
  EXPECT_EQ(again.posted, 0);
  EXPECT_EQ(journal().size(), 5u);
}

// The journal records go in as the sources' keys order them, whatever order the records were added in.
TEST_F(Posting, TheJournalGetsTheInvoicesByNumberThenThePaymentsByCustomerAndDate) {
  add_invoice(1003, "C2", day(1), "3.00");
  add_invoice(1001, "C1", day(2), "1.00");
  add_invoice(1002, "C3", day(3), "2.00");
  add_payment("C2", "B", day(5), "5.00");
  add_payment("C1", "C", day(9), "9.00");
  add_payment("C1", "A", day(3), "3.00");
  add_payment("C1", "D", day(3), "4.00");  // the same key as the one before: record number order
  const auto run = post_all(day(20));
  EXPECT_EQ(run.posted, 7);
  std::vector<std::string> added;
  for (std::int32_t n = 1; n <= 7; ++n) {
    store::GET(AR_DET, n);
    ASSERT_EQ(store::ERROR_CODE(), 0);
    added.push_back(AR_::PMT_OR_CHG.trimmed());
  }
  EXPECT_EQ(added, (std::vector<std::string>{"INVOICE 1001", "INVOICE 1002", "INVOICE 1003", "A", "D", "C", "B"}));
}

TEST_F(Posting, AnAmountTooLargeForTheJournalIsLeftOpenAndNamedAndTheRestIsPosted) {
  add_invoice(7, "C1", day(2), "10000000.00");
  add_invoice(8, "C1", day(2), "9999999.99");
  add_payment("A0", "BIG", day(1), "-10000000.00");
  add_payment("C1", "SMALL", day(3), "1.00");
  for (int pass = 0; pass < 2; ++pass) {
    const auto run = post_all(day(20));
    EXPECT_EQ(run.too_large, (std::vector<std::string>{"INVOICE 7", "PAYMENT A0 BIG -10000000.00"}));
  }
  EXPECT_EQ(invoice_flags(), " *");
  EXPECT_EQ(payment_flags(), " *");
  EXPECT_EQ(journal(), (std::vector<std::string>{"C1|2|9999999.99|INVOICE 8       ", "C1|3|-1.00|SMALL           "}));
}

TEST_F(Posting, ARecordHeldByAnotherStationIsSkippedAndPostedByTheNextRun) {
  add_payment("C1", "ONE", day(1), "10.00");
  add_payment("C2", "TWO", day(1), "20.00");
  Station other([](int in, int out) {
    store::SHARE(PAYMENTS);
    store::CLEAR_RECORD(PAYMENTS);
    PAY::CODE = "C1";
    PAY::DATE = day(1);
    store::HOLD(PAYMENTS);
    store::SET(PAY::PAYCODE, PAY::PAYCODE);
    store::NEXT(PAYMENTS);  // held from here
    tell(out, store::ERROR_CODE() == 0 ? 'h' : 'x');
    hear(in);
    store::RELEASE(PAYMENTS);
    tell(out, 'r');
    hear(in);
  });
  ASSERT_EQ(other.receive(), 'h');
  store::set_hold_wait(5);
  const auto run = post_all(day(20));
  EXPECT_EQ(run.held, 1);
  EXPECT_EQ(payment_flags(), "?*");
  ASSERT_EQ(other.go(), 'r');
  EXPECT_EQ(post_all(day(20)).posted, 1);
  EXPECT_EQ(payment_flags(), "**");
  EXPECT_EQ(journal().size(), 2u);
  store::set_hold_wait(600);
}

bool on_screen(const std::string& s) {
  for (int r = 1; r <= ui::kRows; ++r) {
    std::string row;
    for (int c = 1; c <= ui::kCols; ++c) row += char(ui::screen().cells.at(r, c).ch);
    if (row.find(s) != std::string::npos) return true;
  }
  return false;
}

// Station B has an invoice open in the invoice list while this station posts: the invoice is left and
// reported, and the run after B has left it posts it once (unless B gave a new invoice up).
TEST_F(Posting, AnInvoiceOpenAtAnotherStationIsSkippedUntilItIsLeft) {
  enum class Leave { Esc, Killed, Unwound };
  struct Case {
    const char* name;
    bool fresh;  // B creates it (Insert on the empty list); otherwise B opens invoice 1001 with Enter
    Leave leave;
    int posted_after;
  };
  const Case cases[] = {
      {"a new invoice, its header written, its lines being entered, then given up", true, Leave::Esc, 0},
      {"an invoice opened with Enter and left with Esc", false, Leave::Esc, 1},
      {"the station dies with the invoice open", false, Leave::Killed, 1},
      {"the form left by an exception (the key script runs out)", false, Leave::Unwound, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (store::File* f : {&CUSTOMER, &INVHEAD, &BODY, &AR_DET}) store::EMPTY(*f);
    add_customer("C1", "Jane Doe");
    if (!c.fresh) add_invoice(1001, "C1", day(2), "120.00");
    Station b([c](int in, int out) {
      namespace key = ui::key;
      for (store::File* f : store::all_files()) store::SHARE(*f);
      ui::ScriptBackend keys;
      ui::screen().set_backend(&keys);
      if (c.fresh)  // the number, the customer, bill date, ship date, salesman, P.O., ship via: the lines
        keys.key(key::Enter).text("C1").keys({key::Enter, key::Enter, key::Enter, key::Enter});
      else
        keys.key(key::Enter);
      if (c.fresh) keys.text("PO-7").key(key::Enter).text("UPS").key(key::Enter);
      keys.check([&] {
        tell(out, 'o');
        hear(in);
      });
      if (c.leave != Leave::Unwound)  // (the line screen), the header form, the list
        keys.keys({key::CtrlEsc, key::CtrlEsc, key::CtrlEsc});
      try {
        tamarind::ACTION = 0;
        tamarind::CRE_INV();
      } catch (const ui::ScriptExhausted&) {
      }
      tell(out, 'd');
      hear(in);
    });
    ASSERT_EQ(b.receive(), 'o');
    if (c.fresh) {  // the header on disk is complete enough to post
      ASSERT_EQ(invoice_flags(), " ");
      EXPECT_EQ(INV::SERV_PROD, "P");
    }
    // a new invoice is not posted before it is saved, open or not; an open one is left to the next run
    const auto run = post_all(day(20));
    EXPECT_EQ(run.in_use, c.fresh ? 0 : 1);
    EXPECT_EQ(run.posted, 0);
    EXPECT_EQ(invoice_flags(), " ");
    EXPECT_TRUE(journal().empty());

    ui::ScriptBackend keys;  // the posting window names the open one
    ui::screen().set_backend(&keys);
    if (!c.fresh)
      keys.check([] { EXPECT_TRUE(on_screen("1 open elsewhere: post again")); }).key(ui::key::Enter);
    tamarind::RPT_AR();
    EXPECT_TRUE(keys.done());
    ui::screen().set_backend(nullptr);
    EXPECT_TRUE(journal().empty());

    if (c.leave == Leave::Killed)
      b.kill9();
    else
      EXPECT_EQ(b.go(), 'd');
    const auto after = post_all(day(20));
    EXPECT_EQ(after.in_use, 0);
    EXPECT_EQ(after.posted, c.posted_after);
    EXPECT_EQ(post_all(day(20)).posted, 0);
    EXPECT_EQ(journal().size(), std::size_t(c.posted_after));
    EXPECT_EQ(invoice_flags(), std::string(std::size_t(c.posted_after), '*'));
  }
}

// A run cut off leaves its record "+", its journal record added or not; the next run settles it against
// the journal, also beside an identical payment posted before.
TEST_F(Posting, ARecordLeftBeingPostedIsSettledAgainstTheJournal) {
  struct Case {
    const char* name;
    bool twin;         // an identical payment, posted, with its journal record
    bool record_in;    // the "+" payment's journal record went in before the cut
  };
  const Case cases[] = {{"alone, record in", false, true},
                        {"alone, record missing", false, false},
                        {"twin, record in", true, true},
                        {"twin, record missing", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open_all_files();
    const std::string cash = "C1|9|-20.00|Cash Pmt        ";
    if (c.twin) {
      add_payment("C1", "Cash Pmt", day(9), "20.00", "*");
      add_journal("C1", day(9), "-20.00", "Cash Pmt");
    }
    add_payment("C1", "Cash Pmt", day(9), "20.00", "+");
    if (c.record_in) add_journal("C1", day(9), "-20.00", "Cash Pmt");
    add_invoice(5, "C1", day(8), "30.00", "P", "+");  // its record never went in

    const auto run = post_all(day(20));
    EXPECT_EQ(run.settled, c.record_in ? 1 : 0);
    EXPECT_EQ(run.posted, c.record_in ? 1 : 2);
    std::vector<std::string> want = {"C1|8|30.00|INVOICE 5       ", cash};
    if (c.twin) want.push_back(cash);
    EXPECT_EQ(journal(), want);
    EXPECT_EQ(payment_flags(), c.twin ? "**" : "*");
    EXPECT_EQ(invoice_flags(), "*");
  }
}

// An invoice or payment left "+" by a run that was cut off is closed to the forms until the next run
// settles it: a change would make its journal record no longer match it.
TEST_F(Posting, ARecordLeftBeingPostedIsClosedToTheInvoiceAndPaymentWrites) {
  add_customer("C1", "One");
  add_invoice(5, "C1", day(2), "10.00", "P", "+");
  add_payment("C1", "CHK1", day(2), "5.00", "+");
  store::SET(INV::KEY3);
  store::NEXT(INVHEAD);
  INV::PURORD = "PO9";
  EXPECT_EQ(tamarind::invoice::write_header(), tamarind::invoice::Outcome::Posted);
  store::SET(PAY::PAYCODE);
  store::NEXT(PAYMENTS);
  tamarind::forms::StoredRecord payment(PAYMENTS);
  payment.open(tamarind::kChange);
  PAY::AMOUNT = money("6.00");
  EXPECT_FALSE(tamarind::write_payment(payment).has_value());
  EXPECT_EQ(PAY::AMOUNT.get(), money("5.00"));  // the stored payment is back in the buffer
  store::SET(INV::KEY3);
  store::NEXT(INVHEAD);
  EXPECT_EQ(INV::PURORD, "");
  EXPECT_EQ(post_all(day(20)).posted, 2);
}

TEST_F(Posting, TwoStationsPostingAtOnceTakeEveryRecordOnce) {
  constexpr int kEach = 150;
  for (int i = 1; i <= kEach; ++i) {
    const std::string code = "C" + std::to_string(i % 7);
    add_invoice(i, code.c_str(), day(1 + i % 20), "1.00");
    add_payment(code.c_str(), "Cash Pmt", day(1 + i % 20), "1.00");
  }
  auto poster = [](int in, int out) {
    for (store::File* f : store::all_files()) store::SHARE(*f);
    hear(in);
    const auto run = post_all(day(20));
    tell(out, run.busy ? 'b' : 'd');
    hear(in);
  };
  Station a(poster), b(poster);
  a.send('g');
  b.send('g');
  EXPECT_EQ(a.receive(), 'd');
  EXPECT_EQ(b.receive(), 'd');
  EXPECT_EQ(journal().size(), std::size_t(2 * kEach));
  EXPECT_EQ(invoice_flags(), std::string(kEach, '*'));
  EXPECT_EQ(payment_flags(), std::string(kEach, '*'));
}

}  // namespace
