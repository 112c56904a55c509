// The management reports: one runner and a table of members (where the records come from, which print, the
// page layout, the bands, what is added up and, for the reports grouped by tax state or salesman, the band
// that closes each group).
//
// Grouped reports read the invoices through a key on the group's code. That key keeps no entry for a blank
// code, so the invoices with a blank code are found first by a pass over the date range and form the first
// group (blank sorts lowest), in the order they were stored, as the key keeps the invoices of one code.
// Codes group as the key compares them, without regard to case, and each group's total band shows the
// group's code as its first invoice spells it. Each invoice earns its own salesman's rate, so a group of
// codes that differ only in case may have several: its band then says so in place of the rate.
#include "reports/management.h"
#include "reports/reports.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/globals.h"
#include "common/unsaved_flag.h"
#include "output/report_output.h"
#include "store/dict.h"

namespace reports {
namespace {

using store::Decimal;

std::string upper(std::string_view s) {
  std::string u(s);
  for (char& c : u) c = char(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

// What one run of a report keeps beside the record buffers.
struct Run {
  std::int32_t from = 0, to = 0, run_date = 0;
  int pass = 0;  // where the record source is: 0 not started, then its own passes
  // The grouped reports: the record numbers of the invoices with a blank code, and the next to read.
  std::vector<std::int32_t> blank;
  std::size_t next_blank = 0;

  Decimal value;                          // the record's own value: net sales, amount, quantity back-ordered
  Decimal net, tax, freight, total;       // the sales report's grand totals
  std::string group_key, group_code;      // the open group: its code as the key compares it, and as printed
  Decimal group_total, rate, commission;  // the open group's total; a salesman's rate and commission
  bool rated = false;                     // the open group's invoices have had a rate
  bool mixed_rates = false;               // and not all the same one
  std::map<std::string, Decimal> rates;   // each salesman code's rate, as found
};

Binding value_of(const Decimal& a) {
  return [&a] { return FieldValue{a}; };
}

// A page header that begins with the company name centred in 25 characters at row 1, column 29.
BandLayout heading(int lines) {
  BandLayout b(lines);
  b.field(1, 29, 25, centred_of(MAS::COMPANY, 25));
  return b;
}

// ---- record sources ----

bool in_range(const Run& r) { return INV::BILLDATE >= r.from && INV::BILLDATE <= r.to; }

// Invoices in date order from the first date of the range; false after the last date.
bool next_by_date(Run& r) {
  if (r.pass == 0) {
    store::CLEAR_RECORD(INVHEAD, -1);
    INV::BILLDATE = r.from;
    store::SET(INV::KEY34, INV::KEY34);
    r.pass = 1;
  }
  store::NEXT(INVHEAD);
  return store::ERROR_CODE() == 0 && INV::BILLDATE <= r.to;
}

// Invoices grouped by the code of `key`: those of the range with a blank code first, in record order (one
// record number each is kept), then the key's order from its lowest code. The caller skips invoices
// outside the range.
template <std::size_t N>
bool next_grouped(Run& r, const store::Key& key, const store::Str<N>& code) {
  if (r.pass <= 1) {
    while (next_by_date(r))
      if (code.blank()) r.blank.push_back(store::POINTER(INVHEAD));
    std::sort(r.blank.begin(), r.blank.end());
    r.pass = 2;
  }
  if (r.pass == 2) {
    while (r.next_blank < r.blank.size()) {
      store::GET(INVHEAD, r.blank[r.next_blank++]);
      if (store::ERROR_CODE() == 0 && code.blank()) return true;  // else deleted or changed since
    }
    store::SET(key);
    r.pass = 3;
  }
  store::NEXT(INVHEAD);
  return store::ERROR_CODE() == 0;
}

bool next_by_tax_state(Run& r) { return next_grouped(r, INV::KEY35, INV::TAXSTATE); }
bool next_by_salesman(Run& r) { return next_grouped(r, INV::KEY36, INV::SALESMAN); }

// Every product invoice line in invoice-number order.
bool next_line(Run& r) {
  if (r.pass == 0) {
    store::SET(BOD::KEY6);
    r.pass = 1;
  }
  store::NEXT(BODY);
  return store::ERROR_CODE() == 0;
}

// ---- the sales report ----

Band sales_header(Run& r) {
  return heading(15)
      .text(1, 72, "Page:")
      .field(1, 78, "@n3", page_number())
      .text(4, 30, "S a l e s   R e p o r t")
      .field(6, 29, "@d1", date_of(r.from))
      .text(6, 40, "to")
      .field(6, 45, "@d1", date_of(r.to))
      .text(12, 2, "Invoice   Cust      Bill                       Sales Tax   Freight      Invoice")
      .text(13, 3, "Number   Code      Date          Net Sales    Collected   Charges       Total")
      .text(14, 1, hyphens(80))
      .build();
}

Band sales_detail(Run& r) {
  return BandLayout(1)
      .field(1, 3, "@n6", number_of(INV::INVNUMB))
      .field(1, 12, 6, text_of(INV::CODE))
      .field(1, 21, "@d1", number_of(INV::BILLDATE))
      .field(1, 34, "@n-12.2", value_of(r.value))
      .field(1, 48, "@n-10.2", number_of(INV::TAX))
      .field(1, 60, "@n8.2", number_of(INV::FREIGHT))
      .field(1, 69, "@n-12.2", number_of(INV::TOTAL))
      .build()
      .name_fields({"INVNUMB", "CODE", "BILLDATE", "NET_SALES", "TAX", "FREIGHT", "TOTAL"});
}

// Net sales: the invoice total without its freight and tax.
void sales_add(Run& r) {
  r.value = INV::TOTAL.get() - INV::FREIGHT.get() - INV::TAX.get();
  r.net += r.value;
  r.tax += INV::TAX.get();
  r.freight += INV::FREIGHT.get();
  r.total += INV::TOTAL.get();
}

Band sales_totals(Run& r) {
  return BandLayout(5)
      .text(2, 34, "============  ========== ========= ============")
      .text(3, 1, "< < GRAND TOTALS > >")
      .field(3, 34, "@n-12.2", value_of(r.net))
      .field(3, 48, "@n-10.2", value_of(r.tax))
      .field(3, 59, "@n9.2", value_of(r.freight))
      .field(3, 69, "@n-12.2", value_of(r.total))
      .build();
}

Band no_text_footer() { return BandLayout(1).build(true); }

// ---- the tax liability report ----

Band tax_header(Run& r) {
  return heading(13)
      .text(3, 32, "Tax Liability Report")
      .text(6, 34, "For the Period")
      .field(7, 30, "@d1", date_of(r.from))
      .text(7, 40, "to")
      .field(7, 44, "@d1", date_of(r.to))
      .text(11, 6, "Invoice         Bill        Cust      Tax        Tax")
      .text(12, 7, "Number         Date        Code      State      Rate          Tax Due")
      .text(13, 1, hyphens(79))
      .build();
}

Band tax_detail(Run&) {
  return BandLayout(1)
      .field(1, 7, "@n6", number_of(INV::INVNUMB))
      .field(1, 19, "@d1", number_of(INV::BILLDATE))
      .field(1, 34, 6, text_of(INV::CODE))
      .field(1, 46, 2, text_of(INV::TAXSTATE))
      .field(1, 54, "@n6.4", number_of(INV::TAXRATE))
      .field(1, 66, "@n-10.2", number_of(INV::TAX))
      .build()
      .name_fields({"INVNUMB", "BILLDATE", "CODE", "TAXSTATE", "TAXRATE", "TAX"});
}

void tax_add(Run& r) { r.group_total += INV::TAX.get(); }

Band tax_group_total(Run& r) {
  return BandLayout(5)
      .text(1, 64, "------------")
      .text(3, 18, "Total Taxes Due for")
      .field(3, 38, 2, text_of(r.group_code))
      .text(3, 41, "------------------->   $")
      .field(3, 66, "@n10.2", value_of(r.group_total))
      .text(4, 1, hyphens(79))
      .build();
}

Band tax_footer() {
  return BandLayout(2).text(1, 36, "Page #:").field(1, 44, "@n3", page_number()).build(true);
}

// ---- the back-order report ----

Band back_order_header(Run& r) {
  return heading(13)
      .text(1, 70, "Page :")
      .field(1, 77, "@n3", page_number())
      .text(4, 26, "B a c k o r d e r   R e p o r t")
      .field(6, 37, "@d1", date_of(r.run_date))
      .text(11, 1, "Invoice   Product           Product                        Quantity         Back")
      .text(12, 1, "Number    Code              Description                Ordered  Shipped  Ordered")
      .text(13, 1, hyphens(80))
      .build();
}

bool shipped_short(const Run&) { return BOD::QTYSHP.get() < BOD::QTYORD.get(); }

void back_order_add(Run& r) { r.value = BOD::QTYORD.get() - BOD::QTYSHP.get(); }

Band back_order_detail(Run& r) {
  return BandLayout(1)
      .field(1, 1, "@n6", number_of(BOD::INVNUMB))
      .field(1, 11, 15, text_of(BOD::PRODUCT))
      .field(1, 29, 25, text_of(BOD::DESC))
      .field(1, 56, "@n-7", number_of(BOD::QTYORD))
      .field(1, 65, "@n-7", number_of(BOD::QTYSHP))
      .field(1, 73, "@n-8", value_of(r.value))
      .build()
      .name_fields({"INVNUMB", "PRODUCT", "DESC", "QTYORD", "QTYSHP", "BACK_ORDERED"});
}

Band back_order_footer() { return BandLayout(3).text(1, 1, hyphens(80)).build(true); }

// ---- the salesman performance report ----

Band salesman_header(Run& r) {
  return heading(14)
      .text(4, 28, "Salesman Performance Report")
      .field(6, 30, "@d1", date_of(r.from))
      .text(6, 40, "to")
      .field(6, 44, "@d1", date_of(r.to))
      .text(12, 1, "Salesman                Invoice     Customer     Bill Date          Invoice Amt")
      .text(13, 1, hyphens(80))
      .build();
}

// The rate of an invoice's salesman: the code as spelled, else a code that differs from it only in case.
// None, or no salesman: 0.
Decimal commission_rate(Run& r, const std::string& code) {
  if (code.find_first_not_of(' ') == std::string::npos) return Decimal{};
  if (const auto known = r.rates.find(code); known != r.rates.end()) return known->second;
  Decimal& rate = r.rates[code];
  SAL::SALES_CODE = code;
  store::GET(SALESMAN, SAL::SALESCODE);
  if (store::ERROR_CODE() == 0) return rate = SAL::COMMISION.get();
  const std::string key = upper(code);
  store::SET(SAL::SALESCODE);
  for (store::NEXT(SALESMAN); store::ERROR_CODE() == 0; store::NEXT(SALESMAN))
    if (upper(SAL::SALES_CODE.view()) == key) return rate = SAL::COMMISION.get();
  return rate;
}

// The amount of an invoice: its sales before tax and freight; its commission at its salesman's rate.
void salesman_add(Run& r) {
  r.value = INV::TAXABLE.get() + INV::NONTAXABLE.get();
  r.group_total += r.value;
  const Decimal rate = commission_rate(r, INV::SALESMAN.str());
  r.commission += r.value * rate;
  if (r.rated && rate != r.rate) r.mixed_rates = true;
  r.rate = rate;
  r.rated = true;
}

Band salesman_detail(Run& r) {
  return BandLayout(1)
      .field(1, 1, 15, text_of(INV::SALESMAN))
      .field(1, 25, "@n6", number_of(INV::INVNUMB))
      .field(1, 37, 6, text_of(INV::CODE))
      .field(1, 50, "@d1", number_of(INV::BILLDATE))
      .field(1, 68, "@n-12.2", value_of(r.value))
      .build()
      .name_fields({"SALESMAN", "INVNUMB", "CODE", "BILLDATE", "AMOUNT"});
}

// The band that closes a salesman's group but for its third row, the rate.
BandLayout salesman_total_rows(Run& r) {
  BandLayout b(8);
  b.text(1, 68, "------------")
      .text(2, 25, "Total Sales for")
      .field(2, 41, 15, text_of(r.group_code))
      .text(2, 57, "-------->")
      .field(2, 68, "@n-12.2", value_of(r.group_total))
      .text(4, 68, "============")
      .text(5, 42, "Commission Due -------->")
      .field(5, 68, "@n-12.2", value_of(r.commission))
      .text(7, 1, hyphens(80));
  return b;
}

Band salesman_group_total(Run& r) {
  return salesman_total_rows(r).text(3, 69, "X").field(3, 74, "@n6.5", value_of(r.rate)).build();
}

Band salesman_mixed_total(Run& r) { return salesman_total_rows(r).text(3, 42, "At each salesman's own rate").build(); }

Band salesman_footer() {
  return BandLayout(2).text(1, 35, "Page # :").field(1, 44, "@n3", page_number()).build(true);
}

// ---- the members ----

struct Group {
  std::string (*code)();                // the invoice's code of the group (as stored)
  Band (*total)(Run&);                  // the band that closes a group
  Band (*mixed_total)(Run&) = nullptr;  // closes a group whose invoices earned different rates, or null
};

struct Member {
  int body_length;
  bool show_on_abandon;
  Band (*header)(Run&);
  Band (*footer)();
  bool (*next)(Run&);               // reads the next record of the report's order; false at the end
  bool (*selected)(const Run&);     // null: every record read prints
  void (*add)(Run&);                // computes the record's value and adds it up
  Band (*detail)(Run&);
  Band (*closing)(Run&) = nullptr;  // printed after the last record, or null
  const Group* group = nullptr;
  bool closing_cr = true;  // a band of a single CR ends the report
};

const Group kByTaxState{[] { return INV::TAXSTATE.str(); }, tax_group_total};
const Group kBySalesman{[] { return INV::SALESMAN.str(); }, salesman_group_total, salesman_mixed_total};

const Member& member(Management which) {
  static const Member members[] = {
      {42, false, sales_header, no_text_footer, next_by_date, nullptr, sales_add, sales_detail, sales_totals,
       nullptr, false},
      {43, true, tax_header, tax_footer, next_by_tax_state, in_range, tax_add, tax_detail, nullptr, &kByTaxState},
      {42, false, back_order_header, back_order_footer, next_line, shipped_short, back_order_add,
       back_order_detail},
      {42, true, salesman_header, salesman_footer, next_by_salesman, in_range, salesman_add, salesman_detail,
       nullptr, &kBySalesman},
  };
  return members[static_cast<int>(which)];
}

// What a report's document is called, with the date of the run: SALES-2027-01-02.
std::string_view document_of(Management which) {
  switch (which) {
    case Management::Sales: return "SALES";
    case Management::TaxLiability: return "TAX";
    case Management::BackOrders: return "BACK-ORDERS";
    case Management::SalesmanPerformance: return "SALESMAN-PERFORMANCE";
  }
  return "REPORT";
}

// A new invoice that was never saved is no sale: its header, and for the report over lines the lines under
// it, are left out.
bool of_unsaved_invoice(const Member& m) {
  if (m.next != next_line) return tamarind::never_saved(INV::CLEAR_IT);
  store::CLEAR_RECORD(INVHEAD);
  INV::INVNUMB = BOD::INVNUMB.get();
  store::GET(INVHEAD, INV::KEY3);
  return store::ERROR_CODE() == 0 && tamarind::never_saved(INV::CLEAR_IT);
}

}  // namespace

void run_management_report(Management which, const RunEnv& env, std::int32_t from, std::int32_t to,
                           std::int32_t run_date) {
  const Member& m = member(which);
  Run r;
  r.from = from;
  r.to = to;
  r.run_date = run_date;
  bool more = m.next(r);

  ReportRun run(ReportDef{m.body_length, m.header(r), m.footer()}, with_document(env, document_of(which), run_date),
                m.show_on_abandon);
  const Band detail = m.detail(r);
  run.table_of(detail);
  const Band cr("\r");
  const Group* g = m.group;
  const std::optional<Band> group_total = g ? std::optional<Band>(g->total(r)) : std::nullopt;
  const std::optional<Band> mixed_total =
      g && g->mixed_total ? std::optional<Band>(g->mixed_total(r)) : std::nullopt;
  // A group is opened before the first invoice is examined and closed after the last, so an empty range
  // still prints one total band (of a blank code).
  auto open_group = [&](const std::string& code) {
    r.group_code = code;
    r.group_key = upper(code);
    r.group_total = r.rate = r.commission = Decimal{};
    r.rated = r.mixed_rates = false;
    return run.print(cr);
  };
  auto close_group = [&] { return run.print(r.mixed_rates && mixed_total ? *mixed_total : *group_total); };
  bool in_group = false;  // the open group has had an invoice
  if (g && !open_group(std::string(g->code().size(), ' '))) return;
  for (; more; more = m.next(r)) {
    if ((m.selected && !m.selected(r)) || of_unsaved_invoice(m)) continue;
    if (g) {
      const std::string code = g->code();
      if (!in_group) {
        r.group_code = code;
        r.group_key = upper(code);
      } else if (upper(code) != r.group_key) {
        if (!close_group() || !open_group(code)) return;
      }
      in_group = true;
    }
    m.add(r);
    if (!run.print(detail)) return;
  }
  if (g && !close_group()) return;
  if (m.closing && !run.print(m.closing(r))) return;
  if (m.closing_cr && !run.print(cr)) return;
  run.finish();
}

}  // namespace reports

namespace tamarind {
namespace {

// The menu procedure of a report: the date range (which asks for the output) or the output alone, then the
// report with the screens' environment. Before any device was ever chosen in the run the output name is
// blank: nothing is printed then.
void management(reports::Management which, bool dates) {
  if (dates)
    DATE_RANGE();
  else
    WHERE_TO();
  if (const auto env = chosen_env()) reports::run_management_report(which, *env, DATE_FROM, DATE_TO, store::today());
}

}  // namespace

void SALES_RPT() { management(reports::Management::Sales, true); }
void TAX_RPT() { management(reports::Management::TaxLiability, true); }
void BACK_ORD() { management(reports::Management::BackOrders, false); }
void SM_PERF_RPT() { management(reports::Management::SalesmanPerformance, true); }

}  // namespace tamarind
