// Two stations, two processes on one data directory: a form meets a record the other station changed,
// deleted or holds while the form was open.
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

// A form under test on the record "ACME" of its file; `second` is the data field after the code (the
// supplier's name, the customer's contact person), where the keys below type their text.
struct Subject {
  const char* name;
  void (*form)();
  File& file;
  const Key& key;
  void (*set_code)();
  std::string (*second)();
  void (*set_second)(const char*);
};
const Subject kSubjects[] = {
    {"SUP_FORM", SUP_FORM, SUPPLIER, SUP::SUP_KEY, [] { SUP::CODE = "ACME"; }, [] { return SUP::NAME.trimmed(); },
     [](const char* s) { SUP::NAME = s; }},
    {"CUST_EDT", CUST_EDT, CUSTOMER, CUS::KEY1, [] { CUS::CODE = "ACME"; }, [] { return CUS::CONTACT.trimmed(); },
     [](const char* s) { CUS::CONTACT = s; }},
};

// Reads "ACME" into the buffer; true when it is there.
bool read_acme(const Subject& s) {
  CLEAR_RECORD(s.file);
  s.set_code();
  GET(s.file, s.key);
  return ERROR_CODE() == 0;
}

void add_acme(const Subject& s) {
  CLEAR_RECORD(s.file);
  s.set_code();
  s.set_second("Acme Tools");
  ADD(s.file);
}

// The customer form's tax stop: the tax table chooses the state the customer already has.
void keep_tax() { ACTION = kDone; }

class FormStations : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const Subject& s : kSubjects) {
      CREATE(s.file);
      CLOSE(s.file);
      SHARE(s.file);
      add_acme(s);
    }
    saved_ = forms::choosers();
    forms::choosers().tax = keep_tax;
    ui::screen().reset();
    ui::screen().set_backend(&script);
    MESSAGE = "";
  }
  void TearDown() override {
    forms::choosers() = saved_;
    set_hold_wait(600);
    ui::screen().set_backend(nullptr);
    ui::screen().reset();
  }
  testing_support::TempDataDir dir;
  ui::ScriptBackend script;
  forms::Choosers saved_{};
};

TEST_F(FormStations, ChangedMeanwhileShowsTheOtherVersionAndASecondCompletionSavesOverIt) {
  for (const Subject& s : kSubjects) {
    SCOPED_TRACE(s.name);
    // the other station changes the record through its own form when told
    Station other([&s](int in, int out) {
      SHARE(s.file);
      if (hear(in) != 'g') return;
      ui::ScriptBackend keys;
      ui::screen().set_backend(&keys);
      read_acme(s);
      ACTION = kChange;
      keys.key(key::Enter).text("Acme Wholesale").key(key::CtrlEnter);
      s.form();
      tell(out, ACTION == kDone ? 'd' : 'x');
      hear(in);
    });
    ASSERT_TRUE(read_acme(s));
    ACTION = kChange;
    const int beeps = script.beeps;
    script.key(key::Enter).text("Mine").key(key::Enter).check([&] { ASSERT_EQ(other.go(), 'd'); });
    script.key(key::CtrlEnter).check([&] {
      EXPECT_EQ(MESSAGE, "CHANGED BY ANOTHER STATION");
      EXPECT_TRUE(on_screen("CHANGED BY ANOTHER STATION"));
      EXPECT_TRUE(on_screen("Acme Wholesale"));  // the other station's data, not the edits
      EXPECT_EQ(s.second(), "Acme Wholesale");
      EXPECT_EQ(script.beeps, beeps + 1);
    });
    // the cursor is on the code again; the field is edited once more and saved
    script.key(key::Enter).text("Acme Direct   ").key(key::CtrlEnter);
    s.form();
    EXPECT_TRUE(script.done());
    EXPECT_EQ(ACTION, kDone);
    ASSERT_TRUE(read_acme(s));
    EXPECT_EQ(s.second(), "Acme Direct");
    // the record is free again: it can be held at once
    set_hold_wait(1);
    HOLD(s.file);
    GET(s.file, POINTER(s.file));
    EXPECT_EQ(ERROR_CODE(), 0);
    RELEASE(s.file);
    set_hold_wait(600);
  }
}

