// Saving a product invoice on a key script: the copies printed by the procedure of the company's form, the
// counts kept for the run, the invoice counter (also with two stations saving at once and with no company
// record), the company settings another station changed meanwhile, and a print that leaves the header
// buffer empty.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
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

// The copies printed, as "document form" each; what a copy finds in the header buffer.
std::vector<std::string> g_printed;
std::string g_next;
bool g_zero_buffer = false;
std::vector<long long> g_numbers_seen;

void record_copy() {
  g_printed.push_back(g_next);
  g_numbers_seen.push_back(INV::INVNUMB.get().round_to_int());
  if (g_zero_buffer) std::memset(static_cast<void*>(&INV::RECORD), 0, sizeof INV::RECORD);  // a print that could not read the invoice
}

PrintProcedure record(Document doc, InvoiceForm form) {
  const char* docs[] = {"invoice", "service", "packing"};
  const char* forms[] = {"plain", "9050", "12165"};
  g_next = std::string(docs[int(doc)]) + " " + forms[int(form)];
  return record_copy;
}

class Saving : public BillingTest {
 protected:
  void SetUp() override {
    BillingTest::SetUp();
    g_printed.clear();
    g_numbers_seen.clear();
    g_zero_buffer = false;
    invoice::print_choice() = record;
    INVOICE_COPIES = PACKING_COPIES = 1;
  }
  void TearDown() override {
    invoice::print_choice() = print_procedure;
    BillingTest::TearDown();
  }
  // Invoice `number` of the worked example's lines (87.37 without freight), in the buffer.
  void invoice_of(int number) {
    add_product_line(number, "P1", 3, "12.5", true, true);
    add_product_line(number, "P2", 2, "20", false, true);
    add_product_line(number, "P3", 1, "10", true, false);
    add_invoice(number);
    INV::TAXRATE = dec(".0625");
    store::PUT(INVHEAD);
    ASSERT_EQ(invoice::write_header(), invoice::Outcome::Written);  // its totals
    ACTION = kChange;
  }
  // Runs SAVE_PROD on the keys given; true when it ended at the main menu.
  bool save() {
    try {
      SAVE_PROD();
    } catch (const RestartMain&) {
      EXPECT_TRUE(script.done()) << "keys left over";
      return true;
    }
    EXPECT_TRUE(script.done()) << "keys left over";
    return false;
  }
};

