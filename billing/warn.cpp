/*
 * Beeps, then shows the lines in an alert box sized for them: two lines give seven rows.
 */
#include "billing/warn.h"

#include "common/notice_box.h"
#include "ui/palette.h"
#include "ui/screen.h"

namespace tamarind::invoice {

void warn(const std::vector<std::string>& lines) {
  if (lines.empty()) return;
  ui::screen().beep();
  notice_box(9, 12, 3 + 2 * int(lines.size()), 58, ui::colour::alert, lines);
}

}  // namespace tamarind::invoice
