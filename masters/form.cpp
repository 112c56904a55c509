#include "masters/form.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "common/globals.h"
#include "masters/masters.h"
#include "store/stop.h"
#include "ui/centre.h"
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

bool Form::duplicate() const {
  const store::Key& k = *m_.dup_key;
  // a record being changed keeps its own key value without colliding with itself
  if (stored_.operation() != kAdd && store::key_value(m_.file, k.index, stored_.image().data()) ==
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
  stored_.open(ACTION);
  set_message();

  for (;;) {
    if (m_.message_string) w.put(m_.message_string, ui::centred(MESSAGE.view(), 30));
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
  const int op = stored_.operation();
  if (m_.listed_by && op != kDelete && store::key_blank(file, m_.listed_by->index, file.record)) {
    MESSAGE = kBlankKey;
    stay(m_.key_field);
    return;
  }
  // Nothing was written: back to the key field, or for a delete to its confirmation.
  auto again = [&] {
    if (op == kDelete) {
      cancel_completion();
      w_->select(pause_);
      ui::screen().beep();
    } else {
      stay(m_.key_field);
    }
  };
  switch (m_.write_with ? m_.write_with(*this) : stored_.write()) {
    case StoredRecord::Outcome::Written:
      ACTION = kDone;
      done_ = true;
      if (m_.written) m_.written(*this, stored_.operation());  // an add when a vanished record came back
      return;
    case StoredRecord::Outcome::Gone:
      ACTION = kDone;
      done_ = true;
      return;
    case StoredRecord::Outcome::Changed:
      // the other station's version is shown; a delete of it is confirmed again before it goes
      MESSAGE = "CHANGED BY ANOTHER STATION";
      show();
      again();
      return;
    case StoredRecord::Outcome::Refused:
      MESSAGE = stored_.error();
      again();
      return;
    case StoredRecord::Outcome::Failed:
      again();
      return;
  }
}

// ---- StoredRecord ----

const store::FieldDef* field_of(const File& f, const void* field) {
  const auto at = static_cast<const unsigned char*>(field) - f.record;
  for (const store::FieldDef& d : f.def.fields)
    if (d.offset == at) return &d;
  throw std::invalid_argument("not a field of " + f.path());
}

std::string_view bare_name(const store::FieldDef& fd) {
  return std::string_view(fd.name).substr(fd.name.find(':') + 1);
}

void StoredRecord::open(int action) {
  image_ = take(file_);
  op_ = action == kPlaceholder ? kChange : action;
  recno_ = action == kAdd ? 0 : store::POINTER(file_);
}

void StoredRecord::adopt() {
  if (op_ == kAdd) op_ = kChange;
  recno_ = store::POINTER(file_);
  image_ = take(file_);
}

bool StoredRecord::same_as_image() const {
  Image stored = image_;
  for (const store::FieldDef* d : kept_)
    std::memcpy(stored.data() + d->offset, file_.record + d->offset, d->length);
  return take(file_) == stored;
}

void StoredRecord::keep_from(const Image& stored) {
  for (const store::FieldDef* d : kept_) std::memcpy(file_.record + d->offset, stored.data() + d->offset, d->length);
}

void StoredRecord::clear_kept() {
  for (const store::FieldDef* d : kept_) store::clear_field(d->type, file_.record + d->offset, d->length, 0);
}

StoredRecord::Outcome StoredRecord::write() {
  File& f = file_;
  if (op_ == kChange || op_ == kDelete) {
    const Image edited = take(f);
    store::HOLD(f);
    store::GET(f, recno_);
    const int e = store::ERROR_CODE();
    if (e == store::err::kRecordNotFound) {  // another station deleted it
      release(f);
      put_back(f, edited);
      if (op_ == kDelete) return Outcome::Gone;
      op_ = kAdd;
    } else if (e != 0) {  // held by another station beyond the wait
      error_ = store::ERROR_TEXT();
      release(f);
      put_back(f, edited);
      return Outcome::Refused;
    } else if (!same_as_image()) {
      release(f);
      image_ = take(f);
      return Outcome::Changed;
    } else {
      const Image stored = take(f);
      put_back(f, edited);
      keep_from(stored);
    }
  }
  const char* words = "ERROR IN ADD";
  switch (op_) {
    case kAdd:
      clear_kept();
      store::ADD(f);
      break;
    case kChange:
      words = "ERROR IN PUT";
      store::PUT(f);
      break;
    case kDelete:
      words = "ERROR IN DELETE";
      store::DELETE(f);
      break;
    default:
      return Outcome::Failed;
  }
  const int e = store::ERROR_CODE();
  if (e == store::err::kDuplicate) {
    error_ = store::ERROR_TEXT();
    if (op_ == kChange) release(f);
    return Outcome::Refused;
  }
  if (e != 0) {
    // codes the file services hand back (33) reach the stop box here; the others were shown there already
    if (e == store::err::kEof) stop(words, f);
    release(f);
    return Outcome::Failed;
  }
  if (op_ == kAdd) recno_ = store::POINTER(f);
  image_ = take(f);
  return Outcome::Written;
}

void run(const Member& m) {
  Form f(m);
  f.run();
}

}  // namespace tamarind::forms
