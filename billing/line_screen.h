#pragma once
// What the two line screens (ITEMS for product invoices, SERV_BODY for service invoices) and their line
// forms share.
//
// The running sums over the invoice's lines: rebuilt from the file when the cursor passes the first stop
// going forward and whenever the lines file changed since they were built, and kept current from the forms
// in between (a line's amounts as it was are taken out after it was changed or deleted, its amounts as
// written are put in after it was added or changed).
//
// The line write: the line, then whatever the member does once it is written (the stock), and the header
// with its totals, all under the header's hold, so that a line is never written to an invoice another
// station has posted or removed meanwhile.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "billing/invoice_header.h"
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

struct LineWrite {
  std::function<void()> own{};  // what the line brings into the header as stored (see HeaderWrite::own)
  std::function<void(std::vector<std::string>& trouble)> after_line{};  // once the line is written
};

// Why a line was not written.
struct LineRefused {
  bool line_tried = false;  // false: the header refused before the line was touched
  Outcome header = Outcome::Written;
  forms::StoredRecord::Outcome line = forms::StoredRecord::Outcome::Failed;
};

// The line form's write. True when the line was written (or a delete met a line already gone): what went
// wrong after it (the stock, the header) has been told and the form left. False: nothing written, `why`
// says what refused, for the member to tell.
bool write_line(forms::Form& f, const LineWrite& w, LineRefused& why);

}  // namespace tamarind::invoice
