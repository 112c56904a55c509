#include "billing/line_write.h"

#include <cstring>
#include <vector>

#include "billing/stock.h"
#include "billing/warn.h"
#include "common/globals.h"

namespace tamarind::invoice {
namespace {

using Trouble = std::vector<std::string>;
using LineOutcome = forms::StoredRecord::Outcome;

Stock move(Trouble& trouble, const store::Str<19>& code, const Decimal& delta) {
  const Stock s = move_stock(code, delta);
  if (std::string r = stock_reason(s, code); !r.empty()) trouble.push_back(r);
  return s;
}

// `replaced`: a change that replaced the line as it was (not one that added it again, the line being gone).
Trouble product_line_stock(int op, bool replaced, const BOD::Record& before) {
  Trouble trouble;
  if (op == kDelete) {
    move(trouble, before.PRODUCT, before.QTYSHP.get());
  } else if (!replaced) {
    move(trouble, BOD::PRODUCT, -BOD::QTYSHP.get());
  } else if (before.PRODUCT == BOD::PRODUCT) {
    move(trouble, BOD::PRODUCT, before.QTYSHP.get() - BOD::QTYSHP.get());
  } else {
    move(trouble, before.PRODUCT, before.QTYSHP.get());
    move(trouble, BOD::PRODUCT, -BOD::QTYSHP.get());
  }
  return trouble;
}

Trouble service_line_stock(bool added, const store::Str<19>& chosen) {
  Trouble trouble;
  if (!added || chosen.blank() || !(SER::PRODUCT == chosen)) return trouble;
  const SER::Record written = SER::RECORD;
  const Stock s = move(trouble, chosen, Decimal(-1));
  SER::RECORD = written;
  if (s == Stock::Moved) service_line_took_stock();
  return trouble;
}

// The sequence. `takes_tax`: the header as stored takes its customer's tax; `stock` moves what the written
// line moves and returns the trouble met.
template <class MoveStock>
bool write_line(forms::Form& f, bool takes_tax, MoveStock stock, LineRefused& why) {
  why = LineRefused{};
  HeaderWrite w;
  w.position = store::POINTER(INVHEAD);
  w.number = number_of_header();

  HeaderHold header(w);  // hold the header, read it again, check it
  if (!header.ready()) {
    why.header = header.checked();
    return false;
  }
  if (takes_tax) take_customer_tax();  // into the header as stored
  why.line_tried = true;
  why.line = f.stored().write();  // write the line
  const bool gone = why.line == LineOutcome::Gone;  // a delete met a line already deleted: nothing to move
  if (!gone && why.line != LineOutcome::Written) {
    why.header = header.give_up(Outcome::Refused);  // release, nothing written
    return false;
  }
  Trouble trouble = gone ? Trouble{} : stock();  // move the stock
  why.header = header.write();                   // recompute the totals, write the header, release

  if (why.header != Outcome::Written) trouble.push_back("Invoice header not written: " + reason(why.header));
  warn(trouble);
  ACTION = kDone;
  f.leave();
  return true;
}

}  // namespace

bool write_product_line(forms::Form& f, LineRefused& why) {
  const int op = f.operation();
  BOD::Record before;  // the line as the form opened it
  std::memcpy(&before, f.image().data(), sizeof before);
  return write_line(
      f, op != kDelete,
      [&] { return product_line_stock(op, op != kAdd && f.stored().operation() != kAdd, before); }, why);
}

bool write_service_line(forms::Form& f, const store::Str<19>& chosen, LineRefused& why) {
  const int op = f.operation();
  return write_line(
      f, false, [&] { return service_line_stock(op == kAdd && f.stored().operation() == kAdd, chosen); }, why);
}

}  // namespace tamarind::invoice
