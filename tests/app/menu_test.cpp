// The whole program in-process on a key script: start-up, the main menu, the three sub-menus and the
// "Program Stop" box, checked on the cell buffer against the layouts of the menus.
#include <gtest/gtest.h>

#include <string>

#include "common/program_stop.h"
#include "app/startup.h"
#include "common/unwind.h"
#include "store/dict.h"
#include "store/stop.h"
#include "tests/support/tempdir.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "ui/script_backend.h"

namespace {

namespace key = ui::key;

std::string chars(int row, int col, int n) {
  std::string s;
  for (int c = col; c < col + n; ++c) s += char(ui::screen().cells.at(row, c).ch);
  return s;
}
int attr(int row, int col) { return ui::screen().cells.at(row, col).attr; }
std::string row_text(int row) { return chars(row, 1, 80); }

const char* const kMainItems[] = {"2 - Create Product Invoice", "3 - Create Service Invoice",
                                  "4 - Enter Payments Received", "5 - Print Reports Menu",
                                  "6 - Print Labels Menu", "7 - Update Data Files", "8 - Quit Tamarind"};

// The highlighted main menu item (1-7), 0 when none or more than one is.
int main_highlight() {
  int found = 0;
  for (int i = 0; i < 7; ++i)
    if (attr(9 + i, 29) == 0x0F) found = found ? -1 : i + 1;
  return found < 0 ? 0 : found;
}

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override { ui::screen().reset(); }
  void TearDown() override { ui::screen().reset(); }
  int run() { return tamarind::run(script); }
  // Moves the main menu highlight from the first item to item n (1-based).
  void down(int times) {
    for (int i = 0; i < times; ++i) script.key(key::Down);
  }

  testing_support::TempDataDir dir;
  ui::ScriptBackend script;
};

TEST_F(MenuTest, MainMenuLayout) {
  script.check([&] {
    EXPECT_EQ(chars(6, 38, 9), "Main Menu");
    EXPECT_EQ(chars(6, 37, 1), "\xB4");
    EXPECT_EQ(chars(6, 47, 1), "\xC3");
    EXPECT_EQ(chars(6, 26, 1), "\xDA");
    EXPECT_EQ(chars(17, 58, 1), "\xD9");
    for (int i = 0; i < 7; ++i) {
      EXPECT_EQ(chars(9 + i, 29, int(std::string(kMainItems[i]).size())), kMainItems[i]);
      EXPECT_EQ(attr(9 + i, 29), i == 0 ? 0x0F : 0x70) << i;
    }
    EXPECT_EQ(attr(12, 27), 0x70);
    EXPECT_EQ(chars(7, 59, 1), "\xDB");
    EXPECT_EQ(chars(18, 27, 33), std::string(33, '\xDF'));
    EXPECT_EQ(attr(18, 40) & 0xF0, 0x10);  // the shadow lies on the blue background
    EXPECT_EQ(attr(2, 1), 0x1E);
    EXPECT_EQ(attr(24, 80), 0x1E);
    EXPECT_EQ(attr(4, 1), 0x1F);
    EXPECT_EQ(attr(1, 1), 0x4E);
    EXPECT_EQ(attr(25, 80), 0x4E);
    EXPECT_NE(row_text(1).find("Ctrl-C"), std::string::npos);
    EXPECT_NE(row_text(1).find("Ctrl-J"), std::string::npos);
    EXPECT_NE(row_text(25).find("Tamarind " TAMARIND_VERSION), std::string::npos);
    EXPECT_FALSE(script.last_cursor.visible);
  });
  script.key(key::CtrlEsc);
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(script.done());
  EXPECT_EQ(script.beeps, 0);
}

TEST_F(MenuTest, EscBeepsAndNeverLeaves) {
  ui::CellBuffer shown;
  script.check([&] { shown = ui::screen().cells; });
  script.keys({key::Esc, key::Esc, key::Esc});
  script.check([&] {
    EXPECT_EQ(script.beeps, 3);
    EXPECT_EQ(ui::screen().cells, shown);
  });
  script.keys({key::Down, key::Esc});
  script.check([&] {
    EXPECT_EQ(script.beeps, 4);
    EXPECT_EQ(main_highlight(), 2);
  });
  script.key(key::CtrlEsc);
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(script.done());
}

