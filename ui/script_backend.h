#pragma once
// A backend for tests: keys come from a script, beeps and frames are counted. Checks placed between the
// keys run when the accept call reaches them, so a test can look at the screen in the middle of a session.
// When the script runs out and the program waits for a key, ScriptExhausted is thrown: a test never hangs.
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <variant>
#include <vector>
#include <deque>

#include "ui/backend.h"

namespace ui {

struct ScriptExhausted : std::runtime_error {
  ScriptExhausted() : std::runtime_error("key script exhausted") {}
};

class ScriptBackend : public Backend {
 public:
  ScriptBackend() = default;
  ScriptBackend(std::initializer_list<int> ks) { keys(ks); }

  ScriptBackend& keys(std::initializer_list<int> ks);
  ScriptBackend& key(int k);
  ScriptBackend& text(std::string_view s);  // one key per character
  ScriptBackend& check(std::function<void()> f);

  void present(const CellBuffer& screen, const CursorState& cursor) override;
  int read_key(int timeout_ms) override;
  void beep() override { ++beeps; }

  bool done() const { return script_.empty(); }

  int beeps = 0;
  int frames = 0;
  CellBuffer last_frame;
  CursorState last_cursor;

 private:
  std::deque<std::variant<int, std::function<void()>>> script_;
};

}  // namespace ui
