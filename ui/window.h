#pragma once
// Screens as data, and the window that shows one and runs its accept call. The builders and boxes are in
// ui/elements.cpp; the window's opening, closing and services in ui/window.cpp, its accept call in
// ui/accept.cpp, with entries edited in ui/entry_edit.cpp and the text area in ui/text_area.cpp.
//
// A procedure builds a ScreenDef (size, optional fixed position, colour, elements) and opens it by
// constructing a Window; the destructor puts back exactly what the window covered (cells, cursor and the
// area the cursor was on), also while an exception unwinds.
//
//   ui::ScreenDef def{.rows = 9, .cols = 50, .attr = ui::colour::window};
//   def.add(ui::box(1, 1, 9, 50, ui::colour::window)).add(ui::stop()).add(ui::entry(3, 5, "@s10", name));
//   ui::Window w(def);
//   for (;;) {
//     w.clear_alerts(); w.alert(ui::key::CtrlEsc); w.alert(ui::key::CtrlEnter);
//     w.accept();
//     if (w.key() == ui::key::CtrlEsc) return;
//     if (w.field() == 1 && w.key() == ui::key::Esc) return;
//     ...
//   }
//
// Accept call, field by field (fields are numbered 1, 2, ... in definition order):
//  - a zero-width stop returns at once with the key that brought the cursor to it (0 at the start);
//  - an entry edits its text; Enter, Tab (and Down) store the value and return; a value the picture or
//    the variable refuses beeps and stays; Up, Shift-Tab and Esc store it (Esc drops a refused value) and
//    move to the field before, returning at once only when that is a stop or when there is none before;
//  - a menu moves its highlight with Up/Down (Left/Right too; it wraps) and returns on Enter; Esc moves
//    back as in an entry;
//  - a pause returns on Enter, moves back on Esc and beeps at anything else;
//  - a highlight bar moves with Up/Down inside its rows and returns on any other key (and on Up in its
//    first row, Down in its last), staying the current field; Esc moves back;
//  - a text area edits rows x cols characters of one text variable, line by line (below); Tab stores it and
//    returns, Shift-Tab and Esc store it and move back.
// After a field returns, the next call starts on the field after it (the last field stays current).
// An alerted key returns at once, leaving the field as it is (an entry keeps its edited text).
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "ui/binding.h"
#include "ui/cells.h"
#include "ui/palette.h"
#include "ui/picture.h"
#include "ui/screen.h"

