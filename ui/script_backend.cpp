/*
 * Plays back a queue that mixes keys and check functions in the order they were added, and records
 * what is presented. The adding methods return the object itself, so a script can be written as
 * one chain.
 */
#include "ui/script_backend.h"

namespace ui {

ScriptBackend& ScriptBackend::keys(std::initializer_list<int> ks) {
  for (int k : ks) script_.emplace_back(k);
  return *this;
}

ScriptBackend& ScriptBackend::key(int k) {
  script_.emplace_back(k);
  return *this;
}

ScriptBackend& ScriptBackend::text(std::string_view s) {
  // Going through unsigned char keeps bytes from 0x80 up positive; a negative code would read as
  // "no key".
  for (char c : s) script_.emplace_back(int(static_cast<unsigned char>(c)));
  return *this;
}

ScriptBackend& ScriptBackend::check(std::function<void()> f) {
  script_.emplace_back(std::move(f));
  return *this;
}

void ScriptBackend::present(const CellBuffer& screen, const CursorState& cursor) {
  ++frames;
  last_frame = screen;
  last_cursor = cursor;
}

int ScriptBackend::read_key(int timeout_ms) {
  // Checks run only when the program really waits; a peek (timeout 0) sees keys alone.
  while (!script_.empty()) {
    auto& front = script_.front();
    if (auto k = std::get_if<int>(&front)) {
      int v = *k;
      script_.pop_front();
      return v;
    }
    if (timeout_ms >= 0) return -1;
    // Taken off the queue before it runs, so a check that throws is not run again and one that
    // adds steps does not disturb its own entry.
    auto f = std::move(std::get<std::function<void()>>(front));
    script_.pop_front();
    f();
  }
  if (timeout_ms >= 0) return -1;
  throw ScriptExhausted();
}

}  // namespace ui
