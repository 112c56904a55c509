// The erase confirmations and the refusal notices: one dialog of each kind, and the members that differ
// only in their files or their texts.
#include "common/dialogs.h"

#include <initializer_list>
#include <string>
#include <string_view>

#include "common/globals.h"
#include "common/window_loop.h"
#include "store/dict.h"
#include "ui/centre.h"
#include "ui/keys.h"
#include "ui/palette.h"
#include "ui/window.h"

namespace tamarind {
namespace {


// Asks "Are You Absolutely Sure!"; YES empties `files` in their order. The highlight starts on NO.
void confirm(std::initializer_list<store::File*> files) {
  constexpr int kCols = 50;
  const std::string ask = "Are You Absolutely Sure!";
  const std::string hint = std::string("Use The ") + ui::cp437::LeftArrow + " or " + ui::cp437::RightArrow +
                           " Keys to Make Your Choice";
  // Row 5: the answer, two blanks, then [YES/NO].
  const int at = ui::centred_start("YES  [YES/NO]", kCols);
  ui::ScreenDef def{.rows = 9, .cols = kCols, .attr = ui::colour::window};
  def.add(ui::box(1, 1, 9, kCols, ui::colour::window))
      .add(ui::text(3, ui::centred_start(ask, kCols), ask))
      .add(ui::text(7, ui::centred_start(hint, kCols), hint))
      .add(ui::display(5, at, "@s3", ANSWER))
      .add(ui::text(5, at + 5, "[YES/NO]"))
      .add(ui::stop())
      .add(ui::menu(ANSWER, {ui::MenuItem{5, at + 6, "YES", -1, ui::colour::answer},
                             ui::MenuItem{5, at + 10, "NO", -1, ui::colour::answer}}))
      .add(ui::stop());
  enum { FirstStop = 1, Choice = 2, LastStop = 3 };

  ui::Window w(def);
  w.set_menu_item(2);
  ui::screen().hide_cursor();
  window_loop(w, LastStop, [&](int field) {
    if (field == Choice && w.choice() == 1)
      for (store::File* f : files) store::EMPTY(*f);
    return true;
  });
}

// A red box with a title in its top border, its text and the pause; Enter on the pause is the only way on.
void notice(std::string_view title, std::initializer_list<std::string_view> lines) {
  // The box covers screen rows 6 to 18 and columns 19 to 63; the window adds the shadow's row and column.
  constexpr int kTop = 6, kLeft = 19, kRows = 13, kCols = 45;
  const std::string prompt = "Press Return to Continue";
  ui::ScreenDef def{.rows = kRows + 1, .cols = kCols + 1, .row = kTop, .col = kLeft, .attr = ui::colour::alert};
  def.add(ui::box(1, 1, kRows, kCols, ui::colour::alert, title))
      .add(ui::shadow(1, 1, kRows, kCols, ui::colour::shadow));
  def.add(ui::stop());
  int row = ui::centred_start(int(lines.size()), 9, 2);
  for (std::string_view l : lines) def.add(ui::text(row++, ui::centred_start(l, kCols), std::string(l)));
  def.add(ui::pause(kRows - 1, ui::centred_start(prompt, kCols), prompt)).add(ui::stop());
  enum { FirstStop = 1, Pause = 2, LastStop = 3 };

  // The two corners beside the shadow stay as they were.
  ui::CellBuffer& cells = ui::screen().cells;
  const ui::Cell top_right = cells.at(kTop, kLeft + kCols), bottom_left = cells.at(kTop + kRows, kLeft);
  ui::Window w(def);
  cells.at(kTop, kLeft + kCols) = top_right;
  cells.at(kTop + kRows, kLeft) = bottom_left;
  ui::screen().hide_cursor();
  for (;;) {
    w.clear_alerts();
    w.alert(ui::key::CtrlEnter);
    w.alert(ui::key::CtrlEsc);
    w.accept();
    if (w.key() == ui::key::CtrlEsc) return;
    switch (w.field()) {
      case FirstStop:
        if (w.key() == ui::key::Esc) return;
        if (w.key() != 0) ui::screen().beep();  // Up or Shift-Tab on the pause: ignored like any other key
        w.select(Pause);
        break;
      case Pause:
        if (w.key() == ui::key::CtrlEnter) w.select(LastStop);
        break;
      case LastStop:
        ACTION = kDone;
        return;
    }
  }
}

constexpr std::string_view kInvoiceTitle = "Can't Edit Invoice";

}  // namespace

void CUST_SURE() { confirm({&CUSTOMER}); }
void SALES_SURE() { confirm({&SALESMAN}); }
void INVENT_SURE() { confirm({&PRODUCTS, &CATAGORY}); }
void TAX_SURE() { confirm({&TAXRATE}); }
void INVOICE_SURE() { confirm({&INVHEAD, &BODY, &SER_BODY}); }
void PAYMENT_SURE() { confirm({&PAYMENTS}); }
void MASTER_SURE() { confirm({&MASTER}); }
void SUP_SURE() { confirm({&SUPPLIER}); }
void AR_SURE() { confirm({&AR_DET}); }
void SURE() {
  confirm({&AR_DET, &CUSTOMER, &TAXRATE, &CATAGORY, &PRODUCTS, &INVHEAD, &BODY, &SALESMAN, &PAYMENTS, &MASTER,
           &SER_BODY, &DISCOUNT, &SUPPLIER});
}

void CANT_EDITS() {
  notice(kInvoiceTitle, {"You are either trying to edit a Serive", "invoice through the Product invoice", "option.",
                         "Or", "You are trying to edit an invoice that", "has been posted to the A/R."});
}
void CANT_EDITP() {
  notice(kInvoiceTitle, {"You are either trying to edit a Product", "invoice through the Service invoice", "option.",
                         "Or", "You are trying to edit an invoice that", "has been posted to the A/R."});
}
void POSTED() { notice("", {"You Can not Edit This Transaction", "This Item Has Been Posted to The A/R"}); }

}  // namespace tamarind
