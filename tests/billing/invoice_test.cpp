// The invoice list, its numbering and the header form on a key script; the one header write against the
// changes another station may have made; eight stations numbering at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "billing/billing.h"
#include "billing/header_write.h"
#include "billing/invoice_list.h"
#include "billing/stock.h"
#include "tests/support/billing_fixture.h"

namespace {

using namespace billing_test;
using namespace tamarind;
using invoice::Outcome;

// Both ends are included and `except` is left out, so range(1, 57, 12) holds 56 numbers. The
// default of 0 leaves nothing out here, as the ranges asked for start at 1 or higher.
std::vector<long long> range(long long from, long long to, long long except = 0) {
  std::vector<long long> out;
  for (long long i = from; i <= to; ++i)
    if (i != except) out.push_back(i);
  return out;
}

// A line of invoice `number` on disk, its quantity taken from stock as the line form does.
void add_line(int number, const char* product, int qty) {
  // The line goes to disk first and its stock is moved as a separate step, so a test that removes
  // the line must see both undone.
  add(BODY, [&] {
    BOD::INVNUMB = Decimal(number);
    BOD::PRODUCT = product;
    BOD::QTYSHP = Decimal(qty);
  });
  store::Str<19> code;
  code = product;
  // A negative amount takes goods out: 4 of P1 brings its 10 on hand down to 6.
  invoice::move_stock(code, Decimal(-qty));
}

class Invoices : public BillingTest {
 protected:
  // Changes the first master record when there is one and adds it otherwise, so a test can call it
  // for case after case without piling up master records.
  void set_stinvno(int n) {
    store::GET(MASTER, 1);
    if (store::ERROR_CODE() == 0) {
      MAS::STINVNO = Decimal(n);
      store::PUT(MASTER);
    } else {
      add(MASTER, [&] {
        MAS::COMPANY = "Tamarind Test";
        MAS::STINVNO = Decimal(n);
      });
    }
  }
};

// The number given is the higher of MAS:STINVNO and one past the highest invoice. With 57 on file,
// 30 in MAS:STINVNO gives 58, while 120 over an empty file gives 120 itself, not 121. A gap such
// as the deleted 12 is not filled.
TEST_F(Invoices, NumberingFollowsTheHighestInvoiceAndMasStinvno) {
  struct Case {
    const char* name;
    std::vector<long long> existing;
    int stinvno;
    long long given;  // 0: none can be given
  };
  const Case cases[] = {
      {"an empty file gives 1", {}, 0, 1},
      {"57 with 12 deleted gives 58", range(1, 57, 12), 0, 58},
      {"MAS:STINVNO past the highest (the file emptied by a close)", {}, 120, 120},
      {"MAS:STINVNO below the highest changes nothing", {57}, 30, 58},
      {"past 999999 none is given", {999999}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The highest invoice on file decides the result, so each case must start without the invoices
    // and the placeholder of the case before.
    store::EMPTY(INVHEAD);
    set_stinvno(c.stinvno);
    for (long long n : c.existing) add_invoice(int(n));
    const std::vector<long long> before = invoice_numbers();
    const std::int32_t n = invoice::reserve_number();
    EXPECT_EQ(n, c.given);
    std::vector<long long> after = before;
    // The comma puts both calls under the `if`. When 0 is returned, `after` stays equal to
    // `before`, which checks that a refused reservation adds no record.
    if (n) after.push_back(n), std::sort(after.begin(), after.end());
    EXPECT_EQ(invoice_numbers(), after);
    if (n) {  // the placeholder carries the number and nothing else
      ASSERT_TRUE(read_invoice(n));
      EXPECT_TRUE(INV::CODE.blank());
      EXPECT_TRUE(INV::SERV_PROD.blank());
    }
  }
}

// Insert writes a placeholder at once, and Esc out of the header form must take it away again. The
// second round proves it: a placeholder left behind by the first would make the number 59 instead
// of 58.
TEST_F(Invoices, ANewInvoiceLeftWithEscIsRemovedAndItsNumberGivenAgain) {
  for (int n = 1; n <= 57; ++n)
    if (n != 12) add_invoice(n);
  for (int round = 0; round < 2; ++round) {
    script.key(key::Ins).check([] {
      EXPECT_EQ(INV::INVNUMB.get(), Decimal(58));
      EXPECT_TRUE(on_screen(" Invoice Header "));
      EXPECT_TRUE(on_screen("Record will be Added"));
    });
    script.key(key::CtrlEsc);
  }
  // The two rounds each end back on the list, so one more Esc is needed to leave it.
  script.key(key::CtrlEsc);
  run(CRE_INV);
  EXPECT_EQ(invoice_numbers(), range(1, 57, 12));
}

// No Insert is scripted: the check comes before any key and already finds number 1 in the header
// form. A single Esc then has to leave both the form and the list, because nothing is left to
// show.
TEST_F(Invoices, AnEmptyListStartsInvoiceOneAtOnceAndLeavesWhenItIsGivenUp) {
  script.check([] { EXPECT_EQ(INV::INVNUMB.get(), Decimal(1)); });
  script.key(key::CtrlEsc);
  run(CRE_INV);
  EXPECT_EQ(invoice_numbers(), std::vector<long long>{});
  EXPECT_EQ(ACTION, 0);
}

// The stations move in step with the test through single bytes. The first 'g' lets them press
// Insert, the number comes back while the header form stays open, and the second 'g' lets them
// leave. Holding the forms open is what makes all eight placeholders exist together, so that they
// can be counted on disk.
TEST_F(Invoices, EightStationsPressingInsertAtOnceGetEightNumbers) {
  add_invoice(57);
  constexpr int kStations = 8;
  std::vector<std::unique_ptr<Station>> stations;
  for (int i = 0; i < kStations; ++i)
    stations.push_back(std::make_unique<Station>([](int in, int out) {
      // Each station works on the same files as the other seven, so they are all put in shared
      // mode before the list is opened.
      for (store::File* f : store::all_files()) store::SHARE(*f);
      ui::ScriptBackend keys;
      ui::screen().set_backend(&keys);
      keys.check([in] { hear(in); });  // on the list, until all go
      keys.key(key::Ins).check([in, out] {
        // The number travels as one byte. That is enough for the 58 to 65 expected here, but would
        // not be for a starting invoice much above 57.
        tell(out, char(INV::INVNUMB.get().round_to_int()));  // the header form, with its number
        hear(in);
      });
      // The first Esc gives up the new invoice, the second leaves the list.
      keys.key(key::CtrlEsc).key(key::CtrlEsc);
      ACTION = 0;
      CRE_INV();
      tell(out, keys.done() ? 'd' : 'x');
      hear(in);
    }));
  // All stations are released before any answer is read, otherwise they would number one after the
  // other and never compete.
  for (auto& s : stations) s->send('g');
  std::set<int> given;
  // Answers are read in station order, but which station gets which number is open, hence the set.
  // A number given twice would leave it with fewer than eight members.
  for (auto& s : stations) given.insert(s->receive());
  EXPECT_EQ(given, (std::set<int>{58, 59, 60, 61, 62, 63, 64, 65}));
  EXPECT_EQ(invoice_numbers(), range(57, 65));  // every placeholder at once
  for (auto& s : stations) s->send('g');
  for (auto& s : stations) EXPECT_EQ(s->receive(), 'd');
  EXPECT_EQ(invoice_numbers(), std::vector<long long>{57});  // none left behind
}

// Runs the header form directly, without the list, so the test itself does what Insert would do:
// it reserves the number and sets ACTION to say that the record is a placeholder.
TEST_F(Invoices, TheHeaderFormFillsInAndWritesTheHeaderThenOpensTheLines) {
  ASSERT_NE(invoice::reserve_number(), 0);
  ACTION = kPlaceholder;
  script.key(key::Enter);                       // the number as given
  script.text("C9").key(key::Enter);            // no such customer: the customer table opens as a chooser
  script.check([] { EXPECT_TRUE(on_screen("Customer Table")); }).key(key::Enter);  // C1 is chosen
  script.check([] {
    EXPECT_EQ(INV::CODE, "C1");
    EXPECT_EQ(INV::BILLDATE.get(), store::today());  // from MAS:STINVNO (0) on, dated today
  });
  script.key(key::Enter).key(key::Enter).key(key::Enter);  // bill date (ship date becomes today), ship date, salesman
  script.text("PO-7").key(key::Enter).text("UPS").key(key::Enter);
  // the line screen, with no lines, opens the line form at once; leaving it leaves the line screen too
  script.check([] { EXPECT_TRUE(on_screen("Product Code :")); }).key(key::CtrlEsc);
  // The form is still open here. Having written the header once, it goes on as a change of that
  // invoice, and the disk is read at this point to show that the write came before the lines, not
  // on leaving.
  script.check([] {
    EXPECT_TRUE(on_screen("Record will be Changed"));
    ASSERT_TRUE(read_invoice(1));
    EXPECT_EQ(INV::CODE, "C1");
    EXPECT_EQ(INV::SERV_PROD, "P");
    EXPECT_EQ(INV::PURORD, "PO-7");
    EXPECT_EQ(INV::SHPVIA, "UPS");
    EXPECT_EQ(INV::SHIPDATE.get(), store::today());
  });
  script.key(key::CtrlEsc);
  run(HEAD);
  EXPECT_EQ(ACTION, kChange);  // so the list gives the placeholder up
}

// Invoice 120 is dated today when MAS:STINVNO is 118 or 120 and keeps its dates when it is 125, so
// the limit itself counts as reached.
TEST_F(Invoices, DatesAreFilledInFromMasStinvnoOn) {
  struct Case {
    int stinvno;
    bool today;
  };
  // A fixed day in the past can't be mistaken for today's date, so a date left alone and a date
  // filled in stay apart.
  const std::int32_t kEarlier = store::day_number(2020, 5, 1);
  for (const Case c : {Case{118, true}, Case{120, true}, Case{125, false}}) {
    SCOPED_TRACE(c.stinvno);
    store::EMPTY(INVHEAD);
    add_invoice(120);
    INV::BILLDATE = kEarlier;
    INV::SHIPDATE = kEarlier;
    store::PUT(INVHEAD);
    // Set in the record buffer alone, with no PUT: the form is expected to go by the value it
    // finds there.
    MAS::STINVNO = Decimal(c.stinvno);
    ACTION = kChange;  // also when the invoice is being changed
    // The three Enters pass the number, the customer and the bill date. The ship date is filled in
    // when the bill date is completed, so checking any earlier would miss it.
    script.key(key::Enter).key(key::Enter).key(key::Enter).check([&] {
      EXPECT_EQ(INV::BILLDATE.get(), c.today ? store::today() : kEarlier);
      EXPECT_EQ(INV::SHIPDATE.get(), c.today ? store::today() : kEarlier);
    });
    script.key(key::CtrlEsc);
    run(HEAD);
  }
}

TEST_F(Invoices, ABillDateStillBlankBecomesTodayWhateverTheNumberAndIsNeverStoredZero) {
  // a new invoice renumbered below MAS:STINVNO: the customer dates it, and so it is written
  set_stinvno(125);
  ASSERT_EQ(invoice::reserve_number(), 125);
  ACTION = kPlaceholder;
  script.text("40").key(key::Enter).text("C1").key(key::Enter).check([] {
    EXPECT_EQ(INV::BILLDATE.get(), store::today());
  });
  script.key(key::Enter).key(key::Enter).key(key::Enter).text("PO-7").key(key::Enter).text("UPS").key(key::Enter);
  script.check([] { EXPECT_TRUE(on_screen("Product Code :")); }).key(key::CtrlEsc);
  script.check([] {
    ASSERT_TRUE(read_invoice(40));
    EXPECT_EQ(INV::BILLDATE.get(), store::today());
    EXPECT_EQ(INV::SHIPDATE.get(), 0);  // the ship date follows MAS:STINVNO alone
  });
  script.key(key::CtrlEsc);
  run(HEAD);

  // an invoice stored without a bill date gets today from its next write
  add_invoice(41);
  ASSERT_EQ(INV::BILLDATE.get(), 0);
  EXPECT_EQ(invoice::write_header(), Outcome::Written);
  ASSERT_TRUE(read_invoice(41));
  EXPECT_EQ(INV::BILLDATE.get(), store::today());
}

TEST_F(Invoices, AnInvoiceNumberOfZeroOrARenumberingOfAnInvoiceWithLinesIsRefused) {
  add_invoice(2);
  add_line(2, "P1", 4);
  const std::int32_t at = add_invoice(3);
  struct Case {
    int number;  // the invoice opened
    const char* typed;
    const char* message;
  };
  // The cases hold a bare pointer to this text, so the string has to live as long as the loop
  // below.
  const std::string has_lines = invoice::reason(Outcome::HasLines);
  // The two refusals leave the buffer differently: a typed 0 stays in INV:INVNUMB, while the 9
  // typed over invoice 2 is replaced by 2 again. On disk neither invoice changes.
  for (const Case c : {Case{3, "0", "INVOICE # MUST NOT BE 0"}, Case{2, "9", has_lines.c_str()}}) {
    SCOPED_TRACE(c.typed);
    ASSERT_TRUE(read_invoice(c.number));
    ACTION = kChange;
    // The beep counter runs on through the whole test, so each case compares with the count at its
    // own start.
    const int beeps = script.beeps;
    script.text(c.typed).key(key::Enter).check([&] {
      EXPECT_EQ(MESSAGE, c.message);
      EXPECT_EQ(script.beeps, beeps + 1);
      EXPECT_EQ(INV::INVNUMB.get(), c.number == 2 ? Decimal(2) : Decimal(0));
    });
    script.key(key::CtrlEsc);
    run(HEAD);
  }
  (void)at;
  EXPECT_EQ(invoice_numbers(), (std::vector<long long>{2, 3}));
  EXPECT_EQ(lines_of(2), std::vector<std::string>{"P1 x 4"});
}

// Three ways to lose an invoice, all of which must take its lines along and return their
// quantities. Stock is not reset between the cases, so both products have to come back to 10 each
// time.
TEST_F(Invoices, RemovingAnInvoiceRemovesItsLinesAndGivesTheirStockBack) {
  struct Case {
    const char* name;
    std::function<void(Invoices&)> remove;
  };
  const Case cases[] = {
      {"deleted from the list",
       [](Invoices& t) {
         t.script.key(key::Del).key(key::Enter).key(key::CtrlEsc);
         t.run(CRE_INV);
       }},
      {"a new invoice given up after lines were entered",
       [](Invoices& t) {
         // Insert gives 2 (the lines below were entered under it); Esc out of the header form gives it up
         t.script.key(key::Ins).check([] { EXPECT_EQ(INV::INVNUMB.get(), Decimal(2)); });
         // The lines are put on disk while the header form is open, as the line form would have
         // done. The first Esc must then find them under number 2; the second leaves the list.
         t.script.check([] { add_line(2, "P1", 4), add_line(2, "P2", 3); }).key(key::CtrlEsc).key(key::CtrlEsc);
         t.run(CRE_INV);
       }},
      {"a new invoice renumbered and written, then given up",
       [](Invoices& t) {
         // numbered 2, written as 7 (the line screen opens and is left at once), then left
         t.script.key(key::Ins).text("7").key(key::Enter).text("C1").key(key::CtrlEnter);
         t.script.key(key::CtrlEsc).check([] {
           EXPECT_EQ(invoice_numbers(), (std::vector<long long>{1, 7}));
           add_line(7, "P1", 4);
         });
         // The first Esc leaves the header form and must give up invoice 7, the number it was
         // written under, not the 2 it was reserved as. The second leaves the list.
         t.script.key(key::CtrlEsc).key(key::CtrlEsc);
         t.run(CRE_INV);
         // Checked inside the case because the checks shared by all cases look at the lines of
         // invoices 1 and 2 and not of 7.
         EXPECT_EQ(lines_of(7), std::vector<std::string>{});
         EXPECT_EQ(invoice_numbers(), std::vector<long long>{1});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store::EMPTY(INVHEAD);
    store::EMPTY(BODY);
    add_invoice(1);
    // The case is picked by the start of its name, so renaming it would drop its lines and leave
    // the test with nothing to give back. These lines bring P1 to 6 and P2 to 7 before the delete.
    if (std::string(c.name).starts_with("deleted")) add_line(1, "P1", 4), add_line(1, "P2", 3);
    c.remove(*this);
    EXPECT_EQ(lines_of(1), std::vector<std::string>{});
    EXPECT_EQ(lines_of(2), std::vector<std::string>{});
    EXPECT_EQ(on_hand("P1"), 10);
    EXPECT_EQ(on_hand("P2"), 10);
  }
}

TEST_F(Invoices, TheListRefusesServicePostedAndOtherStationsInvoices) {
  add_invoice(1, "S");
  add_invoice(2, "P");
  // The invoice just added is still the current record, so the flag and the PUT below go to
  // invoice 2.
  INV::POSTED = "*";
  store::PUT(INVHEAD);
  add_invoice(3, " ");  // a placeholder another station left behind
  const int beeps = script.beeps;
  // Enter on the service invoice: the refusal window, then nothing opens
  script.key(key::Enter).check([] { EXPECT_TRUE(on_screen("You are either trying to edit a Serive")); });
  // This Enter closes the refusal window; the header form must not open behind it.
  script.key(key::Enter).check([] { EXPECT_FALSE(on_screen(" Invoice Header ")); });
  // the posted invoice: nothing is shown, nothing opens, also for Delete
  script.key(key::Down).key(key::Enter).key(key::Del).check([] {
    EXPECT_FALSE(on_screen(" Invoice Header "));
    EXPECT_FALSE(on_screen("You are either"));
  });
  // the placeholder: Enter beeps; Delete asks and removes it
  script.key(key::Down).key(key::Enter).check([&] { EXPECT_EQ(script.beeps, beeps + 1); });
  script.key(key::Del).check([] { EXPECT_TRUE(on_screen("Press Enter to Delete")); }).key(key::Enter);
  script.key(key::CtrlEsc);
  run(CRE_INV);
  EXPECT_EQ(invoice_numbers(), (std::vector<long long>{1, 2}));
}

TEST_F(Invoices, DeleteLeavesAnInvoiceAnotherStationHasOpen) {
  const std::int32_t invoice = add_invoice(1);
  const std::int32_t placeholder = add_invoice(2, " ");  // a number another station is filling in
  Station other([&](int in, int out) {
    store::SHARE(INVHEAD);
    const bool marked = store::mark_in_use(INVHEAD, invoice) && store::mark_in_use(INVHEAD, placeholder);
    tell(out, marked ? 'm' : 'x');
    hear(in);
  });
  ASSERT_EQ(other.receive(), 'm');
  const int beeps = script.beeps;
  // each refusal beeps and says why, and a key goes on
  script.key(key::Del).check([] { EXPECT_TRUE(on_screen("Invoice 1 is open on another station:")); });
  script.key(key::Enter).key(key::Down).key(key::Del).check([] {
    EXPECT_TRUE(on_screen("Invoice 2 is open on another station:"));
    EXPECT_TRUE(on_screen("it is not removed"));
  });
  script.key(key::Enter).check([&] {
    EXPECT_EQ(script.beeps, beeps + 2);
    EXPECT_FALSE(on_screen("Press Enter to Delete"));
    EXPECT_FALSE(on_screen("is open on another station"));
    other.kill9();  // its marks go with it
  });
  script.key(key::Del).check([] { EXPECT_TRUE(on_screen("Press Enter to Delete")); }).key(key::Enter);
  script.key(key::CtrlEsc);
  run(CRE_INV);
  EXPECT_EQ(invoice_numbers(), std::vector<long long>{1});
}

// Invoices run in tens, so 52 does not exist and the list must land on 60. The x between the
// digits beeps and is dropped, leaving "52" in the locator.
TEST_F(Invoices, TheLocatorTakesDigitsAndFindsTheNumberOrTheNextHigher) {
  for (int n = 10; n <= 200; n += 10) add_invoice(n);
  // The row and the highlight are taken from the list's own definition, so the test follows if
  // these are changed there.
  const browse::Member& m = invoice::product_list();
  const int beeps = script.beeps;
  script.text("5x2").check([&] {
    EXPECT_EQ(script.beeps, beeps + 1);  // the letter
    EXPECT_EQ(screen_text(m.row, 25, 6), "    60");
    EXPECT_EQ(ui::screen().cells.at(m.row, 25).attr, m.highlight);
    EXPECT_EQ(screen_text(24, 69, 2), "52");
  });
  script.key(key::CtrlEsc);
  run(CRE_INV);
}

TEST_F(Invoices, TheHeaderWriteChecksWhatAnotherStationDidMeanwhile) {
  // This station changed the purchase order in its buffer (a header form's edit, or a stale copy beside a
  // line's totals); another station did something meanwhile. `po` is INV:PURORD on disk afterwards ("-":
  // no invoice 5).
  struct Case {
    const char* name;
    std::function<void()> meanwhile;  // on disk, with this station's buffer put aside
    bool form;                        // the header form's write, or another (a line's, saving's)
    int op;
    Outcome outcome;
    const char* po;
  };
  auto change_stored = [](std::function<void()> f) {
    return [f] {
      read_invoice(5);
      f();
      store::PUT(INVHEAD);
    };
  };
  auto deleted = [] {
    read_invoice(5);
    store::DELETE(INVHEAD);
  };
  const auto theirs = change_stored([] { INV::PURORD = "THEIRS"; });
  const Case cases[] = {
      {"nothing", [] {}, true, kChange, Outcome::Written, "MINE"},
      {"posted", change_stored([] { INV::POSTED = "*"; }), true, kChange, Outcome::Posted, ""},
      {"posted, then a delete", change_stored([] { INV::POSTED = "*"; }), true, kDelete, Outcome::Posted, ""},
      {"posted, then a line", change_stored([] { INV::POSTED = "*"; }), false, kChange, Outcome::Posted, ""},
      {"renumbered (another invoice at its position)", change_stored([] { INV::INVNUMB = Decimal(6); }), true,
       kChange, Outcome::Changed, "-"},
      {"its memo changed", change_stored([] { INV::MEMO = "work done"; }), true, kChange, Outcome::Changed, ""},
      {"another field changed", theirs, true, kChange, Outcome::Changed, "THEIRS"},
      {"its totals rewritten by a line", change_stored([] { INV::TOTAL = Decimal(12); }), true, kChange,
       Outcome::Changed, ""},
      {"another field changed, then a line: theirs stays", theirs, false, kChange, Outcome::Written, "THEIRS"},
      {"deleted: a form's change adds it again", deleted, true, kChange, Outcome::Written, "MINE"},
      {"deleted: a line never brings it back", deleted, false, kChange, Outcome::Gone, "-"},
      {"deleted: a delete has nothing left to do", deleted, true, kDelete, Outcome::Dropped, "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store::EMPTY(INVHEAD);
    const std::int32_t at = add_invoice(5);
    const INV::Record as_read = INV::RECORD;
    const INV::Memo memo = INV::MEMO;
    INV::PURORD = "MINE";
    const INV::Record mine = INV::RECORD;
    c.meanwhile();
    INV::RECORD = mine;
    INV::MEMO = memo;
    invoice::HeaderWrite w;
    w.op = c.op;
    w.position = at;
    w.number = 5;
    if (c.form) {
      w.opened = &as_read;
      w.memo = &memo;
    }
    const Outcome o = invoice::write_header(w);
    EXPECT_EQ(o, c.outcome);
    if (o == Outcome::Written) {
      EXPECT_EQ(INV::PURORD.trimmed(), c.po);  // the buffer holds the header as written
    }
    EXPECT_EQ(read_invoice(5) ? INV::PURORD.trimmed() : "-", c.po);
    if (c.outcome == Outcome::Posted) {
      EXPECT_EQ(INV::POSTED, "*");  // the flag another station set stays
    }
  }
}

TEST_F(Invoices, APlaceholderIsDiscardedOnlyWhileItsPositionStillCarriesItsNumber) {
  const std::int32_t at = add_invoice(58, " ");
  read_invoice(58);
  store::DELETE(INVHEAD);
  // An assertion, because if invoice 70 landed elsewhere the discard below would no longer be
  // tried on a reused position.
  ASSERT_EQ(add_invoice(70), at);  // the slot is used again
  EXPECT_EQ(invoice::discard(at, 58), Outcome::Changed);
  EXPECT_EQ(invoice_numbers(), std::vector<long long>{70});
}

TEST_F(Invoices, TheHeaderFormRefusesAHeaderAnotherStationChangedInAnyWay) {
  struct Case {
    const char* name;
    void (*meanwhile)();
    const char* po;  // INV:PURORD on disk afterwards
  };
  const Case cases[] = {
      {"its purchase order",
       [] {
         read_invoice(2);
         INV::PURORD = "B-PO";
         store::PUT(INVHEAD);
       },
       "B-PO"},
      {"a line, which rewrote its totals",
       [] {
         // The new line alone leaves the header as it was; reading the invoice and writing its
         // header is what brings the totals up to date. The purchase order stays blank, so the
         // totals are the difference the form has to notice.
         add_product_line(2, "P3", 1, "10", true, false);
         read_invoice(2);
         invoice::write_header();
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store::EMPTY(INVHEAD);
    store::EMPTY(BODY);
    add_invoice(2);
    ACTION = kChange;
    Station other([&c](int in, int out) {
      for (store::File* f : store::all_files()) store::SHARE(*f);
      if (hear(in) != 'g') return;
      c.meanwhile();
      tell(out, 'd');
      hear(in);
    });
    int beeps = 0;
    // Five Enters lead past number, customer, bill date, ship date and salesman to the purchase
    // order. The other station acts after A-PO is typed but before the form is completed, and go()
    // waits for its answer, so its change is on disk by then.
    script.key(key::Enter).key(key::Enter).key(key::Enter).key(key::Enter).key(key::Enter).text("A-PO").check([&] {
      ASSERT_EQ(other.go(), 'd');
      beeps = script.beeps;
    });
    script.key(key::CtrlEnter).check([&] {
      EXPECT_EQ(MESSAGE, "CHANGED BY ANOTHER STATION");
      EXPECT_EQ(script.beeps, beeps + 1);
      EXPECT_FALSE(on_screen("Qty Shp"));  // the line screen did not open
    });
    script.key(key::CtrlEsc);
    run(HEAD);
    ASSERT_TRUE(read_invoice(2));
    EXPECT_EQ(INV::PURORD.trimmed(), c.po);
  }
}

TEST_F(Invoices, AnotherCustomerBringsItsTaxStateAndRateIntoTheHeader) {
  add(CUSTOMER, [] {
    CUS::CODE = "C2";
    CUS::NAME = "Second Customer";
    CUS::TAXSTATE = "WI";
    CUS::TAXRATE = dec(".05");
  });
  struct Case {
    const char* typed;
    const char *state, *rate, *tax, *total;
  };
  // C1's rate went up to 0.0700 after the invoice was written at 0.0625: typed again, C1 keeps the
  // invoice's own rate; C2 brings its own.
  for (const Case c : {Case{"C2", "WI", "0.0500", "0.50", "10.50"}, Case{"C1", "NY", "0.0625", "0.63", "10.63"}}) {
    SCOPED_TRACE(c.typed);
    store::EMPTY(INVHEAD);
    store::EMPTY(BODY);
    add_product_line(1, "P3", 1, "10", true, false);
    add_invoice(1);
    INV::TAXRATE = dec(".0625");
    INV::TAXSTATE = "NY";
    store::PUT(INVHEAD);
    // Stores the totals at the invoice's own rate before the customer's rate is raised below.
    ASSERT_EQ(invoice::write_header(), Outcome::Written);
    store::GET(CUSTOMER, 1);
    CUS::TAXRATE = dec(".07");
    store::PUT(CUSTOMER);
    ACTION = kChange;
    script.key(key::Enter).text(c.typed).key(key::CtrlEnter).check([&] {
      EXPECT_TRUE(on_screen("Qty Shp"));  // the line screen, with the header as written
      EXPECT_EQ(screen_text(22, 64, 2), c.state);
      // The amount is right-aligned in ten columns: "0.50" has six spaces before it.
      EXPECT_EQ(screen_text(22, 70, 10), std::string(10 - std::strlen(c.tax), ' ') + c.tax);
    });
    script.key(key::CtrlEsc).key(key::CtrlEsc);
    run(HEAD);
    ASSERT_TRUE(read_invoice(1));
    EXPECT_EQ(INV::CODE, c.typed);
    EXPECT_EQ(INV::TAXSTATE, c.state);
    EXPECT_EQ(INV::TAXRATE.get().fixed(4), c.rate);
    EXPECT_EQ(INV::TAX.get().fixed(2), c.tax);
    EXPECT_EQ(INV::TOTAL.get().fixed(2), c.total);
  }
}

TEST_F(Invoices, InsertWithNoNumberLeftSaysSo) {
  add_invoice(999999);
  const int beeps = script.beeps;
  // The highest number is taken, so nothing can be reserved: a notice appears instead of the
  // header form. The Enter below closes it and Esc leaves the list, with no placeholder added.
  script.key(key::Ins).check([&] {
    EXPECT_TRUE(on_screen("NO INVOICE NUMBER LEFT"));
    EXPECT_EQ(script.beeps, beeps + 1);
  });
  script.key(key::Enter).key(key::CtrlEsc);
  run(CRE_INV);
  EXPECT_EQ(invoice_numbers(), std::vector<long long>{999999});
}

TEST(InvoiceMessages, EachFitsTheMessageLineWithRoomToSpare) {
  // Goes through the outcomes by value, so a new one is covered if it is placed between Written
  // and NoNumber.
  for (int o = int(Outcome::Written); o <= int(Outcome::NoNumber); ++o) {
    SCOPED_TRACE(o);
    EXPECT_LE(invoice::reason(Outcome(o)).size(), 28u) << invoice::reason(Outcome(o));
  }
}

}  // namespace
