#pragma once
// The invoice header's one write, and the other changes of whole invoices: a new number reserved by a
// placeholder header, and an invoice removed together with its lines.
//
// Every procedure that writes INVHEAD.DAT goes through write_header (the line forms through its two steps,
// HeaderHold, with the line written between them): the header forms and the work description, the line
// forms, and the freight, payment and saving steps. For a change or a delete it holds
// the header, reads it again by its record number and checks that it is still the same invoice and that no
// station has posted it meanwhile (INV:POSTED not blank: "*" posted or "+" being posted,
// common/posted_flag.h); it recomputes the totals from the invoice's lines as they are on disk, and only then
// writes. Otherwise it writes nothing and says why. Writing the operator's buffer back without these checks
// could clear the posted flag of an invoice another station just posted, and that invoice would be charged
// twice.
//
// Two kinds of writer:
// - A header form (`opened` set) edits the whole header: the stored header must still be byte for byte the
//   one the form read (any change by another station, its totals included, is "CHANGED BY ANOTHER
//   STATION"), and the buffer is what is written. A header another station deleted is added again.
// - Every other writer (a line, freight, a payment, saving) owns only a few fields: it starts from the
//   header as read again under the hold, puts in what it owns (`own`), and the totals are recomputed, so
//   that the station's copy of the other fields never goes back over another station's header change. A
//   header another station deleted is not brought back: the write is refused (Gone), nothing is written.
//   A service invoice's tax rate and state follow its customer (its line screen shows the customer's), so
//   every such write of a service invoice takes them from the customer as it is on disk.
//
// Lines never outlive their header: deleting a header (also a placeholder given up) deletes its lines (the
// product lines giving their quantities back to stock, the service lines giving back the one each took when
// this station added it for a product chosen through F5), so that a later invoice given the same number
// starts empty.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>

#include "billing/invoice_totals.h"
#include "common/globals.h"
#include "store/dict.h"

namespace tamarind::invoice {

enum class Outcome {
  Written,    // added or changed as asked (a change of a header that had vanished adds it again)
  Deleted,    // removed, with its lines
  Dropped,    // a delete of a header that no longer exists: nothing left to do
  Changed,    // another invoice at its position, or the header a form read changed: the stored header is
              // in the buffer
  Gone,       // a write not from a header form, of a header another station deleted: nothing written
  Posted,     // posted by another station meanwhile: the stored header is in the buffer
  Held,       // held by another station beyond the wait (the header, or a line the totals need)
  Duplicate,  // its number exists already
  TooLarge,   // a total would not fit its field
  HasLines,   // a change of the number of an invoice that has lines
  Refused,    // the caller's work under the hold refused; it showed its own reason
  NoNumber,   // no invoice number left to give (999999 is taken)
};
// The text for the message line ("CHANGED BY ANOTHER STATION"); blank for the outcomes that need none.
std::string reason(Outcome o);

// What the header buffer's totals are computed with; Written when they were stored into the buffer.
using Recompute = Outcome (*)();
// Product invoices: the lines in BODY.DAT, the discount table (record 1 of DISCOUNT.DAT, or the buffer as
// it is when there is none), the header's tax rate and freight. INV:TAXSTATE is left as it is.
Outcome recompute_product_totals();
// Service invoices: the lines in SER_BODY.DAT and the header's tax rate (INV:TAXRATE, which the service
// line screen copies from the customer before it computes the tax). INV:TAXSTATE is left as it is.
Outcome recompute_service_totals();
// The one of the two the header in the buffer is for: INV:SERV_PROD "S" a service invoice, otherwise a
// product invoice (a placeholder has no lines of either kind).
Outcome recompute_totals();

struct HeaderWrite {
  int op = kChange;                        // kAdd, kChange or kDelete
  std::int32_t position = 0;               // record number of the header (change, delete)
  std::int32_t number = 0;                 // the INV:INVNUMB it must still carry (change, delete)
  const INV::Record* opened = nullptr;     // a header form's write: the header as the form read it, which
                                           // the stored one must still be; the buffer is written
  std::function<void()> own{};             // any other write: puts what it owns into the header as stored
  const INV::Memo* memo = nullptr;         // when set, the INV:MEMO it must still carry, and the buffer's
                                           // memo is written; otherwise the memo stays as stored (the
                                           // writes that do not edit the work description never undo
                                           // another station's), and the buffer is given the stored one
  Recompute totals = recompute_totals;
};
// Writes the header: a HeaderHold, then its write. On Written, POINTER(INVHEAD) is its record number and the
// buffer holds the header as written; on Changed and Posted the buffer holds the header as stored;
// otherwise it holds the caller's header as it was.
Outcome write_header(const HeaderWrite& w);

// The header write in its two steps, for a writer with work of its own between them (the line write):
// the constructor holds the header, reads it again and checks it, and puts in what the write owns; write()
// recomputes the totals, writes the header (or removes it with its lines) and releases it. A hold that is
// not to be written is ended with give_up(), which puts the caller's header back. ready() is false when the
// checks refused (checked() says why): nothing is held then.
class HeaderHold {
 public:
  explicit HeaderHold(const HeaderWrite& w);
  bool ready() const { return ready_; }
  Outcome checked() const { return checked_; }
  Outcome write();
  Outcome give_up(Outcome why);

