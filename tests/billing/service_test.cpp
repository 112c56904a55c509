// Service invoices on a key script: the totals of the worked example on the screen and in the header on
// disk, a line switched from taxable to not, lines with a blank product and with a product looked up with
// F5, the bill date, the work description, the tax after the customer's rate changed, and the list's
// refusals.
#include <gtest/gtest.h>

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

std::vector<std::string> g_printed;
void record_copy() { g_printed.push_back("copy of " + std::to_string(INV::INVNUMB.get().round_to_int())); }
PrintProcedure record(Document doc, InvoiceForm) {
  EXPECT_EQ(doc, Document::ServiceInvoice);
  return record_copy;
}

// Service invoice 1 of customer S1 (tax rate 0.0600, already stored in the header).
class Service : public BillingTest {
 protected:
  void SetUp() override {
    BillingTest::SetUp();
    add(CUSTOMER, [] {
      CUS::CODE = "S1";
      CUS::NAME = "Service Customer";
      CUS::ADR1 = "4 Mill Lane";
      CUS::TAXSTATE = "CA";
      CUS::TAXRATE = dec(".06");
    });
    header_at = add_invoice(1, "S", "S1");
    INV::TAXRATE = dec(".06");
    INV::BILLDATE = store::day_number(2024, 5, 2);
    store::PUT(INVHEAD);
    ACTION = kChange;
    g_printed.clear();
    invoice::print_choice() = record;
  }
  void TearDown() override {
    invoice::print_choice() = print_procedure;
    BillingTest::TearDown();
  }
  // The header on disk: "TAXABLE NONTAXABLE TAX TOTAL" (the buffer and the current record are kept).
  std::string stored() {
    const INV::Record mine = INV::RECORD;
    const INV::Memo memo = INV::MEMO;
    EXPECT_TRUE(read_invoice(1));
    const std::string s = INV::TAXABLE.get().fixed(2) + " " + INV::NONTAXABLE.get().fixed(2) + " " +
                          INV::TAX.get().fixed(2) + " " + INV::TOTAL.get().fixed(2);
    store::GET(INVHEAD, header_at);
    INV::RECORD = mine;
    INV::MEMO = memo;
    return s;
  }
  // The service lines of invoice 1 on disk: "description product qty rate total flag taxable nontax".
  static std::vector<std::string> lines() {
    const SER::Record mine = SER::RECORD;
    std::vector<std::string> out;
    store::CLEAR_RECORD(SER_BODY);
    SER::INVNUMB = Decimal(1);
    store::SET(SER::SER_BOD_KEY, SER::SER_BOD_KEY);
    for (;;) {
      store::NEXT(SER_BODY);
      if (store::ERROR_CODE() != 0 || SER::INVNUMB.get() != Decimal(1)) break;
      out.push_back(SER::DESCRIPTION.trimmed() + "|" + SER::PRODUCT.trimmed() + "|" + SER::QTY_HOUR.get().fixed(2) +
                    "|" + SER::RATE.get().fixed(2) + "|" + SER::TOTAL.get().fixed(2) + "|" + SER::TAXABLE.str() +
                    "|" + SER::TAXABLE_TOT.get().fixed(2) + "|" + SER::NONTAX_TOT.get().fixed(2));
    }
    SER::RECORD = mine;
    return out;
  }
  static void add_service_line(const char* description, const char* qty, const char* rate, bool taxable) {
    add(SER_BODY, [&] {
      SER::INVNUMB = Decimal(1);
      SER::DESCRIPTION = description;
      SER::QTY_HOUR = dec(qty);
      SER::RATE = dec(rate);
      const Decimal amount = dec(qty) * dec(rate);
      SER::TOTAL = amount;
      SER::TAXABLE = taxable ? "Y" : "N";
      (taxable ? SER::TAXABLE_TOT : SER::NONTAX_TOT) = amount;
    });
  }
  // The totals of the line screen: "taxable nontax tax total".
  static std::string shown() {
    return screen_text(21, 69, 12) + screen_text(22, 69, 12) + screen_text(23, 71, 10) + screen_text(25, 69, 12);
  }
  std::int32_t header_at = 0;
};

