/*
 * Draws the cell buffer on an ANSI terminal and turns the bytes typed there into key codes.
 * Terminal switches the tty to raw mode, asks for keyboard modes and installs signal handlers;
 * after that present() writes the differences Renderer finds from the last frame, and read_key()
 * polls the input, feeds the decoder and hands out keys from a queue. What must be undone sits in
 * globals, because signal handlers and exit hooks have no Terminal object to ask. That state has
 * to be filled in before the handlers are installed and g_active is set.
 */
#include "ui/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <climits>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "ui/cp437.h"
#include "ui/decoder.h"
#include "ui/keys.h"

namespace ui {
namespace {

// PC colour bits are blue 1, green 2, red 4; ANSI colour numbers are red 1, green 2, blue 4.
int ansi_colour(int pc) { return (pc & 2) | ((pc & 1) << 2) | ((pc & 4) >> 2); }

void append_int(std::string& out, int n) { out += std::to_string(n); }

// Lower-cases ASCII letters first, so "en_US.UTF-8" and "C.utf8" both match.
bool contains_utf8(std::string_view s) {
  std::string lower;
  for (char c : s) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Renderer

void Renderer::move_to(std::string& out, int row, int col) {
  // row_ and col_ hold where the terminal's cursor is believed to be. 0 or -1 stands for unknown
  // and equals no real position, so an unknown position forces a sequence out.
  if (row == row_ && col == col_) return;
  if (row == row_ && col_ > 0 && col > col_) {
    out += "\x1b[";
    // Parameters equal to the default 1 are left out: one column to the right is "ESC [ C", three
    // are "ESC [ 3 C".
    if (col - col_ > 1) append_int(out, col - col_);
    out += 'C';
  } else {
    out += "\x1b[";
    // Home is "ESC [ H", row 5 column 1 is "ESC [ 5 H", and row 1 column 7 needs both numbers,
    // "ESC [ 1 ; 7 H".
    if (row != 1 || col != 1) append_int(out, row);
    if (col != 1) {
      out += ';';
      append_int(out, col);
    }
    out += 'H';
  }
  row_ = row;
  col_ = col;
}

// Sends just the parts of the attribute that differ from attr_, the one the terminal has now. The
// low four bits are the foreground and the bits above them the background; a negative attr_ means
// the terminal's state is unknown.
void Renderer::set_attr(std::string& out, std::uint8_t attr) {
  if (attr == attr_) return;
  const bool c16 = options_.colours16;
  // Foreground 12 is PC red (4) plus the bright bit: ansi_colour(4) is 1, which gives 91 with 16
  // colours. Without them it gives 31, and brightness is sent separately as bold.
  auto fg_code = [&](int fg) { return ansi_colour(fg & 7) + (c16 && (fg & 8) ? 90 : 30); };
  auto bg_code = [&](int bg) { return ansi_colour(bg & 7) + (c16 && (bg & 8) ? 100 : 40); };
  auto bg_of = [&](int a) { return (a >> 4) & (c16 ? 0x0F : 0x07); };
  const int fg = attr & 0x0F, bg = bg_of(attr);
  std::string params;
  auto add = [&](int n) {
    if (!params.empty()) params += ';';
    append_int(params, n);
  };
  if (attr_ < 0) {
    // The reset also turns bold off, so from an unknown state bold needs sending just when it is
    // wanted.
    add(0);
    if (!c16 && (fg & 8)) add(1);
    add(fg_code(fg));
    add(bg_code(bg));
  } else {
    const int old_fg = attr_ & 0x0F, old_bg = bg_of(attr_);
    // 22 ends bold without touching the colours, so no full reset is needed.
    if (!c16 && (fg & 8) != (old_fg & 8)) add(fg & 8 ? 1 : 22);
    if (fg_code(fg) != fg_code(old_fg)) add(fg_code(fg));
    if (bg != old_bg) add(bg_code(bg));
  }
  attr_ = attr;
  // With 8 colours, going from 0x07 to 0x87 changes nothing that can be shown. Sending the
  // sequence with no parameters would reset all attributes.
  if (params.empty()) return;
  out += "\x1b[";
  out += params;
  out += 'm';
}

void Renderer::put_char(std::string& out, std::uint8_t ch) {
  // A NUL does not advance a terminal's cursor, so the cells after it would land one column too
  // far left.
  if (ch == 0) ch = ' ';
  if (options_.utf8) append_utf8(out, cp437_to_unicode(ch));
  else out += cp437_to_ascii(ch);
  if (++col_ > kCols) row_ = col_ = 0;  // the terminal may wrap or not: position unknown
}

// Returns the bytes that change the last frame into this one and records this one as shown. The
// caller must write them completely and in order, or later differences are taken against something
// the terminal does not display.
std::string Renderer::frame(const CellBuffer& screen, const CursorState& cursor_in) {
  // Re-sending a few unchanged cells is cheaper than a cursor move over them.
  constexpr int kMaxGap = 4;
  CursorState cursor = cursor_in;
  cursor.row = cursor.row < 1 ? 1 : cursor.row > kRows ? kRows : cursor.row;
  cursor.col = cursor.col < 1 ? 1 : cursor.col > kCols ? kCols : cursor.col;

  std::string out;
  const bool full = !valid_;
  // Follows the terminal's cursor state through the frame, so that it is hidden once, before the
  // first changed cell, and does not flicker across the drawing.
  bool cursor_hidden = !full && !last_cursor_.visible;
  if (full) {
    out += "\x1b[0m\x1b[2J";
    attr_ = -1;
    // Clearing leaves the position unknown here, so the first move is an absolute one.
    row_ = col_ = 0;
    cursor_hidden = false;
  }
  bool drawn = false;
  for (int r = 1; r <= kRows; ++r) {
    const auto& now = screen.cells[r - 1];
    const auto& before = last_.cells[r - 1];
    int c = 0;
    while (c < kCols) {
      if (!full && now[c] == before[c]) {
        ++c;
        continue;
      }
      // Extends the run over short unchanged stretches: changes at columns 0 and 5 have four equal
      // cells between them and become one run, while changes at 0 and 6 become two.
      int last_changed = c;
      for (int j = c + 1; j < kCols && j - last_changed <= kMaxGap + 1; ++j)
        if (full || now[j] != before[j]) last_changed = j;
      if (!cursor_hidden) {
        out += "\x1b[?25l";
        cursor_hidden = true;
      }
      move_to(out, r, c + 1);
      for (int k = c; k <= last_changed; ++k) {
        set_attr(out, now[k].attr);
        put_char(out, now[k].ch);
      }
      drawn = true;
      c = last_changed + 1;
    }
  }
  if (cursor.visible) {
    // Drawing leaves the terminal's cursor behind the last cell written, so it has to be put back
    // even when its own position did not change.
    bool moved = drawn || full || !last_cursor_.visible || cursor.row != last_cursor_.row ||
                 cursor.col != last_cursor_.col;
    if (moved) {
      row_ = col_ = -1;  // always place the cursor explicitly
      move_to(out, cursor.row, cursor.col);
    }
    if (cursor_hidden) out += "\x1b[?25h";
  } else if (!cursor_hidden) {
    out += "\x1b[?25l";
  }
  last_ = screen;
  last_cursor_ = cursor;
  valid_ = true;
  return out;
}

// ---------------------------------------------------------------------------------------------------------
// Modes and locale

bool locale_is_utf8() {
  const char* prev = std::setlocale(LC_CTYPE, nullptr);
  // Copied at once, because a later setlocale() call may overwrite the string it returned. The
  // saved name goes back below, so the query leaves the program's locale as it was.
  std::string saved = prev ? prev : "C";
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    const char* codeset = nl_langinfo(CODESET);
    bool utf8 = codeset && contains_utf8(codeset);
    std::setlocale(LC_CTYPE, saved.c_str());
    return utf8;
  }
  // The locale named by the environment is not installed: go by its name.
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = std::getenv(var);
    // The first variable that is set and not empty decides, in the precedence the C library uses;
    // later ones are not consulted.
    if (v && *v) return contains_utf8(v);
  }
  return false;
}

std::string terminal_setup_sequence() {
  return "\x1b[?1049h"   // alternate screen
         "\x1b="         // application keypad
         "\x1b[?1036h"   // Meta sends Esc
         "\x1b[?2004h"   // bracketed paste
         "\x1b[?25l";    // hidden cursor
}

// The keyboard undo goes first, while the alternate screen is still active: the kitty protocol
// keeps separate mode stacks for the main and alternate screens, so after the switch back the pop
// would hit the wrong one.
std::string terminal_restore_sequence(std::string_view keyboard_restore) {
  std::string s(keyboard_restore);
  s += "\x1b[0m\x1b[?2004l\x1b[?1036l\x1b>\x1b[?25h\x1b[?1049l";
  return s;
}

namespace {

// One reply of a terminal: ESC [, a private marker, numbers separated by ';', a final byte.
struct Reply {
  // marker stays 0 when the reply has none, and a number left empty is stored as -1.
  char marker = 0, final = 0;
  std::vector<long> numbers;
};

// The replies in `bytes` (anything else between them is skipped).
std::vector<Reply> replies_in(std::string_view bytes) {
  std::vector<Reply> out;
  for (std::size_t i = bytes.find("\x1b["); i != std::string_view::npos; i = bytes.find("\x1b[", i)) {
    std::size_t j = i + 2;
    Reply r;
    if (j < bytes.size() && std::string_view("?><=").find(bytes[j]) != std::string_view::npos)
      r.marker = bytes[j++];
    // -1 means no digit since the last separator. "ESC [ > 4 ; 2 m" gives marker '>', numbers 4
    // and 2 and final 'm'; an omitted first number, as in "; 5", gives -1 and 5.
    long n = -1;
    for (; j < bytes.size() && ((bytes[j] >= '0' && bytes[j] <= '9') || bytes[j] == ';'); ++j) {
      if (bytes[j] == ';') {
        r.numbers.push_back(n);
        n = -1;
      } else if (n < 100000) {
        n = (n < 0 ? 0 : n * 10) + (bytes[j] - '0');
      }
    }
    if (n >= 0 || !r.numbers.empty()) r.numbers.push_back(n);
    // A sequence cut off before its final byte yields no reply. The caller can append more input
    // and parse the whole again.
    if (j < bytes.size() && bytes[j] >= 0x40 && bytes[j] <= 0x7E) {
      r.final = bytes[j];
      out.push_back(std::move(r));
    }
    i = j;
  }
  return out;
}

}  // namespace

// The device attributes reply, "ESC [ ? ... c", is taken as the end of the answers, so waiting can
// stop there.
bool keyboard_replies_complete(std::string_view replies) {
  for (const Reply& r : replies_in(replies))
    if (r.marker == '?' && r.final == 'c') return true;
  return false;
}

KeyboardModes keyboard_modes(std::string_view replies) {
  // -1 stands for no reply, which differs from a reported 0.
  long kitty = -1, other_keys = -1;
  for (const Reply& r : replies_in(replies)) {
    if (r.marker == '?' && r.final == 'u') kitty = r.numbers.empty() || r.numbers[0] < 0 ? 0 : r.numbers[0];
    if (r.marker == '>' && r.final == 'm' && !r.numbers.empty() && r.numbers[0] == 4)
      other_keys = r.numbers.size() > 1 && r.numbers[1] >= 0 ? r.numbers[1] : 0;
  }
  // The kitty protocol wins when both are reported. Flag 1 is added to the flags already on (4
  // becomes 5) and pushed, and the undo pops that entry.
  if (kitty >= 0) return {"\x1b[>" + std::to_string(kitty | 1) + "u", "\x1b[<u"};
  // The wanted level is already active, so there is nothing to enable and nothing to undo.
  if (other_keys >= 2) return {};
  // Without a reply the level goes back to the terminal's own setting ("CSI > 4 m"), else to the one reported.
  return {"\x1b[>4;2m", other_keys < 0 ? "\x1b[>4m" : "\x1b[>4;" + std::to_string(other_keys) + "m"};
}

std::string resize_request(int rows, int cols) {
  return "\x1b[8;" + std::to_string(rows) + ";" + std::to_string(cols) + "t";
}

// ---------------------------------------------------------------------------------------------------------
// Terminal

namespace {

// What a signal handler needs to put the terminal back; plain data, written before the handlers go in.
struct RestoreState {
  int in_fd = 0, out_fd = 1;
  termios saved{};
  // A fixed array, since a signal handler must not allocate memory.
  char bytes[256]{};
  std::size_t len = 0;
};
RestoreState g_restore;
// Nonzero while the terminal's modes are changed and still have to be put back.
volatile std::sig_atomic_t g_active = 0;
volatile std::sig_atomic_t g_resized = 0;
int g_wake_fd = -1;  // write end of the self-pipe that wakes poll() on SIGWINCH
std::terminate_handler g_previous_terminate = nullptr;

constexpr int kFatalSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};

// The files and directories removed when the program ends; plain data, so that a signal handler may use it.
struct Cleanup {
  // A forked child inherits this table; comparing process ids keeps its exit from removing the
  // parent's files.
  pid_t owner;
  char path[PATH_MAX];
};
constexpr int kMaxCleanups = 8;
Cleanup g_cleanups[kMaxCleanups];
volatile std::sig_atomic_t g_cleanup_count = 0;

// Async-signal-safe: getpid(), unlink() and rmdir() only.
void run_cleanups() {
  const pid_t self = ::getpid();
  // Newest first: a directory registered before the files in it is empty by the time its turn
  // comes, and rmdir() removes only empty ones.
  for (int i = g_cleanup_count; i-- > 0;) {
    if (g_cleanups[i].owner != self) continue;
    if (::unlink(g_cleanups[i].path) != 0 && errno == EISDIR) ::rmdir(g_cleanups[i].path);
  }
}

extern "C" void cleanup_at_exit() { run_cleanups(); }

// Async-signal-safe: write() and tcsetattr() only.
void restore_now() {
  if (!g_active) return;
  // Cleared before the writing, so a signal arriving in the middle, or the exit hook later, does
  // not send the sequence a second time.
  g_active = 0;
  std::size_t off = 0;
  while (off < g_restore.len) {
    ssize_t n = ::write(g_restore.out_fd, g_restore.bytes + off, g_restore.len - off);
    // A short write goes on from where it stopped. Other errors end the loop, but the saved tty
    // settings are still put back afterwards.
    if (n > 0) off += static_cast<std::size_t>(n);
    else if (n < 0 && errno == EINTR) continue;
    else break;
  }
  ::tcsetattr(g_restore.in_fd, TCSANOW, &g_restore.saved);
}

extern "C" void on_fatal_signal(int sig) {
  int saved_errno = errno;
  restore_now();
  run_cleanups();
  errno = saved_errno;
  ::raise(sig);  // handled by the default action once this handler returns (SA_RESETHAND)
}

extern "C" void on_winch(int) {
  int saved_errno = errno;
  g_resized = 1;
  if (g_wake_fd >= 0) {
    char b = 0;
    // The byte's value does not matter, as it just makes the pipe readable. The pipe is
    // non-blocking, and a full one wakes poll() as well, so the result can be ignored.
    [[maybe_unused]] ssize_t n = ::write(g_wake_fd, &b, 1);
  }
  errno = saved_errno;
}

extern "C" void restore_at_exit() { restore_now(); }

void restore_then_terminate() {
  // The terminal comes back first, so that whatever the previous handler prints appears on the
  // normal screen.
  restore_now();
  run_cleanups();
  if (g_previous_terminate) g_previous_terminate();
  std::abort();
}

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      // A non-blocking terminal that is full is given up to 100 ms to drain before the next try.
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, 100);
    } else {
      return;  // the terminal is gone; nothing to show anything on
    }
  }
}

