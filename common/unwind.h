#pragma once
// Leaving several procedures at once. Neither derives from std::exception, so a handler for ordinary
// errors never swallows them; windows restore the screen as the stack unwinds.
namespace tamarind {

// Leaves every procedure up to the main menu, which starts afresh with the highlight on its first item.
struct RestartMain {};

// Ends the program: caught by the start-up procedure, which returns `status` as the exit status.
struct EndProgram {
  int status = 0;
};

}  // namespace tamarind