// Keys of the line form: a blank product, then the description, quantity and rate; the flag is left on "N"
// or moved to "Y".
void line(ui::ScriptBackend& s, const char* description, const char* qty, const char* rate, bool taxable) {
  s.key(key::Enter).text(description).key(key::Enter).text(qty).key(key::Enter).text(rate).key(key::Enter);
  if (taxable) s.key(key::Right);
  s.key(key::Enter);
}

TEST_F(Service, TheWorkedExampleOnTheScreenAndInTheHeaderOnDisk) {
  // the empty list opens the line form at once
  line(script, "Labour", "2.5", "40", true);
  script.check([&] { EXPECT_EQ(stored(), "100.00 0.00 6.00 106.00"); });  // every line written writes the header
  script.key(key::Ins);
  line(script, "Parts", "1", "15", false);
  script.check([&] {
    EXPECT_EQ(shown(), "      100.00       15.00      6.00      121.00");
    EXPECT_EQ(screen_text(23, 42, 8), "  0.0600");
    EXPECT_EQ(screen_text(23, 65, 2), "CA");
    EXPECT_EQ(screen_text(4, 6, 16), "Service Customer");
  });
  script.key(key::CtrlEsc);
  run(SERV_BODY);
  // left with Esc, the invoice carries the total of its lines
  EXPECT_EQ(stored(), "100.00 15.00 6.00 121.00");
  EXPECT_EQ(lines(), (std::vector<std::string>{"Labour||2.50|40.00|100.00|Y|100.00|0.00",
                                               "Parts||1.00|15.00|15.00|N|0.00|15.00"}));
}

TEST_F(Service, ALineSwitchedFromTaxableToNotIsOnlyInTheNonTaxableTotal) {
  add_service_line("Labour", "2.5", "40", true);
  // Enter on the line; at the flag back to the rate and forward again, then "N"
  script.key(key::Enter).key(key::Enter).key(key::Enter).key(key::Enter).key(key::Enter);
  script.key(key::Esc).key(key::Enter).key(key::Left).key(key::Enter).check([] {
    EXPECT_EQ(shown(), "        0.00      100.00      0.00      100.00");
  });
  script.key(key::CtrlEsc);
  run(SERV_BODY);
  EXPECT_EQ(lines(), (std::vector<std::string>{"Labour||2.50|40.00|100.00|N|0.00|100.00"}));
  EXPECT_EQ(stored(), "0.00 100.00 0.00 100.00");
}

TEST_F(Service, ALineWithoutAProductLookedUpTakesNothingFromAProductReadBefore) {
  for (const char* typed : {"", "P1"}) {
    SCOPED_TRACE(typed);
    store::CLEAR_RECORD(PRODUCTS);
    PRO::CODE = "P1";
    store::GET(PRODUCTS, PRO::KEY2);  // a product in its buffer, as another screen may leave it
    store::CLEAR_RECORD(SER_BODY);
    SER::INVNUMB = Decimal(1);
    ACTION = kAdd;
    script.text(typed).key(key::Enter).check([] {
      EXPECT_TRUE(SER::DESCRIPTION.blank());
      EXPECT_TRUE(SER::RATE.get().is_zero());
      EXPECT_EQ(SER::TAXABLE, "N");
    });
    script.key(key::CtrlEnter);
    run(SERV_PRO_BOD);
    EXPECT_EQ(ACTION, kDone);
    EXPECT_EQ(on_hand("P1"), 10);
  }
  EXPECT_EQ(lines(), (std::vector<std::string>{"||0.00|0.00|0.00|N|0.00|0.00", "|P1|0.00|0.00|0.00|N|0.00|0.00"}));
}

