// The update forms on a key script: the duplicate check and the duplicate key on writing, the delete
// confirmation, the product look-ups and quantity range, the company form's port, password and restart.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/globals.h"
#include "common/unwind.h"
#include "masters/form.h"
#include "masters/masters.h"
#include "store/dict.h"
#include "tests/support/tempdir.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "ui/script_backend.h"

using namespace store::literals;

namespace {

namespace key = ui::key;
using namespace tamarind;
using store::File;

bool on_screen(const std::string& s) {
  for (int r = 1; r <= ui::kRows; ++r) {
    std::string row;
    for (int c = 1; c <= ui::kCols; ++c) row += char(ui::screen().cells.at(r, c).ch);
    if (row.find(s) != std::string::npos) return true;
  }
  return false;
}

// A stand-in for a browse table called as a chooser: it records how it was called and chooses what
// `pick` puts into the buffer (nothing when `pick` is empty).
struct FakeChooser {
  int calls = 0;
  int action_in = -1;
  std::string code_in;
  std::function<void()> pick;
};
FakeChooser g_supplier, g_category, g_tax;
template <FakeChooser& C, typename Code>
void fake(Code& code) {
  ++C.calls;
  C.action_in = ACTION;
  C.code_in = code.trimmed();
  if (C.pick) {
    C.pick();
    ACTION = kDone;
  }
}
void fake_supplier() { fake<g_supplier>(SUP::CODE); }
void fake_category() { fake<g_category>(CAT::CATAGORY); }
void fake_tax() { fake<g_tax>(TAX::STATE); }

int count(File& f, const store::Key& k) {
  store::SET(k);
  int n = 0;
  for (;;) {
    store::NEXT(f);
    if (store::ERROR_CODE()) return n;
    ++n;
  }
}

// Adds a record as another station would, leaving this station's buffer as it was.
void add_elsewhere(File& f, const std::function<void()>& fill) {
  forms::Image mine = forms::take(f);
  store::CLEAR_RECORD(f);
  fill();
  store::ADD(f);
  ASSERT_EQ(store::ERROR_CODE(), 0);
  forms::put_back(f, mine);
}

class FormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::screen().reset();
    ui::screen().set_backend(&script);
    for (File* f : store::all_files()) {
      store::CREATE(*f);
      store::CLOSE(*f);
      store::SHARE(*f);
      store::CLEAR_RECORD(*f);
    }
    saved_ = forms::choosers();
    forms::choosers() = {fake_supplier, fake_category, fake_tax};
    g_supplier = g_category = g_tax = FakeChooser{};
    MESSAGE = "";
    ACTION = 0;
  }
  void TearDown() override {
    forms::choosers() = saved_;
    ui::screen().set_backend(nullptr);
    ui::screen().reset();
  }
  void run(void (*form)()) {
    form();
    EXPECT_TRUE(script.done()) << "keys left over";
  }

  testing_support::TempDataDir dir;
  ui::ScriptBackend script;
  forms::Choosers saved_{};
};

TEST_F(FormTest, DuplicateEntryOnTheCodeThenDuplicateKeyOnWriting) {
  struct Case {
    const char* name;
    void (*form)();
    File& file;
    const store::Key& key;
    std::function<void(const char*)> set_code;
  };
  const Case cases[] = {
      {"plain CUST_EDT", CUST_EDT, CUSTOMER, CUS::KEY1, [](const char* c) { CUS::CODE = c; }},
      {"shared SUP_FORM", SUP_FORM, SUPPLIER, SUP::SUP_KEY, [](const char* c) { SUP::CODE = c; }},
  };
  g_tax.pick = [] { TAX::STATE = "NY", TAX::RATE = 0.08_dec; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    add_elsewhere(c.file, [&] { c.set_code("C1"); });
    store::CLEAR_RECORD(c.file);
    ACTION = kAdd;
    const int beeps = script.beeps;
    script.text("C1").key(key::Enter).check([&] {
      EXPECT_EQ(MESSAGE, "CREATES DUPLICATE ENTRY");
      EXPECT_TRUE(on_screen("CREATES DUPLICATE ENTRY"));
      EXPECT_EQ(script.beeps, beeps + 1);
    });
    // the cursor stayed on the code: typing goes there
    script.text("C2").key(key::Enter).check([&] {
      EXPECT_EQ(MESSAGE, "Record will be Added");
      EXPECT_TRUE(on_screen("Record will be Added"));
      add_elsewhere(c.file, [&] { c.set_code("C2"); });  // another station takes the code meanwhile
    });
    script.key(key::CtrlEnter).check([&] {
      EXPECT_EQ(MESSAGE, "CREATES DUPLICATE KEY");
      EXPECT_TRUE(on_screen("CREATES DUPLICATE KEY"));
    });
    script.text("C3").key(key::CtrlEsc);  // back on the code field; then leave
    run(c.form);
    EXPECT_EQ(ACTION, kAdd);
    EXPECT_EQ(count(c.file, c.key), 2);
  }
}

