// The payments list and form on a key script: the customer chooser, posted payments refused when they
// open and when they were posted meanwhile by another station, payments of one customer and day side by side.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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
namespace key = ui::key;
using tamarind::ACTION;

// A payment as stored: "CODE|CHECK|day|amount|flag", in key order.
std::vector<std::string> payments() {
  std::vector<std::string> out;
  store::SET(PAY::PAYCODE);
  for (store::NEXT(PAYMENTS); store::ERROR_CODE() == 0; store::NEXT(PAYMENTS))
    out.push_back(PAY::CODE.trimmed() + "|" + PAY::CHECK.trimmed() + "|" +
                  std::to_string(store::from_day_number(PAY::DATE.get()).day) + "|" + PAY::AMOUNT.get().fixed(2) +
                  "|" + PAY::POSTED.str());
  return out;
}

class Payments : public ArFiles {
 protected:
  void SetUp() override {
    ArFiles::SetUp();
    ui::screen().reset();
    ui::screen().set_backend(&script);
    tamarind::MESSAGE = "";
  }
  void TearDown() override {
    ui::screen().set_backend(nullptr);
    ui::screen().reset();
  }
  ui::ScriptBackend script;
};

TEST_F(Payments, AnUnknownCustomerOpensTheCustomerTableAndPaymentsOfOneDayStandSideBySide) {
  add_customer("A1", "Alpha", "5.00");
  add_customer("B2", "Beta", "7.00");
  // The empty list goes straight into the form. A code without customer opens the customer table; left
  // without a choice, the cursor is back on the code; the second time the highlighted customer is chosen.
  script.text("ZZ").key(key::Enter).check([] { EXPECT_TRUE(on_screen("Customer Table")); }).key(key::CtrlEsc);
  script.check([] { EXPECT_FALSE(on_screen("Customer Table")); }).text("B").key(key::Enter);
  script.check([] { EXPECT_TRUE(on_screen("Customer Table")); }).key(key::Enter);
  script.check([] { EXPECT_EQ(PAY::CODE, "B2"); }).text("CHK5").key(key::Enter).text("03/09/26").key(key::Enter);
  script.text("100").key(key::Enter);
  // a second payment of the customer on the same day
  script.check([] { EXPECT_EQ(payments().size(), 1u); }).key(key::Ins);
  script.text("B2").key(key::Enter).text("Cash Pmt").key(key::Enter).text("03/09/26").key(key::Enter);
  script.text("20.5").key(key::CtrlEnter);
  script.check([] {
    int first = 0, rows = 0;
    for (int r = 1; r <= ui::kRows; ++r)
      if (row_text(r).find("B2        03/09/26") != std::string::npos) first = first ? first : r, ++rows;
    EXPECT_EQ(rows, 2);
    EXPECT_NE(row_text(first + 1).find("B2        03/09/26"), std::string::npos);  // the next row
  });
  script.key(key::CtrlEsc);
  tamarind::SHOW_PMTS();
  EXPECT_TRUE(script.done());
  EXPECT_EQ(payments(), (std::vector<std::string>{"B2|CHK5|9|100.00| ", "B2|Cash Pmt|9|20.50| "}));
  EXPECT_EQ(balance_of("B2"), "7.00");  // entering payments changes no balance
}

TEST_F(Payments, EnterOrDeleteOnAPostedPaymentShowsThePostedNoticeAndChangesNothing) {
  add_payment("A1", "CHK1", day(2), "20.00", "*");
  for (int k : {key::Enter, key::Del}) {
    script.key(k).check([] { EXPECT_TRUE(on_screen("This Item Has Been Posted to The A/R")); }).key(key::Enter);
    script.check([] { EXPECT_FALSE(on_screen("You Can not Edit This Transaction")); });
  }
  script.key(key::CtrlEsc);
  tamarind::SHOW_PMTS();
  EXPECT_TRUE(script.done());
  EXPECT_EQ(payments(), std::vector<std::string>{"A1|CHK1|2|20.00|*"});
}

// Another station posts the payment while the form is open: the completion that finds it posted is
// refused with the notice, for a change as for a delete; the payment stays as posted, once in the journal.
TEST_F(Payments, APaymentPostedMeanwhileIsNeverWrittenBackOrDeleted) {
  struct Case {
    const char* name;
    int action;
    std::vector<int> keys;
  };
  const Case cases[] = {{"change", tamarind::kChange, {key::Enter, 'C', 'H', 'K', '9', key::CtrlEnter}},
                        {"delete", tamarind::kDelete, {key::Enter}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open_all_files();
    add_customer("A1", "Alpha");
    add_payment("A1", "CHK1", day(2), "20.00");
    Station poster([](int in, int out) {
      for (store::File* f : store::all_files()) store::SHARE(*f);
      hear(in);
      const auto run = tamarind::receivables::post_all(day(20));
      tell(out, run.posted == 1 ? 'p' : 'x');
      hear(in);
    });
    store::SET(PAY::PAYCODE);
    store::NEXT(PAYMENTS);
    ACTION = c.action;
    script.check([&] { ASSERT_EQ(poster.go(), 'p'); });
    for (int k : c.keys) script.key(k);
    script.check([] { EXPECT_TRUE(on_screen("You Can not Edit This Transaction")); }).key(key::Enter);
    tamarind::ENTER_PMTS();
    EXPECT_TRUE(script.done());
    EXPECT_EQ(ACTION, c.action);  // nothing written
    EXPECT_EQ(payments(), std::vector<std::string>{"A1|CHK1|2|20.00|*"});
    EXPECT_EQ(journal(), std::vector<std::string>{"A1|2|-20.00|CHK1            "});
  }
}

// The other station changes the payment (still open) while the form is open: its version is shown and a
// second completion saves over it.
TEST_F(Payments, APaymentChangedMeanwhileIsShownAndSavedOverByASecondCompletion) {
  add_customer("A1", "Alpha");
  add_payment("A1", "CHK1", day(2), "20.00");
  Station other([](int in, int out) {
    store::SHARE(PAYMENTS);
    hear(in);
    store::SET(PAY::PAYCODE);
    store::NEXT(PAYMENTS);
    PAY::AMOUNT = money("25.00");
    store::PUT(PAYMENTS);
    tell(out, store::ERROR_CODE() == 0 ? 'c' : 'x');
    hear(in);
  });
  store::SET(PAY::PAYCODE);
  store::NEXT(PAYMENTS);
  ACTION = tamarind::kChange;
  script.check([&] { ASSERT_EQ(other.go(), 'c'); });
  script.keys({key::Enter, 'C', 'H', 'K', '9', key::CtrlEnter});
  script.check([] {
    EXPECT_EQ(tamarind::MESSAGE, "CHANGED BY ANOTHER STATION");
    EXPECT_TRUE(on_screen("25.00"));
  });
  script.keys({key::Enter, 'C', 'H', 'K', '8', key::CtrlEnter});
  tamarind::ENTER_PMTS();
  EXPECT_TRUE(script.done());
  EXPECT_EQ(ACTION, tamarind::kDone);
  EXPECT_EQ(payments(), std::vector<std::string>{"A1|CHK8|2|25.00| "});
}

TEST_F(Payments, AFormOpenedOnAPostedPaymentReturnsAtOnce) {
  add_payment("A1", "CHK1", day(2), "20.00", "*");
  store::SET(PAY::PAYCODE);
  store::NEXT(PAYMENTS);
  ACTION = tamarind::kChange;
  tamarind::ENTER_PMTS();  // no key is read
  EXPECT_EQ(ACTION, tamarind::kChange);
}

}  // namespace
