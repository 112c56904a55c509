#pragma once
// The in-memory text screen: 25 rows of 80 cells, each a CP437 character and a PC text attribute
// (low nibble foreground 0-15, high nibble background 0-7; bit 7 is never used for blinking here).
#include <array>
#include <cstdint>

#include "ui/palette.h"

namespace ui {

inline constexpr int kRows = 25;
inline constexpr int kCols = 80;

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = colour::plain;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// Rows and columns are 1-based everywhere outside this struct, as the screens count them.
struct CellBuffer {
  std::array<std::array<Cell, kCols>, kRows> cells{};

  Cell& at(int row, int col) { return cells[row - 1][col - 1]; }
  const Cell& at(int row, int col) const { return cells[row - 1][col - 1]; }
  static bool inside(int row, int col) { return row >= 1 && row <= kRows && col >= 1 && col <= kCols; }
  friend bool operator==(const CellBuffer&, const CellBuffer&) = default;
};

}  // namespace ui
