#include "billing/line_write.h"

#include "billing/warn.h"

namespace tamarind::invoice {

bool write_line(forms::Form& f, const LineWrite& lw, LineRefused& why) {
  bool line_written = false;
  std::vector<std::string> trouble;
  why = LineRefused{};

  HeaderWrite w;
  w.position = store::POINTER(INVHEAD);
  w.number = number_of_header();
  w.own = lw.own;
  w.with_held = [&] {
    why.line_tried = true;
    why.line = f.stored().write();
    if (why.line == forms::StoredRecord::Outcome::Gone) return line_written = true;  // a delete met a deleted line
    if (why.line != forms::StoredRecord::Outcome::Written) return false;
    line_written = true;
    if (lw.after_line) lw.after_line(trouble);
    return true;
  };
  why.header = write_header(w);

  if (!line_written) return false;
  if (why.header != Outcome::Written) trouble.push_back("Invoice header not written: " + reason(why.header));
  warn(trouble);
  ACTION = kDone;
  f.leave();
  return true;
}

}  // namespace tamarind::invoice
