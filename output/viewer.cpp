// The report viewer screen: rows 1 to 24 show the text from the top line and the column offset on, row 25
// the status line and the free memory. The file is indexed once, then each page reads only its own lines;
// a key that moves nothing draws nothing. Leaving deletes the file.
#include <cstdio>
#include <string>

#include "common/notice_box.h"
#include "output/report_output.h"
#include "output/viewer_index.h"
#include "output/report.h"
#include "ui/keys.h"
#include "ui/palette.h"
#include "ui/screen.h"
#include "ui/window.h"

namespace tamarind {
namespace {

// Free memory in bytes as the system reports it (MemAvailable), 0 when it cannot be read.
long long free_memory() {
  std::FILE* f = std::fopen("/proc/meminfo", "r");
  if (!f) return 0;
  long long kb = 0;
  char line[256];
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "MemAvailable: %lld kB", &kb) == 1) break;
  std::fclose(f);
  return kb * 1024;
}

void show_memory() {
  ui::screen().write(25, 68, reports::format_report_field("@n12", 12, free_memory()), ui::colour::status_line);
}

}  // namespace

void VIEWFILE(const std::string& name) {
  std::optional<app::ViewerModel> model = app::ViewerModel::open(station_file(name));
  if (!model) {
    notice_box(9, 23, 9, 37, ui::colour::warning, {"File Not Found!", "Press any key to Return..."});
    return;
  }
  ui::ScreenDef def{.attr = ui::colour::viewer_text};
  def.add(ui::area(1, 1, 24, 80, ui::colour::viewer_text))
      .add(ui::area(25, 1, 1, 80, ui::colour::status_line))
      .add(ui::text(25, 64, "Mem:"));
  ui::Window w(def);
  ui::Screen& screen = ui::screen();
  screen.hide_cursor();
  show_memory();

  // A key pressed while indexing is taken: Esc stops the index there, Ctrl-Esc (Ctrl-C) leaves the viewer at
  // once, any other key is dropped.
  bool leave_now = false;
  model->index([&](std::uint64_t) {
    show_memory();
    while (const int k = screen.peek_key()) {
      screen.read_key();
      if (k == ui::key::Esc) return true;
      if (k == ui::key::CtrlEsc || k == ui::key::ctrl('C')) return leave_now = true;
    }
    return false;
  });

  auto draw = [&] {
    const auto rows = model->page();
    for (int r = 0; r < app::ViewerModel::kRows; ++r)
      screen.write(r + 1, 1, rows[std::size_t(r)], ui::colour::viewer_text);
    screen.write(25, 1, model->status(name), ui::colour::status_line);
  };
  if (!leave_now) draw();
  while (!leave_now) {
    const app::ViewMove move = model->key(screen.read_key());
    if (move == app::ViewMove::Leave) break;
    if (move == app::ViewMove::Changed) draw();
  }
  model->leave();  // a file that cannot be deleted is left as it is
}

}  // namespace tamarind
