// The line screen and the line form on a key script: the totals on the screen and in the header on disk
// after every line written, the stock of each step, and a line changed by another station.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "billing/billing.h"
#include "billing/header_write.h"
#include "billing/stock.h"
#include "tests/support/billing_fixture.h"

namespace {

using namespace billing_test;
using namespace tamarind;

class Lines : public BillingTest {
 protected:
  void SetUp() override {
    BillingTest::SetUp();
    header_at = add_invoice(1);
  }
  // The header on disk: "TOTAL TAX DISC_AMT".
  std::string stored_totals() {
    const INV::Record mine = INV::RECORD;
    const std::int32_t at = store::POINTER(INVHEAD);
    EXPECT_TRUE(read_invoice(1));
    const std::string s =
        INV::TOTAL.get().fixed(2) + " " + INV::TAX.get().fixed(2) + " " + INV::DISC_AMT.get().fixed(2);
    store::GET(INVHEAD, at);
    INV::RECORD = mine;
    return s;
  }
  std::int32_t header_at = 0;
};

// Keys of the line form adding a line: the product, its description as filled in, quantities and price.
void add_line(ui::ScriptBackend& s, const char* product, const char* ordered, const char* shipped) {
  s.text(product).key(key::Enter).key(key::Enter).text(ordered).key(key::Enter).text(shipped).key(key::CtrlEnter);
}

TEST_F(Lines, EveryLineWrittenLeavesTheHeaderWithTheTotalsOfAllLines) {
  // The empty list opens the line form at once; Insert adds the next lines. The product typed is looked up
  // before each key: its flag, unit and stock show before its code is completed.
  script.text("P1").check([] {
    EXPECT_EQ(BOD::TAXABLE, "YES");
    EXPECT_TRUE(on_screen("YES"));
    EXPECT_TRUE(on_screen("EA"));
    EXPECT_TRUE(on_screen("       10"));
  });
  script.key(key::Enter).key(key::Enter).text("3").key(key::Enter).text("3").key(key::CtrlEnter);
  script.check([&] {
    EXPECT_EQ(lines_of(1), (std::vector<std::string>{"P1 x 3"}));
    // 37.50 taxable and discountable: tax 2.34375, no tier reached
    EXPECT_EQ(stored_totals(), "39.84 2.34 0.00");
  });
  script.key(key::Ins);
  add_line(script, "P2", "2", "2");
  script.check([&] { EXPECT_EQ(stored_totals(), "76.74 2.34 -3.10"); });
  script.key(key::Ins);
  add_line(script, "P3", "1", "1");
  script.check([&] {
    // the worked example without freight: on the screen before the next key, and on disk
    EXPECT_EQ(stored_totals(), "87.37 2.97 -3.10");
    EXPECT_EQ(screen_text(25, 68, 12), "       87.37");
    EXPECT_EQ(screen_text(22, 70, 10), "      2.97");
    EXPECT_EQ(screen_text(23, 70, 10), "     -3.10");
    EXPECT_EQ(screen_text(19, 38, 10), "     77.50");
    EXPECT_EQ(screen_text(22, 64, 2), "NY");
    EXPECT_EQ(screen_text(2, 66, 7), " 0.0400");
    EXPECT_EQ(INV::TOTAL.get().fixed(2), "87.37");  // the header buffer, for freight and saving
  });
  script.key(key::CtrlEsc);
  run(ITEMS);
  EXPECT_EQ(on_hand("P1"), 7);
  EXPECT_EQ(on_hand("P2"), 8);
  EXPECT_EQ(on_hand("P3"), 9);
}

TEST_F(Lines, StockFollowsEachAddChangeAndDelete) {
  struct Step {
    const char* what;
    std::function<void(ui::ScriptBackend&)> keys;
    long long p1, p2;
    std::vector<std::string> lines;
    const char* total;  // "Invoice Total $" on the screen: from the running sums
  };
  const Step steps[] = {
      {"add 4 of P1", [](ui::ScriptBackend& s) { add_line(s, "P1", "4", "4"); }, 6, 10, {"P1 x 4"}, "52.13"},
      {"change it to 7",
       [](ui::ScriptBackend& s) { s.key(key::Enter).key(key::Enter).key(key::Enter).key(key::Enter).text("7").key(key::CtrlEnter); },
       3, 10, {"P1 x 7"}, "89.47"},
      {"change its product to P2",
       [](ui::ScriptBackend& s) { s.key(key::Enter).text("P2").key(key::CtrlEnter); }, 10, 3, {"P2 x 7"}, "84.00"},
      {"delete it", [](ui::ScriptBackend& s) { s.key(key::Del).key(key::Enter); }, 10, 10, {}, "0.00"},
  };
  for (const Step& st : steps) {
    st.keys(script);
    script.check([&] {
      SCOPED_TRACE(st.what);
      EXPECT_EQ(on_hand("P1"), st.p1);
      EXPECT_EQ(on_hand("P2"), st.p2);
      EXPECT_EQ(lines_of(1), st.lines);
      EXPECT_EQ(billing_test::screen_text(25, 68, 12), std::string(12 - std::strlen(st.total), ' ') + st.total);
    });
  }
  script.key(key::CtrlEsc);
  run(ITEMS);
}

TEST_F(Lines, TwoStationsInvoicingOneProductLoseNoChange) {
  constexpr int kEach = 150;
  auto body = [](int in, int out) {
    for (store::File* f : store::all_files()) store::SHARE(*f);
    if (hear(in) != 'g') return;
    store::Str<19> code;
    code = "P1";
    bool ok = true;
    for (int i = 0; i < kEach; ++i) ok = ok && invoice::move_stock(code, Decimal(-1)) == invoice::Stock::Moved;
    tell(out, ok ? 'd' : 'x');
    hear(in);
  };
  Station a(body), b(body);
  a.send('g');
  b.send('g');
  EXPECT_EQ(a.receive(), 'd');
  EXPECT_EQ(b.receive(), 'd');
  EXPECT_EQ(on_hand("P1"), 10 - 2 * kEach);
}

TEST_F(Lines, ALineChangedByAnotherStationIsShownAndNotWritten) {
  add_line(script, "P1", "4", "4");
  script.key(key::CtrlEsc);
  run(ITEMS);
  ASSERT_EQ(on_hand("P1"), 6);

  Station other([](int in, int out) {
    for (store::File* f : store::all_files()) store::SHARE(*f);
    if (hear(in) != 'g') return;
    store::CLEAR_RECORD(BODY);
    BOD::INVNUMB = Decimal(1);
    store::SET(BOD::KEY6, BOD::KEY6);
    store::HOLD(BODY);
    store::NEXT(BODY);
    BOD::QTYSHP = Decimal(5);
    BOD::QTYORD = Decimal(5);
    store::PUT(BODY);
    tell(out, store::ERROR_CODE() == 0 ? 'd' : 'x');
    hear(in);
  });
  int beeps = 0;
  // Enter on the line, its quantity shipped changed to 2; the other station changes the line meanwhile.
  script.key(key::Enter).key(key::Enter).key(key::Enter).key(key::Enter).text("2").check([&] {
    ASSERT_EQ(other.go(), 'd');
    beeps = script.beeps;
  });
  script.key(key::CtrlEnter).check([&] {
    EXPECT_EQ(script.beeps, beeps + 1);
    EXPECT_EQ(lines_of(1), (std::vector<std::string>{"P1 x 5"}));  // nothing written over it
    EXPECT_EQ(BOD::QTYSHP.get(), Decimal(5));                       // the other station's line is shown
  });
  // completed again, the change goes over the other station's line: its 5 go back, 2 are taken
  script.key(key::Enter).key(key::Enter).key(key::Enter).text("2").key(key::CtrlEnter).key(key::CtrlEsc);
  run(ITEMS);
  EXPECT_EQ(lines_of(1), (std::vector<std::string>{"P1 x 2"}));
  EXPECT_EQ(on_hand("P1"), 6 + 5 - 2);
}

TEST_F(Lines, NoLineIsWrittenToAnInvoicePostedMeanwhile) {
  Station poster([](int in, int out) {
    for (store::File* f : store::all_files()) store::SHARE(*f);
    if (hear(in) != 'g') return;
    read_invoice(1);
    store::HOLD(INVHEAD);
    store::GET(INVHEAD, store::POINTER(INVHEAD));
    INV::POSTED = "*";
    store::PUT(INVHEAD);
    tell(out, store::ERROR_CODE() == 0 ? 'd' : 'x');
    hear(in);
  });
  script.text("P1").key(key::Enter).key(key::Enter).text("4").key(key::Enter).text("4").check([&] {
    ASSERT_EQ(poster.go(), 'd');
  });
  script.key(key::CtrlEnter).check([] { EXPECT_TRUE(on_screen(invoice::reason(invoice::Outcome::Posted))); });
  script.key(key::Enter);    // the notice
  script.key(key::CtrlEsc);  // the line form; the line screen, still empty, is left with it
  run(ITEMS);
  EXPECT_EQ(lines_of(1), std::vector<std::string>{});
  EXPECT_EQ(on_hand("P1"), 10);
  ASSERT_TRUE(read_invoice(1));
  EXPECT_EQ(INV::POSTED, "*");
}

TEST_F(Lines, APriceWhoseAmountsWouldNotFitIsRefusedWhereTyped) {
  struct Case {
    const char* name;
    const char *qty, *price;
    bool refused;
  };
  const Case cases[] = {
      {"the line amount past DECIMAL(13,2)", "999999", "9999999.9999", true},
      {"the invoice's discountable sum past DECIMAL(9,2)", "100", "100000", true},
      {"just inside both", "100", "99999.9999", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store::EMPTY(BODY);
    const int beeps = script.beeps;
    script.text("P1").key(key::Enter).key(key::Enter).text(c.qty).key(key::Enter).text(c.qty).key(key::Enter);
    script.text(c.price).key(key::Enter).check([&] { EXPECT_EQ(script.beeps - beeps, c.refused ? 1 : 0); });
    script.key(key::CtrlEsc);  // the line form, when the price was refused; then the line screen
    run(ITEMS);
    EXPECT_EQ(lines_of(1).size(), c.refused ? 0u : 1u);
  }
}

// What another station does to invoice 1 while this one is on its line screen.
void change_purchase_order() {
  read_invoice(1);
  store::HOLD(INVHEAD);
  store::GET(INVHEAD, store::POINTER(INVHEAD));
  INV::PURORD = "B-PO";
  store::PUT(INVHEAD);
}
void delete_invoice() {
  read_invoice(1);
  invoice::discard(store::POINTER(INVHEAD), 1);
}
void add_third_line() {
  add_product_line(1, "P3", 1, "10", true, false);
  read_invoice(1);
  invoice::write_header();
}

// A station on the same directory that does `what` when told to go, then says 'd'.
struct Other : Station {
  explicit Other(void (*what)())
      : Station([what](int in, int out) {
          for (store::File* f : store::all_files()) store::SHARE(*f);
          if (hear(in) != 'g') return;
          what();
          tell(out, 'd');
          hear(in);
        }) {}
};

TEST_F(Lines, ALineWrittenAfterAnotherStationsHeaderChangeKeepsItAndNeverBringsADeletedInvoiceBack) {
  struct Case {
    const char* name;
    void (*meanwhile)();
    std::vector<std::string> lines;  // of invoice 1 on disk afterwards
    const char* po;                  // INV:PURORD on disk afterwards ("-": no invoice 1)
    long long p1;
  };
  const Case cases[] = {
      {"purchase order changed", change_purchase_order, {"P1 x 4"}, "B-PO", 6},
      {"invoice deleted", delete_invoice, {}, "-", 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store::EMPTY(INVHEAD);
    store::EMPTY(BODY);
    header_at = add_invoice(1);
    INV::PURORD = "A-PO";
    store::PUT(INVHEAD);
    Other other(c.meanwhile);
    // the empty list opens the line form at once; the other station acts before the line is completed
    script.text("P1").key(key::Enter).key(key::Enter).text("4").key(key::Enter).text("4").check([&] {
      ASSERT_EQ(other.go(), 'd');
    });
    if (c.lines.empty()) {
      script.key(key::CtrlEnter).check([] { EXPECT_TRUE(on_screen("DELETED BY ANOTHER STATION")); });
      script.key(key::Enter).key(key::CtrlEsc);  // the notice, then the line form and screen
    } else {
      script.key(key::CtrlEnter).check([&] {
        EXPECT_EQ(INV::PURORD.trimmed(), c.po);  // the buffer holds the header as written
        EXPECT_EQ(stored_totals(), "52.13 3.13 -1.00");
      });
      script.key(key::CtrlEsc);
    }
    run(ITEMS);
    EXPECT_EQ(lines_of(1), c.lines);
    EXPECT_EQ(read_invoice(1) ? INV::PURORD.trimmed() : "-", c.po);
    EXPECT_EQ(on_hand("P1"), c.p1);
    store::GET(PRODUCTS, 1);  // P1 back to 10 for the next case
    PRO::QTY_ON_HAND = Decimal(10);
    store::PUT(PRODUCTS);
  }
}

TEST_F(Lines, TheTotalsFollowLinesAnotherStationAddsOrDeletes) {
  add_product_line(1, "P1", 3, "12.5", true, true);
  add_product_line(1, "P2", 2, "20", false, true);
  read_invoice(1);
  INV::TAXRATE = dec(".0625");
  store::PUT(INVHEAD);
  Other adds(add_third_line), deletes(delete_invoice);
  const char* total = nullptr;
  auto shows = [&](const char* t) { return [&total, t] { total = t; EXPECT_EQ(screen_text(25, 68, 12), t); }; };
  script.check(shows("       76.74"));
  script.check([&] { ASSERT_EQ(adds.go(), 'd'); }).key(key::Home).check(shows("       87.37"));
  script.check([&] { ASSERT_EQ(deletes.go(), 'd'); }).key(key::Home).check(shows("        0.00"));
  script.key(key::CtrlEsc);
  run(ITEMS);
  EXPECT_STREQ(total, "        0.00");
}

}  // namespace
