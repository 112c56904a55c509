#include "billing/invoice_list.h"

#include <cctype>

#include "billing/billing.h"
#include "billing/header_write.h"
#include "billing/warn.h"
#include "common/dialogs.h"
#include "common/globals.h"
#include "common/posted_flag.h"
#include "store/dict.h"
#include "ui/palette.h"
#include "ui/screen.h"

namespace tamarind::invoice {
namespace {

// An invoice open on this station's screens: its header record is marked in use for as long as the header
// form runs (with the lines, the tender and the saving it opens), and the mark goes however the form is
// left. Posting leaves a marked invoice to its next run.
class OpenInvoice {
 public:
  explicit OpenInvoice(std::int32_t recno) : recno_(recno), marked_(store::mark_in_use(INVHEAD, recno)) {}
  ~OpenInvoice() {
    if (marked_) store::unmark_in_use(INVHEAD, recno_);
  }
  OpenInvoice(const OpenInvoice&) = delete;
  OpenInvoice& operator=(const OpenInvoice&) = delete;
  bool marked() const { return marked_; }

 private:
  std::int32_t recno_;
  bool marked_;
};

// The invoice read again once it is marked, still carrying its number and still open. A posting run that
// looked for the mark just before it was set may have taken the invoice since the list read it; that run
// holds the header until it has flagged it "+", and this read waits for the hold.
bool still_open(std::int32_t recno, const store::Decimal& number) {
  store::GET(INVHEAD, recno);
  return store::ERROR_CODE() == 0 && INV::INVNUMB.get() == number && open_to_change(INV::POSTED);
}

}  // namespace

browse::Member list(const Side& side) {
  browse::Member m;
  m.name = side.name;
  m.file = &INVHEAD;
  m.key = &INV::KEY3;
  m.screen = ui::ScreenDef{.rows = 25, .cols = 80, .row = 1, .col = 1, .attr = ui::colour::panel};
  m.screen.add(ui::text(1, 34, "Invoice Listing"))
      .add(ui::box(4, 23, 20, 58, ui::colour::panel))
      .add(ui::shadow(4, 23, 20, 58, ui::colour::shadow))
      .add(ui::text(5, 25, "Inv. #", ui::colour::heading))
      .add(ui::text(5, 36, "Cust Code", ui::colour::heading))
      .add(ui::text(5, 48, "Bill Date", ui::colour::heading))
      .add(ui::text(23, 1, std::string(80, ui::cp437::Horizontal)))
      .add(ui::text(24, 5, "Insert=Add"))
      .add(ui::text(24, 21, "Delete=Remove"))
      .add(ui::text(24, 50, "Invoice # to"))
      .add(ui::text(24, 63, "Edit"))
      .add(ui::text(24, 68, ":"))
      .add(ui::text(24, 75, ":"));
  m.row = 7, m.col = 24, m.width = 34, m.rows = 13, m.lines = 1;
  m.highlight = ui::colour::bar;
  m.columns = {{1, 25, "@n6", INV::INVNUMB},
               {1, 32, "@s1", INV::SERV_PROD},
               {1, 38, "@s6", INV::CODE},
               {1, 49, "@d1", INV::BILLDATE}};
  m.locator.width = 6;
  m.locator.row = 24, m.locator.col = 69;
  m.locator.accepts = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
  m.locator.into = [](std::string_view s) { INV::INVNUMB = store::Decimal::parse(s).value_or(store::Decimal()); };
  // The header form on the invoice in the buffer (at POINTER(INVHEAD)), marked in use around it. A new
  // invoice's placeholder is never posted, so it needs no second look.
  m.form = [header = side.header] {
    const std::int32_t recno = store::POINTER(INVHEAD);
    const store::Decimal number = INV::INVNUMB.get();
    const OpenInvoice open(recno);
    if (!open.marked()) return ui::screen().beep();
    if (ACTION != kPlaceholder && !still_open(recno, number)) return;  // ACTION left: nothing written
    header();
  };
  m.on_open = [] {
    store::GET(MASTER, 1);  // the header form dates invoices from MAS:STINVNO on
    if (store::ERROR_CODE() != 0) store::CLEAR_RECORD(MASTER);
  };
  m.insert = [](browse::Table& t) {
    Outcome why = Outcome::Held;
    const std::int32_t number = reserve_number(&why);
    if (number == 0) {
      warn({reason(why)});
      return;
    }
    const std::int32_t position = store::POINTER(INVHEAD);
    if (t.open_form(kPlaceholder) != kDone) discard(position, number_written_at(position, number));
    t.refill();
  };
  m.may_open = [side](int action) {
    const char kind = INV::SERV_PROD.b[0];
    if (side.other_side(kind)) {
      side.refusal();
      return false;
    }
    if (!open_to_change(INV::POSTED)) return false;
    // Not removed under another station that has it open (a number it is filling in, too).
    if (action == kDelete && store::in_use_elsewhere(INVHEAD, store::POINTER(INVHEAD))) {
      warn({"Invoice " + INV::INVNUMB.get().str() + " is open on another station:", "it is not removed"});
      return false;
    }
    if (kind == ' ' && action == kChange) {  // another station is numbering it, or died doing so
      ui::screen().beep();
      return false;
    }
    return true;
  };
  // The header form comes back from a change with the code unchanged: the page shows what is on disk now.
  m.after_form = [](browse::Table& t, int action, int result) {
    if (action == kChange && result != kDone) t.refill();
  };
  return m;
}

bool product_side(char serv_prod) { return serv_prod == 'P' || serv_prod == 'I'; }

const browse::Member& product_list() {
  static const browse::Member m = list({"CRE_INV", HEAD, [](char kind) { return kind == 'S'; }, CANT_EDITS});
  return m;
}

}  // namespace tamarind::invoice

namespace tamarind {
void CRE_INV() { browse::run(invoice::product_list()); }

void SERV_INV() {
  static const browse::Member m = invoice::list({"SERV_INV", SERV_HEAD, invoice::product_side, CANT_EDITP});
  browse::run(m);
}
}  // namespace tamarind