TEST_F(FormTest, DeleteOnlyOnEnterOrCtrlEnterAtTheConfirmation) {
  struct Case {
    const char* name;
    std::vector<int> keys;
    bool deleted;
    int beeps;
  };
  const Case cases[] = {
      {"Enter", {key::Enter}, true, 0},
      {"Ctrl-Enter", {key::CtrlEnter}, true, 0},
      {"other keys beep, then Enter", {'y', key::Del, key::Enter}, true, 2},
      {"Esc", {key::Esc}, false, 0},
      {"a key, then Esc", {'y', key::Esc}, false, 1},
      {"Ctrl-Esc", {key::CtrlEsc}, false, 0},
  };
  struct Form {
    const char* name;
    void (*form)();
    File& file;
    const store::Key& key;
    std::function<void()> fill;
  };
  const Form forms_[] = {{"CUST_EDT", CUST_EDT, CUSTOMER, CUS::KEY1, [] { CUS::CODE = "C1"; }},
                         {"SUP_FORM", SUP_FORM, SUPPLIER, SUP::SUP_KEY, [] { SUP::CODE = "ACME"; }}};
  for (const Form& f : forms_)
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(f.name) + ": " + c.name);
      store::EMPTY(f.file);
      add_elsewhere(f.file, f.fill);
      store::CLEAR_RECORD(f.file);
      f.fill();
      store::GET(f.file, f.key);
      ASSERT_EQ(store::ERROR_CODE(), 0);
      ACTION = kDelete;
      const int beeps = script.beeps;
      script.check([] { EXPECT_TRUE(on_screen("Press Enter to Delete")); });
      for (int k : c.keys) script.key(k);
      run(f.form);
      EXPECT_EQ(ACTION, c.deleted ? kDone : kDelete);
      EXPECT_EQ(count(f.file, f.key), c.deleted ? 0 : 1);
      EXPECT_EQ(script.beeps - beeps, c.beeps);
    }
}

