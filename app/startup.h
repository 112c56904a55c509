#pragma once
#include <memory>

#include "ui/backend.h"

namespace tamarind {

// The wait for records held by another station, in seconds.
inline constexpr int kHoldWaitSeconds = 60;

// Makes the display and keyboard the program runs on (the terminal).
using BackendFactory = std::unique_ptr<ui::Backend> (*)();
void set_backend_factory(BackendFactory f);

// The start-up procedure: opens the files and runs the main menu until the operator quits.
// Returns the process exit status. Without a backend factory it reports that and returns 1.
int run();
// The same on a given backend (tests run the whole program on a script).
int run(ui::Backend& backend);

}  // namespace tamarind