 private:
  Outcome check(const HeaderWrite& w);             // the hold and its checks; Written: ready to write
  Outcome refuse(Outcome why, bool keep_stored);  // released; the header as stored kept, or the caller's back
  void put_back() const;
  INV::Record caller_record_ = INV::RECORD;  // the caller's header, put back when the write gives up
  INV::Memo caller_memo_ = INV::MEMO;
  int op_;
  bool form_;
  Recompute totals_;
  std::int32_t stored_number_ = 0;
  bool held_ = false, ready_ = false;
  Outcome checked_ = Outcome::Written;
};
// A write, not from a header form, of the header at POINTER(INVHEAD) that still carries the number it has
// in the buffer: its totals (and, for a service invoice, its customer's tax), nothing else of the buffer.
Outcome write_header();

// The tax state and rate of the customer INV:CODE names, into the header buffer (the customer into its
// buffer); false, nothing changed, when there is no such customer or another station holds it.
bool take_customer_tax();

// The customer field of a header form completed, the customer read into its buffer: a customer other than
// the one the header was opened with brings its tax state and rate into the header (its totals are
// recomputed with them when it is written); the one it was opened with gets the header's own back.
void tax_of_customer(const INV::Record& opened);

// The freight of the invoice on the product line screen as this station has it beside INV:FREIGHT. The
// freight window (FREIGHT) edits `typed`, a copy of INV:FREIGHT; an amount completed there and not yet
// written (the window left with Esc after its amount was completed, or its write refused) is pending, and
// every header write of that invoice not from a header form carries it. Pending freight is cleared when it is
// written and when the line screen opens or is left.
struct Freight {
  std::remove_cvref_t<decltype(INV::FREIGHT)> typed;  // the window's field
  bool pending = false;
  std::int32_t number = 0;  // the invoice it was completed for
  Decimal amount;           // as completed
};
Freight& freight();
void freight_entered(std::int32_t number, const Decimal& amount);
void forget_freight();

// Reserves a new invoice number by adding a placeholder header that carries only the number and the mark of
// a new invoice not yet saved (common/unsaved_flag.h; saving clears it), and returns
// the number (0 when none can be given: past 999999, or the highest invoice held elsewhere beyond the wait;
// `why` then says which, NoNumber or Held).
// The number is the larger of the highest number + 1 and MAS:STINVNO, so numbers never repeat after the
// invoice file has been emptied by the close of a period; a number another station took meanwhile is
// computed again. Afterwards the buffer holds the placeholder and POINTER(INVHEAD) is its record number.
std::int32_t reserve_number(Outcome* why = nullptr);
// Removes the invoice at `position` with its lines, provided it still carries `number` and is not posted.
Outcome discard(std::int32_t position, std::int32_t number);
// The service line in SER:RECORD (at POINTER(SER_BODY)), just added, took one of its product from stock:
// removing it with its invoice gives that back.
void service_line_took_stock();
// The number this station last wrote into the header at `position`, or `otherwise` when its last header
// write was elsewhere (a new invoice renumbered in its header form is given up under its new number).
std::int32_t number_written_at(std::int32_t position, std::int32_t otherwise);

// ---- the pieces, for the line screen and the tests ----
std::int32_t number_of_header();                // INV:INVNUMB of the buffer
LineAmounts stored_amounts();                   // the three amounts of the line in BOD:RECORD
Tiers tiers();                                  // the discount table in DIS:RECORD
// The sums over the lines of invoice `number` as they are on disk; BOD:RECORD and POINTER(BODY) are kept.
// nullopt when a line is held elsewhere beyond the wait.
std::optional<Sums> sums_of_lines(std::int32_t number);
// The taxable and non-taxable sums over the service lines of invoice `number` on disk; SER:RECORD and
// POINTER(SER_BODY) are kept. nullopt when a line is held elsewhere beyond the wait.
std::optional<ServiceSums> service_sums_of_lines(std::int32_t number);
// True when invoice `number` has a product or service line (or one held elsewhere beyond the wait);
// BOD:RECORD and SER:RECORD are kept.
bool has_lines(std::int32_t number);
// Whether every total can be stored into its field of the header.
bool totals_fit(const Totals& t);
bool totals_fit(const ServiceTotals& t);
// The totals into the header buffer, each rounded to its field; false (nothing stored) when one does not fit.
bool store_totals(const Totals& t);
bool store_totals(const ServiceTotals& t);

}  // namespace tamarind::invoice
