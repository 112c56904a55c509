#pragma once
// A failure the procedures do not handle ends in the "Program Stop" box. The store knows nothing of screens:
// it calls the stop handler, which the application sets at start-up. The handler returns when the operator
// chose to go on (Enter) and ends the program (by throwing) when the operator chose Esc.
#include <string>

namespace store {

using StopHandler = void (*)(const std::string& message);
void set_stop_handler(StopHandler h);
// Reports a failure; without a handler the message goes to stderr and the program goes on.
void program_stop(const std::string& message);

}  // namespace store
