// The erase confirmations (which files a YES empties; NO, Esc and Ctrl-Esc empty nothing) and the refusal
// notices (their texts and the keys they take), on a key script over a filled data directory.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "common/dialogs.h"
#include "common/globals.h"
#include "tests/support/data_files.h"
#include "tests/support/screen_fixture.h"
#include "ui/keys.h"

namespace {

namespace key = ui::key;
using testing_support::live_records;

// Plays keys into the modal dialogs and checks what they leave behind: the records on disk, the
// globals ANSWER and ACTION, the screen cells and the beeps. Two tables hold the dialogs as
// function pointers, so one loop can put each through the same steps. Keys and screen checks are
// queued on the script before the dialog is called, because the call returns only when the dialog
// has closed; script.done() then tells whether the whole script was used.
struct Confirmation {
  const char* name;
  void (*run)();
  // Compared as a whole set with emptied(), so a file too many fails just like a file too few.
  std::set<std::string> emptied;
};

// DISCOUNT.DAT appears in no other entry of the table below; only SURE empties it. This set must
// stay defined above kConfirmations, which copies it during initialization.
const std::set<std::string> kAllFiles = {"AR_DET.DAT",  "CUSTOMER.DAT", "TAXRATE.DAT",  "CATAGORY.DAT", "PRODUCTS.DAT",
                                         "INVHEAD.DAT", "BODY.DAT",     "SALESMAN.DAT", "PAYMENTS.DAT", "MASTER.DAT",
                                         "SER_BODY.DAT", "DISCOUNT.DAT", "SUPPLIER.DAT"};

const Confirmation kConfirmations[] = {
    {"CUST_SURE", tamarind::CUST_SURE, {"CUSTOMER.DAT"}},
    {"SALES_SURE", tamarind::SALES_SURE, {"SALESMAN.DAT"}},
    {"INVENT_SURE", tamarind::INVENT_SURE, {"PRODUCTS.DAT", "CATAGORY.DAT"}},
    {"TAX_SURE", tamarind::TAX_SURE, {"TAXRATE.DAT"}},
    {"INVOICE_SURE", tamarind::INVOICE_SURE, {"INVHEAD.DAT", "BODY.DAT", "SER_BODY.DAT"}},
    {"PAYMENT_SURE", tamarind::PAYMENT_SURE, {"PAYMENTS.DAT"}},
    {"MASTER_SURE", tamarind::MASTER_SURE, {"MASTER.DAT"}},
    {"SUP_SURE", tamarind::SUP_SURE, {"SUPPLIER.DAT"}},
    {"AR_SURE", tamarind::AR_SURE, {"AR_DET.DAT"}},
    {"SURE", tamarind::SURE, kAllFiles},
};

class DialogTest : public ScreenTest {
 protected:
  // The temporary directory is a member, so it already exists when the files are filled here with
  // two records each.
  void SetUp() override {
    ScreenTest::SetUp();
    testing_support::fill_all(2);
  }
  // The files that have lost their records.
  static std::set<std::string> emptied() {
    std::set<std::string> out;
    for (store::File* f : store::all_files()) {
      std::uint32_t n = live_records(*f);
      if (n == 0) {
        out.insert(std::string(f->def.name));
      } else {
        // A file that is not empty must still hold both records, so a partial loss fails here
        // instead of passing as untouched.
        EXPECT_EQ(n, 2u) << f->def.name;
      }
    }
    return out;
  }
  static std::string row_text(int row) { return chars(row, 1, ui::kCols); }
  // Rows count from 1 and both ends are searched, which leaves 0 free to mean not found.
  static int find_row(const std::string& s, int from = 1, int to = ui::kRows) {
    for (int r = from; r <= to; ++r)
      if (row_text(r).find(s) != std::string::npos) return r;
    return 0;
  }

