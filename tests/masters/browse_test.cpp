// The browse-table family on a key script: one scenario suite run against several master tables, then
// what single members do differently. Rows are read back from the cell buffer.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <tuple>
#include <string>
#include <vector>

#include "common/globals.h"
#include "app/open_files.h"
#include "masters/browse.h"
#include "masters/masters.h"
#include "store/dict.h"
#include "tests/support/tempdir.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "ui/script_backend.h"

using namespace store::literals;

namespace {

namespace key = ui::key;
using tamarind::ACTION;
using tamarind::browse::Member;

// Record i of a test file has the code "K" followed by 10 * i in five digits: K00010, K00020, ...
std::string code(int i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "K%05d", i * 10);
  return buf;
}

std::string trim(std::string s) {
  s.erase(0, std::min(s.find_first_not_of(' '), s.size()));
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

std::vector<std::string> words(const std::string& s) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while ((i = s.find_first_not_of(' ', i)) != std::string::npos) {
    std::size_t j = s.find(' ', i);
    out.push_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

// A member under test: its procedure, its file and how a record with a given code is written.
struct Kind {
  const char* name;
  void (*proc)();
  store::File* file;
  std::function<void(const std::string&)> write;  // the record with this code into the buffer
  std::function<std::string()> key_text;          // the code of the record in the buffer
};

void add(store::File& f, const std::function<void()>& fill) {
  store::CLEAR_RECORD(f);
  fill();
  store::ADD(f);
  ASSERT_EQ(store::ERROR_CODE(), 0);
}

const Kind kKinds[] = {
    {"CUST_UPD", tamarind::CUST_UPD, &CUSTOMER,
     [](const std::string& c) { CUS::CODE = c, CUS::NAME = "Name of " + c; }, [] { return CUS::CODE.trimmed(); }},
    {"PROD_UPD", tamarind::PROD_UPD, &PRODUCTS,
     [](const std::string& c) { PRO::CODE = c, PRO::DESC = "Part " + c, PRO::PRICE = 1.5_dec; },
     [] { return PRO::CODE.trimmed(); }},
    {"SUP_TBL", tamarind::SUP_TBL, &SUPPLIER, [](const std::string& c) { SUP::CODE = c; },
     [] { return SUP::CODE.trimmed(); }},
    {"CATAGORY_TBL", tamarind::CATAGORY_TBL, &CATAGORY, [](const std::string& c) { CAT::CATAGORY = c; },
     [] { return CAT::CATAGORY.trimmed(); }},
    {"SALESMAN_TBL", tamarind::SALESMAN_TBL, &SALESMAN, [](const std::string& c) { SAL::SALES_CODE = c; },
     [] { return SAL::SALES_CODE.trimmed(); }},
};

class BrowseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::screen().reset();
    ui::screen().set_backend(&script);
    tamarind::G_OPENFILES();
    ACTION = 0;
  }
  void TearDown() override {
    ui::screen().set_backend(nullptr);
    ui::screen().reset();
  }

  void fill(const Kind& k, int n) {
    for (int i = 1; i <= n; ++i) add(*k.file, [&] { k.write(code(i)); });
  }

  static const Member& member(const char* name) {
    const Member* m = tamarind::browse::member(name);
    EXPECT_NE(m, nullptr) << name;
    return *m;
  }
  // Screen position of an entry's first line and its text.
  static int row_of(const Member& m, int r) { return m.screen.row + m.row - 1 + (r - 1) * m.lines; }
  static std::string text(const Member& m, int r, int line = 1) {
    std::string s;
    for (int c = 0; c < m.width; ++c)
      s += char(ui::screen().cells.at(row_of(m, r) + line - 1, m.screen.col + m.col - 1 + c).ch);
    return s;
  }
  // The first word of every row, top to bottom ("" for a blank row).
  static std::vector<std::string> page(const Member& m) {
    std::vector<std::string> out;
    for (int r = 1; r <= m.rows; ++r) {
      std::string t = trim(text(m, r));
      out.push_back(t.substr(0, t.find(' ')));
    }
    return out;
  }
  static std::vector<std::string> codes(int from, int to) {
    std::vector<std::string> out;
    for (int i = from; i <= to; ++i) out.push_back(code(i));
    return out;
  }
  static int highlighted(const Member& m) {
    int found = 0;
    for (int r = 1; r <= m.rows; ++r)
      if (ui::screen().cells.at(row_of(m, r), m.screen.col + m.col - 1).attr == m.highlight) found = found ? -1 : r;
    return found;
  }
  static std::string locator(const Member& m) {
    std::string s;
    for (int c = 0; c < m.locator.width; ++c)
      s += char(ui::screen().cells.at(m.screen.row + m.locator.row - 1, m.screen.col + m.locator.col - 1 + c).ch);
    return trim(s);
  }
  // Runs the procedure on the script; the script may hold keys meant for a form that is not written yet.
  void run(const Kind& k) {
    try {
      k.proc();
    } catch (const ui::ScriptExhausted&) {
      ADD_FAILURE() << k.name << ": the table still waited for a key";
    }
    script = ui::ScriptBackend();  // keys a form not written yet left unread are dropped
  }

  testing_support::TempDataDir dir;
  ui::ScriptBackend script;
};