bool starts_with(const char* s, std::string_view prefix) { return s && std::string_view(s).starts_with(prefix); }

void set_restore_bytes(std::string_view bytes) {
  // The length is 0 while the bytes are replaced, so a signal during the copy finds no
  // half-written sequence; the new length is set last.
  g_restore.len = 0;
  const std::size_t n = std::min(bytes.size(), sizeof g_restore.bytes);
  std::memcpy(g_restore.bytes, bytes.data(), n);
  g_restore.len = n;
}

}  // namespace

void remove_when_program_ends(const std::string& path) {
  // A static initialiser runs once, so the exit hook is registered a single time however many
  // paths are added.
  static const bool registered = std::atexit(cleanup_at_exit) == 0;
  (void)registered;
  // When the table is full or the path does not fit, the path is not registered and nothing is
  // reported.
  if (g_cleanup_count >= kMaxCleanups || path.size() >= PATH_MAX) return;
  Cleanup& c = g_cleanups[g_cleanup_count];
  c.owner = ::getpid();
  std::memcpy(c.path, path.c_str(), path.size() + 1);
  // Raised last, so a signal handler does not see an entry before it is complete.
  g_cleanup_count = g_cleanup_count + 1;
}

// The state behind one Terminal: the renderer and decoder, keys decoded but not yet handed out,
// the last frame for redrawing, and the signal actions to put back.
struct Terminal::Impl {
  using Clock = std::chrono::steady_clock;
  // A lone Esc and the start of an escape sequence look the same; after this much silence the
  // decoder is told that nothing more will follow.
  static constexpr std::chrono::milliseconds kEscDelay{50};
  static constexpr std::chrono::milliseconds kReplyWait{500};  // a terminal that answers does so at once

