#pragma once
// The update-form family: one form that adds, changes or deletes one record of a master file, and the
// members that give it its screen and their own field rules.
//
// A form works on its file's record buffer and the action code its caller set (1 add, 2 change, 3 delete;
// 5 a placeholder record already added, shown as an addition and written as a change). It returns with the
// action code 0 after a successful write and with the code unchanged after Esc back to the first stop or
// Ctrl-Esc.
//
// Fields in cursor order: a zero-width first stop (field 1); the member's data fields (numbered 1, 2, ...
// among themselves, window fields 2 ... n+1); a zero-width last stop whose completion writes the record;
// a pause that confirms a delete (reached only when the action code is 3).
//
// Writing: the plain form (CUST_EDT) adds, replaces or deletes directly. A shared-file form keeps an image
// of the record as it opened; for a change or delete it holds the record, reads it again by its record
// number and compares: a record another station changed is shown instead of the operator's edits
// ("CHANGED BY ANOTHER STATION") and nothing is written; a record another station deleted is added again
// (change) or taken as deleted (delete).
#include <functional>
#include <string>
#include <vector>

#include "store/file.h"
#include "ui/window.h"

namespace tamarind::forms {

class Form;

// A copy of a record buffer (and its memo), byte for byte.
using Image = std::vector<unsigned char>;
Image take(const store::File& f);
void put_back(store::File& f, const Image& im);

struct Member {
  store::File& file;
  bool shared = true;                   // false: the plain form, written without the compare
  const store::Key* dup_key = nullptr;  // the key the duplicate check runs on, null when none
  int dup_field = 1;                    // the data field whose completion runs the duplicate check
  int key_field = 1;                    // the data field the cursor goes back to on a duplicate or a conflict
  ui::ScreenDef screen{};               // window, box, labels, display fields, the message string
  std::vector<ui::Element> fields{};    // the data fields in cursor order (entries, menus, stops)
  int message_string = 0;               // screen string of the message line; 0: not shown
  int pause_row = 0, pause_col = 0;     // where the delete confirmation sits (0: out of sight)
  std::vector<int> keys{};              // the member's own alerted keys
  std::function<void(Form&, int field)> rule{};  // a data field was completed (or a stop reached)
  std::function<void(Form&, int key)> on_key{};  // one of the member's own keys was pressed
  std::function<void(Form&, int op)> written{};  // after a successful add (1), change (2) or delete (3)
  std::function<bool()> may_open{};              // false: the form returns at once, showing nothing
  std::function<void(Form&)> each_key{};         // before each key is read (not between the fields of a
                                                 // Ctrl-Enter completion)
  // The member's own write at the last stop, in place of the family's; it ends the form with leave() (and
  // sets the action code) or keeps it open.
  std::function<void(Form&)> write{};
};

class Form {
 public:
  explicit Form(const Member& m) : m_(m) {}
  void run();

  // ---- for the members' rules ----
  ui::Window& window() { return *w_; }
  const Member& member() const { return m_; }
  int operation() const { return op_; }
  std::int32_t position() const { return recno_; }  // record number of the record (0 for an add)
  Image& image() { return image_; }
  // Back to data field `field` (ending a Ctrl-Enter completion), with or without the beep.
  void stay(int field, bool beep = true);
  // The buffer onto the screen.
  void show();
  // Return at once; nothing is written.
  void leave() { done_ = true; }
  // The record now in the buffer was written by someone else on this station's behalf (the password form
  // adding the company record): later writes change it.
  void adopt_current();

 private:
  void write();
  bool duplicate() const;
  void cancel_completion();
  void set_message();
  int window_field(int data_field) const { return data_field + 1; }

  const Member& m_;
  ui::Window* w_ = nullptr;
  Image image_;
  int op_ = 0;
  std::int32_t recno_ = 0;
  bool done_ = false;
  bool completing_ = false;
  int last_ = 0, pause_ = 0;
};

// Runs a member (the whole life of one form).
void run(const Member& m);

// The message text for the action code: "Record will be Added", "Record will be Changed",
// "Press Enter to Delete" (blank for any other code).
std::string action_message(int action);
// `text` without trailing blanks, centred in `width` characters.
std::string centred(const std::string& text, int width = 30);

// The browse tables the forms open as choosers (called with the action code 4; they return 0 with the
// chosen record in the buffer, or 4 when nothing was chosen). Tests may put their own in.
struct Choosers {
  void (*supplier)();
  void (*category)();
  void (*tax)();
};
Choosers& choosers();

// Calls a chooser in select mode and restores the caller's action code; true when a record was chosen.
bool choose(void (*table)());

}  // namespace tamarind::forms