TEST_F(FormTest, ARecordWithABlankKeyValueIsNotWritten) {
  // such a record would have no entry in its table's key: never listed, never to be changed or deleted
  struct Case {
    const char* name;
    void (*form)();
    File& file;
    const store::Key& key;
    int action;
    void (*fill)();     // a change: the record there before; an add: the buffer the form opens with
    const char* typed;  // typed over the key field before the first completion
    bool refused;
  };
  const Case cases[] = {
      {"CUST_EDT add", CUST_EDT, CUSTOMER, CUS::KEY1, kAdd, nullptr, "", true},
      {"PROD_EDT add", PROD_EDT, PRODUCTS, PRO::KEY2, kAdd, nullptr, "", true},
      {"ADD_SALESMAN add", ADD_SALESMAN, SALESMAN, SAL::SALESCODE, kAdd, nullptr, "", true},
      {"SUP_FORM add", SUP_FORM, SUPPLIER, SUP::SUP_KEY, kAdd, nullptr, "", true},
      {"TAX_ADD add", TAX_ADD, TAXRATE, TAX::TAXRATE, kAdd, nullptr, "", true},
      {"CATAGORY_FRM add", CATAGORY_FRM, CATAGORY, CAT::CATAGORY_KEY, kAdd, nullptr, "", true},
      {"SUP_FORM change to a blank code", SUP_FORM, SUPPLIER, SUP::SUP_KEY, kChange, [] { SUP::CODE = "ACME"; },
       " ", true},
      {"CATAGORY_FRM change to a blank category", CATAGORY_FRM, CATAGORY, CAT::CATAGORY_KEY, kChange,
       [] { CAT::CATAGORY = "TOOLS"; }, " ", true},
      // state and rate together make the key: a rate alone is a key value
      {"TAX_ADD a rate without a state", TAX_ADD, TAXRATE, TAX::TAXRATE, kAdd, [] { TAX::RATE = 5; }, "", false},
  };
  g_tax.pick = [] { TAX::STATE = "NY", TAX::RATE = 0; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store::EMPTY(c.file);
    store::CLEAR_RECORD(c.file);
    if (c.action == kChange) {
      add_elsewhere(c.file, c.fill);
      c.fill();
      store::GET(c.file, c.key);
      ASSERT_EQ(store::ERROR_CODE(), 0);
    } else if (c.fill) {
      c.fill();
    }
    ACTION = c.action;
    const int beeps = script.beeps;
    script.text(c.typed).key(key::CtrlEnter);
    if (c.refused) {
      script.check([&] {
        EXPECT_EQ(MESSAGE, "KEY FIELD MUST NOT BE BLANK");
        // the inventory form keeps its message line off the screen
        EXPECT_EQ(on_screen("KEY FIELD MUST NOT BE BLANK"), c.form != PROD_EDT);
        EXPECT_EQ(script.beeps, beeps + 1);
        // nothing written: an add left no record, a change left the stored one as it was
        const forms::Image edits = forms::take(c.file);
        store::GET(c.file, 1);
        EXPECT_EQ(store::ERROR_CODE(), c.action == kAdd ? 35 : 0);
        if (c.action == kChange) {
          EXPECT_FALSE(store::key_blank(c.file, c.key.index, c.file.record));
        }
        forms::put_back(c.file, edits);
      });
      // the cursor is on the key field: what is typed now is the record's key
      script.text("K1").key(key::CtrlEnter);
    }
    run(c.form);
    EXPECT_EQ(ACTION, kDone);
    EXPECT_EQ(count(c.file, c.key), 1);
  }
}

TEST_F(FormTest, CustomerFormKeepsTheStoredBalance) {
  // only the A/R report changes CUS:OWES_US; a balance in the form's buffer is never written
  add_elsewhere(CUSTOMER, [] { CUS::CODE = "C1", CUS::OWES_US = 10; });
  store::CLEAR_RECORD(CUSTOMER);
  CUS::CODE = "C1";
  store::GET(CUSTOMER, CUS::KEY1);
  ASSERT_EQ(store::ERROR_CODE(), 0);
  g_tax.pick = [] { TAX::STATE = "NY", TAX::RATE = 0; };
  ACTION = kChange;
  script.key(key::Enter).text("Jane").check([] {
    // meanwhile the A/R report stores the balance it computed
    forms::Image mine = forms::take(CUSTOMER);
    store::GET(CUSTOMER, 1);
    CUS::OWES_US = 123;
    store::PUT(CUSTOMER);
    ASSERT_EQ(store::ERROR_CODE(), 0);
    forms::put_back(CUSTOMER, mine);
  });
  script.key(key::CtrlEnter);
  run(CUST_EDT);
  EXPECT_EQ(ACTION, kDone);  // a balance the form does not write is no change by another station
  EXPECT_EQ(CUS::OWES_US.get(), 123);  // the buffer as written
  store::CLEAR_RECORD(CUSTOMER);
  store::GET(CUSTOMER, 1);
  EXPECT_EQ(CUS::CONTACT, "Jane");
  EXPECT_EQ(CUS::OWES_US.get(), 123);

  // a new customer owes nothing until the A/R report says otherwise, whatever the buffer held
  store::CLEAR_RECORD(CUSTOMER);
  CUS::OWES_US = 99;
  ACTION = kAdd;
  script.text("C2").key(key::CtrlEnter);
  run(CUST_EDT);
  EXPECT_EQ(ACTION, kDone);
  store::CLEAR_RECORD(CUSTOMER);
  CUS::CODE = "C2";
  store::GET(CUSTOMER, CUS::KEY1);
  ASSERT_EQ(store::ERROR_CODE(), 0);
  EXPECT_EQ(CUS::OWES_US.get(), 0);
}