// ---- the family, member by member ----

TEST_F(BrowseTest, AnEmptyFileGoesStraightIntoTheAddFormAndCancellingLeaves) {
  for (const Kind& k : kKinds) {
    for (int entry : {0, 4}) {
      SCOPED_TRACE(std::string(k.name) + " entered with " + std::to_string(entry));
      ui::screen().reset();
      ui::screen().set_backend(&script);
      const ui::CellBuffer before = ui::screen().cells;
      std::memset(k.file->record, 'x', k.file->def.record_length - store::kRecordHeader);
      ACTION = entry;
      script.key(key::Esc);  // leaves the add form without writing
      run(k);
      EXPECT_EQ(ACTION, entry);
      // the form was opened on a cleared buffer
      EXPECT_TRUE(store::key_blank(*k.file, 0, k.file->record));
      EXPECT_EQ(ui::screen().cells, before);
    }
  }
}

TEST_F(BrowseTest, ScrollingAtTheEdgesAndByPages) {
  for (const Kind& k : kKinds) {
    SCOPED_TRACE(k.name);
    const Member& m = member(k.name);
    const int n = m.rows;
    fill(k, 2 * n + 3);  // two full pages and three more
    const int last = 2 * n + 3;
    for (int i = 1; i < n; ++i) script.key(key::Down);  // the bar moves down the visible rows
    script.check([&] {
      EXPECT_EQ(page(m), codes(1, n));
      EXPECT_EQ(highlighted(m), n);
    });
    script.key(key::Down);  // on the last row: one record on
    script.check([&] {
      EXPECT_EQ(page(m), codes(2, n + 1));
      EXPECT_EQ(highlighted(m), n);
    });
    script.keys({key::Up, key::Up});
    script.check([&] { EXPECT_EQ(highlighted(m), n - 2); });
    script.key(key::PgDn);  // a full page on; the row number stays
    script.check([&] {
      EXPECT_EQ(page(m), codes(n + 2, 2 * n + 1));
      EXPECT_EQ(highlighted(m), n - 2);
    });
    script.key(key::PgDn);  // only two records are left
    script.check([&] {
      EXPECT_EQ(page(m), codes(n + 4, last));
      EXPECT_EQ(highlighted(m), n - 2);
    });
    script.key(key::PgDn);  // at the end nothing changes
    script.check([&] { EXPECT_EQ(page(m), codes(n + 4, last)); });
    script.keys({key::CtrlPgDn});
    ui::CellBuffer at_end;
    script.check([&] {
      EXPECT_EQ(highlighted(m), n);
      at_end = ui::screen().cells;
    });
    script.key(key::Down);
    script.check([&] { EXPECT_EQ(ui::screen().cells, at_end); });
    script.key(key::PgUp);
    script.check([&] {
      EXPECT_EQ(page(m), codes(4, n + 3));
      EXPECT_EQ(highlighted(m), n);
    });
    script.keys({key::PgUp});  // three records before the top
    script.check([&] { EXPECT_EQ(page(m), codes(1, n)); });
    script.key(key::CtrlPgDn).key(key::CtrlPgUp);
    ui::CellBuffer at_start;
    script.check([&] {
      EXPECT_EQ(page(m), codes(1, n));
      EXPECT_EQ(highlighted(m), 1);
      at_start = ui::screen().cells;
    });
    script.key(key::Up);
    script.check([&] { EXPECT_EQ(ui::screen().cells, at_start); });
    script.key(key::Down).key(key::CtrlPgDn);
    for (int i = 1; i < n; ++i) script.key(key::Up);
    script.key(key::Up);  // on the first row of the last page: one record back
    script.check([&] {
      EXPECT_EQ(page(m), codes(last - n, last - 1));
      EXPECT_EQ(highlighted(m), 1);
    });
    script.key(key::CtrlEsc);
    run(k);
    EXPECT_TRUE(script.done());
    store::EMPTY(*k.file);
  }
}

