// The barcode window: collects the product code, the height, the passes, the number of labels and the
// printer, and prints the labels on Enter at the pause. The values stay as typed while the window is open.
#include <string>
#include <string_view>

#include "reports/reports.h"
#include "output/report_output.h"
#include "reports/barcode.h"
#include "store/value.h"
#include "ui/centre.h"
#include "ui/keys.h"
#include "ui/palette.h"
#include "ui/screen.h"
#include "ui/window.h"

namespace tamarind {
namespace {

// A prompt from column 19, filled with dots up to the colon in column 46.
ui::Element prompt(int row, std::string_view text) {
  std::string s(text);
  s.resize(27, '.');
  return ui::text(row, 19, s + ":");
}

}  // namespace

void BARTEST() {
  store::Str<9> code;
  store::Str<6> type{std::string_view("3of9")};
  int height = 3, passes = 1, labels = 0;
  store::Str<4> printer{std::string_view("LPT1")};

  ui::ScreenDef def{.attr = ui::colour::panel};
  def.add(ui::box(1, 1, 25, 80, ui::colour::panel))
      .add(ui::box(6, 16, 18, 65, ui::colour::panel))
      .add(ui::string(7, 28, 25))
      .add(prompt(9, "Enter Product Code"))
      .add(prompt(11, "Code Type"))
      .add(prompt(12, "Enter Barcode Height"))
      .add(prompt(13, "Enter Number Of Passes"))
      .add(prompt(14, "Number of Labels to Print."))
      .add(prompt(15, "Select Printer Device"))
      .add(ui::stop())
      .add(ui::entry(9, 47, "@s9", code))
      .add(ui::menu(type, {ui::MenuItem{11, 48, "3of9"}}))
      .add(ui::entry(12, 48, "@n2", height))
      .add(ui::entry(13, 48, "@n2", passes))
      .add(ui::entry(14, 48, "@n3", labels))
      .add(ui::menu(printer, {ui::MenuItem{15, 48, "LPT1"}, ui::MenuItem{15, 54, "LPT2"}}))
      .add(ui::pause(17, 30, "Press Enter when Ready"));
  enum { FirstStop = 1, Code = 2, Pause = 8 };
  constexpr int kMessage = 1;

  ui::Window w(def);
  for (;;) {
    w.put(kMessage, "");
    if (!w.accept_loop({ui::key::Esc}) || w.key() == ui::key::Esc) return;
    if (w.field() == FirstStop) {
      w.select(Code);
    } else if (w.field() == Pause) {
      w.put(kMessage, ui::centred("Printing ...", 25));
      ui::screen().present();
      reports::bartest_print(printer.trimmed(), device_opener(), code.str(), height, passes, labels);
      w.select(Code);
    }
  }
}

}  // namespace tamarind
