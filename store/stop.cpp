/*
 * Passes a failure message to the one handler set for the process, or to stderr without one.
 */
#include "store/stop.h"

#include <cstdio>

namespace store {
namespace {
StopHandler g_handler = nullptr;
}
void set_stop_handler(StopHandler h) { g_handler = h; }
void program_stop(const std::string& message) {
  if (g_handler)
    g_handler(message);
  else
    std::fprintf(stderr, "Program Stop: %s\n", message.c_str());
}
}  // namespace store
