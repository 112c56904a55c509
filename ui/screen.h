#pragma once
// The one screen of the program: the cell buffer, the cursor, the default colours and the keyboard, over
// a backend (the terminal, or a script in tests). Rows and columns are 1-based and absolute here.
#include <deque>
#include <string_view>

#include "ui/backend.h"
#include "ui/cells.h"

namespace ui {

// A rectangle of the screen; the area the cursor was last on decides where a window without a fixed
// position opens.
struct Area {
  int row = 1, col = 1, rows = 1, cols = 1;
};

class Screen {
 public:
  CellBuffer cells;
  CursorState cursor;
  Area last_area;     // field or area the cursor was last on
  bool insert = false;  // entries type over the text unless Ins switched to inserting

  void set_backend(Backend* b) { backend_ = b; }
  Backend* backend() const { return backend_; }

  // Shows the buffer and waits for the next key (keys peeked at come first).
  int read_key();
  // The code of the next key waiting, 0 when none; the key stays waiting.
  int peek_key();
  // 150 Hz for 16 hundredths of a second.
  void beep();
  void present();

  // Default colours: while set, blanking and newly opened windows use them instead of the colours of
  // their definitions.
  void set_colors(int fg, int bg) { default_attr_ = (fg & 0x0F) | ((bg & 0x07) << 4); }
  void reset_colors() { default_attr_ = -1; }
  int default_attr() const { return default_attr_; }
  // The colour blanking uses: the default colours, else `fallback`.
  int blank_attr(int fallback) const { return default_attr_ >= 0 ? default_attr_ : fallback; }

  void blank(int row, int col, int rows, int cols, int attr);
  void blank_all() { blank(1, 1, kRows, kCols, blank_attr(colour::plain)); }
  // Moves the area's contents up (n > 0) or down (n < 0) by |n| rows; the rows uncovered are blanked
  // in `attr`.
  void scroll(int row, int col, int rows, int cols, int n, int attr);
  // Writes text from (row, col), clipped to the screen; attr < 0 keeps each cell's colour.
  void write(int row, int col, std::string_view text, int attr = -1);
  void paint(int row, int col, int rows, int cols, int attr);

  void place_cursor(int row, int col);
  void hide_cursor() { cursor.visible = false; }
  void show_cursor() { cursor.visible = true; }

  // Empties the screen for a fresh start (tests): cells, cursor, colours, pending keys.
  void reset();

 private:
  Backend* backend_ = nullptr;
  std::deque<int> pending_;
  int default_attr_ = -1;
};

Screen& screen();

}  // namespace ui
