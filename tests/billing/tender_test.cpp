// Freight and payments at the counter on a key script: the freight in the total on the screen and on disk,
// the freight window left with Esc, the change due, the customer's payments in date order, a payment
// another station posted meanwhile, and a deleted payment that does not lead to saving.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "billing/billing.h"
#include "billing/header_write.h"
#include "billing/save.h"
#include "common/unwind.h"
#include "tests/support/billing_fixture.h"

namespace {

using namespace billing_test;
using namespace tamarind;

// Invoice 1 of customer C1: 47.50 taxable and 40.00 non-taxable, neither discounted, tax rate 0.0625.
class Tender : public BillingTest {
 protected:
  void SetUp() override {
    BillingTest::SetUp();
    add_product_line(1, "P3", 1, "47.50", true, false);
    add_product_line(1, "P2", 2, "20", false, false);
    header_at = add_invoice(1);
    INV::TAXRATE = dec(".0625");
    INV::TAXSTATE = "NY";
    store::PUT(INVHEAD);
    EXPECT_EQ(invoice::write_header(), invoice::Outcome::Written);  // its totals
    ACTION = kChange;
  }
  // The header on disk: "FREIGHT TAX TOTAL".
  std::string stored() {
    const INV::Record mine = INV::RECORD;
    EXPECT_TRUE(read_invoice(1));
    const std::string s = INV::FREIGHT.get().fixed(2) + " " + INV::TAX.get().fixed(2) + " " + INV::TOTAL.get().fixed(2);
    store::GET(INVHEAD, header_at);
    INV::RECORD = mine;
    return s;
  }
  void add_payment(const char* customer, const char* check, std::int32_t date, const char* amount,
                   const char* posted = "") {
    add(PAYMENTS, [&] {
      PAY::CODE = customer;
      PAY::CHECK = check;
      PAY::DATE = date;
      PAY::AMOUNT = dec(amount);
      PAY::POSTED = posted;
    });
  }
  // The payments on disk in PAY:PAYCODE order: "code check mm/dd amount posted".
  // The buffer and the current record are put back: a form may be open on them.
  std::vector<std::string> payments() {
    const PAY::Record mine = PAY::RECORD;
    const std::int32_t at = store::POINTER(PAYMENTS);
    std::vector<std::string> out;
    store::SET(PAY::PAYCODE);
    for (;;) {
      store::NEXT(PAYMENTS);
      if (store::ERROR_CODE() != 0) {
        if (at > 0) store::GET(PAYMENTS, at);
        PAY::RECORD = mine;
        return out;
      }
      out.push_back(PAY::CODE.trimmed() + " " + PAY::CHECK.trimmed() + " " + std::to_string(PAY::DATE.get()) + " " +
                    PAY::AMOUNT.get().fixed(2) + (PAY::POSTED.blank() ? "" : " *"));
    }
  }
  // A row of the tender list as shown from column 17 to 64.
  static std::string row(const char* code, std::int32_t date, const char* check, const char* amount) {
    const store::Ymd d = store::from_day_number(date);
    char when[16];
    std::snprintf(when, sizeof when, "%02d/%02d/%02d", d.month, d.day, d.year % 100);
    auto pad = [](std::string t, std::size_t n) { return t.resize(n, ' '), t; };
    std::string a = amount;
    return pad(code, 10) + pad(when, 13) + pad(check, 14) + std::string(11 - a.size(), ' ') + a;
  }
  std::int32_t header_at = 0;
  const std::int32_t kJan = store::day_number(2024, 1, 10), kFeb = store::day_number(2024, 2, 10),
                     kMar = store::day_number(2024, 3, 10);
};

TEST_F(Tender, FreightEntersTheTotalUntaxedOnTheScreenAndOnDisk) {
  script.check([] { EXPECT_EQ(screen_text(25, 68, 12), "       90.47"); });
  script.key(key::f(3)).check([] {
    EXPECT_TRUE(on_screen("Please Enter Freight Charges"));
  });
  script.text("12.5").key(key::Enter).check([&] {
    EXPECT_EQ(stored(), "12.50 2.97 102.97");                       // 40.00 + 47.50 + 12.50 + 2.96875
    EXPECT_EQ(screen_text(25, 68, 12), "      102.97");
    EXPECT_EQ(screen_text(21, 71, 9), "    12.50");
    EXPECT_EQ(screen_text(22, 70, 10), "      2.97");             // the tax does not change with the freight
    EXPECT_FALSE(on_screen("Please Enter Freight Charges"));
  });
  script.key(key::CtrlEsc);
  run(ITEMS);
}

TEST_F(Tender, FreightLeftWithEscKeepsWhatTheAmountFieldLastStored) {
  INV::FREIGHT = dec("5");
  store::PUT(INVHEAD);
  ASSERT_EQ(invoice::write_header(), invoice::Outcome::Written);
  // Before the amount is completed: the old freight stays.
  script.text("9").key(key::Esc);
  run(FREIGHT);
  EXPECT_EQ(INV::FREIGHT.get(), dec("5"));
  EXPECT_EQ(ACTION, kChange);

  // Completed, but the header cannot be written (another station holds it): left with Esc, the buffer keeps
  // the new amount; the file gets it with the next header write.
  Station holder(hold_invoice_1);
  ASSERT_EQ(holder.receive(), 'h');
  store::set_hold_wait(1);
  script.text("7").key(key::Enter).check([] { EXPECT_TRUE(on_screen("Freight not written")); });
  script.key(key::Enter);  // the notice; the cursor is on the amount again
  script.key(key::Esc);
  run(FREIGHT);
  store::set_hold_wait(600);
  EXPECT_EQ(INV::FREIGHT.get(), dec("7"));
  holder.kill9();
  EXPECT_EQ(stored(), "5.00 2.97 95.47");

  script.key(key::CtrlEnter);
  run(FREIGHT);
  EXPECT_EQ(ACTION, kDone);
  EXPECT_EQ(stored(), "7.00 2.97 97.47");
}

TEST_F(Tender, FreightLeftUnwrittenOnTheLineScreenGoesWithTheNextLine) {
  Station holder(hold_invoice_1);
  ASSERT_EQ(holder.receive(), 'h');
  store::set_hold_wait(1);
  script.key(key::f(3)).text("7").key(key::Enter).check([] { EXPECT_TRUE(on_screen("Freight not written")); });
  script.key(key::Enter).key(key::Esc).check([&] {
    store::set_hold_wait(600);
    holder.kill9();
    EXPECT_EQ(stored(), "0.00 2.97 90.47");
  });
  script.key(key::Ins).text("P1").key(key::Enter).key(key::Enter).text("1").key(key::Enter).text("1");
  script.key(key::CtrlEnter).check([&] { EXPECT_EQ(stored(), "7.00 3.75 110.75"); });
  script.key(key::CtrlEsc);
  run(ITEMS);
}

TEST_F(Tender, TheChangeDueIsRecomputedBeforeEachKey) {
  INV::TOTAL = dec("92.37");
  store::CLEAR_RECORD(PAYMENTS);
  PAY::CODE = "C1";
  ACTION = kAdd;
  script.text("Cash Pmt").key(key::Enter).check([] {
    EXPECT_EQ(PAY::DATE.get(), store::today());  // completing the cheque field of a new payment
    EXPECT_EQ(screen_text(7, 52, 2), "C1");
    EXPECT_EQ(screen_text(14, 45, 12), "       92.37");
  });
  script.key(key::Enter).text("100").key(key::Enter).check([] {
    EXPECT_EQ(screen_text(15, 46, 11), "     100.00");
    EXPECT_EQ(screen_text(17, 45, 12), "       -7.63");
  });
  script.key(key::CtrlEsc);
  run(TENDER_PMTS);
  EXPECT_EQ(payments(), std::vector<std::string>{});  // nothing is written before the last stop
}

TEST_F(Tender, TheListShowsTheCustomersPaymentsInDateOrderAndAPaymentLeadsToSaving) {
  add_payment("C1", "103", kMar, "30");
  add_payment("C1", "101", kJan, "10", "*");  // posted ones are listed too
  add_payment("C2", "900", kFeb, "99");
  add_payment("C1", "102", kFeb, "20");
  store::GET(INVHEAD, header_at);
  auto rows = [] {
    std::vector<std::string> out;
    for (int r = 6; r <= 17; ++r)
      if (screen_text(r, 17, 2) != "  ") out.push_back(screen_text(r, 17, 48));
    return out;
  };
  script.check([&] {
    EXPECT_TRUE(on_screen(" Payments "));
    EXPECT_EQ(rows(), (std::vector<std::string>{row("C1", kJan, "101", "10.00"), row("C1", kFeb, "102", "20.00"),
                                                row("C1", kMar, "103", "30.00")}));
  });
  // Insert: a payment taken with the invoice, dated today; written, it goes on to saving
  script.key(key::Ins).text("555").key(key::Enter).check([] { EXPECT_EQ(PAY::DATE.get(), store::today()); });
  script.key(key::Enter).text("92.37").key(key::Enter).key(key::Enter);
  script.check([&] {
    EXPECT_TRUE(on_screen("How many Invoices Would You Like to Print"));
    EXPECT_EQ(payments().size(), 5u);
  });
  // Esc in saving: the payment form stays, in change mode, on its pause; the next write is a change
  script.key(key::Esc).check([] { EXPECT_TRUE(on_screen("Record will be Changed")); });
  script.key(key::Esc).text("50").key(key::CtrlEnter);
  script.check([] { EXPECT_TRUE(on_screen("How many Invoices Would You Like to Print")); });
  script.key(key::Esc).key(key::CtrlEsc).check([&] {
    EXPECT_EQ(rows().size(), 4u);
    EXPECT_EQ(rows().back(), row("C1", store::today(), "555", "50.00"));
  });
  script.key(key::CtrlEsc);
  run(TENDER);
  const std::string today = std::to_string(store::today());
  EXPECT_EQ(payments(), (std::vector<std::string>{"C1 101 " + std::to_string(kJan) + " 10.00 *",
                                                  "C1 102 " + std::to_string(kFeb) + " 20.00",
                                                  "C1 103 " + std::to_string(kMar) + " 30.00",
                                                  "C1 555 " + today + " 50.00",
                                                  "C2 900 " + std::to_string(kFeb) + " 99.00"}));
}

// The change is handed back: a payment stores what it pays of the invoice (its total, 90.47, less what the
// counter took for it before), while the form goes on showing what was tendered and the change.
TEST_F(Tender, APaymentOverWhatIsDueStoresWhatItAppliesToTheInvoice) {
  store::GET(INVHEAD, header_at);
  ASSERT_EQ(INV::TOTAL.get().fixed(2), "90.47");
  const std::string today = std::to_string(store::today());
  auto pay = [&](const char* check, const char* amount) {
    script.key(key::Ins).text(check).key(key::Enter).key(key::Enter).text(amount).key(key::Enter).key(key::Enter);
  };
  pay("A", "50");
  script.check([&] { EXPECT_EQ(payments(), std::vector<std::string>{"C1 A " + today + " 50.00"}); });
  script.key(key::Esc).key(key::CtrlEsc);
  pay("B", "100");
  script.check([&] {
    EXPECT_TRUE(on_screen("How many Invoices Would You Like to Print"));
    EXPECT_EQ(payments(), (std::vector<std::string>{"C1 A " + today + " 50.00", "C1 B " + today + " 40.47"}));
  });
  script.key(key::Esc).check([] {
    EXPECT_EQ(screen_text(15, 46, 11), "     100.00");
    EXPECT_EQ(screen_text(17, 45, 12), "       -9.53");
  });
  script.key(key::CtrlEsc);
  pay("C", "5");
  script.check([&] {
    EXPECT_TRUE(on_screen("INVOICE IS PAID ALREADY"));
    EXPECT_EQ(payments().size(), 2u);
  });
  script.key(key::CtrlEsc).key(key::CtrlEsc);
  run(TENDER);
  EXPECT_EQ(payments(), (std::vector<std::string>{"C1 A " + today + " 50.00", "C1 B " + today + " 40.47"}));
}

TEST_F(Tender, APostedPaymentIsRefusedWhenChosenAndWhenPostedMeanwhile) {
  add_payment("C1", "101", kJan, "10", "*");
  add_payment("C1", "102", kFeb, "20");
  store::GET(INVHEAD, header_at);
  // Enter on the posted payment: the notice, and no form
  script.key(key::Enter).check([] { EXPECT_TRUE(on_screen("You Can not Edit This Transaction")); });
  script.key(key::Enter).check([] { EXPECT_FALSE(on_screen("Proccessing Customer Code :")); });
  // The open one is changed while another station posts it: the write is refused with the same notice
  Station poster([](int in, int out) {
    for (store::File* f : store::all_files()) store::SHARE(*f);
    if (hear(in) != 'g') return;
    store::CLEAR_RECORD(PAYMENTS);
    PAY::CODE = "C1";
    PAY::DATE = store::day_number(2024, 2, 10);
    store::HOLD(PAYMENTS);
    store::GET(PAYMENTS, PAY::PAYCODE);
    PAY::POSTED = "*";
    store::PUT(PAYMENTS);
    tell(out, store::ERROR_CODE() == 0 ? 'd' : 'x');
    hear(in);
  });
  script.key(key::Down).key(key::Enter).key(key::Enter).key(key::Enter).text("25").key(key::Enter).check([&] {
    ASSERT_EQ(poster.go(), 'd');
  });
  script.key(key::Enter).check([] { EXPECT_TRUE(on_screen("You Can not Edit This Transaction")); });
  script.key(key::Enter).check([] {
    EXPECT_FALSE(on_screen("How many Invoices Would You Like to Print"));
    EXPECT_TRUE(on_screen(" Payments "));
  });
  script.key(key::CtrlEsc);
  run(TENDER);
  EXPECT_EQ(payments(), (std::vector<std::string>{"C1 101 " + std::to_string(kJan) + " 10.00 *",
                                                  "C1 102 " + std::to_string(kFeb) + " 20.00 *"}));
}

TEST_F(Tender, DeletingAPaymentDoesNotLeadToSaving) {
  add_payment("C1", "101", kJan, "10");
  add_payment("C1", "102", kFeb, "20");
  store::GET(INVHEAD, header_at);
  script.key(key::Del).check([] { EXPECT_TRUE(on_screen("Press Enter to Delete")); });
  script.key(key::Enter).check([] {
    EXPECT_FALSE(on_screen("How many Invoices Would You Like to Print"));
    EXPECT_TRUE(on_screen(" Payments "));
  });
  script.key(key::CtrlEsc);
  run(TENDER);
  EXPECT_EQ(payments(), (std::vector<std::string>{"C1 102 " + std::to_string(kFeb) + " 20.00"}));
}

}  // namespace
