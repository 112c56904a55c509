/*
 * Shows a failure message in a centred alert box and loops on its pause until a key either returns
 * or throws EndProgram.
 */
#include "common/program_stop.h"

#include <algorithm>

#include "common/unwind.h"
#include "ui/centre.h"
#include "ui/keys.h"
#include "ui/palette.h"
#include "ui/window.h"

namespace tamarind {

void program_stop_box(const std::string& message) {
  const std::string prompt = "Press Esc to quit program, Enter to continue";
  // The box is six columns wider than its text, so a longer message would overrun the screen.
  const std::string msg = message.substr(0, std::size_t(ui::kCols - 6));
  const int width = std::max(int(prompt.size()), int(msg.size())) + 6;
  const int attr = ui::colour::alert;
  ui::ScreenDef def{.rows = 7, .cols = width, .row = 9, .col = ui::centred_start(width, ui::kCols), .attr = attr};
  def.add(ui::box(1, 1, 7, width, attr, "Program Stop"))
      .add(ui::stop())
      .add(ui::text(3, ui::centred_start(msg, width), msg))
      .add(ui::pause(5, ui::centred_start(prompt, width), prompt));
  ui::Window w(def);
  ui::screen().hide_cursor();
  for (;;) {
    w.clear_alerts();
    w.accept();
    // Field 1 is the stop before the pause: Esc backs onto it, and other keys landing there loop
    // again.
    if (w.field() == 1) {
      if (w.key() == ui::key::Esc) throw EndProgram{1};
    } else {
      return;  // the pause was answered with Enter
    }
  }
}

}  // namespace tamarind
