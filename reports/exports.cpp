// The invoice, line and payment registers: one runner (header, detail lines, totals band) and for each
// register its bands and the source that fills the values of the next detail line.
#include "reports/exports.h"

#include <algorithm>
#include <functional>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "receivables/aging.h"
#include "ui/centre.h"
#include "store/dict.h"

namespace reports {
namespace {

using store::Decimal;

constexpr const char* kMoney = "@n-12.2";

// The values of the detail line being printed and the totals so far; the bands bind to them.
struct Run {
  // Nothing clears these values between detail lines, so the source of a register has to set
  // whatever its band shows on every line, even when the value is blank or zero.
  long long number = 0;  // invoice number
  long long date = 0;    // bill date or payment date
  std::string code, name, kind, text, text2, age;
  std::string flag;                                                  // a YES/NO column: posted, or a line taxable
  Decimal taxable, nontaxable, discount, freight, tax, total, open;  // an invoice's amounts
  Decimal qty_ordered, qty, price, amount;                           // a line's, or a payment's amount
  // The source adds to these while it prepares a line, before that line is printed; the totals
  // band reads them only after the last line.
  Decimal sum_total, sum_tax, sum_open, sum_amount;                  // the totals band
};

Binding count_of(const long long& n) {
  // The number is captured by reference and read when the band prints, which is how one band shows
  // a new value on every line. The number must therefore outlive the band and stay where it is.
  return [&n] { return FieldValue{n}; };
}

// The columns that name an invoice, first in the table of each invoice register.
Band& invoice_columns(Band& b, Run& r) {
  return b.column("INVNUMB", CellKind::Number, 0, count_of(r.number))
      .column("KIND", CellKind::Text, -1, text_of(r.kind))
      .column("CODE", CellKind::Text, -1, text_of(r.code))
      .column("BILLDATE", CellKind::Date, -1, count_of(r.date));
}
// Columns of amounts, `places` decimals each.
Band& amount_columns(Band& b, std::initializer_list<std::pair<const char*, const Decimal*>> columns, int places = 2) {
  // Each pointer is dereferenced here and bound by reference, so it must be non-null and point at
  // a Decimal that outlives the band, such as a member of the Run.
  for (const auto& [name, value] : columns) b.column(name, CellKind::Number, places, number_of(*value));
  return b;
}

struct Heading {
  int column;
  std::string_view text;
};

// The page header of a register: the company, the page, the title, the period (and the day the open
// amounts are taken on), the column headings over 80 hyphens.
Band header(std::string_view title, std::int32_t from, std::int32_t to, std::optional<std::int32_t> as_of,
            std::initializer_list<Heading> headings) {
  BandLayout b(13);
  b.field(1, 29, 25, centred_of(MAS::COMPANY, 25))
      .text(1, 69, "Page :")
      .field(1, 76, "@n3", page_number())
      .text(4, ui::centred_start(title, 81), title)  // about column 41
      .field(6, 29, "@d1", date_of(from))
      .text(6, 40, "to")
      .field(6, 45, "@d1", date_of(to));
  // Only the invoice register passes a day here, because its open amounts depend on one; the line
  // and payment registers pass nullopt and row 7 stays empty.
  if (as_of) b.text(7, 29, "Open as of").field(7, 45, "@d1", date_of(*as_of));
  for (const Heading& h : headings) b.text(12, h.column, h.text);
  return b.text(13, 1, hyphens(80)).build();
}

Band footer() {
  return BandLayout(3).text(1, 1, hyphens(80)).text(3, 36, "Page # :").field(3, 44, "@n3", page_number()).build(true);
}

// Prints the detail band once for every line `next` prepares (false at the end), then the totals.
void run_register(const RunEnv& env, Band page_header, const Band& detail, const Band& totals,
                  const std::function<bool()>& next) {
  ReportRun run(ReportDef{45, std::move(page_header), footer()}, env, true);
  run.table_of(detail);
  // Each call of next changes the Run that the bands are bound to, and print then picks the new
  // values up from it. With no lines at all the totals band is still printed, with zero sums. A
  // print that returns false ends the run at once, without totals and without finish().
  while (next())
    if (!run.print(detail)) return;
  if (!run.print(totals)) return;
  run.finish();
}

std::string yes_no(bool yes) { return yes ? "YES" : "NO"; }

// Invoices in bill-date order (then number) from `from` to `to`, placeholders left out; false after the last.
bool next_invoice(bool& started, std::int32_t from, std::int32_t to) {
  // The first call only chooses the starting point: with the rest of the record cleared downwards
  // and BILLDATE set to `from`, the sequence begins ahead of the invoices of that day. Later calls
  // go on from where the last one stopped, so the caller keeps `started` for the whole run.
  if (!started) {
    store::CLEAR_RECORD(INVHEAD, -1);
    INV::BILLDATE = from;
    store::SET(INV::KEY34, INV::KEY34);
    started = true;
  }
  // The key runs by bill date, so the first date after `to` ends the search without reading the
  // rest of the file. An error from NEXT ends it the same way as the end of the file. The invoice
  // found stays in the header buffer, where the callers read it.
  for (store::NEXT(INVHEAD); store::ERROR_CODE() == 0 && INV::BILLDATE <= to; store::NEXT(INVHEAD))
    if (!INV::SERV_PROD.blank()) return true;
  return false;
}

void take_invoice_head(Run& r) {
  r.number = INV::INVNUMB.get().round_to_int();
  r.date = INV::BILLDATE.get();
  r.code = INV::CODE.str();
  // Any mark other than "S" counts as product, the same split InvoiceLines uses to choose its
  // file.
  r.kind = INV::SERV_PROD == "S" ? "service" : "product";
}

// ---- the invoice register ----

Band invoice_detail(Run& r) {
  // The one-letter column is made from the first letter of r.kind: "service" gives 's', which
  // becomes 'S'. This needs a non-empty lower-case kind, so take_invoice_head must have run before
  // the band prints. The age is padded on the left to five characters, so "42" prints after three
  // blanks.
  Band b = BandLayout(1)
               .field(1, 1, "@n6", count_of(r.number))
               .field(1, 8, 1, [&r] { return FieldValue{std::string(1, char(r.kind[0] - 'a' + 'A'))}; })
               .field(1, 10, 6, text_of(r.code))
               .field(1, 17, "@d1", count_of(r.date))
               .field(1, 26, kMoney, number_of(r.total))
               .field(1, 39, "@n-10.2", number_of(r.tax))
               .field(1, 51, 3, text_of(r.flag))
               .field(1, 55, kMoney, number_of(r.open))
               .field(1, 68, 5,
                      [&r] { return FieldValue{std::string(5 - std::min<std::size_t>(5, r.age.size()), ' ') + r.age}; })
               .build();
  invoice_columns(b, r);
  // The table carries more than the printed line has room for: the taxable, nontaxable, discount
  // and freight amounts appear only here.
  amount_columns(b, {{"TAXABLE", &r.taxable},
                     {"NONTAXABLE", &r.nontaxable},
                     {"DISC_AMT", &r.discount},
                     {"FREIGHT", &r.freight},
                     {"TAX", &r.tax},
                     {"TOTAL", &r.total}});
  b.column("POSTED", CellKind::Text, -1, text_of(r.flag));
  amount_columns(b, {{"OPEN", &r.open}});
  b.column("AGE_DAYS", CellKind::Text, -1, text_of(r.age));
  return b;
}

Band invoice_totals(Run& r) {
  return BandLayout(3)
      .text(1, 26, "------------ ----------")
      .text(1, 55, "------------")
      .text(2, 1, "Totals")
      .field(2, 26, kMoney, number_of(r.sum_total))
      .field(2, 39, "@n-10.2", number_of(r.sum_tax))
      .field(2, 55, kMoney, number_of(r.sum_open))
      .build();
}

// ---- the line register ----

Band line_detail(Run& r) {
  Band b = BandLayout(1)
               .field(1, 1, "@n6", count_of(r.number))
               .field(1, 8, "@d1", count_of(r.date))
               .field(1, 17, 6, text_of(r.code))
               .field(1, 24, 15, text_of(r.text))
               .field(1, 40, 18, text_of(r.text2))
               .field(1, 59, "@n-8.2", number_of(r.qty))
               .field(1, 68, kMoney, number_of(r.amount))
               .build();
  invoice_columns(b, r)
      .column("PRODUCT", CellKind::Text, -1, text_of(r.text))
      .column("DESC", CellKind::Text, -1, text_of(r.text2));
  amount_columns(b, {{"QTYORD", &r.qty_ordered}, {"QUANTITY", &r.qty}});
  // Prices keep four decimals. The number of places applies to a whole call, and columns are added
  // in call order, so the price needs a call of its own between the quantities and the amount.
  amount_columns(b, {{"PRICE", &r.price}}, 4);
  b.column("TAXABLE", CellKind::Text, -1, text_of(r.flag));
  return amount_columns(b, {{"AMOUNT", &r.amount}});
}

Band amount_totals(Run& r, int column) {
  // The column must be the one where the detail band starts its amount, so that the sum stands
  // under it: 68 for invoice lines, 56 for payments.
  return BandLayout(3)
      .text(1, column, "------------")
      .text(2, 1, "Total")
      .field(2, column, kMoney, number_of(r.sum_amount))
      .build();
}

// The lines of the invoice in the header buffer, one after the other; false after its last.
class InvoiceLines {
 public:
  bool next(Run& r) {
    // The kind and the number are taken from the header buffer on every call, so that buffer must
    // keep the same invoice until this returns false.
    const bool service = INV::SERV_PROD == "S";
    if (!started_) {
      started_ = true;
      if (service) {
        store::CLEAR_RECORD(SER_BODY, -1);
        // Only the invoice number is set in a record cleared downwards, so the sequence starts
        // ahead of the first line of this invoice.
        SER::INVNUMB = INV::INVNUMB.get();
        store::SET(SER::SER_BOD_KEY, SER::SER_BOD_KEY);
      } else {
        store::CLEAR_RECORD(BODY, -1);
        BOD::INVNUMB = INV::INVNUMB.get();
        store::SET(BOD::KEY6, BOD::KEY6);
      }
    }
    store::NEXT(service ? SER_BODY : BODY);
    if (store::ERROR_CODE() != 0) return false;
    if (service) {
      // The first line of another invoice ends this one. An invoice without lines ends on its
      // first call in the same way.
      if (!(SER::INVNUMB.get() == INV::INVNUMB.get())) return false;
      r.text = SER::PRODUCT.str();
      r.text2 = SER::DESCRIPTION.str();
      // A service line has a single quantity, which fills both the ordered and the delivered
      // column.
      r.qty_ordered = r.qty = SER::QTY_HOUR.get();
      r.price = SER::RATE.get();
      r.flag = yes_no(SER::TAXABLE == "Y");
      r.amount = SER::TAXABLE_TOT.get() + SER::NONTAX_TOT.get();
    } else {
      if (!(BOD::INVNUMB.get() == INV::INVNUMB.get())) return false;
      r.text = BOD::PRODUCT.str();
      r.text2 = BOD::DESC.str();
      r.qty_ordered = BOD::QTYORD.get();
      r.qty = BOD::QTYSHP.get();
      r.price = BOD::PRICE.get();
      // Product lines mark taxable with "YES" where service lines use "Y"; both come out as the
      // same YES or NO.
      r.flag = yes_no(BOD::TAXABLE == "YES");
      // The amount is the sum of the taxable and the nontaxable part, so it is complete whichever
      // of the two holds it.
      r.amount = BOD::TAXABLE_TOT.get() + BOD::NONTAX_TOT.get();
    }
    return true;
  }
  // Must be called whenever the header buffer gets another invoice. Otherwise the next read goes
  // on from the old position, already past the line that ended the previous invoice, or in a file
  // that was never positioned.
  void restart() { started_ = false; }