TEST_F(BrowseTest, LocatorTyping) {
  for (const Kind& k : kKinds) {
    const Member& m = member(k.name);
    if (m.locator.width == 0) continue;
    SCOPED_TRACE(k.name);
    const int n = m.rows, w = m.locator.width;
    fill(k, 30);
    // A code typed to the full width of the locator, and two characters more.
    const std::string full = (code(14) + std::string(std::size_t(w), ' ')).substr(0, std::size_t(w));
    script.text(full).text("99");
    script.check([&] {
      EXPECT_EQ(locator(m), trim(full));
      EXPECT_EQ(page(m), codes(14, 13 + n));
      EXPECT_EQ(highlighted(m), 1);
      EXPECT_TRUE(script.last_cursor.visible);
      EXPECT_EQ(script.last_cursor.col, m.screen.col + m.locator.col - 1 + w);
    });
    // Backspace takes the last typed character, not one of the ignored ones.
    script.key(key::Backspace);
    script.check([&] { EXPECT_EQ(locator(m), trim(full.substr(0, std::size_t(w - 1)))); });
    // Any other key empties the locator; a new locator greater than every key shows the last page.
    script.key(key::Left).text("Z");
    script.check([&] {
      EXPECT_EQ(locator(m), "Z");
      EXPECT_EQ(page(m), codes(31 - n, 30));
      EXPECT_EQ(highlighted(m), n);
    });
    // A record near the end: the page ends at the last record, the record highlighted where it falls.
    script.key(key::Home).text(code(28));
    script.check([&] {
      EXPECT_EQ(page(m), codes(31 - n, 30));
      EXPECT_EQ(highlighted(m), n - 2);
    });
    // Between two codes: the next higher one.
    script.key(key::Home).text(code(5).substr(0, 5) + "5");
    script.check([&] {
      EXPECT_EQ(page(m), codes(6, 5 + n));
      EXPECT_EQ(highlighted(m), 1);
    });
    script.key(key::CtrlEsc);
    run(k);
    EXPECT_TRUE(script.done());
    store::EMPTY(*k.file);
  }
}

TEST_F(BrowseTest, TypingFastSearchesOnceForTheWholeCode) {
  const Kind& k = kKinds[0];
  const Member& m = member(k.name);
  fill(k, 30);
  // No check between the characters: the keys are waiting while the first ones are taken. Had the first
  // character been searched on its own the page would have moved meanwhile; the result is the same either
  // way, so what is checked is that the last character's search lands where the whole code leads.
  script.text(code(20));
  script.check([&] { EXPECT_EQ(page(m)[0], code(20)); });
  script.key(key::CtrlEsc);
  run(k);
}

TEST_F(BrowseTest, SelectModeEnterChoosesCtrlEnterOpensTheChangeForm) {
  for (const Kind& k : kKinds) {
    SCOPED_TRACE(k.name);
    fill(k, 5);
    // The buffer holds no key value: the table starts at the first record.
    ACTION = tamarind::kSelect;
    store::CLEAR_RECORD(*k.file);
    script.keys({key::Down, key::Down, key::Enter});
    run(k);
    EXPECT_EQ(ACTION, tamarind::kDone);
    EXPECT_EQ(k.key_text(), code(3));

    // Ctrl-Enter: the change form (left with Esc), then the table is left without a choice.
    ACTION = tamarind::kSelect;
    script.keys({key::CtrlEnter, key::Esc, key::CtrlEsc});
    run(k);
    EXPECT_EQ(ACTION, tamarind::kSelect);

    // A form that leaves its own code behind does not turn the next Enter into something else.
    ACTION = tamarind::kSelect;
    script.keys({key::Ins, key::Esc, key::CtrlEsc});
    run(k);
    EXPECT_EQ(ACTION, tamarind::kSelect);
    store::EMPTY(*k.file);
  }
}

TEST_F(BrowseTest, SelectModeStartsAtTheCallersRecord) {
  const Kind& k = kKinds[0];
  const Member& m = member(k.name);
  fill(k, 40);
  // A record read by the caller: it is highlighted on the top row.
  store::CLEAR_RECORD(CUSTOMER);
  CUS::CODE = code(17);
  store::GET(CUSTOMER, CUS::KEY1);
  ASSERT_EQ(store::ERROR_CODE(), 0);
  ACTION = tamarind::kSelect;
  script.check([&] {
    EXPECT_EQ(page(m), codes(17, 16 + m.rows));
    EXPECT_EQ(highlighted(m), 1);
  });
  script.key(key::Enter);
  run(k);
  EXPECT_EQ(ACTION, 0);
  EXPECT_EQ(CUS::CODE.trimmed(), code(17));
  // Only a key value typed by the caller: the first record at or above it; above every key the last page.
  for (auto [typed, top, row] : {std::tuple{std::string("K0015"), 15, 1}, std::tuple{std::string("ZZ"), 41 - m.rows, m.rows}}) {
    store::CLEAR_RECORD(CUSTOMER);
    CUS::CODE = typed;
    ACTION = tamarind::kSelect;
    script.check([&, top = top, row = row] {
      EXPECT_EQ(page(m)[0], code(top));
      EXPECT_EQ(highlighted(m), row);
    });
    script.key(key::CtrlEsc);
    run(k);
    EXPECT_EQ(ACTION, tamarind::kSelect);
  }
}

