#pragma once
// The real terminal: the cell buffer drawn with plain ANSI sequences, the keyboard read in raw mode
// through the key decoder.
#include <memory>
#include <string>

#include "ui/backend.h"
#include "ui/cells.h"

namespace ui {

struct RenderOptions {
  bool utf8 = true;      // CP437 as Unicode; otherwise as ASCII stand-ins
  bool colours16 = true;  // bright colours as SGR 90-97/100-107; otherwise bright foreground as bold
};

// Turns frames into the bytes that bring a terminal from the last frame to the new one. The first frame
// (and the first after invalidate()) clears the terminal and draws every cell; later frames send only the
// cells that changed. Works on strings, so tests can feed the bytes to an emulator.
class Renderer {
 public:
  explicit Renderer(RenderOptions options = {}) : options_(options) {}
  std::string frame(const CellBuffer& screen, const CursorState& cursor);
  void invalidate() { valid_ = false; }
  const RenderOptions& options() const { return options_; }

 private:
  void move_to(std::string& out, int row, int col);
  void set_attr(std::string& out, std::uint8_t attr);
  void put_char(std::string& out, std::uint8_t ch);

  RenderOptions options_;
  bool valid_ = false;
  CellBuffer last_{};
  CursorState last_cursor_{};
  int row_ = 0, col_ = 0;  // terminal cursor, 0 = unknown
  int attr_ = -1;          // attribute in effect, -1 = unknown
};

// True when the locale (LC_ALL, LC_CTYPE, LANG) uses UTF-8.
bool locale_is_utf8();

// The bytes that switch the terminal into the program's modes and back. `extended_keys` adds the
// modifyOtherKeys and kitty keyboard requests (left out on the Linux console).
std::string terminal_setup_sequence(bool extended_keys);
std::string terminal_restore_sequence(bool extended_keys);

// The terminal on standard input and output, in raw mode with the alternate screen until destroyed (or the
// program exits, or SIGTERM/SIGHUP arrives). Only one may exist at a time.
class Terminal : public Backend {
 public:
  Terminal();  // throws std::runtime_error when standard input or output is not a terminal
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  void present(const CellBuffer& screen, const CursorState& cursor) override;
  int read_key(int timeout_ms) override;
  void beep() override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The terminal backend for the program (throws std::runtime_error without a terminal).
std::unique_ptr<Backend> make_terminal_backend();

}  // namespace ui