 private:
  bool started_ = false;
};

// ---- the payment register ----

Band payment_detail(Run& r) {
  return BandLayout(1)
      .field(1, 1, "@d1", count_of(r.date))
      .field(1, 10, 6, text_of(r.code))
      .field(1, 17, 25, text_of(r.name))
      .field(1, 44, 10, text_of(r.text))
      .field(1, 56, kMoney, number_of(r.amount))
      .field(1, 70, 3, text_of(r.flag))
      .build()
      .column("DATE", CellKind::Date, -1, count_of(r.date))
      .column("CODE", CellKind::Text, -1, text_of(r.code))
      .column("NAME", CellKind::Text, -1, text_of(r.name))
      .column("CHECK", CellKind::Text, -1, text_of(r.text))
      .column("AMOUNT", CellKind::Number, 2, number_of(r.amount))
      .column("POSTED", CellKind::Text, -1, text_of(r.flag));
}

// The name of the customer whose exact code is `code`; blank when there is none.
std::string customer_name(const std::string& code) {
  store::CLEAR_RECORD(CUSTOMER);
  CUS::CODE = code;
  store::GET(CUSTOMER, CUS::KEY1);
  // The code is compared again after the read, so a record that the key accepts but whose code is
  // not identical gives a blank name and not another customer's.
  return store::ERROR_CODE() == 0 && CUS::CODE == code ? CUS::NAME.str() : std::string();
}

}  // namespace

void run_invoice_register(const RunEnv& env, const InvoiceSelection& s) {
  // Worked out once, before the invoice sequence is positioned, and then looked up by invoice
  // number for every line.
  const std::map<std::int64_t, Decimal> open = tamarind::open_on_invoices(s.as_of);
  Run r;
  bool started = false;
  auto next = [&] {
    while (next_invoice(started, s.from, s.to)) {
      // Both filters come before the sums, so the totals cover exactly the invoices listed.
      if (s.customer && !(INV::CODE == *s.customer)) continue;
      const auto it = open.find(INV::INVNUMB.get().round_to_int());
      // An invoice missing from the map has nothing open, and the open-only list then skips it.
      r.open = it == open.end() ? Decimal{} : it->second;
      if (s.open_only && r.open.is_zero()) continue;
      take_invoice_head(r);
      r.taxable = INV::TAXABLE.get();
      r.nontaxable = INV::NONTAXABLE.get();
      r.discount = INV::DISC_AMT.get();
      r.freight = INV::FREIGHT.get();
      r.tax = INV::TAX.get();
      r.total = INV::TOTAL.get();
      // Only "*" counts as posted; an invoice still marked "+" by a posting run shows NO.
      r.flag = yes_no(INV::POSTED == "*");
      // The age is in days: billed on day 80000 and taken on day 80042 it is "42". It is blank
      // when nothing is open, and negative for an invoice billed after the as-of day.
      r.age = r.open.is_zero() ? std::string() : std::to_string(s.as_of - INV::BILLDATE.get());
      r.sum_total += r.total;
      r.sum_tax += r.tax;
      r.sum_open += r.open;
      return true;
    }
    return false;
  };
  run_register(env,
               header(s.open_only ? "Open Invoices" : "Invoice Register", s.from, s.to, s.as_of,
                      {{1, "Inv #"},
                       {8, "K"},
                       {10, "Cust"},
                       {17, "Bill"},
                       {33, "Total"},
                       {46, "Tax"},
                       {50, "Posted"},
                       {63, "Open"},
                       {70, "Age"}}),
               invoice_detail(r), invoice_totals(r), next);
}

void run_invoice_lines(const RunEnv& env, std::int32_t from, std::int32_t to) {
  Run r;
  bool started = false, in_invoice = false;
  InvoiceLines lines;
  auto next = [&] {
    for (;;) {
      // One call may pass several invoices before it has a line. If 1001 has two lines, 1002 none
      // and 1003 one, the first two calls give the lines of 1001 and the third passes over 1002 to
      // the line of 1003.
      if (in_invoice && lines.next(r)) {
        r.sum_amount += r.amount;
        return true;
      }
      if (!next_invoice(started, from, to)) return false;
      take_invoice_head(r);
      lines.restart();
      in_invoice = true;
    }
  };
  run_register(
      env,
      header(
          "Invoice Lines", from, to, std::nullopt,
          {{1, "Inv #"}, {8, "Date"}, {17, "Cust"}, {24, "Product"}, {40, "Description"}, {64, "Qty"}, {74, "Amount"}}),
      line_detail(r), amount_totals(r, 68), next);
}

void run_payment_register(const RunEnv& env, std::int32_t from, std::int32_t to) {
  struct Payment {
    // The values are copied out because each NEXT overwrites the payment buffer, while the lines
    // are printed only after sorting.
    std::int32_t date;
    std::string code, check;
    Decimal amount;
    bool posted;
  };
  std::vector<Payment> payments;
  // The file is read from its first entry in PAYCODE order, so the loop tests the date of every
  // payment; both `from` and `to` are included.
  store::SET(PAY::PAYCODE);
  for (store::NEXT(PAYMENTS); store::ERROR_CODE() == 0; store::NEXT(PAYMENTS))
    if (PAY::DATE.get() >= from && PAY::DATE.get() <= to)
      payments.push_back({PAY::DATE.get(), PAY::CODE.str(), PAY::CHECK.str(), PAY::AMOUNT.get(), PAY::POSTED == "*"});
  // The sort is stable, so payments of the same day keep their PAYCODE order.
  std::stable_sort(payments.begin(), payments.end(),
                   [](const Payment& a, const Payment& b) { return a.date < b.date; });
  Run r;
  std::size_t i = 0;
  auto next = [&] {
    if (i == payments.size()) return false;
    const Payment& p = payments[i++];
    r.date = p.date;
    r.code = p.code;
    // The look-up replaces the customer buffer for each line, which does not disturb the list
    // because the payments are already in memory.
    r.name = customer_name(p.code);
    r.text = p.check;
    r.amount = p.amount;
    r.flag = yes_no(p.posted);
    r.sum_amount += p.amount;
    return true;
  };
  run_register(
      env,
      header("Payments Received", from, to, std::nullopt,
             {{1, "Date"}, {10, "Cust"}, {17, "Customer Name"}, {44, "Check #"}, {62, "Amount"}, {70, "Posted"}}),
      payment_detail(r), amount_totals(r, 56), next);
}

}  // namespace reports