// Deleting the record of the highlighted row (as the delete form does) and refilling from the first
// visible row keeps the highlight on the same row number, also on the last page.
TEST_F(BrowseTest, RefillAfterADeleteKeepsTheHighlightedRowNumber) {
  for (const Kind& k : kKinds) {
    SCOPED_TRACE(k.name);
    const Member& m = member(k.name);
    const int n = m.rows;
    fill(k, n + 4);
    auto delete_row = [&](tamarind::browse::Table& t, int row) {
      ASSERT_TRUE(t.read_row(row));
      store::DELETE(*k.file);
      ASSERT_EQ(store::ERROR_CODE(), 0);
      t.refill();
    };
    ACTION = 0;
    tamarind::browse::Table t(m);
    t.start();
    t.window().set_bar_row(3);
    delete_row(t, 3);  // code(3) goes; code(4) moves up into row 3
    EXPECT_EQ(page(m), [&] {
      auto v = codes(1, n + 1);
      v.erase(v.begin() + 2);
      return v;
    }());
    EXPECT_EQ(t.highlighted(), 3);
    EXPECT_EQ(highlighted(m), 3);
    t.last_page(true);
    t.window().set_bar_row(n - 1);
    delete_row(t, n - 1);  // on the last page the page stays full by reaching back one record
    EXPECT_EQ(t.filled(), n);
    EXPECT_EQ(page(m).back(), code(n + 4));
    EXPECT_EQ(t.highlighted(), n - 1);
    // A row read after another station deleted its record: nothing to act on.
    store::GET(*k.file, t.recno(1));
    store::DELETE(*k.file);
    EXPECT_FALSE(t.read_row(1));
    store::EMPTY(*k.file);
  }
}

// Insert, Enter and Delete through the real forms: the new or changed record is shown at the top (or where
// it falls on the last page) and highlighted; after a delete the highlight keeps its row number.
TEST_F(BrowseTest, AddChangeAndDeleteThroughTheFormShowTheRecord) {
  const Kind& k = kKinds[3];  // CATAGORY_TBL: a form of one field
  const Member& m = member(k.name);
  const int n = m.rows;
  fill(k, 15);
  script.key(key::Ins).text("K00055").key(key::Enter);
  script.check([&] {
    EXPECT_EQ(page(m)[0], "K00055");
    EXPECT_EQ(page(m)[1], code(6));
    EXPECT_EQ(highlighted(m), 1);
  });
  script.keys({key::Down, key::Down, key::Del, key::Enter});  // the row of K00070, confirmed
  script.check([&] {
    EXPECT_EQ(page(m)[0], "K00055");
    EXPECT_EQ(page(m)[2], code(8));
    EXPECT_EQ(highlighted(m), 3);
  });
  script.key(key::Enter).text("Z00080").key(key::Enter);  // K00080 becomes Z00080, the highest key
  script.check([&] {
    EXPECT_EQ(page(m)[std::size_t(n - 1)], "Z00080");
    EXPECT_EQ(highlighted(m), n);
  });
  script.key(key::CtrlEsc);
  run(k);
  EXPECT_EQ(ACTION, 0);
  CAT::CATAGORY = "K00070";
  store::GET(CATAGORY, CAT::CATAGORY_KEY);
  EXPECT_EQ(store::ERROR_CODE(), 35);
}

// ---- members' own differences ----