TEST_F(FormTest, CustomerCopiesBillToIntoShipToAndTakesTheTaxFromTheTable) {
  ACTION = kAdd;
  g_tax.pick = [] { TAX::STATE = "CA", TAX::RATE = 0.0725_dec; };
  CUS::TAXSTATE = "NY";
  script.text("C9").key(key::Enter).key(key::Enter);
  script.text("Acme Stores").key(key::Enter).text("1 Main St").key(key::Enter).check([] {
    EXPECT_EQ(CUS::SHPNAME, "Acme Stores");
    EXPECT_EQ(CUS::SHPADR1, "1 Main St");
    EXPECT_TRUE(on_screen("Acme Stores                 Acme Stores"));
  });
  script.key(key::Enter).key(key::Enter);                    // street 2 and 3
  script.text("Acme Western").key(key::Enter);               // the ship-to fields can then differ
  for (int i = 0; i < 3; ++i) script.key(key::Enter);        // ship-to streets
  script.key(key::Enter).check([] {                          // tax exempt number, then the tax stop
    EXPECT_EQ(g_tax.calls, 1);
    EXPECT_EQ(g_tax.action_in, kSelect);
    EXPECT_EQ(g_tax.code_in, "NY");  // the table opens at the customer's state
    EXPECT_EQ(ACTION, kAdd);
    EXPECT_EQ(CUS::TAXSTATE, "CA");
    EXPECT_TRUE(on_screen("CA    0.0725"));
  });
  script.text("NET 30").key(key::Enter).check([] { EXPECT_EQ(CUS::TERMS, "NET 30"); });
  // back over the tax stop without a choice: the cursor goes to the tax exempt number
  script.check([] { g_tax.pick = nullptr; }).key(key::Up).key(key::Up).text("EX-1").key(key::Enter).check([] {
    EXPECT_EQ(g_tax.calls, 3);
    EXPECT_EQ(CUS::TAX_EXEMPT, "EX-1");
  });
  script.key(key::CtrlEsc);
  run(CUST_EDT);
  EXPECT_EQ(CUS::SHPNAME, "Acme Western");
  EXPECT_EQ(CUS::TAXRATE.get(), 0.0725_dec);
}

TEST_F(FormTest, ProductSuppliersAndCategoryMustExistOrBeChosen) {
  add_elsewhere(SUPPLIER, [] { SUP::CODE = "ACME"; });
  add_elsewhere(CATAGORY, [] { CAT::CATAGORY = "TOOLS"; });
  ACTION = kAdd;
  script.text("P1");
  for (int i = 0; i < 5; ++i) script.key(key::Enter);  // code, description, price, unit, cost
  script.text("ZZZ").key(key::Enter).check([] {
    EXPECT_EQ(g_supplier.calls, 1);
    EXPECT_EQ(g_supplier.action_in, kSelect);
    EXPECT_EQ(g_supplier.code_in, "ZZZ");
    EXPECT_EQ(ACTION, kAdd);
    EXPECT_EQ(PRO::SUPPLIER, "ZZZ");  // nothing chosen: the typed value stays, and so does the cursor
  });
  script.text("acme").key(key::Enter).check([] {
    EXPECT_EQ(g_supplier.calls, 1);  // found (the code key ignores case): no table
  });
  script.check([] { g_supplier.pick = [] { SUP::CODE = "ACME"; }; }).text("Q").key(key::Enter).check([] {
    EXPECT_EQ(g_supplier.calls, 2);
    EXPECT_EQ(PRO::SUPPLIER2, "ACME");  // the choice replaces the value
    EXPECT_TRUE(on_screen("ACME"));
  });
  script.key(key::Enter).key(key::Enter).key(key::Enter);  // quantities and reorder level
  script.key(key::Enter).check([] { EXPECT_EQ(g_category.calls, 0); });  // a blank category is accepted
  script.key(key::ShiftTab).text("GARDEN").key(key::Enter).check([] {
    EXPECT_EQ(g_category.calls, 1);
    EXPECT_EQ(g_category.code_in, "GARDEN");
  });
  script.text("TOOLS ").key(key::CtrlEnter);
  run(PROD_EDT);
  EXPECT_EQ(ACTION, kDone);
  EXPECT_EQ(g_category.calls, 1);
  store::CLEAR_RECORD(PRODUCTS);
  PRO::CODE = "P1";
  store::GET(PRODUCTS, PRO::KEY2);
  ASSERT_EQ(store::ERROR_CODE(), 0);
  EXPECT_EQ(PRO::SUPPLIER, "acme");
  EXPECT_EQ(PRO::SUPPLIER2, "ACME");
  EXPECT_EQ(PRO::CATAGORY, "TOOLS");
  EXPECT_EQ(PRO::TAXABLE, "YES");
  EXPECT_EQ(PRO::DISCOUNTS, "NO");
}

