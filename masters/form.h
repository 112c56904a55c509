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
// Writing goes through the form's StoredRecord (below): a record another station changed is shown instead
// of the operator's edits ("CHANGED BY ANOTHER STATION") and nothing is written; a record another station
// deleted is added again (change) or taken as deleted (delete). A record whose value for the key its table
// lists it by would be blank is refused before anything is written: it would have no entry in that key and
// so never be listed, changed or deleted again.
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "store/file.h"
#include "ui/window.h"

namespace tamarind::forms {

class Form;

// A copy of a record buffer (and its memo), byte for byte.
using Image = std::vector<unsigned char>;
Image take(const store::File& f);
void put_back(store::File& f, const Image& im);

// The field descriptor of `field`, a field of f's record buffer (for StoredRecord's kept fields); throws
// std::invalid_argument for anything else.
const store::FieldDef* field_of(const store::File& f, const void* field);
// A field's name without its file's prefix ("CODE" for CUS:CODE).
std::string_view bare_name(const store::FieldDef& fd);

// A fault of a record given whole rather than typed (a row of an import): the field, and the reason.
struct FieldFault {
  std::string field, reason;
};

// A shared record being changed: the image of the record as it was read, the operation to carry out and
// the record's position, and the one write that checks them. Every procedure that changes a record
// several stations may change writes through one of these:
//
//   StoredRecord stored(SUPPLIER);
//   stored.open(ACTION);          // the buffer as read (blank for an add)
//   ... the operator edits the buffer ...
//   switch (stored.write()) { ... }
//
// write(), for a change or delete: holds the record, reads it again by its position and compares it with
// the image; for every operation then adds, replaces (the held record) or deletes, and gives the hold back.
// Kept fields are the record's but not the writer's (CUS:OWES_US, which only the A/R report changes): they
// are left out of the comparison, a change writes them as stored and an add writes them blank and zero.
class StoredRecord {
 public:
  enum class Outcome {
    Written,  // done; the buffer holds the record as written, which is the new image
    Gone,     // a delete of a record another station deleted meanwhile: nothing left to do
    Changed,  // another station changed it: the buffer and the image hold its version; nothing written
    Refused,  // a duplicate key or a record held elsewhere beyond the wait: error() says which; the
              // buffer keeps the edits, nothing is written or held
    Failed,   // any other file error (the "Program Stop" box was shown); nothing is held
  };

  explicit StoredRecord(store::File& f, std::vector<const store::FieldDef*> kept = {})
      : file_(f), kept_(std::move(kept)) {}

  // Takes the buffer as the image; the position is the current record's (none for an add).
  void open(int action);
  // The record now current was written on this writer's behalf (the password form adding the company
  // record): it becomes the stored record, and an add becomes a change of it.
  void adopt();
  Outcome write();

  // 1 add, 2 change, 3 delete; a change becomes an add when the record vanished.
  int operation() const { return op_; }
  std::int32_t position() const { return recno_; }
  Image& image() { return image_; }
  const Image& image() const { return image_; }
  const std::string& error() const { return error_; }  // the text of the last refusal

 private:
  bool same_as_image() const;  // the buffer against the image, kept fields left out
  void keep_from(const Image& stored);
  void clear_kept();

  store::File& file_;
  std::vector<const store::FieldDef*> kept_;
  Image image_;
  int op_ = 0;
  std::int32_t recno_ = 0;
  std::string error_;
};

struct Member {
  store::File& file;
  const store::Key* listed_by = nullptr;  // the key the member's table lists by: a blank value is refused
  const store::Key* dup_key = nullptr;    // the key the duplicate check runs on, null when none
  int dup_field = 1;                      // the data field whose completion runs the duplicate check
  int key_field = 1;                      // the data field the cursor goes back to on a refusal or a conflict
  ui::ScreenDef screen{};                 // window, box, labels, display fields, the message string
  std::vector<ui::Element> fields{};      // the data fields in cursor order (entries, menus, stops)
  int message_string = 0;                 // screen string of the message line; 0: not shown
  int pause_row = 0, pause_col = 0;       // where the delete confirmation sits (0: out of sight)
  std::vector<int> keys{};                // the member's own alerted keys
  std::function<void(Form&, int field)> rule{};  // a data field was completed (or a stop reached)
  std::function<void(Form&, int key)> on_key{};  // one of the member's own keys was pressed
  std::function<void(Form&, int op)> written{};  // after a successful add (1), change (2) or delete (3)
  std::vector<const store::FieldDef*> kept{};    // shown but never written from the buffer (StoredRecord)
  std::function<bool()> may_open{};              // false: the form returns at once, showing nothing
  std::function<void(Form&)> each_key{};         // before each key is read (not between the fields of a
                                                 // Ctrl-Enter completion)
  // The member's own write at the last stop, in place of the family's; it ends the form with leave() (and
  // sets the action code) or keeps it open.
  std::function<void(Form&)> write{};
  // The member's write through the form's stored record (a write several forms share, such as the payment
  // write); empty: StoredRecord::write. Unlike `write`, the form then handles the outcome as for its own.
  std::function<StoredRecord::Outcome(Form&)> write_with{};
  // Record fields that a stop's rule sets from a chooser rather than an entry (the customer's tax state
  // and rate): the stop's data field, and the screen's display elements of the fields it sets.
  struct Chosen {
    int field;
    std::vector<ui::Element> shown;
  };
  std::vector<Chosen> chosen{};
  // The member's rules for a record given whole (a row of an import): the buffer holds the fields given
  // (`given`: their bare names) and the rest as the form starts them. The rules complete the record as the
  // field rules would, and add a fault for each value they would refuse.
  std::function<void(const std::set<std::string>& given, std::vector<FieldFault>& faults)> check{};
};

// The message of a record refused for a blank key value.
inline constexpr const char* kBlankKey = "KEY FIELD MUST NOT BE BLANK";

class Form {
 public:
  explicit Form(const Member& m) : m_(m), stored_(m.file, m.kept) {}
  void run();

  // ---- for the members' rules ----
  ui::Window& window() { return *w_; }
  const Member& member() const { return m_; }
  int operation() const { return stored_.operation(); }
  std::int32_t position() const { return stored_.position(); }  // record number (0 for an add)
  Image& image() { return stored_.image(); }
  StoredRecord& stored() { return stored_; }
  // Back to data field `field` (ending a Ctrl-Enter completion), with or without the beep.
  void stay(int field, bool beep = true);
  // The buffer onto the screen.
  void show();
  // Return at once; nothing is written.
  void leave() { done_ = true; }
  // The record now in the buffer was written by someone else on this station's behalf (the password form
  // adding the company record): later writes change it.
  void adopt_current() { stored_.adopt(); }

 private:
  void write();
  bool duplicate() const;
  void cancel_completion();
  void set_message();
  int window_field(int data_field) const { return data_field + 1; }

  const Member& m_;
  ui::Window* w_ = nullptr;
  StoredRecord stored_;
  bool done_ = false;
  bool completing_ = false;
  int last_ = 0, pause_ = 0;
};

// Runs a member (the whole life of one form).
void run(const Member& m);

// The message text for the action code: "Record will be Added", "Record will be Changed",
// "Press Enter to Delete" (blank for any other code).
std::string action_message(int action);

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