TEST_F(Service, EachLineAddedForAProductChosenWithF5TakesOneFromStock) {
  // F5 opens the product list at the typed code; Enter chooses it and fills description, rate and flag
  script.text("P1").key(key::f(5)).check([] { EXPECT_TRUE(on_screen("Inventory")); });
  script.key(key::Enter).check([] {
    EXPECT_EQ(SER::DESCRIPTION.trimmed(), "Part P1");
    EXPECT_EQ(SER::RATE.get(), dec("12.5"));
    EXPECT_EQ(SER::TAXABLE, "Y");
  });
  script.key(key::Enter).text("3").key(key::Enter).key(key::Enter).key(key::Enter);
  script.key(key::Ins).text("P1").key(key::f(5)).key(key::Enter);
  script.key(key::Enter).text("1").key(key::Enter).key(key::Enter).key(key::Enter);
  // changing and deleting lines leave stock alone
  script.key(key::Enter).key(key::CtrlEnter).key(key::Del).key(key::Enter);
  script.key(key::CtrlEsc);
  run(SERV_BODY);
  EXPECT_EQ(on_hand("P1"), 8);
  EXPECT_EQ(lines().size(), 1u);
  EXPECT_EQ(stored(), "37.50 0.00 2.25 39.75");  // the line of 3 is left
}

TEST_F(Service, ABlankBillDateBecomesTodayWhenTheNumberIsPassed) {
  const std::int32_t kEarlier = store::day_number(2024, 5, 2);
  for (const std::int32_t date : {kEarlier, 0}) {
    SCOPED_TRACE(date);
    ASSERT_TRUE(read_invoice(1));
    INV::BILLDATE = date;
    ACTION = kChange;
    script.key(key::Enter).check([&] { EXPECT_EQ(INV::BILLDATE.get(), date ? kEarlier : store::today()); });
    script.key(key::CtrlEsc);
    run(SERV_HEAD);
  }
}

TEST_F(Service, TheWorkDescriptionRoundTripsAndEscLeavesItAsItWas) {
  std::string full;
  for (int i = 0; i < 740; ++i) full += char('A' + i % 26);
  struct Case {
    const char* what;
    std::string before;
    std::function<void(ui::ScriptBackend&)> keys;
    std::string stored;
  };
  const std::string blank(740, ' ');
  std::string old = "Old words";
  old.resize(740, ' ');
  const Case cases[] = {
      {"740 characters", blank, [&](ui::ScriptBackend& s) { s.text(full).key(key::CtrlEnter); }, full},
      {"all blank", old,
       [](ui::ScriptBackend& s) {
         for (int i = 0; i < 9; ++i) s.key(key::Del);
         s.key(key::CtrlEnter);
       },
       blank},
      {"left with Esc", old, [](ui::ScriptBackend& s) { s.text("XYZ").key(key::Esc); }, old},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(read_invoice(1));
    INV::MEMO = c.before;
    store::PUT(INVHEAD);
    c.keys(script);
    run(ENTER_MEMO);
    EXPECT_EQ(INV::MEMO.str(), c.stored);  // the buffer
    ASSERT_TRUE(read_invoice(1));
    EXPECT_EQ(INV::MEMO.str(), c.stored);  // the file
  }
}

TEST_F(Service, TheHeaderCompletedAfterItsWorkDescriptionWasWrittenIsNotAnotherStationsChange) {
  ASSERT_TRUE(read_invoice(1));
  script.key(key::f(5)).check([] { EXPECT_TRUE(on_screen("Please Enter The Work Description Below")); });
  script.text("Replaced the pump").key(key::CtrlEnter).check([] {
    EXPECT_TRUE(on_screen("Press F5 for Work Description"));  // back in the header form
  });
  // completing the header writes it and opens the lines (their form at once); both are left again
  script.key(key::CtrlEnter).check([] { EXPECT_TRUE(on_screen("Working On SERVICE INVOICE # :")); });
  script.key(key::CtrlEsc).check([] {
    EXPECT_FALSE(on_screen("CHANGED BY ANOTHER STATION"));
    EXPECT_TRUE(on_screen("Record will be Changed"));
  });
  script.key(key::CtrlEsc);
  run(SERV_HEAD);
  ASSERT_TRUE(read_invoice(1));
  EXPECT_EQ(INV::MEMO.trimmed(), "Replaced the pump");
}

