// TENDER, F5 on the line screen: the payments of the invoice's customer (a member of the browse-table
// family), and TENDER_PMTS, the payment form (a member of the update-form family) that takes a payment at
// the counter, shows the change due and goes on to saving the invoice.
//
// The payment is written through the one payment write (billing/payment_write.h): the stored payment is
// compared whole, so a payment another station posted meanwhile is refused with the POSTED notice rather
// than written back with a blank flag and credited twice.
#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "billing/billing.h"
#include "billing/header_write.h"
#include "billing/payment_write.h"
#include "billing/warn.h"
#include "common/dialogs.h"
#include "common/globals.h"
#include "masters/browse.h"
#include "masters/form.h"
#include "store/dict.h"
#include "ui/palette.h"
#include "ui/screen.h"

namespace tamarind {

namespace {

using store::Decimal;

// PAY:PAYCODE compares customer codes without regard to case.
bool same_customer(const store::Str<6>& a, const store::Str<6>& b) {
  for (std::size_t i = 0; i < a.size; ++i)
    if (std::toupper(static_cast<unsigned char>(a.b[i])) != std::toupper(static_cast<unsigned char>(b.b[i])))
      return false;
  return true;
}

// The POSTED notice, which sets the action code to 0 when Enter is pressed; the caller's code is kept.
void refuse_posted() {
  const int action = ACTION;
  POSTED();
  ACTION = action;
}

const browse::Member& tender_member() {
  static const browse::Member m = [] {
    using ui::text;
    browse::Member m;
    m.name = "TENDER";
    m.file = &PAYMENTS;
    m.key = &PAY::PAYCODE;
    m.screen = ui::ScreenDef{.rows = 25, .cols = 80, .row = 1, .col = 1, .attr = ui::colour::panel};
    m.screen.add(ui::box(1, 1, 25, 80, ui::colour::panel, " Payments "))
        .add(ui::box(4, 15, 18, 66, ui::colour::panel))
        .add(ui::shadow(4, 15, 18, 66, ui::colour::shadow))
        .add(text(5, 17, "Code", ui::colour::heading))
        .add(text(5, 27, "Pmt Date", ui::colour::heading))
        .add(text(5, 40, "Check #", ui::colour::heading))
        .add(text(5, 54, "Payment Amt", ui::colour::heading))
        .add(text(21, 17, "Enter=Select"))
        .add(text(21, 36, "Insert=Add"))
        .add(text(21, 52, "Delete=Remove"));
    m.row = 6, m.col = 16, m.width = 50, m.rows = 12, m.lines = 1;
    m.highlight = ui::colour::bar;
    m.columns = {{1, 17, "@s6", PAY::CODE},
                 {1, 27, "@d1", PAY::DATE},
                 {1, 40, "@s10", PAY::CHECK},
                 {1, 54, "@n-11.2", PAY::AMOUNT}};
    m.form = TENDER_PMTS;
    // The customer's payments, through PAY:PAYCODE (customer, then date).
    m.within = [] { return same_customer(PAY::CODE, INV::CODE); };
    m.low = [] {
      PAY::CODE = INV::CODE;
      PAY::DATE = INT32_MIN;
    };
    m.high = [] {
      PAY::CODE = INV::CODE;
      PAY::DATE = INT32_MAX;
    };
    m.insert = [](browse::Table& t) { t.add([] { PAY::CODE = INV::CODE; }); };
    m.may_open = [](int) {
      if (PAY::POSTED.blank()) return true;
      refuse_posted();
      return false;
    };
    // A payment written and then left in its form (saving given up) is shown as it is on disk.
    m.after_form = [](browse::Table& t, int, int result) {
      if (result != kDone) t.refill();
    };
    return m;
  }();
  return m;
}

// ---- the payment form ----

enum { CHECK = 1, DATE, AMOUNT, PAUSE, DELETE_PAUSE = PAUSE + 2 };

Decimal g_change;  // "Customers Change": the invoice total less the payment

// The payments this station wrote from this form for the invoice on the line screen (by record number).
struct CounterPayments {
  std::int32_t invoice = 0;
  std::vector<std::int32_t> at;
} g_counter;

// What is due on the invoice in the header buffer after the other payments taken for it at the counter
// (as they are on disk); the payment buffer is kept.
Decimal due_after_other_payments(std::int32_t self) {
  if (g_counter.invoice != invoice::number_of_header()) g_counter = {invoice::number_of_header(), {}};
  const PAY::Record mine = PAY::RECORD;
  Decimal due = INV::TOTAL.get();
  for (std::int32_t at : g_counter.at) {
    if (at == self) continue;
    store::GET(PAYMENTS, at);
    if (store::ERROR_CODE() == 0 && same_customer(PAY::CODE, INV::CODE)) due -= PAY::AMOUNT.get();
  }
  PAY::RECORD = mine;
  return due;
}

// The tendered amount (in the buffer) cut to what is due: the change is handed back, so only what pays the
// invoice is a payment. A payment made on purpose beyond the invoice is entered with the payments of the
// receivables. False, with the reason on the message line, when nothing is due.
bool apply_to_invoice(forms::Form& f) {
  const Decimal due = due_after_other_payments(f.operation() == kAdd ? 0 : f.position());
  if (PAY::AMOUNT.get() <= due) return true;
  if (due <= Decimal()) {
    MESSAGE = "INVOICE IS PAID ALREADY";
    f.show();
    f.stay(AMOUNT);
    return false;
  }
  PAY::AMOUNT = due;
  return true;
}

void write_tender_payment(forms::Form& f) {
  const int op = f.operation();
  const Decimal tendered = PAY::AMOUNT.get();
  if (op != kDelete && !apply_to_invoice(f)) return;
  const std::optional<forms::StoredRecord::Outcome> o = write_payment(f.stored());
  if (!o) {  // posted meanwhile: nothing written
    refuse_posted();
    f.leave();
    return;
  }
  const int again = op == kDelete ? DELETE_PAUSE : CHECK;
  switch (*o) {
    case forms::StoredRecord::Outcome::Written:
    case forms::StoredRecord::Outcome::Gone:
      break;
    case forms::StoredRecord::Outcome::Changed:  // the other station's payment is shown
      MESSAGE = "CHANGED BY ANOTHER STATION";
      f.show();
      f.stay(again);
      return;
    case forms::StoredRecord::Outcome::Refused:
      MESSAGE = f.stored().error();
      if (op != kDelete) PAY::AMOUNT = tendered;
      f.stay(again);
      return;
    case forms::StoredRecord::Outcome::Failed:
      if (op != kDelete) PAY::AMOUNT = tendered;
      f.stay(again);
      return;
  }
  const std::int32_t at = store::POINTER(PAYMENTS);
  std::erase(g_counter.at, at);
  if (op != kDelete) g_counter.at.push_back(at);
  if (const invoice::Outcome h = invoice::write_header(); h != invoice::Outcome::Written)
    invoice::warn({"Payment written; invoice header not written", invoice::reason(h)});
  if (op == kDelete) {
    ACTION = kDone;
    f.leave();
    return;
  }
  // The payment as written is the one the next write is checked against, and is changed from now on; the
  // form goes on showing the amount tendered and the change handed back.
  f.adopt_current();
  PAY::AMOUNT = tendered;
  ACTION = kChange;
  SAVE_PROD();
  // Saving was left with Esc: the form stays, on the pause, in change mode.
  ACTION = kChange;
  MESSAGE = forms::action_message(kChange);
  f.show();
  f.stay(PAUSE, false);
}

}  // namespace

void TENDER() { browse::run(tender_member()); }

void TENDER_PMTS() {
  static const forms::Member m = [] {
    using ui::display;
    using ui::entry;
    using ui::text;
    forms::Member m{.file = PAYMENTS,
                    .key_field = CHECK,
                    .screen = ui::ScreenDef{.rows = 25, .cols = 80, .row = 1, .col = 1, .attr = ui::colour::panel},
                    .fields = {}};
    m.screen.add(ui::box(1, 1, 25, 80, ui::colour::panel, " Payments "))
        .add(ui::box(5, 14, 19, 68, ui::colour::panel))
        .add(ui::shadow(5, 14, 19, 68, ui::colour::shadow))
        .add(ui::string(5, 27, 30))  // the message line, in the inner box's top border
        .add(text(7, 25, "Proccessing Customer Code :"))
        .add(display(7, 52, "@s6", PAY::CODE))
        .add(text(9, 16, "Please Enter Chk # or Type 'Cash Pmt' :"))
        .add(text(10, 16, "Please Enter Date of Payment"))
        .add(text(10, 54, ":"))
        .add(text(11, 16, "Please Enter Amount of Payment"))
        .add(text(11, 54, ":"))
        .add(text(14, 27, "Invoice Total..."))
        .add(display(14, 45, "@n-12.2", INV::TOTAL))
        .add(text(15, 27, "Payment........."))
        .add(text(15, 44, "-"))
        .add(display(15, 46, "@n-11.2", PAY::AMOUNT))
        .add(text(16, 43, std::string(14, '=')))
        .add(text(17, 27, "Customers Change"))
        .add(display(17, 45, "@n-12.2", g_change));
    m.fields = {entry(9, 55, "@s10", PAY::CHECK), entry(10, 55, "@d1", PAY::DATE),
                entry(11, 55, "@n-11.2", PAY::AMOUNT), ui::pause(19, 30, "Press Enter to Continue")};
    m.message_string = 1;
    m.pause_row = 19, m.pause_col = 60;
    m.may_open = [] { return PAY::POSTED.blank(); };
    m.each_key = [](forms::Form&) { g_change = INV::TOTAL.get() - PAY::AMOUNT.get(); };
    m.rule = [](forms::Form& f, int field) {
      if (field == CHECK && f.operation() == kAdd) {
        PAY::DATE = store::today();
        f.show();
      }
    };
    m.write = write_tender_payment;
    return m;
  }();
  forms::run(m);
}

}  // namespace tamarind
