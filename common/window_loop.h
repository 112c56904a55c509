#pragma once
// The accept loop of the windows whose first field is a zero-width stop catching Esc: the device choice,
// the date range, the confirmations, the code windows and the menus.
#include <functional>

#include "ui/window.h"

namespace tamarind {

// Runs `w` until it is left. Ctrl-Esc anywhere leaves; Esc on the first stop leaves too, unless `on_esc`
// is given and returns false (the window then goes on where `on_esc` put it). When `done` is not 0,
// completing that field sets the action code to 0 and leaves. Every other completed field goes to
// `on_field` with its number; it returns false to leave the window.
void window_loop(ui::Window& w, int done, const std::function<bool(int field)>& on_field,
                 const std::function<bool()>& on_esc = {});

}  // namespace tamarind
