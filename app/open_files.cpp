#include "app/open_files.h"

#include <string>
#include <vector>

#include "common/notice_box.h"
#include "common/program_stop.h"
#include "store/open_all.h"
#include "ui/centre.h"
#include "ui/palette.h"
#include "ui/screen.h"

namespace tamarind {
namespace {
// Row 25 carries the progress; the "Program Stop" box the files that cannot be opened.
class ScreenView : public store::OpenAllView {
 public:
  void sharing(const std::string& base) override { show("SHARING FILE: " + base); }
  void rebuilding(const std::string& base) override {
    ui::screen().set_colors(0, 7);  // black on light grey
    show("REBUILDING KEY FILES FOR " + base);
  }
  void rebuilt() override {
    ui::Screen& s = ui::screen();
    s.set_colors(7, 0);
    s.blank(25, 1, 1, 80, s.blank_attr(ui::colour::plain));
  }
  // Memos lost are the operator's to know before work goes on: a box that waits for a key.
  void memos_repaired(const std::string& base, std::uint32_t kept, std::uint32_t lost) override {
    ui::screen().beep();
    std::vector<std::string> lines{"The memo file " + base + ".MEM is repaired.",
                                   "Memos kept: " + std::to_string(kept) + ", lost: " + std::to_string(lost)};
    if (lost) lines.push_back("The records whose memo was lost are kept without it.");
    lines.push_back("Press any key to go on");
    notice_box(8, 11, 9, 60, ui::colour::alert, lines);
  }
  void stop(const std::string& message) override { program_stop_box(message); }
  void done() override { ui::screen().blank_all(); }

 private:
  static void show(const std::string& text) {
    ui::Screen& s = ui::screen();
    s.write(25, 1, ui::centred(text, ui::kCols), s.blank_attr(ui::colour::plain));
    s.present();
  }
};
}  // namespace

void G_OPENFILES() {
  ScreenView view;
  store::open_all(view);
}
}  // namespace tamarind
