// The text area: rows x cols characters of one text variable edited line by line (the keys are listed at
// text_area() in ui/window.h). A line never pushes characters off its end and two lines are never joined.
#include <algorithm>

#include "ui/keys.h"
#include "ui/window.h"

namespace ui {

void Window::draw_text_area(const Field& f) {
  for (int l = 0; l < f.height; ++l)
    screen().write(top_ + f.row - 1 + l, left_ + f.col - 1,
                   std::string_view(f.buf).substr(std::size_t(l * f.width), std::size_t(f.width)), f.attr);
}

// One key on the text area: Tab stores it and goes on, Esc and Shift-Tab store it and go back, the cursor
// and erasing keys work inside it, any other character is typed.
Window::Step Window::on_text_area(Field& f, int k) {
  const int w = f.width;
  std::string& b = f.buf;
  const int col = f.pos % w, start = f.pos / w * w;
  switch (k) {
    case key::Tab:
      store_entry(f);
      return Step::Done;
    case key::Esc:
    case key::ShiftTab:
      store_entry(f);
      return Step::Back;
    case key::Ins:
      f.overtype = !f.overtype;
      break;
    case key::Backspace:
      if (col == 0) break;  // a line is never joined to the one before
      b.erase(std::size_t(f.pos - 1), 1);
      b.insert(std::size_t(start + w - 1), 1, ' ');
      --f.pos;
      break;
    case key::Del:
      b.erase(std::size_t(f.pos), 1);
      b.insert(std::size_t(start + w - 1), 1, ' ');
      break;
    default:
      if (!move_in_text_area(f, k) && !type_in_text_area(f, k)) return Step::Stay;
  }
  draw_text_area(f);
  set_area(f);
  return Step::Stay;
}

// The cursor keys; false for any other key.
bool Window::move_in_text_area(Field& f, int k) {
  const int w = f.width, n = f.width * f.height;
  const std::string& b = f.buf;
  const int line = f.pos / w, start = line * w;
  // The end of the text on a line: just after its last character, inside the line.
  auto end_of = [&](int l) {
    int e = l * w + w;
    while (e > l * w && b[std::size_t(e - 1)] == ' ') --e;
    return std::min(e, l * w + w - 1);
  };
  switch (k) {
    case key::Enter:
      if (line + 1 < f.height)
        f.pos = start + w;
      else
        screen().beep();
      return true;
    case key::Up:
      if (line > 0) f.pos -= w;
      return true;
    case key::Down:
      if (line + 1 < f.height) f.pos += w;
      return true;
    case key::Left:
      if (f.pos > 0) --f.pos;
      return true;
    case key::Right:
      if (f.pos + 1 < n) ++f.pos;
      return true;
    case key::Home:
      f.pos = start;
      return true;
    case key::End:
      f.pos = end_of(line);
      return true;
    case key::CtrlHome:
    case key::PgUp:
      f.pos = 0;
      return true;
    case key::CtrlEnd:
    case key::PgDn: {
      int l = f.height - 1;
      while (l > 0 && end_of(l) == l * w && b[std::size_t(l * w)] == ' ') --l;
      f.pos = end_of(l);
      return true;
    }
    default:
      return false;
  }
}

// A character typed into the text area at the cursor; false when nothing changed (a key that is no
// character, a full line).
bool Window::type_in_text_area(Field& f, int k) {
  const int w = f.width, n = f.width * f.height;
  std::string& b = f.buf;
  const int line = f.pos / w, col = f.pos % w, start = line * w;
  if (k < 32 || k > 255) return false;
  if (!f.overtype) {
    if (b[std::size_t(start + w - 1)] != ' ') {  // the line is full: nothing is pushed off its end
      screen().beep();
      return false;
    }
    b.erase(std::size_t(start + w - 1), 1);
    b.insert(std::size_t(f.pos), 1, char(k));
  } else {
    b[std::size_t(f.pos)] = char(k);
  }
  // A word typed into the last column moves, whole, to the next line when that line is empty.
  const std::size_t next = std::size_t(start + w);
  if (col == w - 1 && k != ' ' && line + 1 < f.height &&
      b.compare(next, std::size_t(w), std::string(std::size_t(w), ' ')) == 0) {
    const std::size_t space = b.rfind(' ', std::size_t(f.pos));
    if (space != std::string::npos && space >= std::size_t(start)) {
      const std::size_t len = std::size_t(f.pos) - space;
      b.replace(next, len, b, space + 1, len);
      b.replace(space + 1, len, len, ' ');
      f.pos = int(next + len);
      return true;
    }
  }
  if (f.pos + 1 < n) ++f.pos;
  return true;
}

}  // namespace ui
