#include "ui/decoder.h"

#include <array>

#include "ui/cp437.h"
#include "ui/keys.h"

namespace ui {
namespace {

constexpr char kEsc = '\x1b';
constexpr std::string_view kPasteEnd = "\x1b[201~";
constexpr std::size_t kMaxSequence = 64;  // longer escape sequences are noise and dropped

// Modifier parameter of the xterm forms: 1 + (1 shift, 2 alt, 4 ctrl, 8 meta); kitty adds lock bits.
struct Mods {
  bool shift = false, alt = false, ctrl = false;
  static Mods from(int param) {
    Mods m;
    if (param > 1) {
      int bits = param - 1;
      m.shift = bits & 1;
      m.alt = bits & (2 | 8);
      m.ctrl = bits & 4;
    }
    return m;
  }
};

int upper(int c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }
bool is_letter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }

// A character code usable as a typed key (controls and DEL are not).
int typed(int cp437) { return cp437 >= 0x20 && cp437 != 0x7F ? cp437 : -1; }

// Cursor and editing keys with modifiers; only the Ctrl forms below have codes of their own.
int with_mods(int base, Mods m) {
  if (!m.ctrl) return base;
  switch (base) {
    case key::Home: return key::CtrlHome;
    case key::End: return key::CtrlEnd;
    case key::PgUp: return key::CtrlPgUp;
    case key::PgDn: return key::CtrlPgDn;
    case key::Left: return key::CtrlLeft;
    case key::Right: return key::CtrlRight;
    default: return base;
  }
}

int function_key(int n, Mods m) {
  if (m.ctrl) return key::ctrl_f(n);
  if (m.alt) return key::alt_f(n);
  if (m.shift) return key::shift_f(n);
  return key::f(n);
}

// Alt + a plain key, as sent by ESC + key.
int alt_key(int c) {
  if (is_letter(c)) return key::alt(static_cast<char>(upper(c)));
  if (is_digit(c)) return key::alt_digit(c - '0');
  if (c == '-') return key::AltMinus;
  if (c == '=') return key::AltEquals;
  return -1;
}

// A single control byte.
int control(int c) {
  switch (c) {
    case 0: return key::CtrlSpace;
    case 3: return key::CtrlEsc;     // Ctrl-C, the second key for Ctrl-Esc
    case 10: return key::CtrlEnter;  // Ctrl-J, the second key for Ctrl-Enter
    case 8: case 0x7F: return key::Backspace;
    case 9: return key::Tab;
    case 13: return key::Enter;
    case 0x1E: return key::Ctrl6;
    case 0x1F: return key::CtrlMinus;
    default: return c >= 1 && c <= 26 ? key::ctrl(static_cast<char>('A' + c - 1)) : -1;
  }
}

// A character (Unicode code point) with modifiers, as reported by modifyOtherKeys and kitty. At
// modifyOtherKeys level 2 every modified key comes this way, Shift alone included: a shifted character is
// the character typed (the space too), and Ctrl-[ is Esc as its control byte is.
int modified_char(long ch, Mods m) {
  switch (ch) {
    case 13: return m.ctrl ? key::CtrlEnter : m.shift ? key::ShiftEnter : key::Enter;
    case 27: return m.ctrl ? key::CtrlEsc : m.shift ? key::ShiftEsc : key::Esc;
    case 9: return m.shift ? key::ShiftTab : key::Tab;
    case 8: case 127: return m.ctrl ? key::CtrlBackspace : m.shift ? key::ShiftBackspace : key::Backspace;
    case 32: return m.ctrl ? key::CtrlSpace : m.alt ? -1 : ' ';
    case '[': if (m.ctrl) return key::Esc; break;
    case '@': if (m.ctrl) return key::CtrlSpace; break;
    default: break;
  }
  if (ch < 0 || ch > 0x10FFFF) return -1;
  int c = static_cast<int>(ch);
  if (is_letter(c)) {
    if (m.ctrl) {
      if (upper(c) == 'C') return key::CtrlEsc;
      if (upper(c) == 'J') return key::CtrlEnter;
      return key::ctrl(static_cast<char>(upper(c)));
    }
    if (m.alt) return key::alt(static_cast<char>(upper(c)));
    return m.shift ? upper(c) : c;
  }
  if (m.ctrl && c == '2') return key::Ctrl2;
  if (m.ctrl && c == '6') return key::Ctrl6;
  if (m.ctrl && c == '-') return key::CtrlMinus;
  if (m.alt) {
    int a = alt_key(c);
    if (a >= 0) return a;
  }
  return typed(unicode_to_cp437(static_cast<char32_t>(c)));
}

// kitty's private-use codes for the keypad (CSI code u).
int kitty_key(long code, Mods m) {
  if (code >= 57399 && code <= 57408) return static_cast<int>('0' + (code - 57399));
  switch (code) {
    case 57409: return '.';
    case 57410: return '/';
    case 57411: return key::KpStar;
    case 57412: return m.shift ? key::ShiftKpMinus : key::KpMinus;
    case 57413: return m.shift ? key::ShiftKpPlus : key::KpPlus;
    case 57414: return modified_char(13, m);
    case 57415: return '=';
    case 57416: return ',';
    case 57417: return with_mods(key::Left, m);
    case 57418: return with_mods(key::Right, m);
    case 57419: return key::Up;
    case 57420: return key::Down;
    case 57421: return with_mods(key::PgUp, m);
    case 57422: return with_mods(key::PgDn, m);
    case 57423: return with_mods(key::Home, m);
    case 57424: return with_mods(key::End, m);
    case 57425: return key::Ins;
    case 57426: return key::Del;
    default: break;
  }
  if (code >= 57344 && code <= 63743) return -1;  // other functional keys: lock and modifier keys, F13+
  return modified_char(code, m);
}

// CSI n ~ (VT form; also rxvt's ^ $ @ finals).
int tilde_key(int n, Mods m) {
  switch (n) {
    case 1: case 7: return with_mods(key::Home, m);
    case 2: return key::Ins;
    case 3: return key::Del;
    case 4: case 8: return with_mods(key::End, m);
    case 5: return with_mods(key::PgUp, m);
    case 6: return with_mods(key::PgDn, m);
    case 11: case 12: case 13: case 14: case 15: return function_key(n - 10, m);
    case 17: case 18: case 19: case 20: case 21: return function_key(n - 11, m);
    case 23: case 24: return function_key(n - 12, m);
    default: return -1;
  }
}

// Final letters shared by CSI 1;m X and SS3 X.
int letter_key(char f, Mods m) {
  switch (f) {
    case 'A': return key::Up;
    case 'B': return key::Down;
    case 'C': return with_mods(key::Right, m);
    case 'D': return with_mods(key::Left, m);
    case 'H': return with_mods(key::Home, m);
    case 'F': return with_mods(key::End, m);
    case 'P': case 'Q': case 'R': case 'S': return function_key(f - 'P' + 1, m);
    default: return -1;
  }
}

// Parameters of a CSI sequence: numbers separated by ';' (kitty sub-parameters after ':' are skipped);
// a missing number is -1.
struct Params {
  std::array<long, 4> v{-1, -1, -1, -1};
  int count = 0;
  long get(int i, long dflt) const { return i < count && v[i] >= 0 ? v[i] : dflt; }
};

Params parse_params(std::string_view p) {
  Params out;
  out.count = 1;
  bool sub = false;
  for (char c : p) {
    if (c == ';') {
      if (out.count == static_cast<int>(out.v.size())) break;
      ++out.count;
      sub = false;
    } else if (c == ':') {
      sub = true;
    } else if (is_digit(c) && !sub) {
      long& x = out.v[out.count - 1];
      if (x < 0) x = 0;
      if (x < 10000000) x = x * 10 + (c - '0');
    }
  }
  return out;
}

void push(std::vector<int>& out, int k) {
  if (k >= 0) out.push_back(k);
}

}  // namespace

