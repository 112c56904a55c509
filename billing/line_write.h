#pragma once
// The line write: the line, then whatever the member does once it is written (the stock), and the header
// with its totals, all under the header's hold, so that a line is never written to an invoice another
// station has posted or removed meanwhile.
#include <functional>
#include <string>
#include <vector>

#include "billing/header_write.h"
#include "masters/form.h"

namespace tamarind::invoice {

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
