#pragma once
// The invoice header's one write, and the other changes of whole invoices: a new number reserved by a
// placeholder header, and an invoice removed together with its lines.
//
// Every procedure that writes INVHEAD.DAT goes through write_header: the header form, the line form, and the
// freight, payment and saving steps. For a change or a delete it holds the header, reads it again by its
// record number and checks that it is still the same invoice (INV:INVNUMB, and INV:MEMO where the caller
// kept it) and that no station has posted it meanwhile (INV:POSTED not blank: "*" posted or "+" being
// posted, common/posted_flag.h); it recomputes the totals in the buffer from the invoice's lines as they are
// on disk, and only then writes. Otherwise it writes nothing and says why. Writing the operator's buffer back without these checks could clear the posted flag of an
// invoice another station just posted, and that invoice would be charged twice.
//
// Lines never outlive their header: deleting a header (also a placeholder given up) deletes its lines (the
// product lines giving their quantities back to stock, the service lines as they are), so that a later
// invoice given the same number starts empty.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "billing/invoice_totals.h"
#include "common/globals.h"
#include "store/dict.h"

namespace tamarind::invoice {

enum class Outcome {
  Written,    // added or changed as asked (a change of a header that had vanished adds it again)
  Deleted,    // removed, with its lines
  Dropped,    // a delete of a header that no longer exists: nothing left to do
  Changed,    // another invoice at its position, or its memo changed: the stored header is in the buffer
  Posted,     // posted by another station meanwhile: the stored header is in the buffer
  Held,       // held by another station beyond the wait (the header, or a line the totals need)
  Duplicate,  // its number exists already
  TooLarge,   // a total would not fit its field
  HasLines,   // a change of the number of an invoice that has lines
  Refused,    // the caller's work under the hold refused; it showed its own reason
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
  const store::Str<740>* memo = nullptr;   // when set, the INV:MEMO it must still carry, and the buffer's
                                           // memo is written; otherwise the memo stays as stored (the
                                           // writes that do not edit the work description never undo
                                           // another station's), and the buffer is given the stored one
  std::function<bool()> with_held{};       // work done once the header is held and found as expected,
                                           // before it is written; false: nothing more is written
  Recompute totals = recompute_totals;
};
// Writes the header in INV:RECORD. On Written, POINTER(INVHEAD) is its record number; on Changed and Posted
// the buffer holds the header as stored; otherwise it holds the caller's header as it was.
Outcome write_header(const HeaderWrite& w);
// A change of the header in the buffer at POINTER(INVHEAD), still carrying the number it has in the buffer.
Outcome write_header();

// Reserves a new invoice number by adding a placeholder header that carries only the number, and returns
// the number (0 when none can be given: past 999999, or the highest invoice held elsewhere beyond the wait).
// The number is the larger of the highest number + 1 and MAS:STINVNO, so numbers never repeat after the
// invoice file has been emptied by the close of a period; a number another station took meanwhile is
// computed again. Afterwards the buffer holds the placeholder and POINTER(INVHEAD) is its record number.
std::int32_t reserve_number();
// Removes the invoice at `position` with its lines, provided it still carries `number` and is not posted.
Outcome discard(std::int32_t position, std::int32_t number);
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
struct ServiceSums {
  Decimal taxable, nontax;
};
std::optional<ServiceSums> service_sums_of_lines(std::int32_t number);
// True when invoice `number` has a product or service line (or one held elsewhere beyond the wait);
// BOD:RECORD and SER:RECORD are kept.
bool has_lines(std::int32_t number);
// Whether every total can be stored into its field of the header.
bool totals_fit(const Totals& t);
// The totals into the header buffer, each rounded to its field; false (nothing stored) when one does not fit.
bool store_totals(const Totals& t);
bool store_totals(const ServiceTotals& t);

}  // namespace tamarind::invoice