TEST_F(FormTest, ProductQuantitiesStayWithinSixDigits) {
  struct Case {
    int field;  // 8 on order, 9 on hand
    const char* typed;
    bool refused;
  };
  const Case cases[] = {{9, "1000000", true},  {9, "999999", false}, {9, "-999999", false},
                        {9, "-1000000", true}, {8, "1000000", true}, {8, "-999999", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field == 9 ? "on hand " : "on order ") + c.typed);
    store::CLEAR_RECORD(PRODUCTS);
    ACTION = kAdd;
    const int beeps = script.beeps;
    script.text("P1");
    for (int i = 1; i < c.field; ++i) script.key(key::Enter);
    script.text(c.typed).key(key::Enter).check([&] { EXPECT_EQ(script.beeps - beeps, c.refused ? 1 : 0); });
    script.text("7").key(key::Enter).check([&] {
      // refused: the cursor stayed, so the 7 went into the same quantity
      const store::Decimal here = (c.field == 9 ? PRO::QTY_ON_HAND : PRO::QTY_ON_ORD).get();
      const store::Decimal next = (c.field == 9 ? PRO::REORDER_LVL : PRO::QTY_ON_HAND).get();
      EXPECT_EQ(here, c.refused ? store::Decimal(7) : *store::Decimal::parse(c.typed));
      EXPECT_EQ(next, c.refused ? 0 : 7);
    });
    script.key(key::CtrlEsc);
    run(PROD_EDT);
    EXPECT_EQ(count(PRODUCTS, PRO::KEY2), 0);
  }
}

TEST_F(FormTest, CompanyPortRangeAndThePasswordFormInBetween) {
  add_elsewhere(MASTER, [] { MAS::COMPANY = "Tamarind Co", MAS::COM_PORT = 1; });
  store::GET(MASTER, 1);
  ACTION = kChange;
  const int beeps = script.beeps;
  for (int i = 0; i < 4; ++i) script.key(key::Enter);  // name and address
  script.text("5").key(key::Enter).check([&] { EXPECT_EQ(script.beeps, beeps + 1); });
  script.text("4").key(key::Enter).check([&] { EXPECT_EQ(MAS::COM_PORT.get(), 4); });
  script.text("555").key(key::alt('P')).check([] {
    EXPECT_TRUE(on_screen("Enter Main Password"));
    EXPECT_EQ(ACTION, kChange);  // the password form works with the company form's action code
  });
  script.text("secret").check([] {
    EXPECT_TRUE(on_screen("******"));
    EXPECT_FALSE(on_screen("secret"));
  });
  script.key(key::Enter).check([] {
    EXPECT_FALSE(on_screen("Enter Main Password"));
    EXPECT_TRUE(on_screen("Company Master File Update"));
    EXPECT_EQ(ACTION, kChange);
    EXPECT_EQ(MAS::PASSWORD, "secret");
    EXPECT_EQ(MAS::COM_PORT.get(), 4);  // the form's edits are still there
    EXPECT_FALSE(on_screen("secret"));
  });
  // back on the phone field, where the typed digits were kept
  script.text("1234567").key(key::Enter).check([] { EXPECT_EQ(MAS::PHONE, "(555)123-4567"); });
  script.key(key::alt('P')).key(key::Esc).check([] {
    EXPECT_TRUE(on_screen("Company Master File Update"));
    EXPECT_EQ(ACTION, kChange);
  });
  script.text("5559876543").key(key::CtrlEnter);
  EXPECT_THROW(COMP_UPD(), RestartMain);
  EXPECT_TRUE(script.done());
  EXPECT_EQ(ACTION, kDone);
  store::CLEAR_RECORD(MASTER);
  store::GET(MASTER, 1);
  EXPECT_EQ(MAS::COM_PORT.get(), 4);
  EXPECT_EQ(MAS::PHONE, "(555)123-4567");
  EXPECT_EQ(MAS::FAX, "(555)987-6543");
  EXPECT_EQ(MAS::PASSWORD, "secret");
  EXPECT_EQ(MAS::INV_TYPE, "PLAIN-PAPER");
  EXPECT_EQ(count(MASTER, MAS::KEY4), 1);
}

