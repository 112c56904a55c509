// Editing an entry: arriving at it (its text made editable, the cursor on its first place) and leaving it,
// the keys that move and erase inside it, typing into it as its picture allows, and storing what it holds
// into its variable.
#include <algorithm>
#include <cctype>

#include "ui/keys.h"
#include "ui/window.h"

namespace ui {

namespace {
bool patterned(const Picture& p) { return p.kind == Picture::Kind::Date || p.kind == Picture::Kind::Pattern; }
// The places of an entry the cursor may stand on: a digit's in a date or pattern; in text and numbers any,
// and just after the last character.
bool editable(const Picture& p, int i) {
  if (patterned(p)) return i >= 0 && i < p.width && p.digit_position(i);
  return i >= 0 && i <= p.width;
}
int first_pos(const Picture& p) {
  for (int i = 0; i <= p.width; ++i)
    if (editable(p, i)) return i;
  return 0;
}
// The place after i (i itself when there is none) and before i (-1 when there is none).
int next_pos(const Picture& p, int i) {
  for (int j = i + 1; j <= p.width; ++j)
    if (editable(p, j)) return j;
  return i;
}
int prev_pos(const Picture& p, int i) {
  for (int j = i - 1; j >= 0; --j)
    if (editable(p, j)) return j;
  return -1;
}
}  // namespace

void Window::focus(int f) {
  focused_ = f;
  Field& fl = F(f);
  if (fl.kind == Element::Kind::TextArea) {
    fl.pos = 0;
    fl.overtype = false;
  }
  set_area(fl);
  if (fl.kind != Element::Kind::Entry) return;
  fl.buf = edit_text(fl.pic, fl.buf);
  fl.pos = first_pos(fl.pic);
  fl.fresh = true;
  draw_entry(fl);
}

void Window::unfocus(int f) {
  if (f < 1 || f > fields()) return;
  Field& fl = F(f);
  if (fl.kind == Element::Kind::Entry && fl.width > 0) {
    if (auto v = entered(fl)) fl.buf = format(fl.pic, *v);
    draw_entry(fl);
  }
  if (focused_ == f) focused_ = 0;
}

// The value an entry holds. A number typed with more decimals than its picture is rounded half away from
// zero, once, to the decimals the variable keeps, or to the picture's where it shows fewer, so that what the
// field shows is what is stored.
std::optional<Value> Window::entered(const Field& f) const {
  std::optional<Value> v = parse(f.pic, f.buf, f.var.numeric());
  if (v && f.pic.kind == Picture::Kind::Number) {
    const int keeps = f.var.decimals();
    v = Value{to_number(*v).rounded(keeps >= 0 ? std::min(keeps, f.pic.decimals) : f.pic.decimals)};
  }
  return v;
}

// After a refused key or value the next character typed starts the field afresh, as on arrival.
void Window::refused(Field& f) {
  screen().beep();
  f.fresh = true;
}

bool Window::store_entry(Field& f) {
  if (f.kind == Element::Kind::TextArea) {  // any text fits: the area holds no more than its variable
    f.var.set(Value{f.buf});
    return true;
  }
  if (f.width == 0) return true;
  auto v = entered(f);
  if (!v || !f.var.set(*v)) return false;
  f.buf = format(f.pic, f.var ? f.var.get() : *v);
  draw_entry(f);
  return true;
}

// One key on an entry: Enter, Tab and Down store it and go on; Up, Shift-Tab and Esc store it and go back;
// the cursor and erasing keys work inside it; any other character is typed.
Window::Step Window::edit(Field& f, int k) {
  const bool fresh = f.fresh;
  f.fresh = false;
  switch (k) {
    case key::Enter:
    case key::Tab:
    case key::Down:
      if (!store_entry(f)) {
        refused(f);
        return Step::Stay;
      }
      return Step::Done;
    case key::Up:
    case key::ShiftTab:
    case key::Esc:
      if (!store_entry(f)) {
        if (k != key::Esc) {
          refused(f);
          return Step::Stay;
        }
        f.buf = format(f.pic, f.var.get());  // Esc drops the refused text
        draw_entry(f);
      }
      return Step::Back;
    case key::Ins:
      screen().insert = !screen().insert;
      break;
    case key::Home:
    case key::End:
    case key::Left:
    case key::Right:
      move_in_entry(f, k);
      break;
    case key::Backspace:
    case key::Del:
      erase_in_entry(f, k);
      break;
    default:
      if (!type_in_entry(f, k, fresh)) return Step::Stay;
  }
  draw_entry(f);
  return Step::Stay;
}

// Home, End, Left and Right: the cursor moves over the places a character may be typed.
void Window::move_in_entry(Field& f, int k) {
  const Picture& p = f.pic;
  switch (k) {
    case key::Home:
      f.pos = first_pos(p);
      break;
    case key::End: {
      int last = -1;
      for (int i = 0; i < p.width; ++i)
        if (f.buf[std::size_t(i)] != ' ' && (!patterned(p) || p.digit_position(i))) last = i;
      int e = last < 0 ? first_pos(p) : next_pos(p, last);
      if (patterned(p) && last >= 0 && e == last) e = last;
      f.pos = e;
      break;
    }
    case key::Left:
      if (int j = prev_pos(p, f.pos); j >= 0) f.pos = j;
      break;
    case key::Right:
      f.pos = next_pos(p, f.pos);
      break;
  }
}

// Backspace and Del: in a date or pattern the digit becomes a blank; in text and numbers the gap closes.
void Window::erase_in_entry(Field& f, int k) {
  const Picture& p = f.pic;
  std::string& b = f.buf;
  if (k == key::Backspace) {
    if (patterned(p)) {
      if (int j = prev_pos(p, f.pos); j >= 0) {
        b[std::size_t(j)] = ' ';
        f.pos = j;
      }
    } else if (f.pos > 0) {
      b.erase(std::size_t(f.pos - 1), 1);
      b.push_back(' ');
      --f.pos;
    }
  } else if (f.pos < p.width) {
    if (patterned(p)) {
      b[std::size_t(f.pos)] = ' ';
    } else {
      b.erase(std::size_t(f.pos), 1);
      b.push_back(' ');
    }
  }
}

// A character typed into the entry; false when nothing changed (a key that is no character, a character
// the picture refuses, a fixed character skipped, no room).
bool Window::type_in_entry(Field& f, int k, bool fresh) {
  Screen& s = screen();
  const Picture& p = f.pic;
  const int w = p.width;
  std::string& b = f.buf;
  if (k < 32 || k > 255) return false;
  char c = char(k);
  bool ok = true;
  if (p.kind == Picture::Kind::Number)
    ok = std::isdigit(k) || c == '.' || c == ' ' || (c == '-' && p.negative);
  else if (patterned(p))
    ok = std::isdigit(k) || c == ' ';
  // The fixed character the cursor has just passed ("/" in a date, ")" or "-" in a telephone number)
  // may be typed as well: it is skipped, not refused.
  if (!ok && patterned(p) && !fresh && f.pos > 0 && !p.digit_position(f.pos - 1) &&
      c == p.mask[std::size_t(f.pos - 1)])
    return false;
  if (!ok) {
    refused(f);
    return false;
  }
  // The first key typed on arriving at a field starts afresh: a number or text (unless the operator is
  // inserting) from blank, a date or pattern typed over from its first digit. After a cursor or
  // editing key it types over what is there.
  if (fresh && (p.kind == Picture::Kind::Number || (p.kind == Picture::Kind::Text && !s.insert))) {
    b.assign(std::size_t(w), ' ');
    f.pos = 0;
  } else if (fresh && patterned(p)) {
    f.pos = first_pos(p);
  }
  if (f.pos >= w) {
    refused(f);
    return false;
  }
  if (s.insert && !patterned(p)) {
    if (b.back() != ' ') {
      refused(f);
      return false;
    }
    b.pop_back();
    b.insert(b.begin() + f.pos, c);
  } else {
    b[std::size_t(f.pos)] = c;
  }
  f.pos = next_pos(p, f.pos);
  return true;
}

}  // namespace ui