namespace ui {

// CP437 line and block characters.
namespace cp437 {
inline constexpr char TopLeft = '\xDA', TopRight = '\xBF', BottomLeft = '\xC0', BottomRight = '\xD9',
                      Horizontal = '\xC4', Vertical = '\xB3', TeeLeft = '\xB4' /* ┤ */, TeeRight = '\xC3' /* ├ */,
                      FullBlock = '\xDB', UpperHalf = '\xDF', LeftArrow = '\x1B', RightArrow = '\x1A';
inline constexpr char DoubleTopLeft = '\xC9', DoubleTopRight = '\xBB', DoubleBottomLeft = '\xC8',
                      DoubleBottomRight = '\xBC', DoubleHorizontal = '\xCD', DoubleVertical = '\xBA';
}

struct MenuItem {
  int row = 1, col = 1;
  std::string text;
  int attr = -1;         // -1: keep the colour on the screen
  int highlight = colour::highlight;  // colour of the item while highlighted
};

struct Element {
  enum class Kind { Area, Text, Repeat, String, Display, Entry, Menu, Pause, Bar, TextArea };
  Kind kind = Kind::Text;
  int row = 1, col = 1;
  // Area: size. Text: rows = number of rows it is repeated down its column. String: cols = width.
  // Bar: height and width. Repeat: rows down and columns across. TextArea: lines and their width.
  int rows = 1, cols = 1;
  int attr = -1;          // -1: keep the colour on the screen
  int highlight = colour::highlight;  // Bar
  std::string text;       // Text; Pause prompt
  std::string picture;    // Display, Entry ("" for a zero-width stop)
  Binding var;            // Display, Entry, Menu (the chosen item's text)
  std::vector<MenuItem> items;
  int row_step = 1, col_step = 0;  // Repeat
  std::vector<Element> children;   // Repeat: placed as for the first repetition
};

Element area(int row, int col, int rows, int cols, int attr);
Element text(int row, int col, std::string s, int attr = -1, int down = 1);
Element string(int row, int col, int width, int attr = -1);
Element display(int row, int col, std::string picture, Binding var, int attr = -1);
Element entry(int row, int col, std::string picture, Binding var, int attr = -1);
// A zero-width cursor stop (by default at the bottom right corner of the screen, never visible).
Element stop(int row = kRows, int col = kCols);
Element menu(Binding choice, std::vector<MenuItem> items);
Element pause(int row, int col, std::string prompt, int attr = -1);
Element bar(int row, int col, int height, int width, int highlight);
// A text area: `rows` lines of `cols` characters over one text variable of rows x cols characters, line 1
// first. Inside it the keys work as in a text field: characters are inserted (Ins switches to typing over
// and back), a line never pushes characters off its end (the beep instead), and typing past the end of a
// line goes on at the start of the next (a word typed into the last column moves there whole when the
// next line is empty); Left, Right, Up and Down move the cursor (Up and Down keep the
// column), Enter goes to the start of the next line, Home and End to the start and the end of the text on
// the line, Ctrl-Home and Ctrl-End to the start and the end of the whole text; Backspace and Del remove
// the character before and under the cursor, closing the gap within the line, and never join two lines.
Element text_area(int row, int col, int rows, int cols, Binding var, int attr = -1);
// Repetition i (1-based) of each child sits row_step * ((i-1) mod rows) rows and
// col_step * ((i-1) div rows) columns from the child's own position.
Element repeat(int rows, int cols, int row_step, int col_step, std::vector<Element> children);
// A single-line box; a title sits centred in the top border, set off by a tee on each side.
std::vector<Element> box(int r1, int c1, int r2, int c2, int attr, std::string_view title = "");
// A double-line box.
std::vector<Element> double_box(int r1, int c1, int r2, int c2, int attr);
// The shadow of a box: full blocks down the column right of it, upper half blocks along the row below.
std::vector<Element> shadow(int r1, int c1, int r2, int c2, int attr);

struct ScreenDef {
  int rows = kRows, cols = kCols;
  int row = 0, col = 0;  // fixed top left corner; 0: placed next to the area the cursor was last on
  int attr = colour::plain;
  std::vector<Element> elements{};
  ScreenDef& add(Element e);
  ScreenDef& add(std::vector<Element> es);
};

// Where a window of rows x cols opens next to `near`: starting on the row below it when it fits there,
// otherwise ending on the row above, otherwise centred; starting at its column when it fits, otherwise
// ending just left of it, otherwise centred; always inside the screen.
Area place_window(int rows, int cols, const Area& near);

class Window {
 public:
  explicit Window(const ScreenDef& def);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // The accept call; returns key().
  int accept();
  // The start of every screen procedure's accept loop: alerts Ctrl-Esc, Ctrl-Enter and `keys`, makes the
  // accept call and handles Ctrl-Enter (copy every field into its variable, then complete the screen from
  // the current field). Returns false on Ctrl-Esc, which leaves the procedure; otherwise key() and field()
  // tell what ended the call: one of `keys`, or a completed field.
  bool accept_loop(std::initializer_list<int> keys = {});
  int key() const { return key_; }
  int field() const { return field_; }    // field the call returned for
  int choice() const { return choice_; }  // after a menu: the chosen item, 1-based
  int fields() const { return int(fields_.size()); }
  int current() const { return cur_; }    // field the next call starts on

  // Work the accept call does before it reads each key (the display fields are shown again after it).
  void before_each_key(std::function<void()> f) { before_key_ = std::move(f); }

  void clear_alerts() { alerts_.clear(); }
  void alert(int k) { alerts_.push_back(k); }

  void select(int f);
  void select_previous();  // the field before / after the one the last call returned for
  void select_next();
  // The next calls return once for each field from the current one on, with key code 0, as if Enter
  // had been pressed on each.
  void complete() { completing_ = true; }

  void show_all();  // every bound variable into its field
  void copy_all();  // every field's text into its variable (texts the picture refuses are left out)

  // Screen strings, numbered 1, 2, ... in definition order; rep is the repetition inside a repeat group.
  void put(int string_no, std::string_view s, int rep = 1);

