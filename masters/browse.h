#pragma once
// The browse-table family: one loop for every list of records kept through a form (the master tables, and
// the invoice, line and payment lists), each member described as data.
//
// A table shows the records of one file in the order of one key, one entry (one or more screen rows) per
// record, N entries at a time. The page holds only the entries shown: each remembers its record number and
// a copy of its record, so that the point of a key sequence can be set next to it without reading it again.
// Scrolling at an edge reads one record and scrolls the screen area; PgUp/PgDn read up to N.
//
// Members differ by their screen, their key, their columns, their locator, their form and a few hooks:
//
//   Member m{.name = "CUST_UPD", .file = CUSTOMER, .key = CUS::KEY1, ...};
//   browse::run(m);
//
// The hooks left empty by the master tables are there for the lists that need them:
//   - within/low/high: lists of a part of a file (the payments of one customer: PAY:CODE = INV:CODE,
//     the lines of one invoice), read through a key whose leading component fixes the part;
//   - insert: Insert and the empty list do more than clear the buffer and open the form (an invoice
//     number reserved by a placeholder first, the payment's customer filled in);
//   - may_open: a refusal looked at before the form opens for Enter or Delete (posted payments, service
//     invoices on the product list);
//   - keys/on_key: further alerted keys and the member's own handling of a key (F5 dialing, F3/F5/F10 of
//     the line screen);
//   - each_round: work done before every keystroke (totals of the line screen);
//   - on_open: a record read when the table opens (the company record);
//   - row_values: columns computed from the record (a line's extension);
//   - first_stop: the cursor passed the first stop going forward (the line screen rebuilds its sums);
//   - before_form/after_form: work around every form the table opens (the line screen takes a line's
//     amounts out of its sums and puts the written line's in; the invoice list rereads the invoice).
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "store/file.h"
#include "ui/binding.h"
#include "ui/palette.h"
#include "ui/window.h"

namespace tamarind::browse {

class Table;

// One value of an entry: its line within the entry (1-based), its window column, its picture and variable
// (a field of the file's record buffer).
struct Column {
  int line = 1;
  int col = 1;
  std::string picture;
  ui::Binding var;
};

struct Locator {
  int width = 0;      // 0: the member has no locator; otherwise the most characters kept
  int row = 0, col = 0;  // where the locator text shows (window-relative)
  // Puts the locator text (without trailing blanks) into the key field of the record buffer.
  std::function<void(std::string_view)> into;
  // The characters the locator keeps (others are dropped with the beep); empty: every character.
  std::function<bool(char)> accepts;
};

struct Member {
  const char* name = "";
  store::File* file = nullptr;
  const store::Key* key = nullptr;
  ui::ScreenDef screen;  // the window and everything on it but the stops, the rows and the locator field
  int row = 1, col = 1;  // window position of the first entry's first line
  int width = 1;         // width of the rows and of the highlight bar
  int rows = 1;          // N: entries on the page
  int lines = 1;         // screen rows per entry
  int highlight = ui::colour::bar;  // colour of the highlight bar
  std::vector<Column> columns;
  Locator locator;
  std::function<void()> form;  // the form opened on a record (a procedure, or the member's call of one)
  // The record is shown by record number instead of key order: one entry, record 1 on opening, the form's
  // record afterwards (the single-record files, whose key can be blank and so leave the record unlisted).
  bool by_position = false;

  std::function<bool()> within;  // the record in the buffer belongs to the list; empty: every record
  std::function<void()> low;     // the lowest key value of the list into the buffer
  std::function<void()> high;    // the highest key value of the list into the buffer
  std::function<void(Table&)> insert;
  std::function<bool(int action)> may_open;
  std::vector<int> keys;
  std::function<bool(Table&, int key)> on_key;  // true: the key was handled
  std::function<void(Table&)> each_round;
  std::function<void()> on_open;
  std::function<void(Table&)> first_stop;
  std::function<void()> row_values;  // a record just read is about to become an entry (computed columns)
  std::function<void(Table&, int action)> before_form;              // the record is in the buffer
  std::function<void(Table&, int action, int result)> after_form;   // result: the action code it left
};

// An open table: its window and its page. The loop (run) and the members' hooks work through it; tests and
// the benchmark may drive the page operations directly.
class Table {
 public:
  explicit Table(const Member& m);
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  // The first fill (as on opening: the first page, or in select mode the caller's record), then the loop;
  // returns when the table is left.
  void run();
  void start();

  const Member& member() const { return m_; }
  ui::Window& window() { return w_; }
  int entry_action() const { return entry_; }
  bool select_mode() const { return entry_ == 4; }
  void leave() { leaving_ = true; }

  // The page.
  int filled() const { return int(page_.size()); }
  int highlighted() const { return w_.bar_row(); }
  bool on_rows() const { return w_.field() == Rows; }  // the last accept call ended on the table
  std::int32_t recno(int row) const;  // record number on a row (1-based), 0 when none
  const std::string& locator() const { return loc_; }

  // Filling and moving; each reads only the records it shows.
  void first_page();                         // Ctrl-PgUp
  void last_page(bool last_row = true);      // Ctrl-PgDn (false: keep the highlighted row number)
  void fill_from_buffer(std::int32_t recno);  // forward from the buffer's key value and this record number
  void show_buffer();                        // the record in the buffer (POINTER) on top, highlighted
  void refill();                             // again from the first visible row, same row highlighted
  bool scroll_down();                        // Down on the last row; false at the end
  bool scroll_up();                          // Up on the first row; false at the beginning
  void page_down();
  void page_up();
  void locate();                             // the locator's search

  // The record of a row into the buffer (read again by record number); false when it is gone.
  bool read_row(int row);
  // Sets the action code, runs the form (with the member's before_form/after_form around it) and returns
  // the action code it left (0: written).
  int open_form(int action);
  // The default Insert: clear the buffer, run `prepare`, open the form to add; shows the new record.
  // Returns the action code the form left.
  int add(const std::function<void()>& prepare = {});

 private:
  struct Entry {
    std::int32_t recno = 0;
    std::vector<unsigned char> image;  // the record as read, to set a key point beside it
    std::vector<std::string> lines;    // the entry's text, one string per screen row
  };
  enum Field { FirstStop = 1, PreTable = 2, Rows = 3 };

  bool read(bool forward);  // NEXT or PREVIOUS within the list; false at its end
  Entry take() const;       // the record just read
  void seek_first();
  void seek_last();
  void point_at(const Entry& e, bool after);
  void fill_forward(std::int32_t target);
  void fill_backward();
  bool load(std::int32_t recno);
  void draw();
  void draw_row(int row);
  void highlight(std::int32_t target, int fallback);
  void on_table(int k);
  void locator_key(int k);
  void show_locator();
  void empty_list();
  void insert();
  void change(int k);
  void remove();

  const Member& m_;
  ui::Window w_;
  std::vector<ui::Picture> pictures_;  // of the columns
  std::vector<Entry> page_;
  std::string loc_;
  int entry_ = 0;
  int loc_string_ = 0;  // screen string number of the locator field
  int first_string_ = 0;  // screen string number of the first row line
  bool leaving_ = false;
  bool empty_ = false;
};

// Opens the member's table and runs it until it is left.
void run(const Member& m);

// The member of a master table by its procedure name ("CUST_UPD"), or null.
const Member* member(std::string_view name);

}  // namespace tamarind::browse
