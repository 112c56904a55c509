#pragma once

namespace tamarind {
// The start-up procedure: opens the files and runs the main menu until the operator quits.
// Returns the process exit status.
int run();
}  // namespace tamarind