TEST_F(Saving, TheCountsSayHowManyCopiesPrintAndAreOfferedAgain) {
  set_company(500);
  invoice_of(118);
  struct Case {
    const char* typed;  // the two counts
    std::vector<std::string> printed;
  } cases[] = {
      {"21", {"invoice plain", "invoice plain", "packing plain"}},
      {"00", {}},
      {"53", {"invoice plain", "invoice plain", "invoice plain", "invoice plain", "invoice plain", "packing plain",
              "packing plain", "packing plain"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    g_printed.clear();
    script.text(std::string(1, c.typed[0])).key(key::Enter).text(std::string(1, c.typed[1])).key(key::Enter);
    script.key(key::Enter);  // the pause
    EXPECT_TRUE(save());
    EXPECT_EQ(g_printed, c.printed);
    EXPECT_EQ(std::to_string(INVOICE_COPIES) + std::to_string(PACKING_COPIES), c.typed);
  }
  // The last counts are offered for the next invoice of the run; completed as they are, they print again.
  script.check([] {
    EXPECT_EQ(screen_text(9, 68, 3), ":5:");
    EXPECT_EQ(screen_text(11, 68, 3), ":3:");
  });
  g_printed.clear();
  script.key(key::CtrlEnter);
  EXPECT_TRUE(save());
  EXPECT_EQ(g_printed.size(), 8u);
  ASSERT_TRUE(read_invoice(118));
  EXPECT_EQ(INV::TOTAL.get().fixed(2), "87.37");
}

TEST_F(Saving, ANewInvoiceIsMarkedUntilTheSavingIsCompleted) {
  invoice_of(118);
  INV::CLEAR_IT = "U";  // as Insert leaves it
  store::PUT(INVHEAD);
  script.key(key::Esc);  // the window left: nothing saved
  EXPECT_FALSE(save());
  ASSERT_TRUE(read_invoice(118));
  EXPECT_EQ(INV::CLEAR_IT, "U");
  script.key(key::CtrlEnter);
  EXPECT_TRUE(save());
  ASSERT_TRUE(read_invoice(118));
  EXPECT_TRUE(INV::CLEAR_IT.blank());
}

TEST_F(Saving, ACountAboveFiveBeepsAndStays) {
  set_company(500);
  invoice_of(118);
  script.text("6").key(key::Enter).check([&] { EXPECT_EQ(script.beeps, 1); });
  script.text("2").key(key::Enter).text("9").key(key::CtrlEnter).check([&] { EXPECT_EQ(script.beeps, 2); });
  script.text("0").key(key::Enter).key(key::Enter);
  EXPECT_TRUE(save());
  EXPECT_EQ(g_printed, (std::vector<std::string>{"invoice plain", "invoice plain"}));
  // Esc on the first stop leaves without printing; the header was written on opening
  script.key(key::Esc);
  EXPECT_FALSE(save());
  EXPECT_EQ(g_printed.size(), 2u);
}

TEST_F(Saving, TheCounterMovesOnOnlyForItsOwnNumberAndKeepsSettingsChangedMeanwhile) {
  struct Case {
    int invoice;
    long long after;
  } cases[] = {{118, 119}, {117, 118}, {125, 118}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.invoice);
    store::EMPTY(INVHEAD);
    store::EMPTY(BODY);
    set_company(118);
    invoice_of(c.invoice);
    // another station changes the company's form and name while the window is open
    Station other([](int in, int out) {
      for (store::File* f : store::all_files()) store::SHARE(*f);
      if (hear(in) != 'g') return;
      store::HOLD(MASTER);
      store::GET(MASTER, 1);
      MAS::COMPANY = "Renamed Meanwhile";
      MAS::INV_TYPE = "12165";
      store::PUT(MASTER);
      tell(out, store::ERROR_CODE() == 0 ? 'd' : 'x');
      hear(in);
    });
    g_printed.clear();
    script.check([&] { ASSERT_EQ(other.go(), 'd'); }).key(key::CtrlEnter);
    EXPECT_TRUE(save());
    EXPECT_EQ(stored_stinvno(), c.after);
    store::GET(MASTER, 1);
    EXPECT_EQ(MAS::COMPANY.trimmed(), "Renamed Meanwhile");
    EXPECT_EQ(MAS::INV_TYPE.trimmed(), "12165");
    EXPECT_EQ(g_printed, (std::vector<std::string>{"invoice 12165", "packing 12165"}));
  }
}

TEST_F(Saving, WithoutACompanyRecordTheInvoiceIsSavedOnPlainPaper) {
  store::EMPTY(MASTER);
  invoice_of(7);
  script.key(key::CtrlEnter);
  EXPECT_TRUE(save());
  EXPECT_EQ(g_printed, (std::vector<std::string>{"invoice plain", "packing plain"}));
  EXPECT_EQ(stored_stinvno(), -1);  // still none
}

TEST_F(Saving, APrintThatEmptiesTheBufferNeverReachesTheFile) {
  set_company(118);
  invoice_of(118);
  INVOICE_COPIES = 2;
  g_zero_buffer = true;
  script.key(key::CtrlEnter);
  EXPECT_TRUE(save());
  // every copy found the invoice in the buffer, and the header on disk is whole
  EXPECT_EQ(g_numbers_seen, (std::vector<long long>{118, 118, 118}));
  ASSERT_TRUE(read_invoice(118));
  EXPECT_EQ(INV::CODE, "C1");
  EXPECT_EQ(INV::SERV_PROD, "P");
  EXPECT_EQ(INV::TOTAL.get().fixed(2), "87.37");
  EXPECT_EQ(invoice_numbers(), std::vector<long long>{118});
  EXPECT_EQ(stored_stinvno(), 119);
}

TEST_F(Saving, TwoStationsSavingTheInvoiceOfTheCounterMoveItOnceEach) {
  set_company(118);
  // Each station saves the invoice whose number the counter holds, again and again: every save that moved
  // the counter moved it by exactly one, and no number is counted by both.
  constexpr int kRounds = 150;
  auto body = [](int in, int out) {
    for (store::File* f : store::all_files()) store::SHARE(*f);
    if (hear(in) != 'g') return;
    std::string moved;
    for (int i = 0; i < kRounds; ++i) {
      store::GET(MASTER, 1);
      const std::int32_t n = std::int32_t(MAS::STINVNO.get().round_to_int());
      if (invoice::advance_counter(n) == invoice::Counter::Advanced) moved += std::to_string(n) + ",";
    }
    for (char ch : moved) tell(out, ch);
    tell(out, '.');
    hear(in);
  };
  Station a(body), b(body);
  a.send('g');
  b.send('g');
  auto numbers = [](Station& s) {
    std::vector<long long> out;
    std::string n;
    for (char ch = s.receive(); ch != '.' && ch != 0; ch = s.receive()) {
      if (ch == ',') out.push_back(std::stoll(n)), n.clear();
      else n += ch;
    }
    return out;
  };
  const std::vector<long long> by_a = numbers(a), by_b = numbers(b);
  std::set<long long> all(by_a.begin(), by_a.end());
  all.insert(by_b.begin(), by_b.end());
  EXPECT_EQ(all.size(), by_a.size() + by_b.size());  // no number moved on twice
  EXPECT_EQ(stored_stinvno(), 118 + (long long)all.size());
  EXPECT_EQ(*all.begin(), 118);
  EXPECT_EQ(*all.rbegin(), 118 + (long long)all.size() - 1);
}

}  // namespace