  // Window-relative positions and services.
  int top() const { return top_; }
  int left() const { return left_; }
  int rows() const { return rows_; }
  int cols() const { return cols_; }
  int field_row(int f) const;
  int field_col(int f) const;
  void place_cursor(int row, int col);
  void blank(int row, int col, int rows, int cols);
  void scroll(int row, int col, int rows, int cols, int n);  // n > 0 up, n < 0 down

  // Highlight bar: f = 0 means the window's first bar. Rows are 1-based repetitions.
  int bar_row(int f = 0) const;
  void set_bar_row(int row, int f = 0);
  void set_bar_rows(int n, int f = 0);  // rows the bar may move over (default: all repetitions)
  // The menu's highlighted item (1-based); f = 0 means the window's first menu.
  int menu_item(int f = 0) const;
  void set_menu_item(int item, int f = 0);

 private:
  struct Pos {
    int row, col;
  };
  struct Field {
    Element::Kind kind = Element::Kind::Entry;
    int row = 1, col = 1, width = 0, attr = -1;
    Picture pic;
    Binding var;
    std::string buf;  // entry: the text shown
    int pos = 0;
    bool fresh = false;
    std::vector<MenuItem> items;  // menu
    int hl = 0;
    std::vector<Pos> bar_pos;  // bar: one position per repetition
    int height = 1, highlight = colour::highlight, bar = 0, bar_rows = 0;
    std::vector<std::vector<std::uint8_t>> base;  // bar: colours under each repetition
    std::string prompt;
    bool overtype = false;  // text area: typing over instead of inserting
    bool is_stop() const { return kind == Element::Kind::Entry && pic.kind == Picture::Kind::None; }
  };
  struct Shown {  // display field
    int row, col, attr;
    Picture pic;
    Binding var;
  };
  struct Str {
    std::vector<Pos> at;
    int width, attr;
  };
  enum class Step { Stay, Done, DoneStay, Back };

  // Opening (ui/window.cpp).
  void place(const ScreenDef& def);
  void keep_covered();
  void note_bar_colours();
  void draw(const Element& e, int dr, int dc);
  void draw_repeat(const Element& e);
  Field field_of(const Element& e, int dr, int dc) const;
  void draw_entry(const Field& f);
  void draw_menu(const Field& f);
  void paint_bar(Field& f);
  void repaint_bars();
  void refresh_displays();
  Field& F(int f) { return fields_[std::size_t(f - 1)]; }
  const Field& F(int f) const { return fields_[std::size_t(f - 1)]; }
  int find(Element::Kind k, int f) const;
  void focus(int f);
  void unfocus(int f);
  std::optional<Value> entered(const Field& f) const;
  bool store_entry(Field& f);
  void refused(Field& f);
  void choose(Field& f);
  void set_area(const Field& f);
  // The accept call (ui/accept.cpp).
  bool complete_current();
  void arrive(int f);
  Step key_step(Field& f, int k);
  bool end_of_call(Step step, int f, int k);
  Step on_menu(Field& f, int k);
  Step on_bar(Field& f, int k);
  Step on_pause(int k);
  bool alerted(int k) const;
  // An entry (ui/entry_edit.cpp).
  Step edit(Field& f, int k);
  void move_in_entry(Field& f, int k);
  void erase_in_entry(Field& f, int k);
  bool type_in_entry(Field& f, int k, bool fresh);
  // The text area (ui/text_area.cpp).
  Step on_text_area(Field& f, int k);
  bool move_in_text_area(Field& f, int k);
  bool type_in_text_area(Field& f, int k);
  void draw_text_area(const Field& f);

  int top_ = 1, left_ = 1, rows_ = 0, cols_ = 0, attr_ = colour::plain;
  std::vector<Cell> saved_;
  CursorState saved_cursor_;
  Area saved_area_;
  std::vector<Field> fields_;
  std::vector<Shown> shown_;
  std::vector<Str> strings_;
  std::vector<int> alerts_;
  std::function<void()> before_key_;
  int cur_ = 1, focused_ = 0, key_ = 0, field_ = 0, choice_ = 0, last_key_ = 0;
  bool completing_ = false;
  bool repeating_ = false;  // drawing the repetitions of a repeat group
};

}  // namespace ui
