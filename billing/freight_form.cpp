// FREIGHT, F3 on the line screen: the invoice's freight charge, edited in a copy of INV:FREIGHT, written
// with the header. A member of the update-form family whose write is the invoice header's one write.
#include "billing/billing.h"
#include "billing/header_write.h"
#include "billing/warn.h"
#include "common/globals.h"
#include "masters/form.h"
#include "store/dict.h"
#include "ui/palette.h"

namespace tamarind {

namespace {

// The amount being typed is invoice::freight().typed. Completing the field puts it into INV:FREIGHT; the
// window left before that leaves INV:FREIGHT as it was, left after it keeps the new amount in the buffer, and
// the next header write from the line screen carries it.
auto& typed = invoice::freight().typed;

void write_freight(forms::Form& f) {
  invoice::HeaderWrite w;
  w.position = f.position();
  w.number = invoice::number_of_header();
  w.own = [] { INV::FREIGHT = typed.get(); };  // the freight, into the header as stored
  if (const invoice::Outcome o = invoice::write_header(w); o != invoice::Outcome::Written) {
    invoice::warn({"Freight not written", invoice::reason(o)});
    typed = INV::FREIGHT.get();  // the header as it now is in the buffer
    f.show();
    f.stay(1, false);
    return;
  }
  ACTION = kDone;
  f.leave();
}

}  // namespace

void FREIGHT() {
  static const forms::Member m = [] {
    forms::Member m{.file = INVHEAD,
                    .screen = ui::ScreenDef{.rows = 5, .cols = 32, .attr = ui::colour::form},
                    .fields = {ui::entry(4, 12, "@n-10.2", typed)}};
    m.screen.add(ui::box(1, 1, 5, 32, ui::colour::form)).add(ui::text(2, 3, "Please Enter Freight Charges"));
    m.rule = [](forms::Form&, int field) {
      if (field != 1) return;
      INV::FREIGHT = typed.get();
      invoice::freight_entered(invoice::number_of_header(), typed.get());  // until it is written
    };
    m.write = write_freight;
    return m;
  }();
  typed = INV::FREIGHT.get();
  forms::run(m);
}

}  // namespace tamarind
