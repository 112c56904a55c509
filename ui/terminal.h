#pragma once
// The real terminal: the cell buffer drawn with plain ANSI sequences, the keyboard read in raw mode
// through the key decoder.
#include <memory>
#include <string>
#include <string_view>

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

// The bytes that switch the terminal into the program's modes and back; `keyboard_restore` (the restore of
// KeyboardModes below) goes first on the way back, while the alternate screen is still on.
std::string terminal_setup_sequence();
std::string terminal_restore_sequence(std::string_view keyboard_restore = {});

// The queries sent at start-up to learn how the terminal can report Ctrl-Esc and Ctrl-Enter: the kitty
// keyboard flags, the xterm modifyOtherKeys level, and last the primary device attributes, which every
// terminal answers, so that the answers are known to be complete.
inline constexpr std::string_view kKeyboardQuery = "\x1b[?u\x1b[?4m\x1b[c";
// True once `replies` holds the answer to the last query.
bool keyboard_replies_complete(std::string_view replies);

// The keyboard modes to ask for, from the terminal's replies to kKeyboardQuery (whatever part of them
// arrived). A terminal that answers for the kitty protocol gets its "disambiguate escape codes" flag added
// to the flags it has; any other gets xterm modifyOtherKeys level 2, at which Ctrl-Esc is reported (level 1
// sends a bare ESC for it), unless it reports that level or a higher one already. `restore` undoes exactly
// what `enable` changed.
struct KeyboardModes {
  std::string enable, restore;
};
KeyboardModes keyboard_modes(std::string_view replies);

// The request that asks an xterm-like terminal to resize its text area (ignored where not allowed).
std::string resize_request(int rows, int cols);

// A file or directory removed when the program ends: at exit and on the fatal signals the terminal
// handles, in the reverse order of the calls (a directory after the files in it), by the process that
// asked only.
void remove_when_program_ends(const std::string& path);

// The terminal on standard input and output, in raw mode with the alternate screen until destroyed (or the
// program exits, or SIGTERM/SIGHUP arrives). Only one may exist at a time.
//
// While the window is smaller than 80x25 the screen shows a request to enlarge it (after asking the
// terminal for that size), every key is dropped, and Ctrl-C (or Ctrl-Esc) ends the program at once, with
// exit status 0: nothing is being written at a key read, and a print job not yet closed is not printed.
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
