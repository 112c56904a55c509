// The accept call: stops, entries and their editing keys, menus, pauses, alerted keys, completing the
// screen, and the keyboard services around it.
#include <gtest/gtest.h>

#include "store/value.h"
#include "tests/support/screen_fixture.h"
#include "ui/keys.h"
#include "ui/window.h"

using namespace store::literals;

namespace {

namespace key = ui::key;

class AcceptTest : public ScreenTest {};

// A small form: first stop, a text, a number, a date, a last stop.
struct Form {
  store::Str<10> name{"old"};
  store::Dec<7, 2> amount{1.5_dec};
  store::Long date{0};
  ui::ScreenDef def() {
    ui::ScreenDef d{.rows = 8, .cols = 40, .row = 2, .col = 2, .attr = 0x1E};
    d.add(ui::stop())
        .add(ui::entry(2, 3, "@s10", name))
        .add(ui::entry(3, 3, "@n-8.2", amount))
        .add(ui::entry(4, 3, "@d1", date))
        .add(ui::stop());
    return d;
  }
};

TEST_F(AcceptTest, StopsReturnAtOnceWithTheKeyThatReachedThem) {
  Form f;
  ui::Window w(f.def());
  script.keys({key::Enter, key::Esc});
  EXPECT_EQ(w.accept(), 0);  // the first stop, at the start
  EXPECT_EQ(w.field(), 1);
  EXPECT_EQ(w.accept(), key::Enter);  // Enter on the name
  EXPECT_EQ(w.field(), 2);
  // Esc on the amount goes back to the name (an entry: no return), Esc there reaches the first stop.
  script.keys({key::Esc});
  EXPECT_EQ(w.accept(), key::Esc);
  EXPECT_EQ(w.field(), 1);
  EXPECT_TRUE(script.done());
  EXPECT_EQ(script.beeps, 0);
  EXPECT_EQ(f.name.trimmed(), "old");
}

TEST_F(AcceptTest, EntryEditingKeys) {
  store::Str<10> name{"abcdef"};
  ui::ScreenDef d{.rows = 3, .cols = 20, .row = 1, .col = 1};
  d.add(ui::entry(1, 1, "@s10", name));
  ui::Window w(d);
  struct Case {
    std::vector<int> keys;
    const char* result;
  } cases[] = {
      {{'X', 'Y'}, "XY"},                                       // the first key starts afresh
      {{key::Home, 'X', 'Y'}, "XYcdef"},                        // after a cursor key it types over
      {{key::Ins, 'X', key::Ins}, "Xabcdef"},                   // Ins switches to inserting
      {{key::Right, key::Right, key::Backspace}, "acdef"},
      {{key::Right, key::Del}, "acdef"},
      {{key::End, 'g'}, "abcdefg"},
      {{key::End, key::Left, key::Left, key::Home, 'Z'}, "Zbcdef"},
      {{key::End, key::Backspace, key::Backspace}, "abcd"},
  };
  for (const auto& c : cases) {
    name = "abcdef";
    w.show_all();
    ui::screen().insert = false;
    for (int k : c.keys) script.key(k);
    script.key(key::Enter);
    EXPECT_EQ(w.accept(), key::Enter);
    EXPECT_EQ(name.trimmed(), c.result) << c.result;
    EXPECT_EQ(chars(1, 1, 10), name.str());
  }
  // Inserting into a full field refuses the character rather than dropping the last one.
  name = "0123456789";
  w.show_all();
  ui::screen().insert = true;
  script.keys({'x', key::Enter});
  w.accept();
  EXPECT_EQ(name.str(), "0123456789");
  EXPECT_EQ(script.beeps, 1);
}

TEST_F(AcceptTest, RefusedValuesBeepAndKeepTheCursorInTheField) {
  Form f;
  ui::Window w(f.def());
  w.select(3);
  // Too wide for @n-8.2, then fixed; the first typed digit replaces the old value.
  script.text("123456.7").keys({key::Enter});
  script.keys({key::Home, key::Del, key::Enter});
  EXPECT_EQ(w.accept(), key::Enter);
  EXPECT_EQ(w.field(), 3);
  EXPECT_EQ(script.beeps, 1);
  EXPECT_EQ(f.amount.get(), 23456.7_dec);
  EXPECT_EQ(chars(4, 4, 8), "23456.70");

  // 13/45/99 does not exist; 02/29/24 does.
  script.text("134599").keys({key::Enter});
  script.keys({key::Home}).text("022924").keys({key::Enter});
  EXPECT_EQ(w.accept(), key::Enter);
  EXPECT_EQ(w.field(), 4);
  EXPECT_EQ(script.beeps, 2);
  EXPECT_EQ(std::int32_t(f.date), store::day_number(2024, 2, 29));
  EXPECT_EQ(chars(5, 4, 8), "02/29/24");

  // Letters in a number or a date are refused as they are typed.
  w.select(4);
  script.keys({'a', key::Enter});
  w.accept();
  EXPECT_EQ(script.beeps, 3);
}

// After a refused key or a refused value the next character typed starts the field afresh, as on arrival;
// cursor and editing keys still work on what is there.
TEST_F(AcceptTest, AfterARefusalTheNextCharacterStartsAfresh) {
  store::Dec<7, 4> rate{0.0500_dec};
  store::Dec<7, 2> amount{1.5_dec};
  store::Long date{store::day_number(2026, 1, 5)};
  ui::ScreenDef d{.rows = 5, .cols = 20, .row = 1, .col = 1};
  d.add(ui::entry(1, 1, "@n6.4", rate)).add(ui::entry(2, 1, "@n-8.2", amount)).add(ui::entry(3, 1, "@d1", date));
  ui::Window w(d);
  struct Case {
    int field;
    const char* typed;  // '!' stands for Enter
    int beeps;
    const char* shown;  // after the final Enter
  } cases[] = {
      {1, "abc.0725!", 3, "0.0725"},      // letters refused, then a new value
      {1, "1.5x2!", 1, "2.0000"},         // a refusal in the middle starts again too
      {2, "123456.7!42!", 1, "   42.00"},  // too wide for the picture
      {3, "023026!030126!", 1, "03/01/26"}, // no 30 February
      {3, "02/30/26!03/01/26!", 1, "03/01/26"},  // the slashes may be typed too
      {3, "12x0304!", 1, "03/04/26"},     // a letter in a date: typed over again from its first digit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    rate = 0.05_dec, amount = 1.5_dec, date = store::day_number(2026, 1, 5);
    w.show_all();
    w.select(c.field);
    const int beeps = script.beeps;
    for (const char* t = c.typed; *t; ++t) script.key(*t == '!' ? key::Enter : *t);
    int k = 0;
    EXPECT_NO_THROW(k = w.accept());  // an Enter that only beeps runs out of keys
    EXPECT_EQ(k, key::Enter);
    EXPECT_TRUE(script.done());
    EXPECT_EQ(script.beeps - beeps, c.beeps);
    EXPECT_EQ(chars(c.field, 1, c.field == 3 ? 8 : c.field == 1 ? 6 : 8), c.shown);
  }
}

// A number typed with more decimals than its picture is accepted and rounded half away from zero once,
// to the decimals of the field (or of the picture, where that shows fewer).
TEST_F(AcceptTest, MoreDecimalsThanThePictureAreRounded) {
  store::Dec<7, 4> rate;
  store::Dec<13, 4> price;
  store::Dec<9, 2> money;
  store::Dec<4, 1> small;  // at most 999.9
  store::Decimal total;
  store::Long count{0};
  ui::ScreenDef d{.rows = 8, .cols = 20, .row = 1, .col = 1};
  d.add(ui::entry(1, 1, "@n8.4", rate))
      .add(ui::entry(2, 1, "@n-12.4", price))
      .add(ui::entry(3, 1, "@n10.2", money))
      .add(ui::entry(4, 1, "@n8.2", small))
      .add(ui::entry(5, 1, "@n8.2", total))
      .add(ui::entry(6, 1, "@n-9", count));
  ui::Window w(d);
  struct Case {
    int field;
    const char* typed;
    const char* stored;  // nullptr: refused
    const char* shown;
  } cases[] = {
      {1, ".08875", "0.0888", "  0.0888"},
      {2, "1.23456", "1.2346", "      1.2346"},
      {2, "-1.23455", "-1.2346", "     -1.2346"},
      {3, "2.675", "2.68", "      2.68"},
      {3, "0.004", "0", "      0.00"},
      {4, "9.95", "10", "   10.00"},  // to the one decimal the field keeps
      {4, "999.96", nullptr, "  999.90"},  // rounds to 1000.0, too large for the field
      {5, "1.005", "1.01", "    1.01"},  // a screen number: rounded to its picture
      {6, "-2.5", "-3", "       -3"},
  };
  auto stored = [&](int field) -> store::Decimal {
    switch (field) {
      case 1: return rate;
      case 2: return price;
      case 3: return money;
      case 4: return small;
      case 5: return total;
      default: return store::as_decimal(count);
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    w.show_all();
    w.select(c.field);
    const int beeps = script.beeps;
    script.text(c.typed).key(key::Enter);
    if (!c.stored) script.keys({key::Backspace, key::Enter});  // the field stays; a shorter value goes in
    int k = 0;
    EXPECT_NO_THROW(k = w.accept());
    EXPECT_EQ(k, key::Enter);
    EXPECT_EQ(script.beeps - beeps, c.stored ? 0 : 1);
    EXPECT_EQ(stored(c.field).str(), c.stored ? c.stored : "999.9");
    EXPECT_EQ(chars(c.field, 1, int(std::string(c.shown).size())), c.shown);
  }
}

TEST_F(AcceptTest, AValueTooLargeForTheVariableIsRefused) {
  store::Dec<4, 1> small;  // at most 999.9
  ui::ScreenDef d{.rows = 3, .cols = 20, .row = 1, .col = 1};
  d.add(ui::entry(1, 1, "@n8.2", small));
  ui::Window w(d);
  script.text("1000").keys({key::Enter});
  script.keys({key::Backspace, key::Enter});
  w.accept();
  EXPECT_EQ(script.beeps, 1);
  EXPECT_EQ(small.get(), 100);
}

TEST_F(AcceptTest, AlertedKeysReturnAtOnceAndKeepTheEdit) {
  Form f;
  ui::Window w(f.def());
  w.select(2);
  w.alert(key::f(5));
  w.alert(key::CtrlEnter);
  script.text("new").key(key::f(5));
  EXPECT_EQ(w.accept(), key::f(5));
  EXPECT_EQ(w.field(), 2);
  EXPECT_EQ(f.name.trimmed(), "old");  // not stored yet
  EXPECT_EQ(w.current(), 2);
  script.text("er").key(key::CtrlEnter);
  EXPECT_EQ(w.accept(), key::CtrlEnter);
  // Ctrl-Enter as the procedures handle it: copy, select the current field, complete.
  w.copy_all();
  EXPECT_EQ(f.name.trimmed(), "newer");
  w.select(w.field());
  w.complete();
  for (int field = 2; field <= 5; ++field) {
    EXPECT_EQ(w.accept(), 0);
    EXPECT_EQ(w.field(), field);
  }
  // The completion is over: the next call waits for keys again.
  w.select(4);
  script.keys({key::Esc, key::Esc, key::Esc});
  EXPECT_EQ(w.accept(), key::Esc);
  EXPECT_EQ(w.field(), 1);
  EXPECT_TRUE(script.done());
}

TEST_F(AcceptTest, MenuMovesWrapsAndChooses) {
  std::string choice;
  ui::ScreenDef d{.rows = 6, .cols = 20, .row = 1, .col = 1, .attr = 0x1E};
  d.add(ui::stop()).add(ui::menu(choice, {{2, 2, "One", -1, 0x0F}, {3, 2, "Two", -1, 0x0F}, {4, 2, "Three", -1, 0x0F}}));
  ui::Window w(d);
  w.accept();
  script.keys({key::Up, key::Enter});  // Up on the first item wraps to the last
  EXPECT_EQ(w.accept(), key::Enter);
  EXPECT_EQ(w.field(), 2);
  EXPECT_EQ(w.choice(), 3);
  EXPECT_EQ(choice, "Three");
  EXPECT_EQ(attr(4, 2), 0x0F);
  EXPECT_EQ(attr(2, 2), 0x1E);
  script.keys({key::Down, key::Down, key::Enter});  // the highlight stayed; wraps to "One", then "Two"
  w.accept();
  EXPECT_EQ(w.choice(), 2);
  // show_all puts the highlight on the item the variable names.
  choice = "One";
  w.show_all();
  EXPECT_EQ(w.menu_item(), 1);
  script.keys({key::Esc});
  EXPECT_EQ(w.accept(), key::Esc);
  EXPECT_EQ(w.field(), 1);
}

TEST_F(AcceptTest, NoTextCursorOnAMenuOrAPauseAfterAnEntry) {
  store::Str<10> name;
  std::string choice;
  ui::ScreenDef d{.rows = 8, .cols = 30, .row = 1, .col = 1, .attr = 0x1E};
  d.add(ui::stop())
      .add(ui::entry(2, 2, "@s10", name))
      .add(ui::menu(choice, {{3, 2, "YES", -1, 0x0F}, {3, 6, "NO", -1, 0x0F}}))
      .add(ui::entry(4, 2, "@s10", name))
      .add(ui::pause(5, 2, "Press Return"));
  ui::Window w(d);
  w.accept();
  bool seen_entry = false, seen_menu = true, seen_pause = true;
  script.check([&] { seen_entry = ui::screen().cursor.visible; }).key(key::Enter);
  script.check([&] { seen_menu = ui::screen().cursor.visible; }).key(key::Enter);
  script.key(key::Enter);
  script.check([&] { seen_pause = ui::screen().cursor.visible; }).key(key::Enter);
  for (int i = 0; i < 4; ++i) w.accept();
  EXPECT_TRUE(seen_entry);
  EXPECT_FALSE(seen_menu);
  EXPECT_FALSE(seen_pause);
}

TEST_F(AcceptTest, PauseWaitsForEnterAndCompletionTreatsItAsDone) {
  ui::ScreenDef d{.rows = 6, .cols = 30, .row = 1, .col = 1};
  d.add(ui::stop()).add(ui::pause(3, 2, "Press Return to Continue")).add(ui::stop());
  ui::Window w(d);
  EXPECT_EQ(chars(3, 2, 24), "Press Return to Continue");
  w.accept();
  script.keys({'a', key::f(1), key::Enter});
  EXPECT_EQ(w.accept(), key::Enter);
  EXPECT_EQ(w.field(), 2);
  EXPECT_EQ(script.beeps, 2);
  w.select(2);
  w.complete();
  EXPECT_EQ(w.accept(), 0);
  EXPECT_EQ(w.field(), 2);
}

TEST_F(AcceptTest, SelectPreviousAndNextFollowTheFieldJustReturned) {
  Form f;
  ui::Window w(f.def());
  w.accept();          // field 1
  w.select_next();     // 2
  EXPECT_EQ(w.current(), 2);
  script.keys({key::Tab});
  w.accept();          // field 2 returned, 3 is next
  w.select_previous();
  EXPECT_EQ(w.current(), 1);
  EXPECT_EQ(ui::screen().last_area.row, 3);  // the name field, absolute
  EXPECT_EQ(w.field_row(3), 3);
  EXPECT_EQ(w.field_col(3), 3);
}

TEST_F(AcceptTest, PeekLeavesTheKeyWaiting) {
  ui::Window w(ui::ScreenDef{.rows = 2, .cols = 2, .row = 1, .col = 1});
  EXPECT_EQ(ui::screen().peek_key(), 0);
  script.keys({'a'});
  EXPECT_EQ(ui::screen().peek_key(), 'a');
  EXPECT_EQ(ui::screen().peek_key(), 'a');
  EXPECT_EQ(w.accept(), 'a');  // a screen without fields returns the next key
  EXPECT_EQ(ui::screen().peek_key(), 0);
}

TEST_F(AcceptTest, ChecksRunInOrderAndAnExhaustedScriptThrows) {
  store::Str<5> name;
  ui::ScreenDef d{.rows = 2, .cols = 10, .row = 1, .col = 1};
  d.add(ui::entry(1, 1, "@s5", name));
  ui::Window w(d);
  bool seen = false;
  script.text("ab").check([&] {
    EXPECT_EQ(chars(1, 1, 2), "ab");
    seen = true;
  });
  EXPECT_THROW(w.accept(), ui::ScriptExhausted);
  EXPECT_TRUE(seen);
}

TEST_F(AcceptTest, DisplayFieldsAndScreenStrings) {
  store::Decimal total = 12.345_dec;  // a display field keeps the unrounded value; the picture rounds what it shows
  ui::ScreenDef d{.rows = 4, .cols = 30, .row = 1, .col = 1};
  d.add(ui::display(1, 1, "@n10.2", total)).add(ui::string(2, 1, 6, 0x4F)).add(ui::stop());
  ui::Window w(d);
  EXPECT_EQ(chars(1, 1, 10), "     12.35");
  total = 7;
  w.accept();  // every accept call shows the display fields again
  EXPECT_EQ(chars(1, 1, 10), "      7.00");
  w.put(1, "too long text");
  EXPECT_EQ(chars(2, 1, 7), "too lo ");
  EXPECT_EQ(attr(2, 1), 0x4F);
}

}  // namespace

namespace {

// A text area of three lines of five characters between two stops.
class TextArea : public ScreenTest {
 protected:
  store::Str<15> text;
  ui::ScreenDef def() {
    ui::ScreenDef d{.rows = 5, .cols = 10, .row = 1, .col = 1};
    d.add(ui::stop()).add(ui::text_area(2, 2, 3, 5, text)).add(ui::stop());
    return d;
  }
};

TEST_F(TextArea, KeysEditLineByLineAndNeverJoinOrDropText) {
  struct Case {
    const char* what;
    const char* before;
    std::vector<int> keys;
    const char* after;  // the three lines of five
    int beeps;
  } cases[] = {
      {"typing inserts", "ab   cd   ef   ", {'X'}, "Xab  cd   ef   ", 0},
      {"Ins types over", "ab   cd   ef   ", {key::Ins, 'X'}, "Xb   cd   ef   ", 0},
      {"Down keeps the column, End goes after the text", "ab   cd   ef   ", {key::Right, key::Down, key::End, 'Z'},
       "ab   cdZ  ef   ", 0},
      {"Enter goes to the start of the next line", "ab   cd   ef   ", {key::Right, key::Enter, key::Enter, 'Q'},
       "ab   cd   Qef  ", 0},
      {"Backspace at a line's start joins nothing", "ab   cd   ef   ", {key::Down, key::Backspace}, "ab   cd   ef   ", 0},
      {"Backspace and Del close the gap in the line", "abc  cd   ef   ", {key::Right, key::Backspace, key::Del},
       "c    cd   ef   ", 0},
      {"typing past a line's end goes on on the next", "ab   cd   ef   ", {key::End, 'x', 'y', 'z', 'w'},
       "abxyzwcd  ef   ", 0},
      {"a word reaching a line's end moves to an empty next line", "               ", {'a', 'b', ' ', 'c', 'd', 'e'},
       "ab   cde       ", 0},
      {"a full line refuses a character", "abcdecd   ef   ", {'X'}, "abcdecd   ef   ", 1},
      {"Ctrl-End goes after the whole text", "ab   cd   ef   ", {key::CtrlEnd, 'k'}, "ab   cd   efk  ", 0},
      {"Up on the first line and Left at the start stay", "ab   cd   ef   ", {key::Up, key::Left, 'u'},
       "uab  cd   ef   ", 0},
      {"Enter on the last line beeps", "ab   cd   ef   ", {key::CtrlEnd, key::Enter, 'n'}, "ab   cd   efn  ", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    text = c.before;
    script.beeps = 0;
    ui::Window w(def());
    EXPECT_EQ(w.accept(), 0);
    for (int k : c.keys) script.key(k);
    script.key(key::Tab);
    EXPECT_EQ(w.accept(), key::Tab);
    EXPECT_EQ(w.field(), 2);
    EXPECT_EQ(text.str(), c.after);
    EXPECT_EQ(chars(2, 2, 5) + chars(3, 2, 5) + chars(4, 2, 5), c.after);
    EXPECT_EQ(script.beeps, c.beeps);
  }
}

TEST_F(TextArea, TheCursorFollowsAndEscStoresAndGoesBack) {
  text = "ab   cd   ef   ";
  ui::Window w(def());
  w.accept();
  script.key(key::Down).key(key::End).check([] {
    EXPECT_EQ(ui::screen().cursor.row, 3);
    EXPECT_EQ(ui::screen().cursor.col, 4);
  });
  script.key('!').key(key::Esc);
  EXPECT_EQ(w.accept(), key::Esc);
  EXPECT_EQ(w.field(), 1);
  EXPECT_EQ(text.str(), "ab   cd!  ef   ");
}

}  // namespace
