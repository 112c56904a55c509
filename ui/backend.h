#pragma once
// What the screen engine needs from a display and keyboard: the real terminal is one backend, the scripted
// test backend another.
#include "ui/cells.h"

namespace ui {

struct CursorState {
  int row = 1, col = 1;  // 1-based
  bool visible = false;
};

class Backend {
 public:
  virtual ~Backend() = default;
  // Show the buffer; a backend sends only what changed since the last frame.
  virtual void present(const CellBuffer& screen, const CursorState& cursor) = 0;
  // The next key code, or -1 when none arrives within timeout_ms (a negative timeout waits for ever).
  virtual int read_key(int timeout_ms) = 0;
  virtual void beep() = 0;
};

}  // namespace ui
