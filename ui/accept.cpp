// The accept call: which field the cursor is on, the key read there, and what that key does to the field
// (a menu, a bar, a pause here; entries in ui/entry_edit.cpp, the text area in ui/text_area.cpp), then where
// the next call starts. Ctrl-Enter's completion of the screen runs through the same call, a field a call.
#include <algorithm>

#include "ui/keys.h"
#include "ui/window.h"

namespace ui {

bool Window::accept_loop(std::initializer_list<int> keys) {
  for (;;) {
    clear_alerts();
    alert(ui::key::CtrlEsc);
    alert(ui::key::CtrlEnter);
    for (int k : keys) alert(k);
    accept();
    for (int k : keys)
      if (key_ == k) return true;
    if (key_ == ui::key::CtrlEsc) return false;
    if (key_ != ui::key::CtrlEnter) return true;
    copy_all();
    select(field_);
    complete();
  }
}

int Window::accept() {
  Screen& s = screen();
  refresh_displays();
  choice_ = 0;
  if (fields_.empty()) {
    key_ = s.read_key();
    field_ = 0;
    return key_;
  }
  cur_ = std::clamp(cur_, 1, fields());
  if (completing_ && complete_current()) return 0;
  for (;;) {
    const int f = cur_;
    Field& fl = F(f);
    if (fl.is_stop()) {
      if (focused_) unfocus(focused_);
      set_area(fl);
      key_ = last_key_, field_ = f;
      cur_ = std::min(f + 1, fields());
      return key_;
    }
    arrive(f);
    const int k = s.read_key();
    if (alerted(k)) {
      key_ = k, field_ = f;
      return k;
    }
    if (end_of_call(key_step(fl, k), f, k)) return k;
  }
}

// One field of a completion (Ctrl-Enter): stored as if Enter had been pressed on it. False when the picture
// refuses what it holds, which stops the completion there and leaves the operator on it.
bool Window::complete_current() {
  Field& fl = F(cur_);
  if (focused_ && focused_ != cur_) unfocus(focused_);
  if (fl.kind != Element::Kind::Entry || store_entry(fl)) {
    if (fl.kind == Element::Kind::TextArea) store_entry(fl);
    if (fl.kind == Element::Kind::Menu) choose(fl);
    key_ = 0, field_ = cur_, last_key_ = 0;
    if (focused_ == cur_) focused_ = 0;
    if (cur_ >= fields())
      completing_ = false;
    else
      ++cur_;
    return true;
  }
  completing_ = false;
  refused(fl);
  return false;
}

// Before each key on field f: the field focused, the procedure's own work done, the cursor placed.
void Window::arrive(int f) {
  Screen& s = screen();
  Field& fl = F(f);
  if (focused_ != f) {
    if (focused_) unfocus(focused_);
    focus(f);
  }
  if (before_key_) {
    before_key_();
    refresh_displays();
  }
  if (fl.kind == Element::Kind::Entry) {
    s.place_cursor(top_ + fl.row - 1, left_ + fl.col - 1 + std::min(fl.pos, fl.width - 1));
    set_area(fl);
  } else if (fl.kind == Element::Kind::TextArea) {
    s.place_cursor(top_ + fl.row - 1 + fl.pos / fl.width, left_ + fl.col - 1 + fl.pos % fl.width);
    set_area(fl);
  } else if (fl.kind == Element::Kind::Menu || fl.kind == Element::Kind::Pause) {
    s.hide_cursor();  // the highlight shows the place; the cursor would linger after the last entry
  }
}

// What key k does on the field, by the kind of field.
Window::Step Window::key_step(Field& fl, int k) {
  switch (fl.kind) {
    case Element::Kind::Entry: return edit(fl, k);
    case Element::Kind::Menu: return on_menu(fl, k);
    case Element::Kind::Bar: return on_bar(fl, k);
    case Element::Kind::Pause: return on_pause(k);
    case Element::Kind::TextArea: return on_text_area(fl, k);
    default: return Step::Stay;
  }
}

// Where a step leaves the call: true when it returns (key() and field() set), false when it reads the
// next key, on the same field or, moving back, on the one before.
bool Window::end_of_call(Step step, int f, int k) {
  switch (step) {
    case Step::Stay:
      return false;
    case Step::Done:
      unfocus(f);
      key_ = k, field_ = f, last_key_ = k;
      cur_ = std::min(f + 1, fields());
      return true;
    case Step::DoneStay:
      key_ = k, field_ = f, last_key_ = k;
      return true;
    case Step::Back:
      unfocus(f);
      last_key_ = k;
      if (f == 1) {
        key_ = k, field_ = f;
        return true;
      }
      cur_ = f - 1;
      return false;
  }
  return false;
}

bool Window::alerted(int k) const { return std::find(alerts_.begin(), alerts_.end(), k) != alerts_.end(); }

void Window::set_area(const Field& f) {
  Area a{top_ + f.row - 1, left_ + f.col - 1, 1, std::max(1, f.width)};
  if (f.kind == Element::Kind::Menu && !f.items.empty()) {
    const MenuItem& it = f.items[std::size_t(f.hl)];
    a = Area{top_ + it.row - 1, left_ + it.col - 1, 1, std::max(1, int(it.text.size()))};
  } else if (f.kind == Element::Kind::Bar) {
    const Pos& p = f.bar_pos[std::size_t(f.bar)];
    a = Area{top_ + p.row - 1, left_ + p.col - 1, f.height, f.width};
  } else if (f.kind == Element::Kind::TextArea) {
    a = Area{top_ + f.row - 1 + f.pos / f.width, left_ + f.col - 1 + f.pos % f.width, 1, 1};
  }
  screen().last_area = a;
}

void Window::choose(Field& f) {
  choice_ = f.hl + 1;
  if (f.var && !f.items.empty()) f.var.set(Value{f.items[std::size_t(f.hl)].text});
}

Window::Step Window::on_menu(Field& f, int k) {
  const int n = int(f.items.size());
  if (n == 0) return k == key::Esc ? Step::Back : Step::Stay;
  switch (k) {
    case key::Up:
    case key::Left:
      f.hl = (f.hl + n - 1) % n;
      break;
    case key::Down:
    case key::Right:
      f.hl = (f.hl + 1) % n;
      break;
    case key::Home:
      f.hl = 0;
      break;
    case key::End:
      f.hl = n - 1;
      break;
    case key::Enter:
      choose(f);
      return Step::Done;
    case key::Esc:
    case key::ShiftTab:
      return Step::Back;
    default:
      return Step::Stay;
  }
  draw_menu(f);
  set_area(f);
  return Step::Stay;
}

Window::Step Window::on_bar(Field& f, int k) {
  if (k == key::Esc) return Step::Back;
  if (k == key::Up && f.bar > 0) {
    --f.bar;
  } else if (k == key::Down && f.bar + 1 < f.bar_rows) {
    ++f.bar;
  } else {
    return Step::DoneStay;
  }
  paint_bar(f);
  set_area(f);
  return Step::Stay;
}

Window::Step Window::on_pause(int k) {
  if (k == key::Enter) return Step::Done;
  if (k == key::Esc || k == key::Up || k == key::ShiftTab) return Step::Back;
  screen().beep();
  return Step::Stay;
}

}  // namespace ui
