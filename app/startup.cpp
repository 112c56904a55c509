#include "app/startup.h"

#include <cstdio>

#include "app/open_files.h"
#include "app/procedures.h"
#include "app/program_stop.h"
#include "app/unwind.h"
#include "store/stop.h"
#include "ui/screen.h"

namespace tamarind {
namespace {
BackendFactory g_factory = nullptr;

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

void set_backend_factory(BackendFactory f) { g_factory = f; }

int run(ui::Backend& backend) {
  Session session(backend);
  ui::Screen& s = ui::screen();
  try {
    s.set_colors(7, 0);  // light grey on black
    s.blank_all();
    G_OPENFILES();
    s.reset_colors();
    MAIN();
  } catch (const EndProgram& e) {
    return e.status;
  }
  return 0;
}

int run() {
  if (!g_factory) {
    std::fputs("tamarind: no terminal available\n", stderr);
    return 1;
  }
  std::unique_ptr<ui::Backend> backend = g_factory();
  if (!backend) return 1;
  return run(*backend);
}

}  // namespace tamarind
