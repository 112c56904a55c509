#pragma once
// What the two line screens (ITEMS for product invoices, SERV_BODY for service invoices) and their line
// forms share: the running sums, and each screen's state, one struct handed to its line form.
//
// The running sums over the invoice's lines: rebuilt from the file when the cursor passes the first stop
// going forward and whenever the lines file changed since they were built, and kept current from the forms
// in between (a line's amounts as it was are taken out after it was changed or deleted, its amounts as
// written are put in after it was added or changed).
//
// Two computations of an invoice's totals, and which one is the authority: the screen's totals are computed
// from the running sums before every key, for the screen and for the header buffer (the tender form shows
// and pays INV:TOTAL); the stored totals are recomputed from the lines on disk by every header write, under
// the header's hold (billing/header_write.h). The stored totals are the authority: they are what is saved,
// printed and posted, and the screen's are rebuilt from the file whenever it changed.
#include <cstdint>
#include <functional>
#include <optional>

#include "billing/header_write.h"
#include "billing/invoice_totals.h"
#include "common/globals.h"
#include "masters/browse.h"
#include "masters/form.h"
#include "store/dict.h"

namespace tamarind::invoice {

template <class Sums, class Amounts>
struct RunningSums {
  Sums sums{};
  std::uint32_t built_at = 0;  // the change stamp of the lines file the sums were built at
  Amounts taken{};             // the amounts of the line a form was opened on
};

// Gives the line screen `m` the hooks that keep `r` over the lines of `lines`: `read` sums the lines on disk
// (nullopt when one is held elsewhere: the sums stay as they were and the next pass tries again), `stored`
// gives the amounts of the line in the buffer. Returns the check for the screen's each_round.
template <class Sums, class Amounts>
std::function<void()> keep_sums(browse::Member& m, RunningSums<Sums, Amounts>& r, store::File& lines,
                                std::function<std::optional<Sums>()> read, Amounts (*stored)()) {
  auto rebuild = [&r, &lines, read] {
    const std::uint32_t stamp = store::change_stamp(lines);  // before the lines: a change while reading them shows
    if (auto s = read()) {
      r.sums = *s;
      r.built_at = stamp;
    }
  };
  m.first_stop = [rebuild](browse::Table& t) {
    rebuild();
    t.first_page();
  };
  m.before_form = [&r, stored](browse::Table&, int action) {
    if (action == kChange || action == kDelete) r.taken = stored();
  };
  m.after_form = [&r, stored](browse::Table&, int action, int result) {
    if (result != kDone) return;
    if (action == kChange || action == kDelete) r.sums -= r.taken;
    if (action == kAdd || action == kChange) r.sums += stored();
  };
  return [&r, &lines, rebuild] {
    if (store::change_stamp(lines) != r.built_at) rebuild();
  };
}

// The product line screen while it is open: what its rows and totals show, and what its line form checks
// a price against.
struct ProductLines {
  std::int32_t number = 0;                    // the invoice, kept in BOD:INVNUMB
  RunningSums<Sums, LineAmounts> run;         // over its lines in BODY.DAT
  Totals totals;                              // the screen's, of the last pass
  store::Str<2> taxstate;                     // shown between the parentheses of "Sales Tax ("
  Decimal extension;                          // of the line being turned into a row
};
// The service line screen while it is open, and the product its line form chose.
struct ServiceLines {
  std::int32_t number = 0;                    // the invoice, kept in SER:INVNUMB
  RunningSums<ServiceSums, ServiceSums> run;  // over its lines in SER_BODY.DAT
  ServiceTotals totals;                       // the screen's, of the last pass
  Decimal rate;                               // the customer's tax rate
  store::Str<2> taxstate;
  store::Str<19> chosen;                      // the product chosen through F5 for the line on the form
};

// The line forms over their screen's state (ADD_ITM and SERV_PRO_BOD run these on it).
void product_line_form(ProductLines& s);
void service_line_form(ServiceLines& s);

}  // namespace tamarind::invoice