TEST_F(MenuTest, TabNeitherChoosesNorMovesOnTheMenu) {
  down(3);  // "5 - Print Reports Menu"
  script.key(key::Tab);
  script.check([&] {
    EXPECT_EQ(main_highlight(), 4);
    EXPECT_EQ(row_text(3).find("Report Menu"), std::string::npos);
  });
  script.key(key::CtrlEsc);
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(script.done());
}

struct SubMenu {
  int item;  // main menu item that opens it
  int title_row, title_col;
  const char* title;
  int first_row, first_col;
  const char* first;
  int last_moves;  // Down presses from the first item to the one that returns
  const char* last;
};

const SubMenu kSubMenus[] = {
    {4, 3, 35, "Report Menu", 5, 25, "1 - Sales Report", 13, "X - Return to Main Menu"},
    {5, 8, 33, "Print Labels Menu", 10, 24, "1 - Print Individual Customer Label", 3, "4 - Return to Main Menu"},
    {6, 4, 33, "File Maintenance", 6, 30, "1)..Company Update", 12, "X)..Exit to Main Menu"},
};

TEST_F(MenuTest, SubMenusOpenAndReturnByEscTheirLastItemOrCtrlEsc) {
  ui::CellBuffer main_screen;
  script.check([&] { main_screen = ui::screen().cells; });
  for (const SubMenu& m : kSubMenus) {
    for (int way = 0; way < 3; ++way) {
      down(m.item - 1);
      script.key(way == 2 ? key::CtrlEnter : key::Enter);
      script.check([&] {
        EXPECT_EQ(chars(m.title_row, m.title_col, int(std::string(m.title).size())), m.title);
        EXPECT_EQ(chars(m.first_row, m.first_col, int(std::string(m.first).size())), m.first);
        EXPECT_EQ(attr(m.first_row, m.first_col), 0x0F);
        EXPECT_EQ(attr(m.first_row + 1, m.first_col), 0x1E);
      });
      if (way == 0) script.key(key::Esc);
      if (way == 1) {
        down(m.last_moves);
        script.check([&] {
          int r = m.first_row + m.last_moves + (m.last_moves == 13 ? 1 : 0);  // report menu: a blank row first
          EXPECT_EQ(chars(r, m.first_col, int(std::string(m.last).size())), m.last);
          EXPECT_EQ(attr(r, m.first_col), 0x0F);
        });
        script.key(key::Enter);
      }
      if (way == 2) script.key(key::CtrlEsc);
      script.check([&] {
        EXPECT_EQ(main_highlight(), m.item);
        ui::CellBuffer now = ui::screen().cells;
        // Apart from the highlight the main menu looks as it did.
        for (int r = 9; r <= 15; ++r)
          for (int c = 29; c <= 56; ++c) now.at(r, c).attr = main_screen.at(r, c).attr;
        EXPECT_EQ(now, main_screen);
      });
      script.key(key::Home);
    }
  }
  script.check([&] { EXPECT_EQ(script.beeps, 0); });
  script.key(key::CtrlEsc);
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(script.done());
}

TEST_F(MenuTest, LabelsWindowIsPlacedBelowTheBanner) {
  down(4);
  script.key(key::Enter);
  script.check([&] {
    EXPECT_NE(row_text(1).find("Ctrl-C"), std::string::npos);  // row 1 is not covered
    EXPECT_EQ(attr(2, 1), 0x1E);
    EXPECT_EQ(chars(9, 29, 20), std::string(20, ' '));  // the main menu box is covered
    EXPECT_EQ(chars(16, 23, 39), std::string(39, '\xDF'));  // shadow under the box
  });
  script.keys({key::CtrlEsc, key::CtrlEsc});
  EXPECT_EQ(run(), 0);
}

TEST_F(MenuTest, ReturningFromAnItemKeepsItsHighlightInEveryMenu) {
  down(1);
  // "3 - Create Service Invoice": the empty list starts an invoice at once; Ctrl-Esc gives it up and leaves
  script.keys({key::Enter, key::CtrlEsc});
  script.check([&] { EXPECT_EQ(main_highlight(), 2); });
  down(2);
  script.key(key::Enter);  // report menu
  down(10);
  script.key(key::Enter);  // "B - Print A/R Report"
  script.key(key::Esc);    // its device choice left before any output was chosen: nothing is printed
  script.check([&] { EXPECT_EQ(attr(15, 25), 0x0F); });
  script.key(key::Esc);
  script.check([&] { EXPECT_EQ(main_highlight(), 4); });
  script.key(key::CtrlEsc);
  EXPECT_EQ(run(), 0);
}

