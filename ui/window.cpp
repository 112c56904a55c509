// A Window on the one screen: opening it (placing it, keeping what it covers, drawing its elements into
// fields, display fields and screen strings), closing it (putting back exactly what it covered), and the
// services a procedure calls between accept calls (showing and copying variables, screen strings, bars,
// menus, scrolling). The accept call itself is in ui/accept.cpp, editing an entry in ui/entry_edit.cpp,
// the text area in ui/text_area.cpp.
#include <algorithm>

#include "ui/window.h"

namespace ui {

Window::Window(const ScreenDef& def) {
  Screen& s = screen();
  place(def);
  attr_ = s.blank_attr(def.attr);
  keep_covered();
  s.blank(top_, left_, rows_, cols_, attr_);
  for (const Element& e : def.elements) draw(e, 0, 0);
  note_bar_colours();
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

// The size, clipped to the screen, and the top left corner: the fixed one, else next to the last area.
void Window::place(const ScreenDef& def) {
  rows_ = std::clamp(def.rows, 1, kRows);
  cols_ = std::clamp(def.cols, 1, kCols);
  if (def.row > 0 && def.col > 0) {
    top_ = std::clamp(def.row, 1, kRows - rows_ + 1);
    left_ = std::clamp(def.col, 1, kCols - cols_ + 1);
  } else {
    Area a = place_window(rows_, cols_, screen().last_area);
    top_ = a.row, left_ = a.col;
  }
}

// What the destructor puts back: the cells under the window, the cursor and the area it was on.
void Window::keep_covered() {
  Screen& s = screen();
  saved_cursor_ = s.cursor;
  saved_area_ = s.last_area;
  saved_.reserve(std::size_t(rows_ * cols_));
  for (int r = 0; r < rows_; ++r)
    for (int c = 0; c < cols_; ++c) saved_.push_back(s.cells.at(top_ + r, left_ + c));
}

// The colours under each repetition of each bar, drawn: what a row goes back to when the bar leaves it.
void Window::note_bar_colours() {
  Screen& s = screen();
  for (Field& f : fields_)
    if (f.kind == Element::Kind::Bar) {
      f.bar_rows = int(f.bar_pos.size());
      for (const Pos& p : f.bar_pos) {
        std::vector<std::uint8_t> attrs;
        for (int r = 0; r < f.height; ++r)
          for (int c = 0; c < f.width; ++c) {
            int ar = top_ + p.row - 1 + r, ac = left_ + p.col - 1 + c;
            attrs.push_back(CellBuffer::inside(ar, ac) ? s.cells.at(ar, ac).attr : std::uint8_t(0));
          }
        f.base.push_back(std::move(attrs));
      }
    }
}

// Draws one element, dr rows and dc columns from its own place (inside a repeat group), and makes the
// field, display field or screen string it stands for.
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
      shown_.push_back(Shown{e.row + dr, e.col + dc, e.attr, Picture::parse(e.picture), e.var});
      break;
    case Element::Kind::Pause:
      s.write(r0, c0, e.text, e.attr);
      fields_.push_back(field_of(e, dr, dc));
      break;
    case Element::Kind::Entry:
    case Element::Kind::Menu:
    case Element::Kind::TextArea:
    case Element::Kind::Bar:
      fields_.push_back(field_of(e, dr, dc));
      break;
    case Element::Kind::Repeat:
      draw_repeat(e);
      break;
  }
}

// The field of an input element: an entry, menu, pause, text area or bar.
Window::Field Window::field_of(const Element& e, int dr, int dc) const {
  Field f;
  f.kind = e.kind;
  f.row = e.row + dr, f.col = e.col + dc;
  f.var = e.var;
  switch (e.kind) {
    case Element::Kind::Entry:
      f.attr = e.attr;
      f.pic = Picture::parse(e.picture);
      f.width = f.pic.width;
      break;
    case Element::Kind::Menu:
      f.row = e.row, f.col = e.col;
      f.items = e.items;
      for (MenuItem& it : f.items)  // an item without a colour takes the one under it, once
        if (it.attr < 0 && CellBuffer::inside(top_ + it.row - 1, left_ + it.col - 1))
          it.attr = screen().cells.at(top_ + it.row - 1, left_ + it.col - 1).attr;
      break;
    case Element::Kind::Pause:
      f.attr = e.attr;
      f.prompt = e.text;
      f.width = int(e.text.size());
      break;
    case Element::Kind::TextArea:
      f.attr = e.attr;
      f.height = std::max(1, e.rows), f.width = std::max(1, e.cols);
      break;
    case Element::Kind::Bar:
      f.height = e.rows, f.width = e.cols, f.highlight = e.highlight;
      f.bar_pos.push_back(Pos{f.row, f.col});
      break;
    default:
      break;
  }
  return f;
}

// A repeat group: its fields and strings are made once, and each repetition adds its positions to them;
// the other children are drawn at every repetition. Input fields are not repeated.
void Window::draw_repeat(const Element& e) {
  const int n = std::max(1, e.rows) * std::max(1, e.cols);
  std::size_t first_field = fields_.size(), first_string = strings_.size();
  repeating_ = true;
  for (const Element& c : e.children) {
    if (c.kind == Element::Kind::String) strings_.push_back(Str{{}, c.cols, c.attr});
    if (c.kind == Element::Kind::Bar) draw(c, 0, 0);
  }
  for (int i = 1; i <= n; ++i) {
    int rr = e.row_step * ((i - 1) % std::max(1, e.rows)), cc = e.col_step * ((i - 1) / std::max(1, e.rows));
    std::size_t si = first_string, fi = first_field;
    for (const Element& c : e.children) {
      if (c.kind == Element::Kind::Bar) {
        if (i > 1) fields_[fi].bar_pos.push_back(Pos{c.row + rr, c.col + cc});
        ++fi;
        continue;
      }
      if (c.kind == Element::Kind::String) strings_[si++].at.push_back(Pos{c.row + rr, c.col + cc});
      if (c.kind == Element::Kind::Entry || c.kind == Element::Kind::Menu || c.kind == Element::Kind::Pause)
        continue;
      draw(c, rr, cc);
    }
  }
  repeating_ = false;
}

void Window::draw_entry(const Field& f) {
  if (f.width == 0) return;
  screen().write(top_ + f.row - 1, left_ + f.col - 1, f.buf, f.attr);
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

}  // namespace ui
