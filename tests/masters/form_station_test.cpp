// Two stations, two processes on one data directory: a shared-file form meets a record the other station
// changed or deleted while the form was open.
#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "common/globals.h"
#include "masters/form.h"
#include "masters/masters.h"
#include "store/dict.h"
#include "tests/support/tempdir.h"
#include "ui/keys.h"
#include "tests/support/station.h"
#include "ui/screen.h"
#include "ui/script_backend.h"

namespace {

using testing_support::hear;
using testing_support::Station;
using testing_support::tell;
namespace key = ui::key;
using namespace tamarind;
using namespace store;


bool on_screen(const std::string& s) {
  for (int r = 1; r <= ui::kRows; ++r) {
    std::string row;
    for (int c = 1; c <= ui::kCols; ++c) row += char(ui::screen().cells.at(r, c).ch);
    if (row.find(s) != std::string::npos) return true;
  }
  return false;
}

void read_supplier(const char* code) {
  CLEAR_RECORD(SUPPLIER);
  SUP::CODE = code;
  GET(SUPPLIER, SUP::SUP_KEY);
}

class FormStations : public ::testing::Test {
 protected:
  void SetUp() override {
    CREATE(SUPPLIER);
    CLOSE(SUPPLIER);
    SHARE(SUPPLIER);
    CLEAR_RECORD(SUPPLIER);
    SUP::CODE = "ACME";
    SUP::NAME = "Acme Tools";
    ADD(SUPPLIER);
    ui::screen().reset();
    ui::screen().set_backend(&script);
    MESSAGE = "";
  }
  void TearDown() override {
    ui::screen().set_backend(nullptr);
    ui::screen().reset();
  }
  testing_support::TempDataDir dir;
  ui::ScriptBackend script;
};

TEST_F(FormStations, ChangedMeanwhileShowsTheOtherVersionAndASecondCompletionSavesOverIt) {
  // the other station changes the supplier through its own form when told
  Station other([](int in, int out) {
    SHARE(SUPPLIER);
    if (hear(in) != 'g') return;
    ui::ScriptBackend keys;
    ui::screen().set_backend(&keys);
    read_supplier("ACME");
    ACTION = kChange;
    keys.key(key::Enter).text("Acme Wholesale").key(key::CtrlEnter);
    SUP_FORM();
    tell(out, ACTION == kDone ? 'd' : 'x');
    hear(in);
  });
  read_supplier("ACME");
  ACTION = kChange;
  script.key(key::Enter).text("Mine").key(key::Enter).check([&] { ASSERT_EQ(other.go(), 'd'); });
  script.key(key::CtrlEnter).check([] {
    EXPECT_EQ(MESSAGE, "CHANGED BY ANOTHER STATION");
    EXPECT_TRUE(on_screen("CHANGED BY ANOTHER STATION"));
    EXPECT_TRUE(on_screen("Acme Wholesale"));  // the other station's data, not the edits
    EXPECT_EQ(SUP::NAME, "Acme Wholesale");
  });
  // the cursor is on the code again; the name is edited once more and saved
  script.key(key::Enter).text("Acme Direct   ").key(key::CtrlEnter);
  SUP_FORM();
  EXPECT_TRUE(script.done());
  EXPECT_EQ(ACTION, kDone);
  read_supplier("ACME");
  ASSERT_EQ(ERROR_CODE(), 0);
  EXPECT_EQ(SUP::NAME, "Acme Direct");
  // the record is free again: the other station can hold it at once
  set_hold_wait(1);
  HOLD(SUPPLIER);
  GET(SUPPLIER, POINTER(SUPPLIER));
  EXPECT_EQ(ERROR_CODE(), 0);
  RELEASE(SUPPLIER);
  set_hold_wait(600);
}

TEST_F(FormStations, DeletedMeanwhileADeleteIsDoneAndAChangeAddsItAgain) {
  struct Case {
    const char* name;
    int action;
    std::vector<int> keys;
  };
  const Case cases[] = {{"delete", kDelete, {key::Enter}},
                        {"change", kChange, {key::Enter, 'N', 'e', 'w', ' ', 'A', 'g', 'a', 'i', 'n', '!', key::CtrlEnter}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    read_supplier("ACME");
    if (ERROR_CODE() == 35) {
      SUP::NAME = "Acme Tools";
      ADD(SUPPLIER);
    }
    ASSERT_EQ(ERROR_CODE(), 0);
    Station other([](int in, int out) {
      SHARE(SUPPLIER);
      if (hear(in) != 'g') return;
      read_supplier("ACME");
      DELETE(SUPPLIER);
      tell(out, ERROR_CODE() == 0 ? 'd' : 'x');
      hear(in);
    });
    ACTION = c.action;
    script.check([&] { ASSERT_EQ(other.go(), 'd'); });
    for (int k : c.keys) script.key(k);
    SUP_FORM();
    EXPECT_TRUE(script.done());
    EXPECT_EQ(ACTION, kDone);
    read_supplier("ACME");
    if (c.action == kDelete) {
      EXPECT_EQ(ERROR_CODE(), 35);
    } else {
      ASSERT_EQ(ERROR_CODE(), 0);
      EXPECT_EQ(SUP::NAME, "New Again!");
    }
    // nothing is left held or waiting to be held: the other station reads the record at once
    Station reader([](int in, int out) {
      SHARE(SUPPLIER);
      set_hold_wait(1);
      hear(in);
      HOLD(SUPPLIER);
      read_supplier("ACME");
      tell(out, ERROR_CODE() == 43 ? 'h' : 'd');
      hear(in);
    });
    // a read on this station after the form
    read_supplier("ACME");
    EXPECT_NE(reader.go(), 'h');
  }
}

}  // namespace
