// The service header form (SERV_HEAD, a member of the update-form family whose write is the invoice header's
// one write) and the work description it opens with F5 (ENTER_MEMO: ten lines of 74 characters over INV:MEMO).
//
// The header form and the work description write the same header: the description is written with the
// change check of the header form that opened it, and a description written becomes the header form's
// own version, so its next completion does not take this station's change for another station's.
#include <cstring>
#include <string>

#include "billing/billing.h"
#include "billing/header_form_family.h"
#include "billing/header_write.h"
#include "billing/invoice_list.h"
#include "billing/warn.h"
#include "common/posted_flag.h"
#include "common/unsaved_flag.h"
#include "common/dialogs.h"
#include "common/globals.h"
#include "masters/form.h"
#include "masters/masters.h"
#include "store/dict.h"
#include "ui/keys.h"
#include "ui/palette.h"
#include "ui/window.h"

namespace tamarind {

namespace {

using forms::Form;
using invoice::Outcome;
namespace key = ui::key;

enum { NUMBER = 1, CUSTOMER_CODE, BILL_DATE, SALESMAN_CODE, PURCHASE_ORDER };

// The header form that is open, for the work description it opens.
Form* g_head = nullptr;

const invoice::HeaderForm kServHead{.number = NUMBER,
                                    .customer = CUSTOMER_CODE,
                                    .salesman = SALESMAN_CODE,
                                    .last = PURCHASE_ORDER,
                                    .lines = SERV_BODY,
                                    .number_taken = [] {
                                      if (INV::BILLDATE == 0) INV::BILLDATE = store::today();
                                    },
                                    .customer_taken = [] { INV::SERV_PROD = "S"; }};

// ---- the work description ----

// Writes the header with the description in the buffer. A description another station changed meanwhile
// (or an invoice it posted) is not written over: the operator's text stays on the screen and the header
// form takes the stored header as the one a second completion is checked against.
bool write_memo(const INV::Memo& memo_opened) {
  invoice::HeaderWrite w;
  INV::Memo kept_memo = memo_opened;
  INV::Record opened{};
  const INV::Memo typed = INV::MEMO;
  if (g_head) {  // the header form's write, with the description
    w.op = g_head->operation() == kAdd ? kAdd : kChange;
    w.position = g_head->position();
    w.number = invoice::opened_number(*g_head);
    opened = invoice::opened_header(*g_head);
    w.opened = &opened;
    kept_memo = invoice::opened_memo(*g_head);
  } else {  // the description alone, into the header as stored
    w.position = store::POINTER(INVHEAD);
    w.number = invoice::number_of_header();
    w.own = [&typed] { INV::MEMO = typed; };
  }
  w.memo = &kept_memo;
  const Outcome o = invoice::write_header(w);
  if (o == Outcome::Written) {
    if (g_head) g_head->adopt_current();
    return true;
  }
  if ((o == Outcome::Changed || o == Outcome::Posted) && g_head) g_head->image() = forms::take(INVHEAD);
  INV::MEMO = typed;
  invoice::warn({"Work description not written", invoice::reason(o)});
  return false;
}

const ui::ScreenDef& memo_screen() {
  static const ui::ScreenDef def = [] {
    using ui::text;
    ui::ScreenDef d{.rows = 25, .cols = 80, .row = 1, .col = 1, .attr = ui::colour::dark_text};
    d.add(text(1, 21, "Please Enter The Work Description Below"));
    // continuous paper: a rule down each side, sprocket holes every third row
    const std::string rule(1, ui::cp437::Vertical);
    d.add(text(2, 3, rule, -1, 23)).add(text(2, 78, rule, -1, 23));
    for (int r = 2; r <= 24; r += 3) d.add(text(r, 1, "O")).add(text(r, 80, "O"));
    d.add(text(25, 20, "Press")).add(text(25, 26, "CNTRL ENTER")).add(text(25, 38, "to Save Work Description"));
    d.add(ui::stop()).add(ui::text_area(3, 4, INV::kMemoLines, INV::kMemoLineWidth, INV::MEMO)).add(ui::stop());
    return d;
  }();
  return def;
}

}  // namespace

void ENTER_MEMO() {
  enum { FirstStop = 1, Text, LastStop };
  const INV::Memo opened = INV::MEMO;
  ui::Window w(memo_screen());
  for (;;) {
    if (!w.accept_loop()) {  // left without saving: the description as it was
      INV::MEMO = opened;
      return;
    }
    switch (w.field()) {
      case FirstStop:
        if (w.key() == key::Esc) {
          INV::MEMO = opened;
          return;
        }
        break;
      case Text:
        if (!write_memo(opened)) {
          w.select(w.fields());
          w.accept();  // ends a Ctrl-Enter completion under way (the last field is a stop)
          w.show_all();
          w.select(Text);
        }
        break;
      case LastStop:
        ACTION = kDone;
        return;
    }
  }
}

void SERV_HEAD() {
  using ui::entry;
  using ui::text;
  static const forms::Member m = [] {
    forms::Member m{.file = INVHEAD,
                    .dup_key = &INV::KEY3,
                    .dup_field = NUMBER,
                    .key_field = NUMBER,
                    .screen = ui::ScreenDef{.rows = 25, .cols = 80, .row = 1, .col = 1, .attr = ui::colour::panel},
                    .fields = {}};
    m.screen.add(ui::box(1, 1, 25, 80, ui::colour::panel, " Service Invoice Header Information "))
        .add(ui::box(5, 19, 11, 62, ui::colour::panel))
        .add(ui::shadow(5, 19, 11, 62, ui::colour::shadow))
        .add(text(16, 27, "Press F5 for Work Description"))
        .add(ui::string(25, 26, 30));  // the message line, in the bottom border
    const char* labels[] = {"Invoice #. . . . . :", "Customer Code. . . :", "Bill Date. . . . . :",
                            "Salesman . . . . . :", "Po # . . . . . . . :"};
    for (int i = 0; i < 5; ++i) m.screen.add(text(6 + i, 21, labels[i]));
    m.fields = {entry(6, 42, "@n6", INV::INVNUMB), entry(7, 42, "@s6", INV::CODE),
                entry(8, 42, "@d1", INV::BILLDATE), entry(9, 42, "@s15", INV::SALESMAN),
                entry(10, 42, "@s10", INV::PURORD)};
    m.message_string = 1;
    m.pause_row = 10, m.pause_col = 60;
    m.keys = {key::f(5)};
    // Product invoices, posted invoices and deletes are not opened: a service invoice is never deleted,
    // unless it is a new one never saved (left by a station that died).
    m.may_open = [] {
      return !invoice::product_side(INV::SERV_PROD.b[0]) && open_to_change(INV::POSTED) &&
             (ACTION != kDelete || never_saved(INV::CLEAR_IT));
    };
    m.on_key = [](Form& f, int) {
      f.window().copy_all();
      const int action = ACTION;
      struct Opened {
        explicit Opened(Form& f) { g_head = &f; }
        ~Opened() { g_head = nullptr; }
      } opened(f);
      ENTER_MEMO();
      ACTION = action;
      f.show();
    };
    m.rule = [](Form& f, int field) { invoice::header_rule(kServHead, f, field); };
    m.write = [](Form& f) { invoice::write_header_form(kServHead, f); };
    return m;
  }();
  forms::run(m);
}

}  // namespace tamarind
