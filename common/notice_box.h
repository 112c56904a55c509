#pragma once
// A small message window with a double-line border: its lines centred one blank row apart (a line wider
// than the box is wrapped at blanks onto the rows below, the box growing when it must), then a wait for any
// key. The window puts back what it covered when the key comes.
#include <string>
#include <vector>

namespace tamarind {

void notice_box(int row, int col, int rows, int cols, int attr, const std::vector<std::string>& lines);

}  // namespace tamarind