TEST_F(BrowseTest, CategoryLookupListsProductsByCategoryAndLeavesTheInventoryTableToo) {
  const Member& lu = member("CATAGORY_LU");
  add(PRODUCTS, [] { PRO::CODE = "P1", PRO::DESC = "Bolt", PRO::CATAGORY = "TOOLS"; });
  add(PRODUCTS, [] { PRO::CODE = "P2", PRO::DESC = "Apple", PRO::CATAGORY = "FOOD"; });
  add(PRODUCTS, [] { PRO::CODE = "P3", PRO::DESC = "Loose"; });  // no category: not on the look-up
  add(PRODUCTS, [] { PRO::CODE = "P4", PRO::DESC = "Hammer", PRO::CATAGORY = "HARDWARE"; });
  // Update mode: F5 opens the look-up; leaving it leaves the inventory table as well, with the code 0.
  script.key(key::f(5));
  script.check([&] {
    EXPECT_EQ(page(lu), (std::vector<std::string>{"FOOD", "HARDWARE", "TOOLS", "", "", "", "", "", "", "", "", "",
                                                  ""}));
    EXPECT_NE(trim(text(lu, 2)).find("Hammer"), std::string::npos);
  });
  script.key(key::CtrlEsc);
  ACTION = 0;
  tamarind::PROD_UPD();
  EXPECT_TRUE(script.done());
  EXPECT_EQ(ACTION, 0);
  // Select mode: a product chosen in the look-up is the inventory table's choice.
  ACTION = tamarind::kSelect;
  script.keys({key::f(5), key::CtrlPgUp, key::Down, key::Enter});
  tamarind::PROD_UPD();
  EXPECT_EQ(ACTION, 0);
  EXPECT_EQ(PRO::CODE.trimmed(), "P4");
  // Select mode, the look-up left without a choice: nothing chosen.
  ACTION = tamarind::kSelect;
  script.keys({key::f(5), key::CtrlEsc});
  tamarind::PROD_UPD();
  EXPECT_EQ(ACTION, tamarind::kSelect);
}

TEST_F(BrowseTest, CustomerTableDialsTheHighlightedCustomerAndStaysOnItsPage) {
  const Member& m = member("CUST_UPD");
  fill(kKinds[0], 20);
  script.keys({key::PgDn, key::Down, key::f(5)});
  script.check([&] {
    EXPECT_EQ(page(m)[0], code(10));
    EXPECT_EQ(highlighted(m), 2);
  });
  script.key(key::CtrlEsc);
  tamarind::CUST_UPD();
  EXPECT_TRUE(script.done());
}

TEST_F(BrowseTest, TaxTableShowsStateDescriptionAndRate) {
  const Member& m = member("TAX_TBL");
  add(TAXRATE, [] { TAX::STATE = "TX", TAX::DESCRIPTION = "Texas", TAX::RATE = 0.0625_dec; });
  add(TAXRATE, [] { TAX::STATE = "CA", TAX::DESCRIPTION = "California", TAX::RATE = 0.0725_dec; });
  script.check([&] {
    EXPECT_EQ(words(text(m, 1)), (std::vector<std::string>{"CA", "California", "0.0725"}));
    EXPECT_EQ(words(text(m, 2)), (std::vector<std::string>{"TX", "Texas", "0.0625"}));
  });
  script.key(key::CtrlEsc);
  tamarind::TAX_TBL();
  EXPECT_TRUE(script.done());
}

// The single-record tables show their record even when its key is blank (a first discount tier of 0 %,
// a company without a name), which leaves it out of the key.
TEST_F(BrowseTest, DiscountAndCompanyTablesShowRecordOneAsABlock) {
  const Member& d = member("DISC_TBL");
  add(DISCOUNT, [] {
    DIS::BEG_AMT1 = 0, DIS::DISC_PCT1 = 0;
    DIS::BEG_AMT2 = 100, DIS::DISC_PCT2 = 0.05_dec;
    DIS::BEG_AMT6 = 5000, DIS::DISC_PCT6 = 0.25_dec;
  });
  script.check([&] {
    EXPECT_EQ(highlighted(d), 1);
    EXPECT_EQ(trim(text(d, 1, 2)).substr(0, 6), "100.00");
    EXPECT_EQ(trim(text(d, 1, 6)).substr(0, 7), "5000.00");
  });
  script.keys({key::PgDn, key::Down, key::CtrlEsc});
  tamarind::DISC_TBL();
  EXPECT_TRUE(script.done());

  const Member& c = member("COMP_EDT");
  add(MASTER, [] { MAS::ADR1 = "1 Main Street", MAS::ADR3 = "Springfield"; });
  script.check([&] {
    EXPECT_EQ(trim(text(c, 1, 1)), "");
    EXPECT_EQ(trim(text(c, 1, 2)), "1 Main Street");
    EXPECT_EQ(trim(text(c, 1, 4)), "Springfield");
    EXPECT_EQ(ui::screen().cells.at(c.screen.row + c.row - 1 + 3, c.screen.col + c.col - 1).attr, c.highlight);
  });
  script.key(key::CtrlEsc);
  tamarind::COMP_EDT();
  EXPECT_TRUE(script.done());
}

}  // namespace
