/*
 * Runs a scrolling list over a record file: a window shows a page of records, and keys move
 * through it, search it or open the member's form. The page holds, for each row, the record
 * number, a copy of the record and its formatted lines. Moves set the file's position again from
 * such a copy, so they do not depend on where a form or another read left the file. run() fills
 * the page, then sends each completed field to its action. Forms answer through ACTION, and kDone
 * makes the list read itself again.
 */
#include "masters/browse.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "common/globals.h"
#include "ui/keys.h"
#include "ui/screen.h"

namespace tamarind::browse {
namespace {

namespace key = ui::key;

// Counts strings inside repeats too, because the window's string numbers run on through nested
// elements.
int count_strings(const std::vector<ui::Element>& es) {
  int n = 0;
  for (const ui::Element& e : es) {
    if (e.kind == ui::Element::Kind::String) ++n;
    if (e.kind == ui::Element::Kind::Repeat) n += count_strings(e.children);
  }
  return n;
}

// The member's screen with the two stops before the table, the rows and the locator field added.
ui::ScreenDef screen_of(const Member& m) {
  ui::ScreenDef def = m.screen;
  def.add(ui::stop()).add(ui::stop());
  std::vector<ui::Element> row;
  for (int l = 0; l < m.lines; ++l) row.push_back(ui::string(m.row + l, m.col, m.width));
  row.push_back(ui::bar(m.row, m.col, m.lines, m.width, m.highlight));
  def.add(ui::repeat(m.rows, 1, m.lines, 0, std::move(row)));
  if (m.locator.width > 0) def.add(ui::string(m.locator.row, m.locator.col, m.locator.width));
  return def;
}

bool typed(int k) { return (k >= 32 && k <= 254) || k == key::Backspace; }

// For an all-blank string the search gives npos, and npos + 1 wraps to 0, so the whole string is
// erased.
std::string trimmed(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

}  // namespace

Table::Table(const Member& m) : m_(m), w_(screen_of(m)) {
  // The table's strings follow the member's own: with 4 on its screen and 2 lines a row, the row
  // lines are strings 5 and 6 and the locator is 7.
  first_string_ = count_strings(m.screen.elements) + 1;
  loc_string_ = first_string_ + m.lines;
  for (const Column& c : m.columns) pictures_.push_back(ui::Picture::parse(c.picture));
  // Kept because forms overwrite ACTION; run() puts it back at the start of each round.
  entry_ = ACTION;
  ui::screen().hide_cursor();
}

// Rows count from 1; a row outside the page gives 0, which read_row() takes as nothing to act on.
std::int32_t Table::recno(int row) const {
  return row >= 1 && row <= filled() ? page_[std::size_t(row - 1)].recno : 0;
}

// ---- reading ----

bool Table::read(bool forward) {
  if (forward)
    store::NEXT(*m_.file);
  else
    store::PREVIOUS(*m_.file);
  if (store::ERROR_CODE() != 0) return false;
  // A record outside the member's range ends the reading just as the end of the file does; it is
  // not skipped.
  return !m_.within || m_.within();
}

Table::Entry Table::take() const {
  store::File& f = *m_.file;
  Entry e;
  e.recno = store::POINTER(f);
  e.image.assign(f.record, f.record + (f.def.record_length - store::kRecordHeader));
  e.lines.assign(std::size_t(m_.lines), std::string(std::size_t(m_.width), ' '));
  // Called after the image is copied, so anything it changes in the record buffer stays out of the
  // copy that point_at() relies on.
  if (m_.row_values) m_.row_values();
  for (std::size_t i = 0; i < m_.columns.size(); ++i) {
    const Column& c = m_.columns[i];
    std::string v = ui::format(pictures_[i], c.var.get());
    std::string& line = e.lines[std::size_t(std::clamp(c.line, 1, m_.lines) - 1)];
    int at = c.col - m_.col;
    if (at < 0 || at >= m_.width) continue;
    // Replaces as many characters as it writes, so the line keeps its width. In a row 20 wide, a
    // 5-character value at offset 18 is cut to 2.
    line.replace(std::size_t(at), std::min(v.size(), std::size_t(m_.width - at)), v, 0,
                 std::min(v.size(), std::size_t(m_.width - at)));
  }
  return e;
}

void Table::seek_first() {
  if (m_.low) {
    m_.low();
    // Record number 0 puts the point before every record sharing the low key value; seek_last()
    // uses INT32_MAX to come after every one sharing the high value.
    store::SET(*m_.key, *m_.key, 0);
  } else {
    store::SET(*m_.key);
  }
}

void Table::seek_last() {
  if (m_.high) {
    m_.high();
    store::SET(*m_.key, *m_.key, INT32_MAX);
  } else {
    // The same call as in seek_first(): the direction of the next read decides which end of the
    // key it starts from.
    store::SET(*m_.key);
  }
}

// Sets the point just before (after = false) or just after an entry of the page: its key value comes from
// the copy of its record, so nothing is read.
void Table::point_at(const Entry& e, bool after) {
  store::File& f = *m_.file;
  std::memcpy(f.record, e.image.data(), e.image.size());
  // Records with equal keys are ordered by record number, so for record 7 the point 7 lies before
  // it and 8 just after it, ahead of any later duplicate.
  store::SET(*m_.key, *m_.key, after ? e.recno + 1 : e.recno);
}

// Shows a single record by number, for tables without key order. When the read fails the page
// stays empty.
bool Table::load(std::int32_t recno) {
  page_.clear();
  if (recno > 0) {
    store::GET(*m_.file, recno);
    if (store::ERROR_CODE() == 0) page_.push_back(take());
  }
  highlight(0, 1);
  draw();
  return !page_.empty();
}

// ---- filling ----

// From the point set: up to N records forward; when the list ends first, the last page instead.
// target -1: highlight the first record read (or the last record when none was read).
void Table::fill_forward(std::int32_t target) {
  // Taken before the page is refilled, so the bar can stay on its row when no target is found.
  const int keep = std::max(1, highlighted());
  page_.clear();
  while (filled() < m_.rows && read(true)) page_.push_back(take());
  if (target < 0) target = page_.empty() ? -1 : page_.front().recno;
  // With 10 rows and only 3 records left, the page becomes the last 10 records, and the bar still
  // goes to the first of those 3. The target must therefore be fixed before this refill.
  if (filled() < m_.rows) {
    fill_backward();
    if (target < 0 && !page_.empty()) target = page_.back().recno;
  }
  highlight(target, keep);
  draw();
}

void Table::fill_backward() {
  page_.clear();
  seek_last();
  while (filled() < m_.rows && read(false)) page_.insert(page_.begin(), take());
}

void Table::first_page() {
  if (m_.by_position) {
    load(1);
    return;
  }
  page_.clear();
  seek_first();
  while (filled() < m_.rows && read(true)) page_.push_back(take());
  highlight(0, 1);
  draw();
}

void Table::last_page(bool last_row) {
  if (m_.by_position) {
    load(1);
    return;
  }
  const int keep = std::max(1, highlighted());
  fill_backward();
  // Target 0 matches no record, so the fallback row decides.
  highlight(0, last_row ? filled() : keep);
  draw();
}

void Table::fill_from_buffer(std::int32_t recno) {
  if (m_.by_position) {
    load(recno > 0 ? recno : 1);
    return;
  }
  store::SET(*m_.key, *m_.key, recno);
  fill_forward(-1);
}

void Table::show_buffer() {
  const std::int32_t recno = store::POINTER(*m_.file);
  if (m_.by_position) {
    load(recno);
    return;
  }
  store::SET(*m_.key, *m_.key, recno);
  // Names the record itself as target, so a record just saved is highlighted even when it falls
  // near the end and the page is filled backwards.
  fill_forward(recno);
}

void Table::refill() {
  if (m_.by_position) {
    load(page_.empty() ? 1 : page_.front().recno);
    return;
  }
  if (page_.empty()) {
    first_page();
    return;
  }
  // Works from the saved copy, so it holds even when the first row's record has just been deleted.
  // Target 0 then keeps the bar on its row.
  point_at(page_.front(), false);
  fill_forward(0);
}

void Table::locate() {
  if (m_.by_position) return;
  // The key fields were filled from the locator text; number 0 starts at the first record with
  // that value or, failing one, the next higher.
  store::SET(*m_.key, *m_.key, 0);
  fill_forward(-1);
}

// ---- moving ----

bool Table::scroll_down() {
  if (page_.empty() || m_.by_position) return false;
  point_at(page_.back(), true);
  if (!read(true)) return false;
  page_.push_back(take());
  // On a full page the top row goes and the window scrolls, leaving only the new bottom row to
  // draw.
  if (filled() > m_.rows) {
    page_.erase(page_.begin());
    w_.scroll(m_.row, m_.col, m_.rows * m_.lines, m_.width, m_.lines);
  }
  w_.set_bar_rows(filled());
  draw_row(filled());
  w_.set_bar_row(filled());
  return true;
}

bool Table::scroll_up() {
  if (page_.empty() || m_.by_position) return false;
  point_at(page_.front(), false);
  if (!read(false)) return false;
  page_.insert(page_.begin(), take());
  if (filled() > m_.rows) {
    page_.pop_back();
    w_.scroll(m_.row, m_.col, m_.rows * m_.lines, m_.width, -m_.lines);
  } else {
    draw();  // a page not yet full shifts down by redrawing
  }
  draw_row(1);
  w_.set_bar_rows(std::max(1, filled()));
  w_.set_bar_row(1);
  return true;
}

void Table::page_down() {
  if (page_.empty() || m_.by_position) return;
  point_at(page_.back(), true);
  int moved = 0;
  // Moves on by at most one page and stops at the end: with 3 records left a full page shifts by
  // 3. The bar keeps its screen row.
  while (moved < m_.rows && read(true)) {
    page_.push_back(take());
    if (filled() > m_.rows) page_.erase(page_.begin());
    ++moved;
  }
  if (moved) draw();
  w_.set_bar_rows(std::max(1, filled()));  // another station's records may have filled a short page
}

void Table::page_up() {
  if (page_.empty() || m_.by_position) return;
  point_at(page_.front(), false);
  int moved = 0;
  while (moved < m_.rows && read(false)) {
    page_.insert(page_.begin(), take());
    if (filled() > m_.rows) page_.pop_back();
    ++moved;
  }
  if (moved) draw();
  w_.set_bar_rows(std::max(1, filled()));
}

// ---- showing ----

void Table::highlight(std::int32_t target, int fallback) {
  // The fallback is held within the filled rows, and row 1 serves an empty page; a matching target
  // overrides it.
  int row = std::clamp(fallback, 1, std::max(1, filled()));
  for (int r = 1; target > 0 && r <= filled(); ++r)
    if (recno(r) == target) row = r;
  w_.set_bar_rows(std::max(1, filled()));
  w_.set_bar_row(row);
}

void Table::draw_row(int row) {
  for (int l = 0; l < m_.lines; ++l)
    w_.put(first_string_ + l, row <= filled() ? page_[std::size_t(row - 1)].lines[std::size_t(l)] : "", row);
}

void Table::draw() {
  for (int r = 1; r <= m_.rows; ++r) draw_row(r);
}

void Table::show_locator() {
  if (m_.locator.width <= 0) return;
  w_.put(loc_string_, loc_);
  w_.place_cursor(m_.locator.row, m_.locator.col + int(loc_.size()));
  ui::screen().show_cursor();
}

// ---- acting ----

// Reads the record of a row. A record another station deleted meanwhile gives no row to act on; so does
// a slot that has since been reused for another record (its key value is no longer the row's).
bool Table::read_row(int row) {
  const std::int32_t r = recno(row);
  if (r == 0) return false;
  store::GET(*m_.file, r);
  if (store::ERROR_CODE() != 0) return false;
  if (m_.by_position || !m_.key) return true;
  const auto& shown = page_[std::size_t(row - 1)].image;
  return store::key_value(*m_.file, m_.key->index, shown.data()) ==
         store::key_value(*m_.file, m_.key->index, m_.file->record);
}

int Table::open_form(int action) {
  if (m_.before_form) m_.before_form(*this, action);
  ACTION = action;
  if (m_.form) m_.form();
  // Copied before after_form runs, since that hook may change ACTION.
  const int result = ACTION;
  if (m_.after_form) m_.after_form(*this, action, result);
  return result;
}

int Table::add(const std::function<void()>& prepare) {
  store::CLEAR_RECORD(*m_.file);
  if (prepare) prepare();
  const int result = open_form(kAdd);
  // Only a completed form reloads the list; after any other result the page stays as it was.
  if (result == kDone) show_buffer();
  return result;
}

void Table::insert() {
  if (m_.insert)
    m_.insert(*this);
  else
    add();
}

void Table::empty_list() {
  insert();
  // Still empty after the insert, so there is nothing to stand on: empty_ makes the first stop
  // leave whatever key completed it.
  if (page_.empty()) {
    empty_ = true;
    w_.select(FirstStop);
  }
}

void Table::change(int k) {
  if (!read_row(highlighted())) return;
  // When choosing from a list, Enter returns with the chosen record in the file's buffer;
  // Ctrl-Enter still opens the form to change it.
  if (select_mode() && k == key::Enter) {
    ACTION = kDone;
    leave();
    return;
  }
  if (m_.may_open && !m_.may_open(kChange)) return;
  if (open_form(kChange) == kDone) show_buffer();
}

void Table::remove() {
  if (!read_row(highlighted())) return;
  if (m_.may_open && !m_.may_open(kDelete)) return;
  if (open_form(kDelete) == kDone) refill();
}

void Table::locator_key(int k) {
  if (k >= 32 && k <= 254) {
    if (m_.locator.accepts && !m_.locator.accepts(char(k))) {
      ui::screen().beep();
      return;
    }
    if (int(loc_.size()) < m_.locator.width) loc_ += char(k);
  } else if (k == key::Backspace) {
    if (!loc_.empty()) loc_.pop_back();
  } else {
    // Any key that is not text, such as an arrow, ends the search and empties the locator.
    loc_.clear();
  }
  show_locator();
  if (m_.locator.into) m_.locator.into(trimmed(loc_));
  if (!typed(k) || typed(ui::screen().peek_key())) return;  // fast typing is searched once
  // Backspacing to nothing leaves the list where it is.
  if (!loc_.empty()) locate();
}

void Table::on_table(int k) {
  if (page_.empty()) {
    empty_list();
    return;
  }
  if (m_.locator.width > 0) locator_key(k);
  switch (k) {
    case key::Ins: insert(); break;
    case key::Enter:
    case key::CtrlEnter: change(k); break;
    case key::Del: remove(); break;
    case key::Down: scroll_down(); break;
    case key::Up: scroll_up(); break;
    case key::PgDn: page_down(); break;
    case key::PgUp: page_up(); break;
    case key::CtrlPgDn: last_page(true); break;
    case key::CtrlPgUp: first_page(); break;
    default: break;
  }
}

void Table::start() {
  if (m_.on_open) m_.on_open();
  if (select_mode())
    fill_from_buffer(store::POINTER(*m_.file));
  else
    first_page();
}

void Table::run() {
  start();
  while (!leaving_) {
    ACTION = entry_;
    if (m_.each_round) m_.each_round(*this);
    w_.clear_alerts();
    w_.alert(key::CtrlEsc);
    w_.alert(key::CtrlEnter);
    for (int k : m_.keys) w_.alert(k);
    const int k = w_.accept();
    const int f = w_.field();
    // A true answer from the hook means the key is dealt with; on false it goes on to the normal
    // handling below.
    if (m_.on_key && std::find(m_.keys.begin(), m_.keys.end(), k) != m_.keys.end() && m_.on_key(*this, k))
      continue;
    if (k == key::CtrlEsc) break;
    // Outside the table Ctrl-Enter completes the current field; on the rows it goes to on_table(),
    // which treats it as a change.
    if (k == key::CtrlEnter && f != Rows) {
      w_.copy_all();
      w_.select(f);
      w_.complete();
      continue;
    }
    switch (f) {
      case FirstStop:
        if (k == key::Esc || empty_)
          leave();
        else if (m_.first_stop)
          m_.first_stop(*this);
        break;
      case PreTable:
        loc_.clear();
        if (k == key::Esc) {
          w_.select(FirstStop);
          if (m_.locator.width > 0) w_.put(loc_string_, "");
          ui::screen().hide_cursor();
        } else {
          w_.select(Rows);
          show_locator();
          if (page_.empty()) empty_list();  // an empty list goes straight into the add form
        }
        break;
      case Rows:
        on_table(k);
        break;
      default:
        break;
    }
  }
}

void run(const Member& m) {
  Table t(m);
  t.run();
}

}  // namespace tamarind::browse