  int in = STDIN_FILENO, out = STDOUT_FILENO;
  bool extended = true;
  Renderer renderer;
  KeyDecoder decoder;
  std::deque<int> queue;
  Clock::time_point last_input{};
  // Read end, then write end; both stay -1 when no pipe could be made.
  int wake[2] = {-1, -1};
  struct sigaction old_actions[sizeof kFatalSignals / sizeof kFatalSignals[0]]{};
  struct sigaction old_winch{};
  CellBuffer shown{};
  CursorState shown_cursor{};
  bool have_frame = false;
  bool too_small = false;

  Impl(RenderOptions options, bool utf8, bool console) : renderer(options), decoder(utf8, console) {}

  // Checks the window size. When it has become too small, asks the terminal for 80x25 first; while it is
  // too small, shows the request for a larger window and the way out.
  void check_size() {
    winsize ws{};
    // If the size cannot be read or is reported as zero, the window counts as large enough.
    int rows = kRows, cols = kCols;
    if (::ioctl(out, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
      rows = ws.ws_row;
      cols = ws.ws_col;
    }
    // A resize may have disturbed what the terminal shows, so the next frame is drawn in full.
    renderer.invalidate();
    const bool was_too_small = too_small;
    too_small = rows < kRows || cols < kCols;
    if (too_small) {
      // Sent just on the change to too small, so a terminal that ignores it is not asked again at
      // each resize. A side that is large enough keeps its size: 20 rows by 120 columns asks for
      // 25 by 120.
      if (!was_too_small) write_all(out, resize_request(std::max(rows, kRows), std::max(cols, kCols)));
      auto fit = [&](std::string line) {
        // A line wider than the window would wrap into the rows below.
        if (static_cast<int>(line.size()) > cols) line.resize(static_cast<std::size_t>(cols));
        return line;
      };
      std::string screen = "\x1b[0m\x1b[2J\x1b[H\x1b[?25l" +
                           fit("Please enlarge the window to 80x25 (now " + std::to_string(cols) + "x" +
                               std::to_string(rows) + ").");
      if (rows > 2) screen += "\x1b[3;1H" + fit("Ctrl-C ends Tamarind.");
      write_all(out, screen);
    } else if (have_frame) {
      write_all(out, renderer.frame(shown, shown_cursor));
    }
  }

  // Sends the keyboard queries and waits a little for the replies (keys typed meanwhile are kept), then
  // asks for the keyboard modes they allow. Returns the bytes that undo them.
  std::string set_keyboard_modes() {
    using namespace std::chrono;
    write_all(out, kKeyboardQuery);
    std::string replies;
    // One deadline for all reads together, so replies that trickle in cannot stretch the wait.
    const auto deadline = Clock::now() + kReplyWait;
    while (!keyboard_replies_complete(replies)) {
      const auto left = duration_cast<milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) break;
      pollfd p{in, POLLIN, 0};
      const int ready = ::poll(&p, 1, static_cast<int>(left));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) break;
      char buf[512];
      const ssize_t n = ::read(in, buf, sizeof buf);
      if (n <= 0) break;
      replies.append(buf, static_cast<std::size_t>(n));
    }
    const KeyboardModes modes = keyboard_modes(replies);
    write_all(out, modes.enable);
    if (!replies.empty()) {
      // Starts the Esc delay afresh, in case the bytes end in an unfinished sequence.
      last_input = Clock::now();
      for (int k : decoder.feed(replies)) queue.push_back(k);  // the replies themselves are no keys
    }
    return modes.restore;
  }
};

