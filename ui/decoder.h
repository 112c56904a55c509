#pragma once
// The keyboard decoder: bytes from a terminal in, key codes (ui/keys.h) out. It is pure: no clock and no
// file descriptor; the caller reports a quiet input with timeout(), which settles a lone ESC.
//
// Understood: plain characters (UTF-8, or Latin-1 when the locale is not UTF-8, as CP437 codes); control
// bytes; xterm/VT CSI and SS3 forms of the cursor, editing and function keys with modifiers; the Linux
// console's F1-F5; rxvt's modifier finals; Alt-key as ESC + key; application keypad keys; xterm
// modifyOtherKeys (CSI 27;m;c ~, at level 2 for shifted characters too); kitty's CSI c;m u; bracketed paste. The second keys are always on:
// Ctrl-C is Ctrl-Esc and Ctrl-J (a line feed) is Ctrl-Enter, but a line feed right after a carriage return
// is part of Enter.
#include <string>
#include <string_view>
#include <vector>

namespace ui {

class KeyDecoder {
 public:
  // utf8: characters arrive as UTF-8 (otherwise as Latin-1). linux_console: the Linux console's
  // application keypad, which sends + - * / as ESC O l, S, R, Q.
  explicit KeyDecoder(bool utf8 = true, bool linux_console = false) : utf8_(utf8), console_(linux_console) {}

  // Decodes the bytes and returns the keys they complete; an unfinished sequence waits for more bytes.
  std::vector<int> feed(std::string_view bytes);

  // The input has been quiet for the Esc delay: a lone ESC becomes Esc (ESC O becomes Alt-O), an unfinished
  // sequence is dropped, and a carriage return no longer claims a following line feed.
  std::vector<int> timeout();

  // True while timeout() has something to settle.
  bool waiting() const { return !buf_.empty() || after_cr_; }

  // True between the start and end markers of a bracketed paste.
  bool in_paste() const { return paste_; }

 private:
  std::size_t step(std::string_view s, bool settle, std::vector<int>& out);
  std::size_t step_paste(std::string_view s, bool settle, std::vector<int>& out);
  std::size_t escape(std::string_view s, bool settle, std::vector<int>& out);
  std::size_t csi(std::string_view s, bool settle, std::vector<int>& out);
  std::size_t ss3(std::string_view s, bool settle, std::vector<int>& out);
  std::size_t text(std::string_view s, bool settle, int& cp437);
  void run(bool settle, std::vector<int>& out);

  bool utf8_;
  bool console_;
  std::string buf_;        // bytes of an unfinished sequence
  bool after_cr_ = false;  // the last byte was a carriage return
  bool paste_ = false;
  bool paste_cr_ = false;     // in a paste, the last byte was a carriage return
  bool paste_space_ = false;  // a line break in a paste, typed as a space when more text follows
};

}  // namespace ui