std::vector<int> KeyDecoder::feed(std::string_view bytes) {
  std::vector<int> out;
  buf_.append(bytes);
  run(false, out);
  return out;
}

std::vector<int> KeyDecoder::timeout() {
  std::vector<int> out;
  run(true, out);
  buf_.clear();
  after_cr_ = false;
  return out;
}

void KeyDecoder::run(bool settle, std::vector<int>& out) {
  std::size_t pos = 0;
  while (pos < buf_.size()) {
    std::string_view rest(buf_.data() + pos, buf_.size() - pos);
    std::size_t n = paste_ ? step_paste(rest, settle, out) : step(rest, settle, out);
    if (n == 0) break;
    pos += n;
  }
  buf_.erase(0, pos);
}

// One character: returns the bytes it takes (0 = unfinished) and its CP437 code, or -1 when it has none.
std::size_t KeyDecoder::text(std::string_view s, bool settle, int& cp437) {
  auto b = static_cast<unsigned char>(s[0]);
  cp437 = -1;
  if (b < 0x80 || !utf8_) {
    cp437 = unicode_to_cp437(b);
    return 1;
  }
  std::size_t len = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
  if (len == 0) return 1;  // stray continuation or invalid lead byte
  char32_t u = b & (0x3F >> (len - 1));
  for (std::size_t i = 1; i < len; ++i) {
    if (i >= s.size()) return settle ? s.size() : 0;
    auto c = static_cast<unsigned char>(s[i]);
    if ((c & 0xC0) != 0x80) return i;  // broken sequence: drop what was read
    u = (u << 6) | (c & 0x3F);
  }
  cp437 = unicode_to_cp437(u);
  return len;
}