Terminal::Terminal() {
  // The restore state and the signal flags are global, so they can serve one terminal at a time.
  if (g_active) throw std::runtime_error("the terminal is already in use");
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO))
    throw std::runtime_error("Tamarind needs a terminal: standard input and output must be a terminal");
  const char* term = std::getenv("TERM");
  const bool console = starts_with(term, "linux");
  const bool utf8 = locale_is_utf8();
  impl_ = std::make_unique<Impl>(RenderOptions{utf8, !console}, utf8, console);
  impl_->extended = !console;

  termios saved{};
  if (::tcgetattr(impl_->in, &saved) != 0)
    throw std::runtime_error(std::string("cannot read the terminal settings: ") + std::strerror(errno));
  termios raw = saved;
  ::cfmakeraw(&raw);
  // A read returns as soon as one byte is there, with no timer of its own; the timeouts come from
  // poll(). Raw mode also makes Ctrl-C arrive as a byte instead of a signal.
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;

  g_restore.in_fd = impl_->in;
  g_restore.out_fd = impl_->out;
  g_restore.saved = saved;
  // A first version without keyboard modes, replaced below once their undo bytes are known.
  set_restore_bytes(terminal_restore_sequence());

  // Without the pipe a resize is still noticed when the signal interrupts poll().
  if (::pipe2(impl_->wake, O_CLOEXEC | O_NONBLOCK) == 0) g_wake_fd = impl_->wake[1];

  static bool registered = false;
  if (!registered) {
    std::atexit(restore_at_exit);
    registered = true;
  }
  g_previous_terminate = std::set_terminate(restore_then_terminate);

  struct sigaction fatal{};
  fatal.sa_handler = on_fatal_signal;
  sigemptyset(&fatal.sa_mask);
  fatal.sa_flags = SA_RESETHAND;
  for (std::size_t i = 0; i < std::size(kFatalSignals); ++i)
    ::sigaction(kFatalSignals[i], &fatal, &impl_->old_actions[i]);
  struct sigaction winch{};
  winch.sa_handler = on_winch;
  sigemptyset(&winch.sa_mask);
  // Interrupted reads and writes resume by themselves; poll() still returns EINTR.
  winch.sa_flags = SA_RESTART;
  ::sigaction(SIGWINCH, &winch, &impl_->old_winch);

  ::tcsetattr(impl_->in, TCSAFLUSH, &raw);
  // Set before the first setup byte goes out, so a signal during the setup still restores the
  // terminal.
  g_active = 1;
  write_all(impl_->out, terminal_setup_sequence());
  // The Linux console has none of the keyboard modes (and answers no queries for them).
  if (impl_->extended) set_restore_bytes(terminal_restore_sequence(impl_->set_keyboard_modes()));
  impl_->check_size();
}

