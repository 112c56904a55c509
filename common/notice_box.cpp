#include "common/notice_box.h"

#include <algorithm>
#include <cstdio>

#include "ui/centre.h"
#include "ui/screen.h"
#include "ui/window.h"

namespace tamarind {
namespace {
constexpr char kTopLeft = '\xC9', kTopRight = '\xBB', kBottomLeft = '\xC8', kBottomRight = '\xBC',
               kHorizontal = '\xCD', kVertical = '\xBA';

// A line cut into pieces of at most `width` characters, at blanks where it has them.
std::vector<std::string> wrap(const std::string& line, std::size_t width) {
  std::vector<std::string> pieces;
  std::string_view rest = line;
  while (rest.size() > width) {
    std::size_t cut = rest.rfind(' ', width);
    if (cut == std::string_view::npos || cut == 0) cut = width;
    pieces.emplace_back(rest.substr(0, cut));
    rest.remove_prefix(cut);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  }
  pieces.emplace_back(rest);
  return pieces;
}
}  // namespace

void notice_box(int row, int col, int rows, int cols, int attr, const std::vector<std::string>& lines) {
  // The lines sit one blank row apart, centred down and across the inside of the border; a line too long
  // for the box goes on over the rows below it, and the box grows down (or up, at the bottom of the screen)
  // when they need the room.
  std::vector<std::vector<std::string>> shown;
  int used = -1;
  for (const std::string& l : lines) {
    shown.push_back(wrap(l, std::size_t(std::max(cols - 4, 1))));
    used += int(shown.back().size()) + 1;
  }
  used = std::max(used, 0);
  rows = std::min(std::max(rows, used + 2), ui::kRows);
  row = std::max(1, std::min(row, ui::kRows - rows + 1));

  ui::ScreenDef def{.rows = rows, .cols = cols, .row = row, .col = col, .attr = attr};
  std::string top(std::size_t(cols), kHorizontal), bottom = top;
  top.front() = kTopLeft, top.back() = kTopRight;
  bottom.front() = kBottomLeft, bottom.back() = kBottomRight;
  def.add(ui::area(1, 1, rows, cols, attr)).add(ui::text(1, 1, top, attr)).add(ui::text(rows, 1, bottom, attr));
  def.add(ui::text(2, 1, std::string(1, kVertical), attr, rows - 2))
      .add(ui::text(2, cols, std::string(1, kVertical), attr, rows - 2));
  int r = ui::centred_start(std::min(used, rows - 2), rows - 2, 2);
  for (const auto& pieces : shown) {
    for (const std::string& s : pieces) {
      if (r < rows) def.add(ui::text(r, ui::centred_start(s, cols), s, attr));
      ++r;
    }
    ++r;
  }
  ui::Window w(def);
  ui::Screen& screen = ui::screen();
  if (!screen.backend()) {  // no keyboard to wait on (a batch run): the message goes to the error stream
    for (const std::string& l : lines) std::fprintf(stderr, "%s\n", l.c_str());
    return;
  }
  screen.hide_cursor();
  screen.read_key();
}

}  // namespace tamarind
