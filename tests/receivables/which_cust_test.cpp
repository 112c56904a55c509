// One customer's statement from the screens: the customer window with its chooser and device menu, and
// the window left with Esc, which prints nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/globals.h"
#include "output/report_output.h"
#include "receivables/receivables.h"
#include "tests/receivables/ar_fixture.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "ui/script_backend.h"

namespace {

using namespace ar_test;
namespace key = ui::key;

class StatementScreen : public ArFiles {
 protected:
  void SetUp() override {
    ArFiles::SetUp();
    ui::screen().reset();
    ui::screen().set_backend(&script);
    tamarind::DEVICE = "LPT1";
    tamarind::OUTPUT_NAME = "LPT1:";
    add_customer("B2", "Beta", "12.00", "Net 30");
    add_journal("B2", day(3), "12.00", "INVOICE 7");
  }
  void TearDown() override {
    ui::screen().set_backend(nullptr);
    ui::screen().reset();
  }
  ui::ScriptBackend script;
};

TEST_F(StatementScreen, ACodeWithoutCustomerOpensTheChooserAndTheStatementGoesToTheDeviceChosen) {
  // "B" is no customer: the table opens at the first code after it, Enter chooses B2; the device menu
  // starts on the last device (LPT1); the pause goes on.
  AR_::CODE = "";
  script.text("B").key(key::Enter).check([] { EXPECT_TRUE(on_screen("Customer Table")); }).key(key::Enter);
  script.check([] { EXPECT_EQ(AR_::CODE, "B2"); }).keys({key::Enter, key::Enter});
  tamarind::RPT_STATE1();
  EXPECT_TRUE(script.done());
  const std::string printed = testing_support::read_file("LPT1.PRN");
  EXPECT_NE(printed.find("Beta"), std::string::npos);
  EXPECT_NE(printed.find("Balance Due ---------->           12.00"), std::string::npos);
  EXPECT_NE(printed.find("Net 30"), std::string::npos);
}

TEST_F(StatementScreen, LeftWithEscTheCustomerWindowPrintsNothing) {
  AR_::CODE = "B2";  // a code from an earlier statement
  script.key(key::Esc);
  tamarind::RPT_STATE1();
  EXPECT_TRUE(script.done());
  EXPECT_FALSE(std::filesystem::exists("LPT1.PRN"));
  EXPECT_FALSE(std::filesystem::exists("TEMP.TXT"));
}

}  // namespace
