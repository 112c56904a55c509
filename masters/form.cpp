#include "masters/form.h"

#include <algorithm>
#include <cstring>

#include "common/globals.h"
#include "masters/masters.h"
#include "store/stop.h"
#include "ui/keys.h"

namespace tamarind::forms {

namespace key = ui::key;
using store::File;

Image take(const File& f) {
  const std::size_t n = f.def.record_length - 5;
  Image im(f.record, f.record + n);
  if (f.memo) im.insert(im.end(), f.memo, f.memo + f.def.memo_length);
  return im;
}

void put_back(File& f, const Image& im) {
  const std::size_t n = f.def.record_length - 5;
  std::memcpy(f.record, im.data(), n);
  if (f.memo) std::memcpy(f.memo, im.data() + n, f.def.memo_length);
}

std::string action_message(int action) {
  switch (action) {
    case kAdd:
    case kPlaceholder:
      return "Record will be Added";
    case kChange:
      return "Record will be Changed";
    case kDelete:
      return "Press Enter to Delete";
    default:
      return "";
  }
}

std::string centred(const std::string& text, int width) {
  std::string t = text.substr(0, text.find_last_not_of(' ') + 1);
  if (int(t.size()) > width) t.resize(std::size_t(width));
  std::string out(std::size_t((width - int(t.size())) / 2), ' ');
  out += t;
  out.resize(std::size_t(width), ' ');
  return out;
}

Choosers& choosers() {
  static Choosers c{SUP_TBL, CATAGORY_TBL, TAX_TBL};
  return c;
}

bool choose(void (*table)()) {
  const int saved = ACTION;
  ACTION = kSelect;
  table();
  const bool chosen = ACTION == kDone;
  ACTION = saved;
  return chosen;
}

namespace {
bool backwards(int k) { return k == key::Esc || k == key::Up || k == key::ShiftTab; }

// Gives back a hold, also one that was asked for but whose read found nothing: such a request would
// otherwise stay pending and hold whatever record this station reads next.
void release(File& f) {
  store::RELEASE(f);
  f.hold_next_ = false;
}

// The Program Stop box for a code the file services hand back but no form expects.
void stop(const char* op, const File& f) {
  store::program_stop(std::string(op) + " " + f.base() + ": " + store::ERROR_TEXT());
}
}  // namespace

void Form::set_message() {
  if (std::string t = action_message(ACTION); !t.empty()) MESSAGE = t;
}

void Form::show() { w_->show_all(); }

void Form::cancel_completion() {
  if (!completing_) return;
  // the completion runs to the last field; the pause returns at once without waiting for a key
  w_->select(w_->fields());
  w_->accept();
  completing_ = false;
}

void Form::stay(int field, bool beep) {
  cancel_completion();
  w_->select(window_field(field));
  if (beep) ui::screen().beep();
}

void Form::adopt_current() {
  if (op_ == kAdd) op_ = kChange;
  recno_ = store::POINTER(m_.file);
  image_ = take(m_.file);
}

bool Form::duplicate() const {
  const store::Key& k = *m_.dup_key;
  // a record being changed keeps its own key value without colliding with itself
  if (op_ != kAdd && store::key_value(m_.file, k.index, image_.data()) ==
                         store::key_value(m_.file, k.index, m_.file.record))
    return false;
  return store::DUPLICATE(k);
}

void Form::run() {
  if (m_.may_open && !m_.may_open()) return;
  const int n = int(m_.fields.size());
  last_ = n + 2;
  pause_ = n + 3;
  ui::ScreenDef def = m_.screen;
  def.add(ui::stop());
  for (const ui::Element& e : m_.fields) def.add(e);
  def.add(ui::stop());
  if (m_.pause_row > 0)
    def.add(ui::pause(m_.pause_row, m_.pause_col, ""));
  else
    def.add(ui::pause(ui::kRows, ui::kCols, ""));

  ui::Window w(def);
  w_ = &w;
  if (m_.each_key) w.before_each_key([this] { m_.each_key(*this); });
  ui::screen().hide_cursor();
  File& file = m_.file;
  image_ = take(file);
  op_ = ACTION == kPlaceholder ? kChange : ACTION;
  recno_ = ACTION == kAdd ? 0 : store::POINTER(file);
  set_message();

  for (;;) {
    if (m_.message_string) w.put(m_.message_string, centred(MESSAGE.str()));
    w.clear_alerts();
    w.alert(key::CtrlEnter);
    w.alert(key::CtrlEsc);
    for (int k : m_.keys) w.alert(k);
    w.accept();
    const int k = w.key(), f = w.field();
    if (k != 0 || f == w.fields()) completing_ = false;

    if (std::find(m_.keys.begin(), m_.keys.end(), k) != m_.keys.end() && k != 0) {
      if (m_.on_key) m_.on_key(*this, k);
      if (done_) return;
      continue;
    }
    if (k == key::CtrlEsc) return;
    set_message();
    if (k == key::CtrlEnter) {
      w.copy_all();
      w.select(w.current());
      w.complete();
      completing_ = true;
      continue;
    }
    if (f == 1) {
      if (k == key::Esc) return;
      if (ACTION == kDelete) w.select(pause_);
      continue;
    }
    if (f == pause_) {  // Enter, or Ctrl-Enter completing from the pause; the window beeps at other keys
      w.select(last_);
      continue;
    }
    if (f == last_) {
      if (backwards(k)) {  // Esc from the delete confirmation: back out to the first stop
        w.select(ACTION == kDelete ? 1 : last_ - 1);
        continue;
      }
      write();
      if (done_) return;
      continue;
    }
    const int d = f - 1;
    if (m_.dup_key && d == m_.dup_field && !backwards(k) && duplicate()) {
      MESSAGE = "CREATES DUPLICATE ENTRY";
      stay(m_.key_field);
      continue;
    }
    if (m_.rule) m_.rule(*this, d);
    if (done_) return;
  }
}

void Form::write() {
  if (m_.write) {
    m_.write(*this);
    return;
  }
  File& file = m_.file;
  if (m_.shared && (op_ == kChange || op_ == kDelete)) {
    const Image edited = take(file);
    store::HOLD(file);
    store::GET(file, recno_);
    const int e = store::ERROR_CODE();
    if (e == 35) {  // another station deleted it
      release(file);
      put_back(file, edited);
      if (op_ == kDelete) {
        ACTION = kDone;
        done_ = true;
        return;
      }
      op_ = kAdd;
    } else if (e != 0) {  // held by another station beyond the wait
      release(file);
      put_back(file, edited);
      MESSAGE = store::ERROR_TEXT();
      stay(m_.key_field);
      return;
    } else if (take(file) != image_) {
      MESSAGE = "CHANGED BY ANOTHER STATION";
      release(file);
      image_ = take(file);
      show();
      if (op_ == kDelete) {
        // The record to delete is now the other station's version: it is confirmed again before it goes.
        cancel_completion();
        w_->select(pause_);
      } else {
        stay(m_.key_field);
      }
      return;
    } else {
      put_back(file, edited);
    }
  }
  const char* words = "ERROR IN ADD";
  switch (op_) {
    case kAdd:
      store::ADD(file);
      break;
    case kChange:
      words = "ERROR IN PUT";
      store::PUT(file);
      break;
    case kDelete:
      words = "ERROR IN DELETE";
      store::DELETE(file);
      break;
    default:
      return;
  }
  const int e = store::ERROR_CODE();
  if (e == 40) {
    MESSAGE = store::ERROR_TEXT();
    if (op_ == kChange) release(file);
    stay(m_.key_field);
    return;
  }
  if (e != 0) {
    // codes the file services hand back (33) reach the stop box here; the others were shown there already
    if (e == 33) stop(words, file);
    if (m_.shared) release(file);
    stay(m_.key_field);
    return;
  }
  const int done_op = op_;
  if (op_ == kAdd) recno_ = store::POINTER(file);
  image_ = take(file);
  ACTION = kDone;
  done_ = true;
  if (m_.written) m_.written(*this, done_op);
}

void run(const Member& m) {
  Form f(m);
  f.run();
}

}  // namespace tamarind::forms
