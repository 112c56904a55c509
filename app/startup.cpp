#include "app/startup.h"

#include <cstdio>
#include <memory>
#include <stdexcept>

#include "app/cli.h"
#include "app/open_files.h"
#include "app/procedures.h"
#include "common/program_stop.h"
#include "common/unwind.h"
#include "store/file.h"
#include "store/stop.h"
#include "store/value.h"
#include "ui/screen.h"
#include "ui/terminal.h"

namespace tamarind {
namespace {
// Gives the screen its backend and the store its stop handler for as long as the program runs,
// also when a test's script ends in the middle of it.
struct Session {
  explicit Session(ui::Backend& b) {
    ui::screen().set_backend(&b);
    store::set_stop_handler(&program_stop_box);
  }
  ~Session() {
    store::set_stop_handler(nullptr);
    ui::screen().set_backend(nullptr);
  }
};
}  // namespace

int run(ui::Backend& backend) {
  Session session(backend);
  ui::Screen& s = ui::screen();
  try {
    s.set_colors(7, 0);  // light grey on black
    s.blank_all();
    store::set_hold_wait(kHoldWaitSeconds * 10);
    G_OPENFILES();
    s.reset_colors();
    for (;;) {
      try {
        MAIN();
        break;
      } catch (const store::ValueTooLarge& e) {
        // A computed amount that does not fit its field is never stored cut: the operator sees which
        // field, and Enter goes back to the main menu.
        program_stop_box(e.what());
      }
    }
  } catch (const EndProgram& e) {
    return e.status;
  }
  return 0;
}

int run() {
  std::unique_ptr<ui::Backend> backend;
  try {
    backend = ui::make_terminal_backend();
  } catch (const std::runtime_error& e) {
    std::fprintf(stderr, "%s: %s\n", cli::program_name().c_str(), e.what());
    return 1;
  }
  return run(*backend);
}

}  // namespace tamarind
