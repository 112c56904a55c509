// Payments received: the payments list (a member of the browse-table family) and the payment form (a member
// of the update-form family, written through the one payment write of billing/payment_write.h).
#include <string>

#include "billing/payment_write.h"
#include "common/dialogs.h"
#include "common/globals.h"
#include "common/posted_flag.h"
#include "masters/browse.h"
#include "masters/form.h"
#include "masters/masters.h"
#include "receivables/receivables.h"
#include "store/dict.h"
#include "ui/palette.h"
#include "ui/window.h"

namespace tamarind {
namespace {

// The POSTED notice leaves the action code as it was: nothing was written.
void refuse_posted() {
  const int saved = ACTION;
  POSTED();
  ACTION = saved;
}

const browse::Member& payments() {
  static const browse::Member m = [] {
    browse::Member m;
    m.name = "SHOW_PMTS";
    m.file = &PAYMENTS;
    m.key = &PAY::PAYCODE;
    m.screen = ui::ScreenDef{.rows = 23, .cols = 80, .attr = ui::colour::panel};
    m.screen.add(ui::box(3, 16, 19, 67, ui::colour::panel, "Payments"))
        .add(ui::shadow(3, 16, 19, 67, ui::colour::shadow));
    const struct {
      int col;
      std::string heading;
    } headings[] = {{18, "Code"}, {28, "Pmt Date"}, {41, "Check #"}, {55, "Payment Amt"}};
    for (const auto& h : headings)
      m.screen.add(ui::text(5, h.col, h.heading, ui::colour::heading))
          .add(ui::text(6, h.col, std::string(h.heading.size(), ui::cp437::Horizontal), ui::colour::heading));
    m.screen.add(ui::text(21, 18, "Enter=Select", ui::colour::hint))
        .add(ui::text(21, 36, "Insert=Add", ui::colour::hint))
        .add(ui::text(21, 53, "Delete=Remove", ui::colour::hint));
    m.row = 7, m.col = 18, m.width = 48, m.rows = 12;
    m.highlight = ui::colour::bar;
    m.columns = {{1, 18, "@s6", PAY::CODE}, {1, 28, "@d1", PAY::DATE}, {1, 41, "@s10", PAY::CHECK},
                 {1, 55, "@n-11.2", PAY::AMOUNT}};
    m.form = ENTER_PMTS;
    // A posted payment is shown, never opened to change or delete.
    m.may_open = [](int) {
      if (open_to_change(PAY::POSTED)) return true;
      refuse_posted();
      return false;
    };
    return m;
  }();
  return m;
}

}  // namespace

void SHOW_PMTS() { browse::run(payments()); }

void ENTER_PMTS() {
  if (!open_to_change(PAY::POSTED)) return;  // a posted payment: nothing shown, nothing written
  enum { CODE = 1, CHECK, DATE, AMOUNT };
  // The box covers screen rows 7 to 15 and columns 13 to 66; the window adds the shadow's row and column.
  forms::Member m{.file = PAYMENTS,
                  .listed_by = &PAY::PAYCODE,
                  .screen = ui::ScreenDef{.rows = 10, .cols = 55, .row = 7, .col = 13, .attr = ui::colour::form}};
  m.screen.add(ui::box(1, 1, 9, 54, ui::colour::form))
      .add(ui::shadow(1, 1, 9, 54, ui::colour::shadow))
      .add(ui::string(1, 14, 30))  // the message line, at screen column 26
      .add(ui::text(9, 17, " Press ESC to Go Back "))
      .add(ui::text(3, 14, "Enter Customer Code :"))
      .add(ui::text(5, 2, "Please Enter Chk # or Type 'Cash Pmt' :"))
      .add(ui::text(6, 2, "Please Enter Date of Payment"))
      .add(ui::text(7, 2, "Please Enter Amount of Payment"));
  m.fields = {ui::entry(3, 36, "@s6", PAY::CODE), ui::entry(5, 42, "@s10", PAY::CHECK),
              ui::entry(6, 42, "@d1", PAY::DATE), ui::entry(7, 42, "@n-11.2", PAY::AMOUNT)};
  m.message_string = 1;
  m.key_field = CODE;
  m.pause_row = 7, m.pause_col = 53;
  // The customer must exist: otherwise the customer table opens as a chooser; without a choice the cursor
  // stays on the code.
  m.rule = [](forms::Form& f, int field) {
    if (field != CODE) return;
    store::CLEAR_RECORD(CUSTOMER);
    CUS::CODE = PAY::CODE;
    store::GET(CUSTOMER, CUS::KEY1);
    // found (a customer another station holds exists too)
    if (store::ERROR_CODE() != store::err::kRecordNotFound) return;
    if (forms::choose(CUST_UPD)) {
      PAY::CODE = CUS::CODE;
      f.show();
    } else {
      f.stay(CODE, false);
    }
  };
  m.write_with = [](forms::Form& f) {
    if (auto o = write_payment(f.stored())) return *o;
    refuse_posted();  // posted meanwhile: it is never written, deleted or written back
    f.leave();
    return forms::StoredRecord::Outcome::Failed;
  };
  forms::run(m);
}

}  // namespace tamarind
