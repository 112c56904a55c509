// Windows: where they open, what they draw, and that they give back exactly what they covered.
#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/support/screen_fixture.h"
#include "ui/keys.h"
#include "ui/window.h"

namespace {

using ui::Area;

TEST(WindowPlacement, FollowsTheCursorsLastArea) {
  struct Case {
    Area near;
    int rows, cols;
    int row, col;
  } cases[] = {
      {{5, 10, 1, 6}, 9, 50, 6, 10},     // below, starting at the field's column
      {{20, 10, 1, 6}, 9, 50, 11, 10},   // no room below: ends on the row above
      {{14, 29, 1, 17}, 23, 80, 2, 1},   // fits neither way: centred both ways
      {{5, 60, 1, 6}, 9, 50, 6, 10},     // no room right of col 60: ends just left of it
      {{5, 30, 1, 6}, 9, 60, 6, 11},     // neither fits across: centred
      {{10, 5, 3, 6}, 12, 20, 13, 5},    // below the whole area, not its first row
      {{24, 1, 1, 1}, 25, 80, 1, 1},
  };
  for (const auto& c : cases) {
    Area a = ui::place_window(c.rows, c.cols, c.near);
    EXPECT_EQ(a.row, c.row) << c.near.row << "," << c.near.col;
    EXPECT_EQ(a.col, c.col) << c.near.row << "," << c.near.col;
    EXPECT_GE(a.row, 1);
    EXPECT_LE(a.row + c.rows - 1, ui::kRows);
    EXPECT_LE(a.col + c.cols - 1, ui::kCols);
  }
}

class WindowTest : public ScreenTest {};

TEST_F(WindowTest, RestoresWhatItCoveredAlsoWhenUnwinding) {
  ui::Screen& s = ui::screen();
  for (int r = 1; r <= ui::kRows; ++r)
    for (int c = 1; c <= ui::kCols; ++c) s.cells.at(r, c) = ui::Cell{std::uint8_t('a' + (r + c) % 26), std::uint8_t(r)};
  s.place_cursor(4, 7);
  const ui::CellBuffer before = s.cells;
  const ui::CursorState cursor = s.cursor;

  ui::ScreenDef def{.rows = 5, .cols = 20, .row = 3, .col = 10, .attr = 0x1E};
  def.add(ui::box(1, 1, 5, 20, 0x1E, "T"));
  try {
    ui::Window outer(def);
    ui::ScreenDef inner_def{.rows = 4, .cols = 10, .attr = 0x4F};  // placed next to the cursor
    ui::Window inner(inner_def);
    EXPECT_EQ(inner.top(), 5);
    EXPECT_EQ(inner.left(), 7);
    s.hide_cursor();
    EXPECT_NE(s.cells, before);
    throw std::runtime_error("leave");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(s.cells, before);
  EXPECT_EQ(s.cursor.row, cursor.row);
  EXPECT_EQ(s.cursor.col, cursor.col);
  EXPECT_TRUE(s.cursor.visible);
}

TEST_F(WindowTest, DrawsBoxTitleShadowAndColourAreas) {
  ui::ScreenDef def{.rows = 25, .cols = 80, .row = 1, .col = 1, .attr = 0x1E};
  def.add(ui::area(3, 1, 3, 80, 0x1F))
      .add(ui::box(6, 26, 17, 58, 0x70, "Main Menu"))
      .add(ui::shadow(6, 26, 17, 58, 0x10))
      .add(ui::text(20, 5, "ab", -1, 3));
  ui::Window w(def);
  EXPECT_EQ(chars(6, 38, 9), "Main Menu");
  EXPECT_EQ(chars(6, 37, 1), "\xB4");
  EXPECT_EQ(chars(6, 47, 1), "\xC3");
  EXPECT_EQ(chars(6, 26, 2), "\xDA\xC4");
  EXPECT_EQ(chars(17, 58, 1), "\xD9");
  EXPECT_EQ(chars(10, 26, 1), "\xB3");
  EXPECT_EQ(chars(10, 58, 1), "\xB3");
  EXPECT_EQ(attr(10, 40), 0x70);  // inside of the box
  EXPECT_EQ(chars(7, 59, 1), "\xDB");
  EXPECT_EQ(chars(17, 59, 1), "\xDB");
  EXPECT_EQ(chars(6, 59, 1), " ");
  EXPECT_EQ(chars(18, 27, 33), std::string(33, '\xDF'));
  EXPECT_EQ(chars(18, 26, 1), " ");
  EXPECT_EQ(attr(4, 10), 0x1F);
  EXPECT_EQ(attr(2, 10), 0x1E);
  for (int r = 20; r <= 22; ++r) EXPECT_EQ(chars(r, 5, 2), "ab");
  EXPECT_EQ(chars(23, 5, 2), "  ");
  EXPECT_EQ(attr(21, 5), 0x1E);  // text without a colour keeps the window's
}

TEST_F(WindowTest, DefaultColoursOverrideTheDefinitionUntilReset) {
  ui::screen().set_colors(7, 0);
  {
    ui::Window w(ui::ScreenDef{.rows = 2, .cols = 2, .row = 1, .col = 1, .attr = 0x1E});
    EXPECT_EQ(attr(1, 1), 0x07);
  }
  ui::screen().reset_colors();
  ui::Window w(ui::ScreenDef{.rows = 2, .cols = 2, .row = 1, .col = 1, .attr = 0x1E});
  EXPECT_EQ(attr(1, 1), 0x1E);
}

// A table: 2 rows down, 2 columns across, each repetition a string and a bar.
TEST_F(WindowTest, RepeatGroupPlacesRepetitionsAndTheBarMovesOverThem) {
  ui::ScreenDef def{.rows = 10, .cols = 40, .row = 1, .col = 1, .attr = 0x1E};
  def.add(ui::stop())
      .add(ui::repeat(2, 2, 3, 20, {ui::string(2, 4, 5), ui::bar(2, 3, 1, 8, 0x70)}));
  ui::Window w(def);
  for (int i = 1; i <= 4; ++i) w.put(1, std::string(1, char('0' + i)) + "abc", i);
  EXPECT_EQ(chars(2, 4, 4), "1abc");  // i = 1: row 2, col 4
  EXPECT_EQ(chars(5, 4, 4), "2abc");  // i = 2: row + 3
  EXPECT_EQ(chars(2, 24, 4), "3abc");  // i = 3: col + 20
  EXPECT_EQ(chars(5, 24, 4), "4abc");
  EXPECT_EQ(attr(2, 3), 0x70);
  EXPECT_EQ(attr(2, 10), 0x70);
  EXPECT_EQ(attr(2, 11), 0x1E);
  EXPECT_EQ(attr(5, 3), 0x1E);

  script.keys({ui::key::Down, ui::key::Down, ui::key::Down, ui::key::Down, 'x'});
  w.accept();  // the stop
  EXPECT_EQ(w.accept(), ui::key::Down);  // Down on the last of the 4 rows returns it
  EXPECT_EQ(w.field(), 2);
  EXPECT_EQ(w.bar_row(), 4);
  EXPECT_EQ(attr(5, 23), 0x70);
  EXPECT_EQ(attr(2, 3), 0x1E);
  EXPECT_EQ(w.accept(), 'x');  // the bar stays the current field
  EXPECT_EQ(w.field(), 2);

  // Scrolling the area keeps the bar's colours where the bar is.
  w.set_bar_row(2);
  w.scroll(2, 3, 4, 8, 3);
  EXPECT_EQ(chars(2, 4, 4), "2abc");
  EXPECT_EQ(chars(5, 4, 4), "    ");
  EXPECT_EQ(attr(2, 3), 0x1E);
  EXPECT_EQ(attr(5, 3), 0x70);
}

}  // namespace
