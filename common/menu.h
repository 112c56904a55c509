#pragma once
// The menu screens' common loop: two zero-width stops before the menu catch Esc; Enter (or Ctrl-Enter) runs
// the highlighted item and comes back to the menu with the item still highlighted.
#include <vector>

#include "ui/window.h"

namespace tamarind {

struct MenuEntry {
  int row;
  const char* text;
  void (*run)();  // nullptr: the item that leaves the menu (on the main menu: ends the program)
};

// Esc on the menu beeps and stays (the main menu) or leaves it (every other menu).
enum class MenuEsc { Beeps, Leaves };

// Adds the stops and the menu (items at column `col`, in `attr`, highlighted in `highlight`) to `def`, opens
// it and runs it until it is left.
void menu_loop(ui::ScreenDef def, int col, int attr, int highlight, const std::vector<MenuEntry>& items,
               MenuEsc esc);

}  // namespace tamarind
