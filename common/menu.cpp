// The loop every menu screen runs.
#include "common/menu.h"

#include "common/unwind.h"
#include "common/window_loop.h"
#include "store/value.h"
#include "ui/keys.h"
#include "ui/window.h"

namespace tamarind {

// Completed fields arrive by number: the second stop steers between the first stop and the menu,
// and the menu field runs an item. The stops must be added before the menu, or the enum's numbers
// no longer match.
void menu_loop(ui::ScreenDef def, int col, int attr, int highlight, const std::vector<MenuEntry>& items,
               MenuEsc esc) {
  store::Str<32> choice;  // the chosen item's text; empty, so the highlight starts on the first item
  std::vector<ui::MenuItem> mi;
  for (const MenuEntry& it : items) mi.push_back(ui::MenuItem{it.row, col, it.text, attr, highlight});
  def.add(ui::stop()).add(ui::stop()).add(ui::menu(choice, mi));
  enum { FirstStop = 1, PreMenu = 2, Menu = 3 };

  ui::Window w(def);
  ui::screen().hide_cursor();
  window_loop(
      w, 0,
      [&](int field) {
        // Esc here goes on to the first stop, where window_loop calls the Esc handler below; any
        // other key enters the menu.
        if (field == PreMenu) {
          w.select(w.key() == ui::key::Esc ? FirstStop : Menu);
          return true;
        }
        // choice() counts from 1, so choice 1 is items[0].
        const MenuEntry& it = items[std::size_t(w.choice() - 1)];
        if (it.run) {
          it.run();
          w.select(Menu);
          return true;
        }
        // In a Beeps menu the item without a procedure unwinds with exit status 0; elsewhere false
        // makes window_loop return.
        if (esc == MenuEsc::Beeps) throw EndProgram{0};
        return false;
      },
      [&] {
        if (esc == MenuEsc::Leaves) return true;
        ui::screen().beep();
        w.select(Menu);
        return false;
      });
}

}  // namespace tamarind
