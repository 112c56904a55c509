// The parts a screen is built of: the element builders, the boxes and shadows drawn from line characters,
// the screen definition that collects them, and where a window without a fixed position opens. Nothing
// here touches the screen; a Window draws what these describe (ui/window.cpp).
#include <algorithm>

#include "ui/centre.h"
#include "ui/window.h"

namespace ui {

// Each builder starts from a default Element and sets only what its kind uses, so a field left out
// here keeps the default declared with Element.
Element area(int row, int col, int rows, int cols, int attr) {
  Element e;
  e.kind = Element::Kind::Area;
  e.row = row, e.col = col, e.rows = rows, e.cols = cols, e.attr = attr;
  return e;
}

// The count `down` is stored in rows; framed() relies on it to draw a whole side of a box as a
// single one-character text.
Element text(int row, int col, std::string s, int attr, int down) {
  Element e;
  e.kind = Element::Kind::Text;
  e.row = row, e.col = col, e.rows = down, e.attr = attr;
  e.text = std::move(s);
  return e;
}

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

// Built through display() so that the two kinds carry the same fields; only the kind differs.
Element entry(int row, int col, std::string picture, Binding var, int attr) {
  Element e = display(row, col, std::move(picture), std::move(var), attr);
  e.kind = Element::Kind::Entry;
  return e;
}

// An entry with an empty picture and an empty Binding, so no variable stands behind it.
Element stop(int row, int col) { return entry(row, col, "", Binding{}); }

Element menu(Binding choice, std::vector<MenuItem> items) {
  Element e;
  e.kind = Element::Kind::Menu;
  e.var = std::move(choice);
  e.items = std::move(items);
  // Reads e.items because `items` has already been moved from. An empty menu keeps the default
  // position.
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

Element repeat(int rows, int cols, int row_step, int col_step, std::vector<Element> children) {
  Element e;
  e.kind = Element::Kind::Repeat;
  e.rows = rows, e.cols = cols, e.row_step = row_step, e.col_step = col_step;
  e.children = std::move(children);
  return e;
}

namespace {
// The line characters of a frame.
struct Frame {
  // kSingle and kDouble fill these by position, and all six are char, so a reordering here that is
  // not repeated there would compile and draw the wrong corners.
  char top_left, top_right, bottom_left, bottom_right, horizontal, vertical;
};
constexpr Frame kSingle{cp437::TopLeft,    cp437::TopRight,   cp437::BottomLeft,
                        cp437::BottomRight, cp437::Horizontal, cp437::Vertical};
constexpr Frame kDouble{cp437::DoubleTopLeft,     cp437::DoubleTopRight,   cp437::DoubleBottomLeft,
                        cp437::DoubleBottomRight, cp437::DoubleHorizontal, cp437::DoubleVertical};

// Both corners are inclusive: columns 10 to 29 give w = 20. c2 must not be less than c1, since
// front() and back() need a non-empty string.
std::vector<Element> framed(int r1, int c1, int r2, int c2, int attr, const Frame& f, std::string_view title) {
  const int w = c2 - c1 + 1;
  std::string top(std::size_t(w), f.horizontal), bottom = top;
  top.front() = f.top_left, top.back() = f.top_right;
  bottom.front() = f.bottom_left, bottom.back() = f.bottom_right;
  // The 4 spare columns hold two corners and two tees: an 8-character title needs w of at least
  // 12. A longer title is left out whole, not cut.
  if (!title.empty() && int(title.size()) + 4 <= w) {
    std::size_t at = std::size_t(centred_start(title, w, 0));
    top.replace(at, title.size(), title);
    top[at - 1] = cp437::TeeLeft;
    top[at + title.size()] = cp437::TeeRight;
  }
  std::vector<Element> es;
  es.push_back(area(r1, c1, r2 - r1 + 1, w, attr));
  es.push_back(text(r1, c1, top, attr));
  // Sides exist only between the top and bottom rows: rows 5 to 9 give 3 rows starting at 6, while
  // a box two rows high has none.
  if (r2 - r1 > 1) {
    es.push_back(text(r1 + 1, c1, std::string(1, f.vertical), attr, r2 - r1 - 1));
    es.push_back(text(r1 + 1, c2, std::string(1, f.vertical), attr, r2 - r1 - 1));
  }
  es.push_back(text(r2, c1, bottom, attr));
  return es;
}
}  // namespace

std::vector<Element> box(int r1, int c1, int r2, int c2, int attr, std::string_view title) {
  return framed(r1, c1, r2, c2, attr, kSingle, title);
}

std::vector<Element> double_box(int r1, int c1, int r2, int c2, int attr) {
  return framed(r1, c1, r2, c2, attr, kDouble, "");
}

// The shadow lies one row and one column outside the box. For rows 5 to 9 and columns 10 to 29,
// the right strip is column 30, rows 6 to 9, and the bottom strip is row 10, columns 11 to 30,
// which takes in the corner. A box one row high gets only the bottom strip.
std::vector<Element> shadow(int r1, int c1, int r2, int c2, int attr) {
  std::vector<Element> es;
  if (r2 > r1) es.push_back(text(r1 + 1, c2 + 1, std::string(1, cp437::FullBlock), attr, r2 - r1));
  es.push_back(text(r2 + 1, c1 + 1, std::string(std::size_t(c2 - c1 + 1), cp437::UpperHalf), attr));
  return es;
}

// Returns the definition itself so calls can be chained; elements stay in the order they were
// added.
ScreenDef& ScreenDef::add(Element e) {
  elements.push_back(std::move(e));
  return *this;
}

ScreenDef& ScreenDef::add(std::vector<Element> es) {
  for (auto& e : es) elements.push_back(std::move(e));
  return *this;
}

// Row and column are chosen independently. Clamping the size first ensures that the centred
// fallback has a window no larger than the screen to place.
Area place_window(int rows, int cols, const Area& near) {
  rows = std::clamp(rows, 1, kRows);
  cols = std::clamp(cols, 1, kCols);
  Area a{1, 1, rows, cols};
  const int below = near.row + near.rows;
  // Below `near` is preferred, then directly above, then centred. If kRows were 25 and `near` were
  // row 20 alone, 5 rows would not fit from 21 to 25 only if one more were asked for: 6 rows go
  // above, at 14 to 19.
  if (below + rows - 1 <= kRows)
    a.row = below;
  else if (near.row - rows >= 1)
    a.row = near.row - rows;
  else
    a.row = centred_start(rows, kRows);
  // Lines up with the left edge of `near` when the width fits; otherwise the window ends in the
  // column just before `near`, or is centred when that side is too narrow as well.
  if (near.col + cols - 1 <= kCols)
    a.col = near.col;
  else if (near.col - cols >= 1)
    a.col = near.col - cols;
  else
    a.col = centred_start(cols, kCols);
  return a;
}

}  // namespace ui