  testing_support::TempDataDir dir;
};

TEST_F(DialogTest, ConfirmationLayoutStartsOnNo) {
  script.check([&] {
    int r = find_row("Are You Absolutely Sure!");
    ASSERT_GT(r, 0);
    const std::string menu = row_text(r + 2);
    std::size_t c = menu.find("[YES/NO]");
    ASSERT_NE(c, std::string::npos);
    // find() counts from 0 and screen columns from 1, so the bracket is at c + 1, the Y of YES at
    // c + 2 and the N of NO at c + 6.
    EXPECT_EQ(attr(r + 2, int(c) + 6), 0x3E);  // NO highlighted, yellow on cyan
    EXPECT_EQ(attr(r + 2, int(c) + 2), 0x1E);
    EXPECT_NE(row_text(r + 4).find("Use The \x1B or \x1A Keys to Make Your Choice"), std::string::npos);
  });
  script.key(key::CtrlEsc);
  tamarind::CUST_SURE();
  EXPECT_TRUE(script.done());
}

TEST_F(DialogTest, YesEmptiesExactlyTheMembersFiles) {
  for (const Confirmation& c : kConfirmations) {
    SCOPED_TRACE(c.name);
    // Filled again for each dialog, because the one before has just emptied some of the files.
    testing_support::fill_all(2);
    tamarind::ACTION = tamarind::kDelete;
    tamarind::ANSWER = "NO";
    // The dialog opens on NO, so Left moves to YES before Enter takes it.
    script.keys({key::Left, key::Enter});
    c.run();
    EXPECT_TRUE(script.done());
    EXPECT_EQ(tamarind::ANSWER.trimmed(), "YES");
    EXPECT_EQ(tamarind::ACTION, tamarind::kDone);
    EXPECT_EQ(emptied(), c.emptied);
  }
}

TEST_F(DialogTest, CtrlEnterChoosesTheHighlightedAnswer) {
  // Right from NO also lands on YES: with two answers, the highlight wraps around.
  script.keys({key::Right, key::CtrlEnter});
  tamarind::INVENT_SURE();
  EXPECT_EQ(tamarind::ANSWER.trimmed(), "YES");
  EXPECT_EQ(emptied(), (std::set<std::string>{"PRODUCTS.DAT", "CATAGORY.DAT"}));
}

// The Esc ways move to YES first, to show that a highlighted YES counts for nothing until it is
// chosen. ANSWER starts as XX, which no choice gives, so finding XX afterwards means the dialog
// never set it; ACTION likewise stays kDelete.
TEST_F(DialogTest, NoEscAndCtrlEscEmptyNothing) {
  struct Way {
    const char* name;
    std::vector<int> keys;
    const char* answer;  // after the dialog
    int action;
  };
  const Way ways[] = {
      {"NO", {key::Enter}, "NO", tamarind::kDone},
      {"YES then back to NO", {key::Left, key::Right, key::Enter}, "NO", tamarind::kDone},
      {"Esc", {key::Left, key::Esc}, "XX", tamarind::kDelete},
      {"Ctrl-Esc", {key::Left, key::CtrlEsc}, "XX", tamarind::kDelete},
  };
  // No refill is needed between runs, since each must leave both records in every file.
  for (const Confirmation& c : kConfirmations)
    for (const Way& w : ways) {
      SCOPED_TRACE(std::string(c.name) + " " + w.name);
      tamarind::ACTION = tamarind::kDelete;
      tamarind::ANSWER = "XX";
      for (int k : w.keys) script.key(k);
      c.run();
      EXPECT_TRUE(script.done());
      EXPECT_EQ(tamarind::ANSWER.trimmed(), w.answer);
      EXPECT_EQ(tamarind::ACTION, w.action);
      EXPECT_TRUE(emptied().empty());
    }
}

struct Notice {
  const char* name;
  void (*run)();
  const char* title;  // "" for none
  std::vector<std::string> lines;
};

const Notice kNotices[] = {
    {"CANT_EDITS",
     tamarind::CANT_EDITS,
     "Can't Edit Invoice",
     {"You are either trying to edit a Serive", "invoice through the Product invoice", "option.", "Or",
      "You are trying to edit an invoice that", "has been posted to the A/R."}},
    {"CANT_EDITP",
     tamarind::CANT_EDITP,
     "Can't Edit Invoice",
     {"You are either trying to edit a Product", "invoice through the Service invoice", "option.", "Or",
      "You are trying to edit an invoice that", "has been posted to the A/R."}},
    {"POSTED", tamarind::POSTED, "", {"You Can not Edit This Transaction", "This Item Has Been Posted to The A/R"}},
};

TEST_F(DialogTest, NoticeTextsInTheirRedBox) {
  for (const Notice& n : kNotices) {
    SCOPED_TRACE(n.name);
    // Gives a known blank background, on which the cells beside the shadow can be checked.
    ui::screen().reset();
    script.check([&] {
      // box rows 6-18, columns 19-63, bright white on red, shadow right and below
      EXPECT_EQ(chars(6, 19, 1), "\xDA");
      EXPECT_EQ(chars(18, 63, 1), "\xD9");
      EXPECT_EQ(attr(12, 40), 0x4F);
      EXPECT_EQ(chars(12, 64, 1), "\xDB");
      // The shadow is as wide as the box, 45 cells, but starts one column further right: 20 to 64
      // under a box at 19 to 63.
      EXPECT_EQ(chars(19, 20, 45), std::string(45, '\xDF'));
      EXPECT_EQ(chars(6, 64, 1), " ");  // beside the shadow the screen stays as it was
      EXPECT_EQ(attr(19, 19), 0x07);
      const std::string top = chars(6, 19, 45);
      if (*n.title) {
        EXPECT_NE(top.find(n.title), std::string::npos);
      } else {
        EXPECT_EQ(top, "\xDA" + std::string(43, '\xC4') + "\xBF");
      }
      int row = 7;
      for (const std::string& l : n.lines) {
        // The search starts below the line found last and stops above the prompt on row 17, so the
        // texts must appear in table order.
        int r = find_row(l, row, 16);
        EXPECT_GT(r, 0) << l;
        // Leaves row where it was, so one missing line does not make the later ones fail too.
        if (!r) continue;
        EXPECT_NE(chars(r, 20, 43).find(l), std::string::npos) << l;  // inside the box
        row = r + 1;
      }
      EXPECT_NE(chars(17, 20, 43).find("Press Return to Continue"), std::string::npos);
    });
    script.key(key::CtrlEsc);
    n.run();
    EXPECT_TRUE(script.done());
  }
}

TEST_F(DialogTest, NoticeTakesOnlyEnterCtrlEnterEscAndCtrlEsc) {
  struct Way {
    const char* name;
    std::vector<int> keys;
    int action;
    int beeps;
  };
  // Four ignored keys give four beeps. Enter and Ctrl-Enter set kDone, while Esc and Ctrl-Esc
  // leave the kChange that was set before the call.
  const Way ways[] = {
      {"Enter after ignored keys", {'x', key::Up, key::Down, key::f(10), key::Enter}, tamarind::kDone, 4},
      {"Ctrl-Enter", {key::CtrlEnter}, tamarind::kDone, 0},
      {"Esc", {'y', key::Esc}, tamarind::kChange, 1},
      {"Ctrl-Esc", {key::CtrlEsc}, tamarind::kChange, 0},
  };
  for (const Notice& n : kNotices)
    for (const Way& w : ways) {
      SCOPED_TRACE(std::string(n.name) + " " + w.name);
      ui::screen().reset();
      // A copy of the cells, compared after the notice closes: box and shadow must both be gone
      // and what they covered put back.
      ui::CellBuffer before = ui::screen().cells;
      // The script lives through the whole loop, so its count must restart for each way.
      script.beeps = 0;
      tamarind::ACTION = tamarind::kChange;
      for (int k : w.keys) script.key(k);
      n.run();
      EXPECT_TRUE(script.done());
      EXPECT_EQ(tamarind::ACTION, w.action);
      EXPECT_EQ(script.beeps, w.beeps);
      EXPECT_EQ(ui::screen().cells, before);
    }
}

}  // namespace
