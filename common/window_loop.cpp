// The accept loop shared by the stop-guarded windows.
#include "common/window_loop.h"

#include "common/globals.h"
#include "ui/keys.h"

namespace tamarind {

void window_loop(ui::Window& w, int done, const std::function<bool(int field)>& on_field,
                 const std::function<bool()>& on_esc) {
  constexpr int kFirstStop = 1;
  for (;;) {
    if (!w.accept_loop()) return;
    const int field = w.field();
    if (field == kFirstStop) {
      // Without on_esc, Esc leaves at once. Any other key completing the stop simply starts
      // another round.
      if (w.key() == ui::key::Esc && (!on_esc || on_esc())) return;
    } else if (done != 0 && field == done) {
      // The one exit that sets ACTION here; with done 0 it is never taken, and on_field gets the
      // field instead.
      ACTION = kDone;
      return;
    } else if (!on_field(field)) {
      return;
    }
  }
}

}  // namespace tamarind