TEST_F(MenuTest, QuitItemEndsTheProgramFromWhereverTheMenuWasReached) {
  down(3);
  script.keys({key::Enter, key::Esc});  // report menu and back
  down(3);
  script.key(key::Enter);  // item 8
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(script.done());
  // The screen under the menu (the blank start-up screen) is back.
  EXPECT_EQ(row_text(9), std::string(80, ' '));
  EXPECT_EQ(attr(9, 29), 0x07);
}

TEST_F(MenuTest, CtrlEnterOnTheMainMenuRunsTheHighlightedItem) {
  down(6);
  script.key(key::CtrlEnter);  // "8 - Quit Tamarind"
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(script.done());
}

TEST_F(MenuTest, ProgramStopBoxGoesOnWithEnterAndEndsWithEsc) {
  ui::CellBuffer shown;
  script.check([&] {
    shown = ui::screen().cells;
    store::program_stop("ERROR IN ADD CUSTOMER.DAT: DISK FULL");
  });
  // Inside the box: look, then Enter.
  script.check([&] {
    std::string all;
    for (int r = 1; r <= 25; ++r) all += row_text(r) + "\n";
    EXPECT_NE(all.find("Program Stop"), std::string::npos);
    EXPECT_NE(all.find("ERROR IN ADD CUSTOMER.DAT: DISK FULL"), std::string::npos);
    EXPECT_NE(all.find("Press Esc to quit program, Enter to continue"), std::string::npos);
  });
  script.keys({'x', key::Enter});
  script.check([&] {
    EXPECT_EQ(ui::screen().cells, shown);
    EXPECT_EQ(script.beeps, 1);  // the stray key
    store::program_stop("ERROR IN PUT");
  });
  script.key(key::Esc);
  EXPECT_EQ(run(), 1);
  EXPECT_TRUE(script.done());
}

// A memo file whose header is zeroed is repaired at start-up, and a box says how many memos were kept and lost
// before the main menu comes.
TEST_F(MenuTest, StartUpSaysHowManyMemosARepairOfTheMemoFileKept) {
  store::CREATE(INVHEAD);
  for (int n = 1; n <= 3; ++n) {
    store::CLEAR_RECORD(INVHEAD);
    INV::INVNUMB = store::Decimal(n);
    INV::MEMO = std::string(300, 'm');  // blocks 1-2, 3-4, 5-6
    store::ADD(INVHEAD);
  }
  store::CLOSE(INVHEAD);
  std::string m = testing_support::read_file("INVHEAD.MEM");
  std::fill(m.begin(), m.begin() + 512, '\0');
  testing_support::write_file("INVHEAD.MEM", m);
  script.check([&] {
    std::string all;
    for (int r = 1; r <= 25; ++r) all += row_text(r) + "\n";
    EXPECT_NE(all.find("The memo file INVHEAD.MEM is repaired."), std::string::npos) << all;
    EXPECT_NE(all.find("Memos kept: 2, lost: 1"), std::string::npos) << all;
    EXPECT_EQ(script.beeps, 1);
  });
  script.key(key::Enter);
  script.check([&] { EXPECT_EQ(chars(6, 38, 9), "Main Menu"); });
  script.key(key::CtrlEsc);
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(script.done());
}

TEST(ProgramStop, EscThrowsEndProgramAndRestoresTheScreen) {
  ui::screen().reset();
  ui::ScriptBackend script{key::Esc};
  ui::screen().set_backend(&script);
  const ui::CellBuffer before = ui::screen().cells;
  try {
    tamarind::program_stop_box("FILE: ACCESS DENIED");
    ADD_FAILURE() << "Esc must end the program";
  } catch (const tamarind::EndProgram& e) {
    EXPECT_EQ(e.status, 1);
  }
  EXPECT_EQ(ui::screen().cells, before);
  ui::screen().set_backend(nullptr);
}

}  // namespace
