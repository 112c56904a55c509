// The company record: its update form COMP_UPD and the main password form MAIN_PASS.
#include <cstddef>
#include <cstring>

#include "common/globals.h"
#include "common/unwind.h"
#include "masters/form.h"
#include "masters/masters.h"
#include "store/dict.h"
#include "ui/keys.h"
#include "ui/palette.h"

namespace tamarind {

using forms::Form;
using forms::Member;
using ui::entry;
using ui::text;

namespace {
constexpr int kAltP = ui::key::alt('P');  // 1104
}  // namespace

void COMP_UPD() {
  enum { COMPANY = 1, ADR1, ADR2, ADR3, COM_PORT, PHONE, FAX, INV_TYPE, PRENAME, LASTLINE, LASTLINEPROD };
  Member m{.file = MASTER,
           .dup_key = &MAS::KEY4,
           .dup_field = COMPANY,
           .key_field = COMPANY,
           .screen = {.rows = 21, .cols = 80, .row = 2, .col = 1, .attr = ui::colour::form},
           .fields = {}};
  m.screen.add(ui::box(1, 1, 21, 80, ui::colour::form, "Company Master File Update"))
      .add(text(3, 3, "Company Name"))
      .add(text(4, 3, "Company Address"))
      .add(ui::box(2, 56, 7, 76, ui::colour::form))
      .add(text(3, 58, "COMM Port Modem"))
      .add(text(4, 58, "is Connected to"))
      .add(text(5, 58, "(1-4 or 0)"))
      .add(text(7, 3, "Telephone #"))
      .add(text(8, 3, "FAX #"))
      .add(text(10, 3, "Invoice Type"))
      .add(ui::box(9, 20, 11, 66, ui::colour::form))
      .add(text(10, 36, "Neb #"))
      .add(text(10, 52, "Neb #"))
      .add(text(13, 3, "Are These Forms Pre-Printed With Your Company's Name & Address"))
      .add(text(15, 3, "Last Line on Invoice"))
      .add(text(18, 3, "Last Line on Customer Catalog"));
  m.fields = {entry(3, 22, "@s25", MAS::COMPANY),
              entry(4, 22, "@s25", MAS::ADR1),
              entry(5, 22, "@s25", MAS::ADR2),
              entry(6, 22, "@s25", MAS::ADR3),
              entry(5, 70, "@n1", MAS::COM_PORT),
              entry(7, 22, "@P(###)###-####P", MAS::PHONE),
              entry(8, 22, "@P(###)###-####P", MAS::FAX),
              ui::menu(MAS::INV_TYPE, {{10, 22, "PLAIN-PAPER"}, {10, 42, "9050-52"}, {10, 58, "12165"}}),
              ui::menu(MAS::PRENAME, {{13, 67, "NO"}, {13, 71, "YES"}}),
              entry(16, 3, "@s76", MAS::LASTLINE),
              entry(19, 3, "@s76", MAS::LASTLINEPROD)};
  m.pause_row = 20, m.pause_col = 2;
  m.keys = {kAltP};
  m.rule = [](Form& f, int field) {
    if (field == COM_PORT && (MAS::COM_PORT.get() < 0 || MAS::COM_PORT.get() > 4)) f.stay(field);
  };
  m.on_key = [](Form& f, int) {  // Alt-P: the main password
    if (f.operation() == kDelete) {  // the password form writes the record: never from a delete
      ui::screen().beep();
      return;
    }
    ui::Window& w = f.window();
    const int field = w.field();
    w.copy_all();
    const forms::Image edits = forms::take(MASTER);
    // the password form compares with the record as this form read it, not with its unsaved edits
    forms::put_back(MASTER, f.image());
    const int saved = ACTION;
    MAIN_PASS();
    const bool wrote = ACTION == kDone;
    ACTION = saved;
    const store::Str<10> pw = MAS::PASSWORD;
    // The password form wrote the record (added it, changed it, or added it again when it had vanished):
    // from now on this form changes that record, compared with what was written.
    if (wrote) f.adopt_current();
    forms::put_back(MASTER, edits);
    if (wrote) MAS::PASSWORD = pw;
    // the screen under the password form comes back as it was, the field being edited included
    w.select(field);
  };
  m.written = [](Form&, int op) {
    if (op != kDelete) throw RestartMain{};
  };
  forms::run(m);
}

namespace {
// The password entry: the stored password shows as one asterisk per character and every typed character
// echoes as one. Returns the key that ended it: Enter (the password is stored), Esc or Ctrl-Esc.
int masked_entry(ui::Window& w, int row, int col, std::string& shown) {
  ui::Screen& s = ui::screen();
  std::string pw = MAS::PASSWORD.trimmed();
  for (;;) {
    shown.assign(pw.size(), '*');
    s.write(w.top() + row - 1, w.left() + col - 1, std::string(10, ' '));
    s.write(w.top() + row - 1, w.left() + col - 1, shown);
    s.place_cursor(w.top() + row - 1, w.left() + col - 1 + std::min(int(pw.size()), 9));
    const int k = s.read_key();
    switch (k) {
      case ui::key::Enter:
      case ui::key::Tab:
      case ui::key::Down:
      case ui::key::CtrlEnter:
        MAS::PASSWORD = pw;
        return ui::key::Enter;
      case ui::key::Esc:
      case ui::key::Up:
      case ui::key::ShiftTab:
        shown.assign(MAS::PASSWORD.trimmed().size(), '*');
        return ui::key::Esc;
      case ui::key::CtrlEsc:
        return k;
      case ui::key::Backspace:
        if (!pw.empty()) pw.pop_back();
        break;
      default:
        if (k >= 32 && k <= 254 && pw.size() < 10)
          pw.push_back(char(k));
        else
          s.beep();
    }
  }
}
}  // namespace

void MAIN_PASS() {
  std::string shown(MAS::PASSWORD.trimmed().size(), '*');
  Member m{.file = MASTER,
           .screen = {.rows = 25, .cols = 80, .row = 1, .col = 1, .attr = ui::colour::dark},
           .fields = {ui::stop(9, 37)}};
  m.screen.add(ui::box(5, 30, 11, 53, ui::colour::form))
      .add(text(7, 32, "Enter Main Password"))
      .add(ui::display(9, 37, "@s10", shown));
  m.pause_row = 10, m.pause_col = 31;
  m.rule = [&shown](Form& f, int) {
    const int k = masked_entry(f.window(), 9, 37, shown);
    if (k != ui::key::Enter) f.leave();
  };
  forms::run(m);
}

}  // namespace tamarind
