#pragma once
// The "Program Stop" box: a failure nobody handles is shown with its message; Esc ends the program
// (throws EndProgram with status 1), Enter returns to the caller, which goes on.
#include <string>

namespace tamarind {
void program_stop_box(const std::string& message);
}