std::size_t KeyDecoder::step(std::string_view s, bool settle, std::vector<int>& out) {
  auto b = static_cast<unsigned char>(s[0]);
  if (b == '\r') {
    after_cr_ = true;
    out.push_back(key::Enter);
    return 1;
  }
  if (b == '\n' && after_cr_) {  // CR LF: the line feed is part of Enter
    after_cr_ = false;
    return 1;
  }
  if (b == kEsc) {
    std::size_t n = escape(s, settle, out);
    if (n != 0) after_cr_ = false;
    return n;
  }
  after_cr_ = false;
  if (b < 0x20 || b == 0x7F) {
    push(out, control(b));
    return 1;
  }
  int c;
  std::size_t n = text(s, settle, c);
  if (n != 0) push(out, typed(c));
  return n;
}

std::size_t KeyDecoder::escape(std::string_view s, bool settle, std::vector<int>& out) {
  if (s.size() == 1) {
    if (!settle) return 0;
    out.push_back(key::Esc);
    return 1;
  }
  char c = s[1];
  if (c == '[') return csi(s, settle, out);
  if (c == 'O') return ss3(s, settle, out);
  if (c == '\t') {  // the Linux console's Shift-Tab
    out.push_back(key::ShiftTab);
    return 2;
  }
  int a = alt_key(static_cast<unsigned char>(c));
  if (a >= 0) {
    out.push_back(a);
    return 2;
  }
  // Esc followed by another key (a second ESC included): the Esc stands alone.
  out.push_back(key::Esc);
  return 1;
}

// Entry: s starts with ESC [.
std::size_t KeyDecoder::csi(std::string_view s, bool settle, std::vector<int>& out) {
  if (s.size() >= 3 && s[2] == '[') {  // Linux console: ESC [ [ A .. E are F1 .. F5
    if (s.size() < 4) return settle ? s.size() : 0;
    if (s[3] >= 'A' && s[3] <= 'E') out.push_back(key::f(s[3] - 'A' + 1));
    return 4;
  }
  std::size_t i = 2;
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b >= 0x40 && b <= 0x7E) break;
    if (b < 0x20 || b > 0x3F) {  // not a sequence after all: Esc, and the rest as typed
      out.push_back(key::Esc);
      return 1;
    }
    ++i;
  }
  if (i == s.size()) {
    if (!settle) return s.size() > kMaxSequence ? s.size() : 0;
    if (s.size() == 2) {  // ESC [ alone: Esc, then '['
      out.push_back(key::Esc);
      return 1;
    }
    return s.size();
  }
  char f = s[i];
  std::string_view body = s.substr(2, i - 2);
  std::size_t used = i + 1;
  if (!body.empty() && (body[0] == '<' || body[0] == '=' || body[0] == '>' || body[0] == '?'))
    return used;  // replies and mouse reports: not keys
  Params p = parse_params(body);
  Mods m = Mods::from(static_cast<int>(p.get(1, 1)));
  switch (f) {
    case '~': case '^': case '$': case '@': {
      long n = p.get(0, -1);
      if (f == '^') m.ctrl = true;
      if (f == '$') m.shift = true;
      if (f == '@') m.ctrl = m.shift = true;
      if (n == 200) {
        paste_ = true;
        paste_cr_ = paste_space_ = false;
      } else if (n == 27) {  // modifyOtherKeys: CSI 27 ; mods ; char ~
        push(out, modified_char(p.get(2, -1), m));
      } else {
        push(out, tilde_key(static_cast<int>(n), m));
      }
      return used;
    }
    case 'u': push(out, kitty_key(p.get(0, -1), m)); return used;
    case 'Z': out.push_back(key::ShiftTab); return used;
    default: push(out, letter_key(f, m)); return used;
  }
}

