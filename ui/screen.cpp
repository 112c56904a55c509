/*
 * Drawing here changes only the cell buffer and cursor in memory; the backend sees them when
 * present() hands them over. read_key() presents before it waits, so a caller can draw and then
 * simply ask for a key. peek_key() parks a key it has fetched in pending_, where the next
 * read_key() finds it before asking the backend.
 */
#include "ui/screen.h"

#include <algorithm>
#include <stdexcept>

namespace ui {

Screen& screen() {
  static Screen s;
  return s;
}

void Screen::present() {
  if (backend_) backend_->present(cells, cursor);
}

int Screen::read_key() {
  present();
  if (!pending_.empty()) {
    int k = pending_.front();
    pending_.pop_front();
    return k;
  }
  if (!backend_) throw std::logic_error("no keyboard");
  for (;;) {
    int k = backend_->read_key(-1);
    if (k >= 0) return k;
  }
}

int Screen::peek_key() {
  if (!pending_.empty()) return pending_.front();
  if (!backend_) return 0;
  present();
  // A timeout of 0 makes the backend answer at once, with a negative value when no key is there.
  int k = backend_->read_key(0);
  if (k < 0) return 0;
  pending_.push_back(k);
  return k;
}

void Screen::beep() {
  if (backend_) backend_->beep();
}

void Screen::blank(int row, int col, int rows, int cols, int attr) {
  // Cells are tested one by one, so a rectangle may hang over an edge and just its visible part
  // changes.
  for (int r = row; r < row + rows; ++r)
    for (int c = col; c < col + cols; ++c)
      if (CellBuffer::inside(r, c)) cells.at(r, c) = Cell{' ', std::uint8_t(attr)};
}

void Screen::paint(int row, int col, int rows, int cols, int attr) {
  for (int r = row; r < row + rows; ++r)
    for (int c = col; c < col + cols; ++c)
      if (CellBuffer::inside(r, c)) cells.at(r, c).attr = std::uint8_t(attr);
}

void Screen::scroll(int row, int col, int rows, int cols, int n, int attr) {
  if (n == 0 || rows <= 0) return;
  auto copy_row = [&](int to, int from) {
    for (int c = col; c < col + cols; ++c)
      if (CellBuffer::inside(to, c) && CellBuffer::inside(from, c)) cells.at(to, c) = cells.at(from, c);
  };
  // A shift beyond the area's height is cut to it: 5 rows with n = 9 give k = 5, so no row is
  // copied and all five are blanked.
  int k = std::min(std::abs(n), rows);
  if (n > 0) {
    // Top-down, so a row is read before it is overwritten: with rows 1 to 5 and k = 2, row 3 goes
    // to 1, 4 to 2, 5 to 3.
    for (int r = row; r + k < row + rows; ++r) copy_row(r, r + k);
    blank(row + rows - k, col, k, cols, attr);
  } else {
    // Bottom-up for the same reason, as the targets now lie below their sources.
    for (int r = row + rows - 1; r - k >= row; --r) copy_row(r, r - k);
    blank(row, col, k, cols, attr);
  }
}

void Screen::write(int row, int col, std::string_view text, int attr) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    int c = col + int(i);
    if (!CellBuffer::inside(row, c)) continue;
    Cell& cell = cells.at(row, c);
    cell.ch = static_cast<std::uint8_t>(text[i]);
    if (attr >= 0) cell.attr = std::uint8_t(attr);
  }
}

void Screen::place_cursor(int row, int col) {
  cursor.row = std::clamp(row, 1, kRows);
  cursor.col = std::clamp(col, 1, kCols);
  cursor.visible = true;
  last_area = Area{cursor.row, cursor.col, 1, 1};
}

void Screen::reset() {
  // The backend stays attached; it is the one member left as it was.
  cells = CellBuffer{};
  cursor = CursorState{};
  last_area = Area{};
  insert = false;
  pending_.clear();
  default_attr_ = -1;
}

}  // namespace ui