TEST_F(FormStations, DeletedMeanwhileADeleteIsDoneAndAChangeAddsItAgain) {
  struct Case {
    const char* name;
    int action;
    std::vector<int> keys;
  };
  const Case cases[] = {{"delete", kDelete, {key::Enter}},
                        {"change", kChange, {key::Enter, 'N', 'e', 'w', ' ', 'A', 'g', 'a', 'i', 'n', '!', key::CtrlEnter}}};
  for (const Subject& s : kSubjects)
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(s.name) + " " + c.name);
      if (!read_acme(s)) add_acme(s);
      ASSERT_TRUE(read_acme(s));
      Station other([&s](int in, int out) {
        SHARE(s.file);
        if (hear(in) != 'g') return;
        read_acme(s);
        DELETE(s.file);
        tell(out, ERROR_CODE() == 0 ? 'd' : 'x');
        hear(in);
      });
      ACTION = c.action;
      script.check([&] { ASSERT_EQ(other.go(), 'd'); });
      for (int k : c.keys) script.key(k);
      s.form();
      EXPECT_TRUE(script.done());
      EXPECT_EQ(ACTION, kDone);
      if (c.action == kDelete) {
        EXPECT_FALSE(read_acme(s));
      } else {
        ASSERT_TRUE(read_acme(s));
        EXPECT_EQ(s.second(), "New Again!");
      }
      // nothing is left held or waiting to be held: the other station reads the record at once
      Station reader([&s](int in, int out) {
        SHARE(s.file);
        set_hold_wait(1);
        hear(in);
        HOLD(s.file);
        read_acme(s);
        tell(out, ERROR_CODE() == 43 ? 'h' : 'd');
        hear(in);
      });
      // a read on this station after the form
      read_acme(s);
      EXPECT_NE(reader.go(), 'h');
    }
}

TEST_F(FormStations, HeldBeyondTheWaitSaysSoAndWritesOnceItIsFree) {
  struct Case {
    const char* name;
    int action;
    std::vector<int> first, again;  // the keys up to the refusal, and those once the record is free
  };
  const Case cases[] = {
      {"change", kChange, {key::Enter, 'M', 'i', 'n', 'e', key::CtrlEnter}, {key::CtrlEnter}},
      {"delete", kDelete, {key::Enter}, {key::Enter}},  // back at the confirmation
  };
  const Subject& s = kSubjects[0];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(read_acme(s));
    Station other([&s](int in, int out) {
      SHARE(s.file);
      hear(in);
      HOLD(s.file);
      read_acme(s);
      tell(out, ERROR_CODE() == 0 ? 'h' : 'x');
      hear(in);
      RELEASE(s.file);
      tell(out, 'r');
      hear(in);
    });
    ASSERT_EQ(other.go(), 'h');
    set_hold_wait(1);
    ACTION = c.action;
    const int beeps = script.beeps;
    for (int k : c.first) script.key(k);
    script.check([&] {
      EXPECT_EQ(MESSAGE, "RECORD IS ALREADY HELD");
      EXPECT_EQ(script.beeps, beeps + 1);
      EXPECT_EQ(ACTION, c.action);
      ASSERT_EQ(other.go(), 'r');
    });
    for (int k : c.again) script.key(k);
    s.form();
    EXPECT_TRUE(script.done());
    EXPECT_EQ(ACTION, kDone);
    if (c.action == kDelete) {
      EXPECT_FALSE(read_acme(s));
    } else {
      ASSERT_TRUE(read_acme(s));
      EXPECT_EQ(s.second(), "Mine");  // the edits were kept through the refusal
    }
  }
}

}  // namespace