// Entry: s starts with ESC O (SS3), optionally followed by a modifier number.
std::size_t KeyDecoder::ss3(std::string_view s, bool settle, std::vector<int>& out) {
  std::size_t i = 2;
  while (i < s.size() && (is_digit(s[i]) || s[i] == ';')) ++i;
  if (i == s.size()) {
    if (!settle) return 0;
    if (s.size() == 2) out.push_back(key::alt('O'));  // ESC O alone was Alt-O
    return s.size();
  }
  Params p = parse_params(s.substr(2, i - 2));
  Mods m = Mods::from(static_cast<int>(p.count > 1 ? p.get(1, 1) : p.get(0, 1)));
  char f = s[i];
  int k = -1;
  if (console_) {
    switch (f) {
      case 'l': push(out, key::KpPlus); return i + 1;
      case 'S': push(out, key::KpMinus); return i + 1;
      case 'R': push(out, key::KpStar); return i + 1;
      case 'Q': push(out, '/'); return i + 1;
      case 'P': return i + 1;  // Num Lock
      default: break;
    }
  }
  switch (f) {
    case 'M': k = modified_char(13, m); break;  // keypad Enter
    case 'k': k = m.shift ? key::ShiftKpPlus : key::KpPlus; break;
    case 'm': k = m.shift ? key::ShiftKpMinus : key::KpMinus; break;
    case 'j': k = key::KpStar; break;
    case 'o': k = '/'; break;
    case 'n': k = '.'; break;
    case 'l': k = ','; break;
    case 'X': k = '='; break;
    default:
      if (f >= 'p' && f <= 'y') k = '0' + (f - 'p');
      else k = letter_key(f, m);
  }
  if (k < 0 && i == 2 && !is_letter(static_cast<unsigned char>(f))) {
    // ESC O followed by something that ends no SS3 form: Alt-O, then that key.
    out.push_back(key::alt('O'));
    return 2;
  }
  push(out, k);
  return i + 1;
}

// Entry: inside a bracketed paste; everything up to ESC [201~ is typed as characters.
std::size_t KeyDecoder::step_paste(std::string_view s, bool settle, std::vector<int>& out) {
  auto b = static_cast<unsigned char>(s[0]);
  if (b == kEsc) {
    if (s.starts_with(kPasteEnd)) {
      paste_ = false;
      paste_cr_ = paste_space_ = false;  // a line break at the end of a paste is dropped
      return kPasteEnd.size();
    }
    if (kPasteEnd.starts_with(s)) return settle ? s.size() : 0;
    return 1;
  }
  if (b == '\n' && paste_cr_) {
    paste_cr_ = false;
    return 1;
  }
  paste_cr_ = b == '\r';
  if (b == '\r' || b == '\n') {  // a line break becomes one space, unless the paste ends there
    paste_space_ = true;
    return 1;
  }
  int c = -1;
  std::size_t n = 1;
  if (b == '\t') c = ' ';
  else if (b >= 0x20 && b != 0x7F) n = text(s, settle, c);
  if (n == 0) return 0;
  c = typed(c);
  if (c >= 0) {
    if (paste_space_) out.push_back(' ');
    paste_space_ = false;
    out.push_back(c);
  }
  return n;
}

}  // namespace ui
