// What another station changes under an open table or form: rows whose slot was reused, pages that grew,
// a record changed before its delete was confirmed; and Alt-P kept out of a delete.
#include <gtest/gtest.h>

#include "common/globals.h"
#include "app/open_files.h"
#include "common/unwind.h"
#include "masters/browse.h"
#include "masters/form.h"
#include "masters/masters.h"
#include "store/dict.h"
#include "tests/support/tempdir.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "ui/script_backend.h"

namespace {
namespace key = ui::key;
using namespace tamarind;

bool supplier_exists(const char* code) {
  store::CLEAR_RECORD(SUPPLIER);
  SUP::CODE = code;
  store::GET(SUPPLIER, SUP::SUP_KEY);
  return store::ERROR_CODE() == 0;
}
void add_supplier(const char* code) {
  store::CLEAR_RECORD(SUPPLIER);
  SUP::CODE = code;
  SUP::NAME = std::string("N") + code;
  store::ADD(SUPPLIER);
  ASSERT_EQ(store::ERROR_CODE(), 0);
}

class StaleRows : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::screen().reset();
    ui::screen().set_backend(&script);
    G_OPENFILES();
    ACTION = 0;
    MESSAGE = "";
  }
  void TearDown() override {
    ui::screen().set_backend(nullptr);
    ui::screen().reset();
  }
  void run(void (*procedure)()) {
    try {
      procedure();
    } catch (const ui::ScriptExhausted&) {
      ADD_FAILURE() << "the procedure wanted more keys";
    }
  }
  testing_support::TempDataDir dir;
  ui::ScriptBackend script;
};

TEST_F(StaleRows, ARowWhoseSlotWasReusedForAnotherRecordIsNotActedOn) {
  for (const char* c : {"A", "B", "C"}) add_supplier(c);
  script.check([] {  // meanwhile: B deleted, ZZZ added into B's slot
    store::CLEAR_RECORD(SUPPLIER);
    SUP::CODE = "B";
    store::GET(SUPPLIER, SUP::SUP_KEY);
    store::DELETE(SUPPLIER);
    add_supplier("ZZZ");
  });
  script.keys({key::Down, key::Del, key::Enter, key::CtrlEsc});
  run(SUP_TBL);
  EXPECT_TRUE(supplier_exists("ZZZ"));
  EXPECT_TRUE(supplier_exists("A"));
}

TEST_F(StaleRows, RowsAddedMeanwhileToAShortPageAreReachable) {
  for (const char* c : {"A", "B", "C"}) add_supplier(c);
  const browse::Member& m = *browse::member("SUP_TBL");
  int highlighted = 0;
  script.check([] {
    add_supplier("D");
    add_supplier("E");
  });
  script.keys({key::Down, key::Down, key::PgDn, key::Down, key::Down, key::Down, key::Down});
  script.check([&] {
    for (int r = 1; r <= m.rows; ++r)
      if (ui::screen().cells.at(m.screen.row + m.row - 1 + (r - 1), m.screen.col + m.col - 1).attr == m.highlight)
        highlighted = r;
  });
  script.key(key::CtrlEsc);
  run(SUP_TBL);
  EXPECT_EQ(highlighted, 5);
}

TEST_F(StaleRows, ARecordChangedBeforeItsDeleteIsConfirmedIsConfirmedAgain) {
  add_supplier("A");
  ASSERT_TRUE(supplier_exists("A"));
  ACTION = kDelete;
  script.check([] {  // another station changes A while the delete form is open
    forms::Image mine = forms::take(SUPPLIER);
    supplier_exists("A");
    SUP::NAME = "Changed elsewhere";
    store::PUT(SUPPLIER);
    forms::put_back(SUPPLIER, mine);
  });
  script.key(key::Enter);  // confirms, meets the change
  script.check([&] {
    EXPECT_EQ(MESSAGE.trimmed(), "CHANGED BY ANOTHER STATION");
    EXPECT_EQ(script.beeps, 1);
    EXPECT_TRUE(supplier_exists("A"));
  });
  script.key(key::Enter);  // the confirmation again, now for the other station's version
  run(SUP_FORM);
  EXPECT_FALSE(supplier_exists("A"));
  EXPECT_EQ(ACTION, kDone);
}

TEST_F(StaleRows, AltPIsRefusedWhileTheCompanyRecordIsBeingDeleted) {
  store::CLEAR_RECORD(MASTER);
  MAS::COMPANY = "ACME";
  store::ADD(MASTER);
  store::GET(MASTER, 1);
  ACTION = kDelete;
  script.keys({key::alt('P'), key::CtrlEsc});  // refused; then the delete is left unconfirmed
  try {
    run(COMP_UPD);
  } catch (const RestartMain&) {
  }
  store::GET(MASTER, 1);
  EXPECT_EQ(store::ERROR_CODE(), 0);
  EXPECT_EQ(script.beeps, 1);
}

}  // namespace
