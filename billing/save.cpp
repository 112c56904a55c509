// SAVE_PROD, SAVE_PROD2 and SAVE_SERV: one print-count window and its two members (the product invoice
// with its invoice and packing-list counts, the service invoice with its invoice count), and the packing
// lists that end the product side.
#include "billing/save.h"

#include <string>
#include <vector>

#include "billing/billing.h"
#include "billing/header_write.h"
#include "billing/warn.h"
#include "common/globals.h"
#include "common/unwind.h"
#include "store/dict.h"
#include "ui/keys.h"
#include "ui/palette.h"
#include "ui/window.h"

namespace tamarind {

namespace invoice {

PrintChoice& print_choice() {
  static PrintChoice choice = print_procedure;
  return choice;
}

Counter advance_counter(std::int32_t number) {
  store::HOLD(MASTER);
  store::GET(MASTER, 1);
  const int e = store::ERROR_CODE();
  if (e != 0) {
    store::RELEASE(MASTER);
    if (e == store::err::kHeld) return Counter::Held;
    store::CLEAR_RECORD(MASTER);
    return Counter::NoCompany;
  }
  if (MAS::STINVNO.get() != Decimal(number)) {
    store::RELEASE(MASTER);
    return Counter::Unchanged;
  }
  MAS::STINVNO = Decimal(number) + 1;
  store::PUT(MASTER);  // the record read under the hold is still the current one; PUT gives the hold back
  if (store::ERROR_CODE() != 0) {
    store::RELEASE(MASTER);
    return Counter::Held;
  }
  return Counter::Advanced;
}

}  // namespace invoice

namespace {

using invoice::Outcome;
namespace key = ui::key;

// The invoice being saved.
struct Saving {
  std::int32_t position = 0, number = 0;
  INV::Record header{};
  INV::Memo memo;
  bool handed_over = false;  // SAVE_PROD goes on to SAVE_PROD2 with the invoice it saved
} g_saving;

void remember_buffer(std::int32_t position) {
  g_saving.position = position;
  g_saving.number = invoice::number_of_header();
  g_saving.header = INV::RECORD;
  g_saving.memo = INV::MEMO;
}

void restore_header() {
  INV::RECORD = g_saving.header;
  INV::MEMO = g_saving.memo;
}

// The header of the invoice being saved, as remembered, written through the one header write; `saved`:
// the write that saves it, which clears the mark of a new invoice.
Outcome write_saved_header(bool saved = false) {
  restore_header();
  invoice::HeaderWrite w;
  w.position = g_saving.position;
  w.number = g_saving.number;
  if (saved) w.own = [] { INV::CLEAR_IT = ""; };
  const Outcome o = invoice::write_header(w);
  if (o == Outcome::Written) remember_buffer(store::POINTER(INVHEAD));
  return o;
}

void not_saved(Outcome o) {
  const std::string why = invoice::reason(o);
  invoice::warn({"Invoice not saved", why.empty() ? "the header could not be written" : why});
}

// On opening: the header written, the company record read, the invoice read again by its number.
bool open_saving() {
  remember_buffer(store::POINTER(INVHEAD));
  if (const Outcome o = write_saved_header(); o != Outcome::Written) {
    not_saved(o);
    return false;
  }
  store::GET(MASTER, 1);
  if (store::ERROR_CODE() != 0) store::CLEAR_RECORD(MASTER);
  const std::int32_t position = g_saving.position;
  store::GET(INVHEAD, INV::KEY3);
  if (store::ERROR_CODE() != 0 || invoice::number_of_header() != g_saving.number || store::POINTER(INVHEAD) != position)
    restore_header();
  else
    remember_buffer(position);
  return true;
}

// `copies` copies of `doc` on the company's form; the header being saved is put back after each.
void print_copies(Document doc, int copies) {
  const PrintProcedure p = invoice::print_choice()(doc, invoice_form());
  for (int i = 0; i < copies; ++i) {
    p();
    restore_header();
  }
}

// The last stop of a print-count window: the header written again, the counter moved on, the invoice copies
// printed. False when the header could not be written: nothing is printed.
bool finish_saving(Document doc) {
  if (const Outcome o = write_saved_header(true); o != Outcome::Written) {
    not_saved(o);
    return false;
  }
  ACTION = kChange;
  if (invoice::advance_counter(g_saving.number) == invoice::Counter::Held)
    invoice::warn({"Invoice counter not moved on:", "the company record is held by another station"});
  print_copies(doc, INVOICE_COPIES);
  return true;
}

struct Count {
  int row;
  std::string label;  // the question with its leader and colon, from column `label_col`
  int label_col;
  int col;            // the count
  int* kept;          // the count kept for the run
};

struct Member {
  std::vector<Count> counts;
  int pause_row;
  Document doc;
  void (*then)();  // after the invoice copies (SAVE_PROD2), or nothing: the main menu
};

// A question followed by a blank and a dot leader to column 66, a colon at 68 (the count at 69).
std::string question(const std::string& q) {
  std::string s = q + " ";
  s.resize(66 - 12 + 1, '.');
  return s + " :";
}

// Ends a completion (Ctrl-Enter) that is under way: the last field is a stop, so this reads no key.
void end_completion(ui::Window& w) {
  w.select(w.fields());
  w.accept();
}

void run_saving(const Member& m) {
  if (!open_saving()) return;
  std::vector<int> typed;
  for (const Count& c : m.counts) typed.push_back(*c.kept);

  ui::ScreenDef def{.rows = 25, .cols = 80, .row = 1, .col = 1, .attr = ui::colour::panel};
  def.add(ui::double_box(1, 1, 25, 80, ui::colour::panel));
  for (const Count& c : m.counts)
    def.add(ui::text(c.row, c.label_col, c.label)).add(ui::text(c.row, c.col + 1, ":"));
  def.add(ui::stop());
  for (std::size_t i = 0; i < m.counts.size(); ++i)
    def.add(ui::entry(m.counts[i].row, m.counts[i].col, "@n1", typed[i]));
  def.add(ui::pause(m.pause_row, 30, "Press Enter to Continue"));
  def.add(ui::stop());
  const int first_count = 2, pause = first_count + int(m.counts.size()), last = pause + 1;

  ui::Window w(def);
  ui::screen().hide_cursor();
  for (;;) {
    if (!w.accept_loop()) return;
    const int f = w.field();
    if (f == 1) {
      if (w.key() == key::Esc) return;
      continue;
    }
    if (f >= first_count && f < pause) {
      const std::size_t i = std::size_t(f - first_count);
      if (typed[i] < 0 || typed[i] > 5) {
        end_completion(w);
        w.select(f);
        ui::screen().beep();
      } else {
        *m.counts[i].kept = typed[i];
      }
      continue;
    }
    if (f == last) {
      if (!finish_saving(m.doc)) return;
      if (m.then) {
        g_saving.handed_over = true;
        m.then();
      }
      throw RestartMain{};
    }
  }
}

}  // namespace

void SAVE_PROD() {
  static const Member m{{{9, question("How many Invoices Would You Like to Print"), 12, 69, &INVOICE_COPIES},
                         {11, question("How many Packing List Would You Like to Print"), 12, 69, &PACKING_COPIES}},
                        17,
                        Document::ProductInvoice,
                        SAVE_PROD2};
  run_saving(m);
}

void SAVE_SERV() {
  static const Member m{{{10, "How many Invoices Would You Like to Print :", 18, 62, &INVOICE_COPIES}},
                        13,
                        Document::ServiceInvoice,
                        nullptr};
  run_saving(m);
}

void SAVE_PROD2() {
  ui::ScreenDef def{.rows = 25, .cols = 80, .row = 1, .col = 1, .attr = ui::colour::panel};
  def.add(ui::double_box(1, 1, 25, 80, ui::colour::panel))
      .add(ui::text(11, 30, "Printing Packing List"))
      .add(ui::stop())
      .add(ui::stop());
  ui::Window w(def);
  ui::screen().hide_cursor();
  // Both stops go through at once; only a key typed ahead could leave before printing.
  if (w.accept() == key::Esc || w.key() == key::CtrlEsc) {
    g_saving.handed_over = false;
    return;
  }
  w.accept();
  if (!g_saving.handed_over) remember_buffer(store::POINTER(INVHEAD));
  g_saving.handed_over = false;
  write_saved_header();  // the invoice was saved already; a refusal here changes nothing of it
  ACTION = kChange;
  print_copies(Document::PackingList, PACKING_COPIES);
  throw RestartMain{};
}

}  // namespace tamarind
