#include "common/notice_box.h"

#include <cstdio>

#include "ui/screen.h"
#include "ui/window.h"

namespace tamarind {
namespace {
constexpr char kTopLeft = '\xC9', kTopRight = '\xBB', kBottomLeft = '\xC8', kBottomRight = '\xBC',
               kHorizontal = '\xCD', kVertical = '\xBA';
}

void notice_box(int row, int col, int rows, int cols, int attr, const std::vector<std::string>& lines) {
  ui::ScreenDef def{.rows = rows, .cols = cols, .row = row, .col = col, .attr = attr};
  std::string top(std::size_t(cols), kHorizontal), bottom = top;
  top.front() = kTopLeft, top.back() = kTopRight;
  bottom.front() = kBottomLeft, bottom.back() = kBottomRight;
  def.add(ui::area(1, 1, rows, cols, attr)).add(ui::text(1, 1, top, attr)).add(ui::text(rows, 1, bottom, attr));
  def.add(ui::text(2, 1, std::string(1, kVertical), attr, rows - 2))
      .add(ui::text(2, cols, std::string(1, kVertical), attr, rows - 2));
  // The lines sit one blank row apart, centred down and across the inside of the border.
  const int used = int(lines.size()) * 2 - 1;
  int r = 2 + (rows - 2 - used) / 2;
  for (const std::string& l : lines) {
    std::string s = l.substr(0, std::size_t(cols - 4));
    def.add(ui::text(r, (cols - int(s.size())) / 2 + 1, s, attr));
    r += 2;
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
