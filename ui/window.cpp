/*
 * Builds the elements of a screen and runs the windows made from them. The Window constructor
 * saves the cells it will cover and passes each element to draw(), which writes fixed parts at
 * once and turns input parts into numbered Field records. accept() then drives everything: it
 * focuses the current field, reads a key, hands it to the handler for that kind of field, and
 * moves, stays or returns according to the Step that comes back. Fields hold typed text in their
 * own buffers, and it reaches the bound variables through store_entry(), choose() or copy_all().
 * Positions are counted from 1 inside the window and turned into screen positions with top_ + row
 * - 1 and left_ + col - 1.
 */
#include "ui/window.h"

#include <algorithm>
#include <cctype>

#include "ui/keys.h"

namespace ui {

// ---- Element builders ----
Element area(int row, int col, int rows, int cols, int attr) {
  Element e;
  e.kind = Element::Kind::Area;
  e.row = row, e.col = col, e.rows = rows, e.cols = cols, e.attr = attr;
  return e;
}

// `down` goes into rows: draw() writes the same text on that many successive rows, which is how
// the boxes below get their vertical sides from a single character.
Element text(int row, int col, std::string s, int attr, int down) {
  Element e;
  e.kind = Element::Kind::Text;
  e.row = row, e.col = col, e.rows = down, e.attr = attr;
  e.text = std::move(s);
  return e;
}

// Reserves `width` cells for text supplied later through put(), which finds them by number,
// counted from 1 in the order the strings are met.
Element string(int row, int col, int width, int attr) {
  Element e;
  e.kind = Element::Kind::String;
  e.row = row, e.col = col, e.cols = width, e.attr = attr;
  return e;
}

Element display(int row, int col, std::string picture, Binding var, int attr) {
  Element e;
  e.kind = Element::Kind::Display;
  e.row = row, e.col = col, e.attr = attr;
  e.picture = std::move(picture);
  e.var = std::move(var);
  return e;
}

Element entry(int row, int col, std::string picture, Binding var, int attr) {
  Element e = display(row, col, std::move(picture), std::move(var), attr);
  e.kind = Element::Kind::Entry;
  return e;
}

// An entry with an empty picture and no variable. accept() returns to its caller on reaching a
// stop instead of reading a key for it.
Element stop(int row, int col) { return entry(row, col, "", Binding{}); }

Element menu(Binding choice, std::vector<MenuItem> items) {
  Element e;
  e.kind = Element::Kind::Menu;
  e.var = std::move(choice);
  e.items = std::move(items);
  // The items carry their own positions; the menu itself merely borrows that of the first.
  if (!e.items.empty()) e.row = e.items[0].row, e.col = e.items[0].col;
  return e;
}

Element pause(int row, int col, std::string prompt, int attr) {
  Element e;
  e.kind = Element::Kind::Pause;
  e.row = row, e.col = col, e.attr = attr;
  e.text = std::move(prompt);
  return e;
}

Element bar(int row, int col, int height, int width, int highlight) {
  Element e;
  e.kind = Element::Kind::Bar;
  e.row = row, e.col = col, e.rows = height, e.cols = width, e.highlight = highlight;
  return e;
}

Element text_area(int row, int col, int rows, int cols, Binding var, int attr) {
  Element e;
  e.kind = Element::Kind::TextArea;
  e.row = row, e.col = col, e.rows = rows, e.cols = cols, e.attr = attr;
  e.var = std::move(var);
  return e;
}

// Describes rows x cols copies of `children`; nothing is copied here, since draw() works out the
// offset of each repetition.
Element repeat(int rows, int cols, int row_step, int col_step, std::vector<Element> children) {
  Element e;
  e.kind = Element::Kind::Repeat;
  e.rows = rows, e.cols = cols, e.row_step = row_step, e.col_step = col_step;
  e.children = std::move(children);
  return e;
}

// The corners are set through front() and back(), so c2 must not be less than c1. The area comes
// first in the list because elements are drawn in order and the frame has to land on top of it.
std::vector<Element> box(int r1, int c1, int r2, int c2, int attr, std::string_view title) {
  const int w = c2 - c1 + 1;
  std::string top(std::size_t(w), cp437::Horizontal), bottom = top;
  top.front() = cp437::TopLeft, top.back() = cp437::TopRight;
  bottom.front() = cp437::BottomLeft, bottom.back() = cp437::BottomRight;
  // The title needs four spare columns: a corner and a tee on each side. With w = 20 and a title
  // of 5 characters, `at` is 7 and the tees go to 6 and 12; with the longest title allowed, the
  // tees stand right beside the corners. A longer title is left out.
  if (!title.empty() && int(title.size()) + 4 <= w) {
    std::size_t at = std::size_t((w - int(title.size())) / 2);
    top.replace(at, title.size(), title);
    top[at - 1] = cp437::TeeLeft;
    top[at + title.size()] = cp437::TeeRight;
  }
  std::vector<Element> es;
  es.push_back(area(r1, c1, r2 - r1 + 1, w, attr));
  es.push_back(text(r1, c1, top, attr));
  // A box of two rows has no side rows. Their count would be 0, which draw() raises to 1.
  if (r2 - r1 > 1) {
    es.push_back(text(r1 + 1, c1, std::string(1, cp437::Vertical), attr, r2 - r1 - 1));
    es.push_back(text(r1 + 1, c2, std::string(1, cp437::Vertical), attr, r2 - r1 - 1));
  }
  es.push_back(text(r2, c1, bottom, attr));
  return es;
}

std::vector<Element> double_box(int r1, int c1, int r2, int c2, int attr) {
  const int w = c2 - c1 + 1;
  std::string top(std::size_t(w), cp437::DoubleHorizontal), bottom = top;
  top.front() = cp437::DoubleTopLeft, top.back() = cp437::DoubleTopRight;
  bottom.front() = cp437::DoubleBottomLeft, bottom.back() = cp437::DoubleBottomRight;
  std::vector<Element> es;
  es.push_back(area(r1, c1, r2 - r1 + 1, w, attr));
  es.push_back(text(r1, c1, top, attr));
  if (r2 - r1 > 1) {
    es.push_back(text(r1 + 1, c1, std::string(1, cp437::DoubleVertical), attr, r2 - r1 - 1));
    es.push_back(text(r1 + 1, c2, std::string(1, cp437::DoubleVertical), attr, r2 - r1 - 1));
  }
  es.push_back(text(r2, c1, bottom, attr));
  return es;
}

// The shadow lies one row down and one column right of the box. For a box from 5,10 to 8,30 it
// fills column 31 on rows 6 to 8, then row 9 from column 11 to 31. A box of one row has only the
// lower part.
std::vector<Element> shadow(int r1, int c1, int r2, int c2, int attr) {
  std::vector<Element> es;
  if (r2 > r1) es.push_back(text(r1 + 1, c2 + 1, std::string(1, cp437::FullBlock), attr, r2 - r1));
  es.push_back(text(r2 + 1, c1 + 1, std::string(std::size_t(c2 - c1 + 1), cp437::UpperHalf), attr));
  return es;
}

ScreenDef& ScreenDef::add(Element e) {
  elements.push_back(std::move(e));
  return *this;
}

ScreenDef& ScreenDef::add(std::vector<Element> es) {
  for (auto& e : es) elements.push_back(std::move(e));
  return *this;
}

// Rows are tried below `near`, then above it, then centred. On a 25-row screen, 10 rows near a
// one-row area at row 5 start at row 6; near row 20 they start at row 10 and end just above it; 22
// rows near row 12 fit neither way and start at row 2.
Area place_window(int rows, int cols, const Area& near) {
  rows = std::clamp(rows, 1, kRows);
  cols = std::clamp(cols, 1, kCols);
  Area a{1, 1, rows, cols};
  const int below = near.row + near.rows;
  if (below + rows - 1 <= kRows)
    a.row = below;
  else if (near.row - rows >= 1)
    a.row = near.row - rows;
  else
    a.row = (kRows - rows) / 2 + 1;
  // The columns are chosen separately: level with the left edge of `near`, else ending just left
  // of it, else centred. On 80 columns, a width of 30 near column 60 takes columns 30 to 59.
  if (near.col + cols - 1 <= kCols)
    a.col = near.col;
  else if (near.col - cols >= 1)
    a.col = near.col - cols;
  else
    a.col = (kCols - cols) / 2 + 1;
  return a;
}

// ---- Window ----
Window::Window(const ScreenDef& def) {
  // The order of the steps matters: size and place, save what is underneath, blank, draw, record
  // the bar colours, and only then show the field values.
  Screen& s = screen();
  rows_ = std::clamp(def.rows, 1, kRows);
  cols_ = std::clamp(def.cols, 1, kCols);
  // Both row and col must be positive for a fixed place; otherwise the window goes near the area
  // last used. Clamping keeps the whole window on the screen, which the cell loops here and in the
  // destructor rely on.
  if (def.row > 0 && def.col > 0) {
    top_ = std::clamp(def.row, 1, kRows - rows_ + 1);
    left_ = std::clamp(def.col, 1, kCols - cols_ + 1);
  } else {
    Area a = place_window(rows_, cols_, s.last_area);
    top_ = a.row, left_ = a.col;
  }
  attr_ = s.blank_attr(def.attr);
  // Cursor, last area and cells are taken before the first change to the screen. The cells are
  // stored row by row, and the destructor reads them back in that same order.
  saved_cursor_ = s.cursor;
  saved_area_ = s.last_area;
  saved_.reserve(std::size_t(rows_ * cols_));
  for (int r = 0; r < rows_; ++r)
    for (int c = 0; c < cols_; ++c) saved_.push_back(s.cells.at(top_ + r, left_ + c));
  s.blank(top_, left_, rows_, cols_, attr_);
  for (const Element& e : def.elements) draw(e, 0, 0);
  // The colours under a bar are recorded once all elements are drawn, so that text defined after
  // the bar is included. show_all() has to follow, because paint_bar() reads f.base.
  for (Field& f : fields_)
    if (f.kind == Element::Kind::Bar) {
      f.bar_rows = int(f.bar_pos.size());
      for (const Pos& p : f.bar_pos) {
        std::vector<std::uint8_t> attrs;
        for (int r = 0; r < f.height; ++r)
          for (int c = 0; c < f.width; ++c) {
            int ar = top_ + p.row - 1 + r, ac = left_ + p.col - 1 + c;
            // A cell off the screen still gets an entry, so that the running index k in
            // paint_bar() stays in step with this list.
            attrs.push_back(CellBuffer::inside(ar, ac) ? s.cells.at(ar, ac).attr : std::uint8_t(0));
          }
        f.base.push_back(std::move(attrs));
      }
    }
  show_all();
}

// Windows that overlap must be destroyed in the reverse order of their creation: a later one has
// saved the cells of an earlier one, and would put them back on the screen after the earlier one
// had gone.
Window::~Window() {
  Screen& s = screen();
  std::size_t i = 0;
  for (int r = 0; r < rows_; ++r)
    for (int c = 0; c < cols_; ++c) s.cells.at(top_ + r, left_ + c) = saved_[i++];
  s.cursor = saved_cursor_;
  s.last_area = saved_area_;
}

// `dr` and `dc` are the offset of a repetition, 0 outside a Repeat. r0 and c0 are screen
// positions, while what is stored in fields and displays stays relative to the window.
void Window::draw(const Element& e, int dr, int dc) {
  Screen& s = screen();
  const int r0 = top_ + e.row - 1 + dr, c0 = left_ + e.col - 1 + dc;
  switch (e.kind) {
    case Element::Kind::Area:
      s.paint(r0, c0, e.rows, e.cols, e.attr >= 0 ? e.attr : attr_);
      break;
    case Element::Kind::Text:
      for (int r = 0; r < std::max(1, e.rows); ++r) s.write(r0 + r, c0, e.text, e.attr);
      break;
    case Element::Kind::String:
      s.write(r0, c0, std::string(std::size_t(e.cols), ' '), e.attr);
      if (!repeating_) strings_.push_back(Str{{Pos{e.row, e.col}}, e.cols, e.attr});
      break;
    case Element::Kind::Display:
      // Nothing is written yet: refresh_displays() formats the variable anew each time, so the
      // binding must stay usable as long as the window lives.
      shown_.push_back(Shown{e.row + dr, e.col + dc, e.attr, Picture::parse(e.picture), e.var});
      break;
    case Element::Kind::Entry: {
      Field f;
      f.kind = Element::Kind::Entry;
      f.row = e.row + dr, f.col = e.col + dc, f.attr = e.attr;
      f.pic = Picture::parse(e.picture);
      f.width = f.pic.width;
      f.var = e.var;
      fields_.push_back(std::move(f));
      break;
    }
    case Element::Kind::Menu: {
      Field f;
      f.kind = Element::Kind::Menu;
      f.row = e.row, f.col = e.col;
      f.items = e.items;
      for (MenuItem& it : f.items)  // an item without a colour takes the one under it, once
        if (it.attr < 0 && CellBuffer::inside(top_ + it.row - 1, left_ + it.col - 1))
          it.attr = s.cells.at(top_ + it.row - 1, left_ + it.col - 1).attr;
      f.var = e.var;
      fields_.push_back(std::move(f));
      break;
    }
    case Element::Kind::Pause: {
      Field f;
      f.kind = Element::Kind::Pause;
      f.row = e.row + dr, f.col = e.col + dc, f.attr = e.attr;
      f.prompt = e.text;
      f.width = int(e.text.size());
      s.write(r0, c0, e.text, e.attr);
      fields_.push_back(std::move(f));
      break;
    }
    case Element::Kind::TextArea: {
      Field f;
      f.kind = Element::Kind::TextArea;
      f.row = e.row + dr, f.col = e.col + dc, f.attr = e.attr;
      f.height = std::max(1, e.rows), f.width = std::max(1, e.cols);
      f.var = e.var;
      fields_.push_back(std::move(f));
      break;
    }
    case Element::Kind::Bar: {
      Field f;
      f.kind = Element::Kind::Bar;
      f.row = e.row + dr, f.col = e.col + dc;
      f.height = e.rows, f.width = e.cols, f.highlight = e.highlight;
      f.bar_pos.push_back(Pos{f.row, f.col});
      fields_.push_back(std::move(f));
      break;
    }
    case Element::Kind::Repeat: {
      const int n = std::max(1, e.rows) * std::max(1, e.cols);
      // The fields and strings of the group are made once; later repetitions add positions to them.
      std::size_t first_field = fields_.size(), first_string = strings_.size();
      repeating_ = true;
      // The first pass makes one Str without positions for each string and one field for each bar,
      // so their numbers run on from first_string and first_field. The second pass counts through
      // the children in the same order to find them again.
      for (const Element& c : e.children) {
        if (c.kind == Element::Kind::String) strings_.push_back(Str{{}, c.cols, c.attr});
        if (c.kind == Element::Kind::Bar) draw(c, 0, 0);
      }
      for (int i = 1; i <= n; ++i) {
        // Repetitions run down the rows first, then on to the next column. With 3 rows and 2
        // columns, i = 4 gives a row offset of 0 and a column offset of one col_step.
        int rr = e.row_step * ((i - 1) % std::max(1, e.rows)), cc = e.col_step * ((i - 1) / std::max(1, e.rows));
        std::size_t si = first_string, fi = first_field;
        for (const Element& c : e.children) {
          if (c.kind == Element::Kind::Bar) {
            // The first pass has already entered the position of repetition 1.
            if (i > 1) fields_[fi].bar_pos.push_back(Pos{c.row + rr, c.col + cc});
            ++fi;
            continue;
          }
          if (c.kind == Element::Kind::String) strings_[si++].at.push_back(Pos{c.row + rr, c.col + cc});
          if (c.kind == Element::Kind::Entry || c.kind == Element::Kind::Menu || c.kind == Element::Kind::Pause)
            continue;  // input fields are not repeated
          // A string passes through here too, to have its cells blanked; repeating_ stops draw()
          // from registering it a second time.
          draw(c, rr, cc);
        }
      }
      repeating_ = false;
      break;
    }
  }
}

void Window::draw_entry(const Field& f) {
  if (f.width == 0) return;
  screen().write(top_ + f.row - 1, left_ + f.col - 1, f.buf, f.attr);
}

void Window::draw_text_area(const Field& f) {
  for (int l = 0; l < f.height; ++l)
    screen().write(top_ + f.row - 1 + l, left_ + f.col - 1, std::string_view(f.buf).substr(std::size_t(l * f.width), std::size_t(f.width)), f.attr);
}

// All items are written, not just the highlighted one, so that the item that lost the highlight
// gets its own colour back.
void Window::draw_menu(const Field& f) {
  Screen& s = screen();
  for (std::size_t i = 0; i < f.items.size(); ++i) {
    const MenuItem& it = f.items[i];
    s.write(top_ + it.row - 1, left_ + it.col - 1, it.text, int(i) == f.hl ? it.highlight : it.attr);
  }
}

// Changes colours only and leaves the characters alone. The chosen position gets the highlight and
// the others their recorded colours, so one call both moves the bar and clears its old place.
void Window::paint_bar(Field& f) {
  Screen& s = screen();
  for (std::size_t i = 0; i < f.bar_pos.size(); ++i) {
    const Pos& p = f.bar_pos[i];
    std::size_t k = 0;
    for (int r = 0; r < f.height; ++r)
      for (int c = 0; c < f.width; ++c, ++k) {
        int ar = top_ + p.row - 1 + r, ac = left_ + p.col - 1 + c;
        if (!CellBuffer::inside(ar, ac)) continue;
        s.cells.at(ar, ac).attr = int(i) == f.bar ? std::uint8_t(f.highlight) : f.base[i][k];
      }
  }
}

void Window::repaint_bars() {
  for (Field& f : fields_)
    if (f.kind == Element::Kind::Bar) paint_bar(f);
}

void Window::refresh_displays() {
  for (const Shown& d : shown_)
    screen().write(top_ + d.row - 1, left_ + d.col - 1, format(d.pic, d.var.get()), d.attr);
}

// Loads the fields from their variables, replacing whatever was typed and not stored. Bars come
// last, since the writes before them may have coloured cells that a bar covers.
void Window::show_all() {
  for (Field& f : fields_) {
    if (f.kind == Element::Kind::Entry && f.width > 0) {
      f.buf = format(f.pic, f.var.get());
      draw_entry(f);
    } else if (f.kind == Element::Kind::Menu) {
      if (f.var) {
        std::string want = to_text(f.var.get());
        // For a value of blanks only, find_last_not_of() gives npos, and npos + 1 wraps to 0, so
        // the whole string is erased. An empty or unmatched value leaves the highlight where it
        // was.
        want.erase(want.find_last_not_of(' ') + 1);
        for (std::size_t i = 0; i < f.items.size(); ++i)
          if (!want.empty() && f.items[i].text == want) f.hl = int(i);
      }
      draw_menu(f);
    } else if (f.kind == Element::Kind::TextArea) {
      f.buf = to_text(f.var.get());
      // Pads a short value and cuts a long one to exactly width x height, the size that the
      // editing and drawing of the area count on.
      f.buf.resize(std::size_t(f.width * f.height), ' ');
      draw_text_area(f);
    }
  }
  // No field counts as focused now, so the next accept() calls focus() and prepares the new text
  // for editing.
  focused_ = 0;
  refresh_displays();
  repaint_bars();
}

// Stores the fields without leaving any of them, and includes text still being edited. An entry
// that cannot be read as a value is skipped and its variable keeps the old one; a menu stores its
// highlighted item even if Enter was never pressed.
void Window::copy_all() {
  for (Field& f : fields_) {
    if (f.kind == Element::Kind::Entry && f.width > 0) {
      if (auto v = entered(f)) f.var.set(*v);
    } else if (f.kind == Element::Kind::Menu && f.var && !f.items.empty()) {
      f.var.set(Value{f.items[std::size_t(f.hl)].text});
    } else if (f.kind == Element::Kind::TextArea) {
      store_entry(f);
    }
  }
}

// `string_no` and `rep` count from 1, and numbers out of range are ignored. The text is cut or
// padded to the full width, so a shorter text wipes out a longer one: at width 5, "AB" is written
// with three blanks after it.
void Window::put(int string_no, std::string_view s, int rep) {
  if (string_no < 1 || string_no > int(strings_.size())) return;
  const Str& st = strings_[std::size_t(string_no - 1)];
  if (rep < 1 || rep > int(st.at.size())) return;
  std::string t(s.substr(0, std::size_t(st.width)));
  t.resize(std::size_t(st.width), ' ');
  const Pos& p = st.at[std::size_t(rep - 1)];
  screen().write(top_ + p.row - 1, left_ + p.col - 1, t, st.attr);
  repaint_bars();
}

// Gives the row of the highlighted item or bar position for a menu or bar, the field's own row
// otherwise, and 0 for a number that is no field. The row is relative to the window, as
// place_cursor() expects.
int Window::field_row(int f) const {
  if (f < 1 || f > fields()) return 0;
  const Field& fl = F(f);
  if (fl.kind == Element::Kind::Menu && !fl.items.empty()) return fl.items[std::size_t(fl.hl)].row;
  if (fl.kind == Element::Kind::Bar) return fl.bar_pos[std::size_t(fl.bar)].row;
  return fl.row;
}

int Window::field_col(int f) const {
  if (f < 1 || f > fields()) return 0;
  const Field& fl = F(f);
  if (fl.kind == Element::Kind::Menu && !fl.items.empty()) return fl.items[std::size_t(fl.hl)].col;
  if (fl.kind == Element::Kind::Bar) return fl.bar_pos[std::size_t(fl.bar)].col;
  return fl.col;
}

void Window::place_cursor(int row, int col) { screen().place_cursor(top_ + row - 1, left_ + col - 1); }

void Window::blank(int row, int col, int rows, int cols) {
  screen().blank(top_ + row - 1, left_ + col - 1, rows, cols, attr_);
}

// The bars are painted again so that the highlight stands at the bar's position, whatever colours
// the scroll left there.
void Window::scroll(int row, int col, int rows, int cols, int n) {
  screen().scroll(top_ + row - 1, left_ + col - 1, rows, cols, n, attr_);
  repaint_bars();
}

// A positive `f` is accepted only if that field is of kind `k`; 0 or less asks for the first field
// of the kind. The result 0 means none, and the callers below then do nothing or return 0.
int Window::find(Element::Kind k, int f) const {
  if (f > 0) return f <= fields() && F(f).kind == k ? f : 0;
  for (int i = 1; i <= fields(); ++i)
    if (F(i).kind == k) return i;
  return 0;
}

int Window::bar_row(int f) const {
  f = find(Element::Kind::Bar, f);
  return f ? F(f).bar + 1 : 0;
}

// Rows count from 1 for the caller and from 0 in `bar`. The limit here is the number of positions
// drawn, not bar_rows.
void Window::set_bar_row(int row, int f) {
  if (!(f = find(Element::Kind::Bar, f))) return;
  Field& b = F(f);
  b.bar = std::clamp(row, 1, std::max(1, int(b.bar_pos.size()))) - 1;
  paint_bar(b);
}

// Sets how many positions the Down key may reach, at least 1, for a list shorter than the bar.
// With the bar on row 8, a call with 5 pulls it up to row 5.
void Window::set_bar_rows(int n, int f) {
  if (!(f = find(Element::Kind::Bar, f))) return;
  Field& b = F(f);
  b.bar_rows = std::clamp(n, 1, int(b.bar_pos.size()));
  if (b.bar >= b.bar_rows) set_bar_row(b.bar_rows, f);
}

int Window::menu_item(int f) const {
  f = find(Element::Kind::Menu, f);
  return f ? F(f).hl + 1 : 0;
}

// Moves the highlight only; the variable is set later by choose() or copy_all().
void Window::set_menu_item(int item, int f) {
  if (!(f = find(Element::Kind::Menu, f))) return;
  Field& m = F(f);
  m.hl = std::clamp(item, 1, std::max(1, int(m.items.size()))) - 1;
  draw_menu(m);
}

// Only notes the field. The change of focus happens in the next accept(), which tidies up the
// field being left.
void Window::select(int f) {
  if (fields_.empty()) return;
  cur_ = std::clamp(f, 1, fields());
}

// Counts from the field where accept() last ended, because cur_ may have moved on already. After
// Enter in field 3, cur_ is 4, yet the previous field is 2. Before the first accept() field_ is 0
// and cur_ is used.
void Window::select_previous() { select((field_ ? field_ : cur_) - 1); }
void Window::select_next() { select((field_ ? field_ : cur_) + 1); }

bool Window::alerted(int k) const { return std::find(alerts_.begin(), alerts_.end(), k) != alerts_.end(); }

// Records where the operator is working, as the constructor of the next window uses last_area to
// place itself. In a text area this is the single cell at the cursor: at width 40, position 85 is
// 2 rows down and 5 columns in.
void Window::set_area(const Field& f) {
  Area a{top_ + f.row - 1, left_ + f.col - 1, 1, std::max(1, f.width)};
  if (f.kind == Element::Kind::Menu && !f.items.empty()) {
    const MenuItem& it = f.items[std::size_t(f.hl)];
    a = Area{top_ + it.row - 1, left_ + it.col - 1, 1, std::max(1, int(it.text.size()))};
  } else if (f.kind == Element::Kind::Bar) {
    const Pos& p = f.bar_pos[std::size_t(f.bar)];
    a = Area{top_ + p.row - 1, left_ + p.col - 1, f.height, f.width};
  } else if (f.kind == Element::Kind::TextArea) {
    a = Area{top_ + f.row - 1 + f.pos / f.width, left_ + f.col - 1 + f.pos % f.width, 1, 1};
  }
  screen().last_area = a;
}

namespace {
// Dates and patterns let the cursor stand on digit positions only, so the fixed characters of the
// mask cannot be overwritten.
bool editable(const Picture& p, int i) {
  if (p.kind == Picture::Kind::Date || p.kind == Picture::Kind::Pattern) return i >= 0 && i < p.width && p.digit_position(i);
  return i >= 0 && i <= p.width;  // text and numbers: the cursor may stand just after the last character
}
int first_pos(const Picture& p) {
  for (int i = 0; i <= p.width; ++i)
    if (editable(p, i)) return i;
  return 0;
}
bool patterned(const Picture& p) { return p.kind == Picture::Kind::Date || p.kind == Picture::Kind::Pattern; }
}  // namespace

// Puts an entry's text into its editing form, with the cursor at the first usable position and
// `fresh` set so that the first character typed starts over. A text area keeps its text and begins
// at the top in insert mode.
void Window::focus(int f) {
  focused_ = f;
  Field& fl = F(f);
  if (fl.kind == Element::Kind::TextArea) {
    fl.pos = 0;
    fl.overtype = false;
  }
  set_area(fl);
  if (fl.kind != Element::Kind::Entry) return;
  fl.buf = edit_text(fl.pic, fl.buf);
  fl.pos = first_pos(fl.pic);
  fl.fresh = true;
  draw_entry(fl);
}

// Returns an entry to its display form but stores nothing; the key handlers do that before they
// report Done or Back. Text that cannot be read as a value stays as typed.
void Window::unfocus(int f) {
  if (f < 1 || f > fields()) return;
  Field& fl = F(f);
  if (fl.kind == Element::Kind::Entry && fl.width > 0) {
    if (auto v = entered(fl)) fl.buf = format(fl.pic, *v);
    draw_entry(fl);
  }
  if (focused_ == f) focused_ = 0;
}

// The value an entry holds. A number typed with more decimals than its picture is rounded half away from
// zero, once, to the decimals the variable keeps, or to the picture's where it shows fewer, so that what the
// field shows is what is stored.
std::optional<Value> Window::entered(const Field& f) const {
  std::optional<Value> v = parse(f.pic, f.buf, f.var.numeric());
  if (v && f.pic.kind == Picture::Kind::Number) {
    const int keeps = f.var.decimals();
    // A negative `keeps` leaves the picture's decimals as the only limit. With a variable of 2
    // decimals and a picture of 1, 2.25 becomes 2.3.
    v = Value{to_number(*v).rounded(keeps >= 0 ? std::min(keeps, f.pic.decimals) : f.pic.decimals)};
  }
  return v;
}

// After a refused key or value the next character typed starts the field afresh, as on arrival.
void Window::refused(Field& f) {
  screen().beep();
  f.fresh = true;
}

// Returns false, with the typed text untouched, when the text is no value for the picture or the
// variable refuses it. On success the buffer is rebuilt from the variable, so the field shows what
// was really stored.
bool Window::store_entry(Field& f) {
  if (f.kind == Element::Kind::TextArea) {  // any text fits: the area holds no more than its variable
    f.var.set(Value{f.buf});
    return true;
  }
  if (f.width == 0) return true;
  auto v = entered(f);
  if (!v || !f.var.set(*v)) return false;
  f.buf = format(f.pic, f.var ? f.var.get() : *v);
  draw_entry(f);
  return true;
}

// choice_ counts from 1. accept() resets it to 0 on entry, so a value other than 0 afterwards
// tells that an item was chosen during that call.
void Window::choose(Field& f) {
  choice_ = f.hl + 1;
  if (f.var && !f.items.empty()) f.var.set(Value{f.items[std::size_t(f.hl)].text});
}

// The buffer keeps exactly w characters throughout: each erase is matched by a blank added at the
// end, and each insertion by a character removed there. f.pos may equal w in a text or number,
// meaning just after the last character.
Window::Step Window::edit(Field& f, int k) {
  Screen& s = screen();
  const Picture& p = f.pic;
  const int w = p.width;
  std::string& b = f.buf;
  // Taken and cleared before the key is looked at, so any key, even a cursor key, ends the fresh
  // state; refused() sets it again.
  const bool fresh = f.fresh;
  f.fresh = false;
  // At the end, next() stays where it is, while prev() returns -1 and so lets its callers tell
  // that there is nothing to the left.
  auto next = [&](int i) {
    for (int j = i + 1; j <= w; ++j)
      if (editable(p, j)) return j;
    return i;
  };
  auto prev = [&](int i) {
    for (int j = i - 1; j >= 0; --j)
      if (editable(p, j)) return j;
    return -1;
  };
  switch (k) {
    case key::Enter:
    case key::Tab:
    case key::Down:
      if (!store_entry(f)) {
        refused(f);
        return Step::Stay;
      }
      return Step::Done;
    case key::Up:
    case key::ShiftTab:
    case key::Esc:
      if (!store_entry(f)) {
        // Esc must be able to leave a field whose text is refused, so the variable's value is put
        // back. The other keys keep the operator in the field until the text is acceptable.
        if (k != key::Esc) {
          refused(f);
          return Step::Stay;
        }
        b = format(p, f.var.get());
        draw_entry(f);
      }
      return Step::Back;
    case key::Ins:
      // The insert state belongs to the screen, so it carries over to other entries and windows. A
      // text area has its own overtype flag instead.
      s.insert = !s.insert;
      break;
    case key::Home:
      f.pos = first_pos(p);
      break;
    case key::End: {
      int last = -1;
      for (int i = 0; i < w; ++i)
        if (b[std::size_t(i)] != ' ' && (!patterned(p) || p.digit_position(i))) last = i;
      // The cursor goes after the last filled position, or to the first usable one when the field
      // is blank. In "12/  /  " the last digit is at 1 and the next digit position is 3, past the
      // slash.
      int e = last < 0 ? first_pos(p) : next(last);
      if (patterned(p) && last >= 0 && e == last) e = last;
      f.pos = e;
      break;
    }
    case key::Left:
      if (int j = prev(f.pos); j >= 0) f.pos = j;
      break;
    case key::Right:
      f.pos = next(f.pos);
      break;
    case key::Backspace:
      // In a date or pattern the digit is blanked in place, since closing the gap would shift
      // characters across the fixed ones. Text and numbers do close up.
      if (patterned(p)) {
        if (int j = prev(f.pos); j >= 0) {
          b[std::size_t(j)] = ' ';
          f.pos = j;
        }
      } else if (f.pos > 0) {
        b.erase(std::size_t(f.pos - 1), 1);
        b.push_back(' ');
        --f.pos;
      }
      break;
    case key::Del:
      if (f.pos < w) {
        if (patterned(p)) {
          b[std::size_t(f.pos)] = ' ';
        } else {
          b.erase(std::size_t(f.pos), 1);
          b.push_back(' ');
        }
      }
      break;
    default: {
      if (k < 32 || k > 255) return Step::Stay;
      char c = char(k);
      bool ok = true;
      if (p.kind == Picture::Kind::Number)
        ok = std::isdigit(k) || c == '.' || c == ' ' || (c == '-' && p.negative);
      else if (patterned(p))
        ok = std::isdigit(k) || c == ' ';
      // The fixed character the cursor has just passed ("/" in a date, ")" or "-" in a telephone number)
      // may be typed as well: it is skipped, not refused.
      if (!ok && patterned(p) && !fresh && f.pos > 0 && !p.digit_position(f.pos - 1) &&
          c == p.mask[std::size_t(f.pos - 1)])
        return Step::Stay;
      if (!ok) {
        refused(f);
        return Step::Stay;
      }
      // The first key typed on arriving at a field starts afresh: a number or text (unless the operator is
      // inserting) from blank, a date or pattern typed over from its first digit. After a cursor or
      // editing key it types over what is there.
      if (fresh && (p.kind == Picture::Kind::Number || (p.kind == Picture::Kind::Text && !s.insert))) {
        b.assign(std::size_t(w), ' ');
        f.pos = 0;
      } else if (fresh && patterned(p)) {
        f.pos = first_pos(p);
      }
      // The cursor is past the last character, so there is no room. Because the refusal sets
      // `fresh`, the next character accepted in a number, or in text being overtyped, clears the
      // field first.
      if (f.pos >= w) {
        refused(f);
        return Step::Stay;
      }
      if (s.insert && !patterned(p)) {
        // Inserting drops the last character, which is allowed only when it is a blank; otherwise
        // typed text would be lost off the end.
        if (b.back() != ' ') {
          refused(f);
          return Step::Stay;
        }
        b.pop_back();
        b.insert(b.begin() + f.pos, c);
      } else {
        b[std::size_t(f.pos)] = c;
      }
      int j = next(f.pos);
      f.pos = j;
    }
  }
  draw_entry(f);
  return Step::Stay;
}

Window::Step Window::on_menu(Field& f, int k) {
  const int n = int(f.items.size());
  if (n == 0) return k == key::Esc ? Step::Back : Step::Stay;
  switch (k) {
    case key::Up:
    case key::Left:
      // Adding n - 1 instead of subtracting 1 keeps the remainder from going negative: with 4
      // items, Up from item 0 gives 3. The highlight wraps round at both ends.
      f.hl = (f.hl + n - 1) % n;
      break;
    case key::Down:
    case key::Right:
      f.hl = (f.hl + 1) % n;
      break;
    case key::Home:
      f.hl = 0;
      break;
    case key::End:
      f.hl = n - 1;
      break;
    case key::Enter:
      choose(f);
      return Step::Done;
    case key::Esc:
    case key::ShiftTab:
      return Step::Back;
    default:
      return Step::Stay;
  }
  draw_menu(f);
  set_area(f);
  return Step::Stay;
}

Window::Step Window::on_bar(Field& f, int k) {
  if (k == key::Esc) return Step::Back;
  if (k == key::Up && f.bar > 0) {
    --f.bar;
  } else if (k == key::Down && f.bar + 1 < f.bar_rows) {
    ++f.bar;
  } else {
    // Up on the first row, Down on the last row in use and other keys such as Enter go back to the
    // caller with the bar still in focus, so that the caller can, for instance, scroll the list
    // and call accept() again.
    return Step::DoneStay;
  }
  paint_bar(f);
  set_area(f);
  return Step::Stay;
}

Window::Step Window::on_pause(int k) {
  if (k == key::Enter) return Step::Done;
  if (k == key::Esc || k == key::Up || k == key::ShiftTab) return Step::Back;
  screen().beep();
  return Step::Stay;
}

// The buffer holds width x height characters and f.pos stays below that number. Edits remove and
// add one character within the same line, so the lines below never shift.
Window::Step Window::on_text_area(Field& f, int k) {
  const int w = f.width, n = f.width * f.height;
  std::string& b = f.buf;
  const int line = f.pos / w, col = f.pos % w, start = line * w;
  // The end of the text on a line: just after its last character, inside the line.
  auto end_of = [&](int l) {
    int e = l * w + w;
    while (e > l * w && b[std::size_t(e - 1)] == ' ') --e;
    return std::min(e, l * w + w - 1);
  };
  switch (k) {
    case key::Tab:
      store_entry(f);
      return Step::Done;
    case key::Esc:
    case key::ShiftTab:
      store_entry(f);
      return Step::Back;
    case key::Enter:
      if (line + 1 < f.height)
        f.pos = start + w;
      else
        screen().beep();
      break;
    case key::Up:
      if (line > 0) f.pos -= w;
      break;
    case key::Down:
      if (line + 1 < f.height) f.pos += w;
      break;
    case key::Left:
      if (f.pos > 0) --f.pos;
      break;
    case key::Right:
      if (f.pos + 1 < n) ++f.pos;
      break;
    case key::Home:
      f.pos = start;
      break;
    case key::End:
      f.pos = end_of(line);
      break;
    case key::CtrlHome:
    case key::PgUp:
      f.pos = 0;
      break;
    case key::CtrlEnd:
    case key::PgDn: {
      int l = f.height - 1;
      while (l > 0 && end_of(l) == l * w && b[std::size_t(l * w)] == ' ') --l;
      f.pos = end_of(l);
      break;
    }
    case key::Ins:
      f.overtype = !f.overtype;
      break;
    case key::Backspace:
      if (col == 0) break;  // a line is never joined to the one before
      b.erase(std::size_t(f.pos - 1), 1);
      // After the erase the line is one short, so the blank goes in at start + w - 1 to fill its
      // last column. Doing this before moving on keeps the next line at its offset.
      b.insert(std::size_t(start + w - 1), 1, ' ');
      --f.pos;
      break;
    case key::Del:
      b.erase(std::size_t(f.pos), 1);
      b.insert(std::size_t(start + w - 1), 1, ' ');
      break;
    default: {
      if (k < 32 || k > 255) return Step::Stay;
      if (!f.overtype) {
        if (b[std::size_t(start + w - 1)] != ' ') {  // the line is full: nothing is pushed off its end
          screen().beep();
          return Step::Stay;
        }
        b.erase(std::size_t(start + w - 1), 1);
        b.insert(std::size_t(f.pos), 1, char(k));
      } else {
        b[std::size_t(f.pos)] = char(k);
      }
      // A word typed into the last column moves, whole, to the next line when that line is empty.
      const std::size_t next = std::size_t(start + w);
      // At width 10, typing the T of "I LIKE CAT" lands in column 9. The last blank is at 6, so
      // the 3 letters move to offsets 10 to 12, columns 7 to 9 are blanked and the cursor goes to
      // 13.
      if (col == w - 1 && k != ' ' && line + 1 < f.height &&
          b.compare(next, std::size_t(w), std::string(std::size_t(w), ' ')) == 0) {
        const std::size_t space = b.rfind(' ', std::size_t(f.pos));
        // A blank on an earlier line does not count: a word that fills its whole line stays there,
        // and the cursor just steps to the next line.
        if (space != std::string::npos && space >= std::size_t(start)) {
          const std::size_t len = std::size_t(f.pos) - space;
          b.replace(next, len, b, space + 1, len);
          b.replace(space + 1, len, len, ' ');
          f.pos = int(next + len);
          break;
        }
      }
      if (f.pos + 1 < n) ++f.pos;
    }
  }
  draw_text_area(f);
  set_area(f);
  return Step::Stay;
}

// Returns false for Ctrl-Esc and true for anything else the caller should act on. The alerts are
// set up anew on each round, so those the caller had set before are dropped.
bool Window::accept_loop(std::initializer_list<int> keys) {
  for (;;) {
    clear_alerts();
    alert(ui::key::CtrlEsc);
    alert(ui::key::CtrlEnter);
    for (int k : keys) alert(k);
    accept();
    // The caller's keys are tested first, so a caller that lists Ctrl-Esc or Ctrl-Enter gets it
    // back itself, without the default handling below.
    for (int k : keys)
      if (key_ == k) return true;
    if (key_ == ui::key::CtrlEsc) return false;
    if (key_ != ui::key::CtrlEnter) return true;
    // Ctrl-Enter stores all the fields, then completes from the field it was pressed in. The next
    // accept() reads no key and sets key_ to 0, which normally ends this loop with true, so the
    // caller handles each completed field in turn.
    copy_all();
    select(field_);
    complete();
  }
}

int Window::accept() {
  Screen& s = screen();
  refresh_displays();
  choice_ = 0;
  // Without fields there is nothing to edit: the call waits for one key and reports it with field_
  // 0.
  if (fields_.empty()) {
    key_ = s.read_key();
    field_ = 0;
    return key_;
  }
  cur_ = std::clamp(cur_, 1, fields());
  // While completing, each call finishes one field without reading the keyboard and returns 0,
  // with the field's number in field_. With 3 fields, starting at 2, two calls return for 2 and 3,
  // and the second ends the completion.
  if (completing_) {
    Field& fl = F(cur_);
    if (focused_ && focused_ != cur_) unfocus(focused_);
    if (fl.kind != Element::Kind::Entry || store_entry(fl)) {
      if (fl.kind == Element::Kind::TextArea) store_entry(fl);
      if (fl.kind == Element::Kind::Menu) choose(fl);
      key_ = 0, field_ = cur_, last_key_ = 0;
      if (focused_ == cur_) focused_ = 0;
      if (cur_ >= fields())
        completing_ = false;
      else
        ++cur_;
      return 0;
    }
    completing_ = false;  // a field the picture refuses stops the completion there
    refused(fl);
  }
  for (;;) {
    const int f = cur_;
    Field& fl = F(f);
    // A stop returns the key that led to it, from whichever direction, and sets cur_ to the field
    // after it, so that the next accept() does not halt there again unless the stop is the last
    // field.
    if (fl.is_stop()) {
      if (focused_) unfocus(focused_);
      set_area(fl);
      key_ = last_key_, field_ = f;
      cur_ = std::min(f + 1, fields());
      return key_;
    }
    // Focus is set only when the field changes. After an alert key or DoneStay the next call finds
    // the same field focused and goes on with its text and cursor as they were.
    if (focused_ != f) {
      if (focused_) unfocus(focused_);
      focus(f);
    }
    // Called before every key, not just on arrival at a field. The displays are refreshed after
    // it, since it may have changed the variables they show.
    if (before_key_) {
      before_key_();
      refresh_displays();
    }
    if (fl.kind == Element::Kind::Entry) {
      // The editing position may lie one past the last character; the visible cursor is then held
      // on the last cell of the field.
      s.place_cursor(top_ + fl.row - 1, left_ + fl.col - 1 + std::min(fl.pos, fl.width - 1));
      set_area(fl);
    } else if (fl.kind == Element::Kind::TextArea) {
      s.place_cursor(top_ + fl.row - 1 + fl.pos / fl.width, left_ + fl.col - 1 + fl.pos % fl.width);
      set_area(fl);
    } else if (fl.kind == Element::Kind::Menu || fl.kind == Element::Kind::Pause) {
      s.hide_cursor();  // the highlight shows the place; the cursor would linger after the last entry
    }
    const int k = s.read_key();
    // Alert keys are caught before the field sees them. Nothing is stored and the field keeps its
    // focus, so a caller that needs the typed text in the variables must call copy_all().
    if (alerted(k)) {
      key_ = k, field_ = f;
      return k;
    }
    Step step = Step::Stay;
    switch (fl.kind) {
      case Element::Kind::Entry: step = edit(fl, k); break;
      case Element::Kind::Menu: step = on_menu(fl, k); break;
      case Element::Kind::Bar: step = on_bar(fl, k); break;
      case Element::Kind::Pause: step = on_pause(k); break;
      case Element::Kind::TextArea: step = on_text_area(fl, k); break;
      default: break;
    }
    switch (step) {
      case Step::Stay:
        continue;
      case Step::Done:
        // The handler has already stored the value; what is left is to restore the display form
        // and set cur_ to the next field, or keep it on the last one.
        unfocus(f);
        key_ = k, field_ = f, last_key_ = k;
        cur_ = std::min(f + 1, fields());
        return k;
      case Step::DoneStay:
        key_ = k, field_ = f, last_key_ = k;
        return k;
      case Step::Back:
        unfocus(f);
        last_key_ = k;
        // Going back from the first field ends the call, with cur_ still 1. From a later field the
        // loop simply carries on in the field before it, and the caller is not told.
        if (f == 1) {
          key_ = k, field_ = f;
          return k;
        }
        cur_ = f - 1;
        continue;
    }
  }
}

}  // namespace ui