TEST_F(Service, SavingAfterTheCustomersRateChangedStoresTheTaxOfTheNewRate) {
  add_service_line("Labour", "2.5", "40", true);
  ASSERT_EQ(invoice::write_header(), invoice::Outcome::Written);
  ASSERT_EQ(stored(), "100.00 0.00 6.00 106.00");
  store::CLEAR_RECORD(CUSTOMER);
  CUS::CODE = "S1";
  store::GET(CUSTOMER, CUS::KEY1);
  CUS::TAXRATE = dec(".0725");
  store::PUT(CUSTOMER);
  set_company(1);
  // F10 as the very first key: saving opens and writes the header with the rate the screen now shows
  script.key(key::f(10)).check([&] {
    EXPECT_TRUE(on_screen("How many Invoices Would You Like to Print :"));
    EXPECT_EQ(stored(), "100.00 0.00 7.25 107.25");
  });
  script.text("2").key(key::Enter).key(key::Enter);
  EXPECT_THROW(run(SERV_BODY), RestartMain);
  EXPECT_TRUE(script.done());
  EXPECT_EQ(g_printed, (std::vector<std::string>{"copy of 1", "copy of 1"}));
  EXPECT_EQ(stored_stinvno(), 2);
  ASSERT_TRUE(read_invoice(1));
  EXPECT_EQ(INV::TAXRATE.get(), dec(".0725"));
}

TEST_F(Service, ANewServiceInvoiceGivenUpTakesItsLinesWithItAndGivesBackTheirStock) {
  // Insert gives 2; the header is written, lines entered (one for P1 chosen with F5, which takes one from
  // stock, one with P2 typed, which takes none), then every screen is left with Ctrl-Esc
  script.key(key::Ins).check([] { EXPECT_EQ(INV::INVNUMB.get(), Decimal(2)); });
  script.key(key::Enter).text("S1").key(key::CtrlEnter);
  line(script, "Labour", "1", "40", true);
  script.key(key::Ins).text("P1").key(key::f(5)).key(key::Enter);
  script.key(key::Enter).text("2").key(key::Enter).key(key::Enter).key(key::Enter);
  script.key(key::Ins).text("P2").key(key::Enter).text("Typed").key(key::Enter).text("1").key(key::Enter);
  script.text("5").key(key::Enter).key(key::Enter);
  script.check([] {
    ASSERT_TRUE(read_invoice(2));
    EXPECT_EQ(INV::TOTAL.get().fixed(2), "73.90");  // 40.00 + 25.00 taxable at 0.06, 5.00 not
    EXPECT_EQ(INV::SERV_PROD, "S");
    EXPECT_EQ(on_hand("P1"), 9);
    EXPECT_EQ(on_hand("P2"), 10);
  });
  script.key(key::CtrlEsc).key(key::CtrlEsc).key(key::CtrlEsc);
  ACTION = 0;
  run(SERV_INV);
  EXPECT_EQ(invoice_numbers(), std::vector<long long>{1});
  store::CLEAR_RECORD(SER_BODY);
  SER::INVNUMB = Decimal(2);
  store::GET(SER_BODY, SER::SER_BOD_KEY);
  EXPECT_EQ(store::ERROR_CODE(), 35);
  EXPECT_EQ(on_hand("P1"), 10);
  EXPECT_EQ(on_hand("P2"), 10);
}

TEST_F(Service, TheListRefusesProductInvoicesAndDeletesOnlyANewInvoiceNeverSaved) {
  store::EMPTY(INVHEAD);
  add_invoice(1, "P");
  add_invoice(2, "I");
  add_invoice(3, "S", "S1");
  add_invoice(4, "S", "S1");  // left by a station that died while entering it
  INV::CLEAR_IT = "U";
  store::PUT(INVHEAD);
  for (int row = 0; row < 2; ++row) {
    script.key(key::Enter).check([] { EXPECT_TRUE(on_screen("You are either trying to edit a Product")); });
    script.key(key::Enter).key(key::Down);
  }
  script.key(key::Del).check([] {
    EXPECT_FALSE(on_screen("Press Enter to Delete"));
    EXPECT_TRUE(on_screen("Invoice Listing"));
  });
  script.key(key::Down).key(key::Del).check([] { EXPECT_TRUE(on_screen("Press Enter to Delete")); });
  script.key(key::Enter).key(key::CtrlEsc);
  ACTION = 0;
  run(SERV_INV);
  EXPECT_EQ(invoice_numbers(), (std::vector<long long>{1, 2, 3}));
}

}  // namespace