TEST_F(FormTest, CompanyAddedWithThePasswordSetFirstIsOneRecord) {
  ACTION = kAdd;
  script.text("New Co").key(key::Enter).key(key::alt('P')).text("pw").key(key::Enter).key(key::CtrlEnter);
  EXPECT_THROW(COMP_UPD(), RestartMain);
  EXPECT_TRUE(script.done());
  EXPECT_EQ(count(MASTER, MAS::KEY4), 1);
  store::GET(MASTER, 1);
  EXPECT_EQ(MAS::COMPANY, "New Co");
  EXPECT_EQ(MAS::PASSWORD, "pw");
  store::GET(MASTER, 2);
  EXPECT_EQ(store::ERROR_CODE(), 35);
}

TEST_F(FormTest, SavingTheDiscountTableRestartsTheMainMenuDeletingDoesNot) {
  // every row is typed and completed with Enter; a rate typed blank is stored as 0
  auto type_table = [&](int first_amount) {
    for (int i = 0; i < 6; ++i) {
      script.text(std::to_string(first_amount * (i + 1))).key(key::Enter);
      script.text(" ").key(key::Enter);
    }
  };
  ACTION = kAdd;
  type_table(100);
  EXPECT_THROW(DISC_FORM(), RestartMain);
  EXPECT_TRUE(script.done());
  EXPECT_EQ(ACTION, kDone);
  store::GET(DISCOUNT, 1);
  ASSERT_EQ(store::ERROR_CODE(), 0);
  EXPECT_EQ(DIS::BEG_AMT1.get(), 100);
  EXPECT_EQ(DIS::BEG_AMT6.get(), 600);

  ACTION = kChange;
  type_table(200);
  EXPECT_THROW(DISC_FORM(), RestartMain);
  EXPECT_TRUE(script.done());
  store::GET(DISCOUNT, 1);
  EXPECT_EQ(DIS::BEG_AMT1.get(), 200);

  ACTION = kDelete;
  script.key(key::Enter);
  run(DISC_FORM);
  EXPECT_EQ(ACTION, kDone);
  store::GET(DISCOUNT, 1);
  EXPECT_EQ(store::ERROR_CODE(), 35);
}

TEST_F(FormTest, DiscountFormNotesLieInsideItsBox) {
  const std::string note = "as \"Discountable\" will receive a discount according to this table.";
  ACTION = kAdd;
  script.check([&] {
    int row = 0, end = 0;
    for (int r = 1; r <= ui::kRows && !row; ++r) {
      std::string line;
      for (int c = 1; c <= ui::kCols; ++c) line += char(ui::screen().cells.at(r, c).ch);
      if (const auto at = line.find(note); at != std::string::npos) row = r, end = int(at + note.size());
    }
    ASSERT_NE(row, 0) << "the note is shown whole";
    // the box's right border (CP437 vertical line) still stands to the right of the note
    bool border = false;
    for (int c = end + 1; c <= ui::kCols; ++c) border = border || ui::screen().cells.at(row, c).ch == 0xB3;
    EXPECT_TRUE(border);
  });
  script.key(key::CtrlEsc);
  run(DISC_FORM);
  EXPECT_EQ(ACTION, kAdd);
}

}  // namespace