Terminal::~Terminal() {
  // Done while the handlers are still in place, so a signal during the restoring is still handled
  // here.
  restore_now();
  for (std::size_t i = 0; i < std::size(kFatalSignals); ++i)
    ::sigaction(kFatalSignals[i], &impl_->old_actions[i], nullptr);
  ::sigaction(SIGWINCH, &impl_->old_winch, nullptr);
  std::set_terminate(g_previous_terminate);
  g_wake_fd = -1;
  for (int fd : impl_->wake)
    if (fd >= 0) ::close(fd);
}

void Terminal::present(const CellBuffer& screen, const CursorState& cursor) {
  Impl& t = *impl_;
  // Kept even while the window is too small, so that check_size() can show the newest frame once
  // it grows.
  t.shown = screen;
  t.shown_cursor = cursor;
  t.have_frame = true;
  if (g_resized) {
    // Cleared before the check, so a resize that happens during it is noticed next time.
    // check_size() draws the frame itself when it fits.
    g_resized = 0;
    t.check_size();
    return;
  }
  if (!t.too_small) write_all(t.out, t.renderer.frame(screen, cursor));
}

// Each round tries queued keys, then a pending resize, then an Esc whose delay has run out, and
// polls when none of these gives a key. A negative timeout waits without limit; otherwise -1 is
// returned once the time is up.
int Terminal::read_key(int timeout_ms) {
  using namespace std::chrono;
  Impl& t = *impl_;
  std::optional<Impl::Clock::time_point> deadline;
  if (timeout_ms >= 0) deadline = Impl::Clock::now() + milliseconds(timeout_ms);
  auto ms_until = [](Impl::Clock::time_point when) {
    auto left = duration_cast<microseconds>(when - Impl::Clock::now()).count();
    // Rounded up, so 1200 microseconds become 2 ms; rounding down would wake poll() early and spin
    // through the last fraction.
    return left <= 0 ? 0 : static_cast<int>((left + 999) / 1000);
  };
  bool polled = false;  // a zero timeout still looks once at what the terminal has sent
  for (;;) {
    if (!t.queue.empty()) {
      int k = t.queue.front();
      t.queue.pop_front();
      if (t.too_small) {  // keys would act on screens the operator cannot see; Ctrl-C is the way out
        if (k == key::CtrlEsc) {
          restore_now();
          std::exit(0);
        }
        continue;
      }
      return k;
    }
    if (g_resized) {
      g_resized = 0;
      t.check_size();
    }
    auto now = Impl::Clock::now();
    if (t.decoder.waiting() && now - t.last_input >= Impl::kEscDelay) {
      for (int k : t.decoder.timeout()) t.queue.push_back(k);
      continue;
    }
    int wait = -1;
    if (deadline) {
      if (now >= *deadline && polled) return -1;
      wait = ms_until(*deadline);
    }
    if (t.decoder.waiting()) {
      int esc = ms_until(t.last_input + Impl::kEscDelay);
      // The shorter wait wins: with 200 ms left for the caller and 30 for a pending Esc, poll()
      // wakes after 30 and the next round delivers the Esc.
      wait = wait < 0 ? esc : std::min(wait, esc);
    }
    pollfd fds[2] = {{t.in, POLLIN, 0}, {t.wake[0], POLLIN, 0}};
    int ready = ::poll(fds, t.wake[0] >= 0 ? 2 : 1, wait);
    polled = true;
    if (ready < 0) {
      // Going round again lets the resize flag be looked at.
      if (errno == EINTR) continue;
      return -1;
    }
    if (t.wake[0] >= 0 && (fds[1].revents & POLLIN)) {
      char drain[64];
      // Empties the pipe, so several resizes cost one wake-up; the read end is non-blocking, so
      // the loop ends when nothing is left.
      while (::read(t.wake[0], drain, sizeof drain) > 0) {
      }
    }
    // A hang-up or error is read as well, because the read then reports the end of the input.
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      char buf[4096];
      ssize_t n = ::read(t.in, buf, sizeof buf);
      if (n > 0) {
        t.last_input = Impl::Clock::now();
        for (int k : t.decoder.feed(std::string_view(buf, static_cast<std::size_t>(n)))) t.queue.push_back(k);
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        // The terminal has gone away: end as a hang-up does.
        restore_now();
        ::raise(SIGHUP);
        std::exit(1);  // SIGHUP was ignored
      }
    }
  }
}

void Terminal::beep() { write_all(impl_->out, "\a"); }

std::unique_ptr<Backend> make_terminal_backend() { return std::make_unique<Terminal>(); }

}  // namespace ui
