#pragma once
#include "ui/backend.h"

namespace tamarind {

// The wait for records held by another station, in seconds.
inline constexpr int kHoldWaitSeconds = 60;

// The start-up procedure on the terminal: opens the files and runs the main menu until the operator quits.
// Returns the process exit status (1 without a terminal).
int run();
// The same on a given backend (tests run the whole program on a script).
int run(ui::Backend& backend);

}  // namespace tamarind
