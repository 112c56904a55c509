// Invoice and packing-list printing: one runner for the three documents and a table of the nine members.
// A document's two pre-printed members share one layout and differ only in body length; the plain-paper
// member has its own layout. Each copy is a report run to the printer: the opening CR, the page header,
// the bands, the keyboard poll after every band (Ctrl-Esc stops the copy with its page closed), and the
// fill of the last page with its footer.
#include "billing/print.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "billing/invoice_totals.h"
#include "output/report_output.h"
#include "store/dict.h"

namespace tamarind {
namespace {

using reports::Band;
using reports::BandLayout;
using reports::FieldValue;
using ui::centred;
using reports::hyphens;
using reports::number_of;
using reports::page_number;
using reports::text_of;

struct Member {
  Document doc;
  InvoiceForm form;
  int body_length;
  const char* terms;  // the prefix of the terms line, capitalised as this procedure prints it
  PrintProcedure procedure;
};

const Member kMembers[] = {
    {Document::ProductInvoice, InvoiceForm::Plain, 27, "Please Note, Your terms are : ", PROD_PLAIN},
    {Document::ProductInvoice, InvoiceForm::Form9050, 17, "Please Note, Your Terms Are : ", PROD_9050},
    {Document::ProductInvoice, InvoiceForm::Form12165, 41, "Please Note, Your Terms Are : ", PROD_12165},
    {Document::ServiceInvoice, InvoiceForm::Plain, 30, "Please Note, Your Terms are : ", SERV_PLAIN},
    {Document::ServiceInvoice, InvoiceForm::Form9050, 17, "Please Note, Your terms are : ", SERV_9050},
    {Document::ServiceInvoice, InvoiceForm::Form12165, 41, "Please Note, Your terms are : ", SERV_12165},
    {Document::PackingList, InvoiceForm::Plain, 24, "", PL_PLAIN},
    {Document::PackingList, InvoiceForm::Form9050, 17, "", PL_9050},
    {Document::PackingList, InvoiceForm::Form12165, 41, "", PL_12165},
};

const Member& member(Document doc, InvoiceForm form) {
  for (const Member& m : kMembers)
    if (m.doc == doc && m.form == form) return m;
  return kMembers[0];
}

// What a copy prints beside the record buffers, prepared before the bands that show it.
struct Values {
  // The company block: blank when the forms carry a letterhead; each line centred in 25 on plain paper.
  std::string company, adr1, adr2, adr3, phone, fax;
  std::string title;      // "  INVOICE  " or "CREDIT MEMO"
  CUS::Record customer;   // the invoice's customer; blank when there is none
  INV::Record totals;     // the invoice as stored; all zero when it cannot be read
  std::string last_line;  // MAS:LASTLINE centred in 76
  std::string terms;      // the terms line centred in 45
  std::string memo_line;  // the work-description line being printed
};

bool has_digit(std::string_view s) { return s.find_first_of("0123456789") != std::string_view::npos; }

void prepare(Values& v, const Member& m) {
  const bool plain = m.form == InvoiceForm::Plain;
  v.company = v.adr1 = v.adr2 = v.adr3 = v.phone = v.fax = "";
  if (MAS::PRENAME == "NO") {
    auto line = [plain](const store::Str<25>& f) { return plain ? centred(f.view(), 25) : f.str(); };
    v.company = line(MAS::COMPANY);
    v.adr1 = line(MAS::ADR1);
    v.adr2 = line(MAS::ADR2);
    v.adr3 = line(MAS::ADR3);
    v.phone = MAS::PHONE.str();
    if (has_digit(MAS::FAX.view())) v.fax = "Fax # :" + MAS::FAX.str();
  }
  v.title = INV::TOTAL.get().sign() < 0 ? "CREDIT MEMO" : "  INVOICE  ";

  // The customer is read into its buffer and kept here; the caller's buffer is put back.
  const CUS::Record caller = CUS::RECORD;
  CUS::CODE = INV::CODE;
  store::GET(CUSTOMER, CUS::KEY1);
  v.customer = store::ERROR_CODE() == 0 ? CUS::RECORD : CUS::Record{};
  CUS::RECORD = caller;

  v.last_line = centred(MAS::LASTLINE.view(), 76);
  v.terms = centred(std::string(m.terms) + v.customer.TERMS.str(), 45);
}

// The invoice read again by its number, so that the totals print as stored. The caller's buffer (and its
// work description) is put back, so the header of a following page shows what the first page showed.
void read_totals(Values& v) {
  const INV::Record caller = INV::RECORD;
  const INV::Memo memo = INV::MEMO;
  store::GET(INVHEAD, INV::KEY3);
  v.totals = store::ERROR_CODE() == 0 ? INV::RECORD : INV::Record{};
  INV::RECORD = caller;
  INV::MEMO = memo;
}

// ---- bands shared by the documents ----

// Rows 1 to 6 of a plain-paper header: the company block.
void plain_company_block(BandLayout& b, const Values& v) {
  b.field(1, 29, 25, text_of(v.company))
      .field(2, 29, 25, text_of(v.adr1))
      .field(3, 29, 25, text_of(v.adr2))
      .field(4, 29, 25, text_of(v.adr3))
      .field(5, 35, 13, text_of(v.phone))
      .field(6, 31, 20, text_of(v.fax));
}

// Rows 2 and 3 of a pre-printed header: the company name and the title, the page and the invoice.
void preprinted_top(BandLayout& b, const Values& v, bool packing_list) {
  b.field(2, 1, 25, text_of(v.company));
  if (packing_list)
    b.text(2, 39, "* * Packing List * *");
  else
    b.text(2, 39, "* *").field(2, 43, 11, text_of(v.title)).text(2, 55, "* *");
  b.field(3, 1, 25, text_of(v.adr1))
      .text(3, 39, "Page # :")
      .field(3, 48, "@n3", page_number())
      .field(3, 60, "@d1", number_of(INV::BILLDATE))
      .field(3, 71, "@n6", number_of(INV::INVNUMB));
}

// Rows 4 to 9 of a pre-printed product invoice or packing list: the rest of the company block beside the
// invoice's own values.
void preprinted_details(BandLayout& b, const Values& v) {
  b.field(4, 1, 25, text_of(v.adr2))
      .field(5, 1, 25, text_of(v.adr3))
      .text(5, 34, "Purch Ord # :")
      .field(5, 48, 10, text_of(INV::PURORD))
      .field(6, 1, 13, text_of(v.phone))
      .text(6, 37, "Salesman :")
      .field(6, 48, 15, text_of(INV::SALESMAN))
      .field(7, 1, 20, text_of(v.fax))
      .text(7, 34, "Shipped Via :")
      .field(7, 48, 15, text_of(INV::SHPVIA))
      .text(8, 36, "Ship Date :")
      .field(8, 48, "@d1", number_of(INV::SHIPDATE))
      .text(9, 36, "Cust Code :")
      .field(9, 48, 6, text_of(INV::CODE));
}

// An address of four rows (name and three lines) from `row` at `column`.
void address(BandLayout& b, int row, int column, const store::Str<25>& name, const store::Str<25>& a1,
             const store::Str<25>& a2, const store::Str<25>& a3) {
  b.field(row, column, 25, text_of(name))
      .field(row + 1, column, 25, text_of(a1))
      .field(row + 2, column, 25, text_of(a2))
      .field(row + 3, column, 25, text_of(a3));
}

// The invoice values of a plain-paper header row: number, dates, purchase order, salesman, shipping.
void invoice_row(BandLayout& b, int row) {
  b.field(row, 4, "@n6", number_of(INV::INVNUMB))
      .field(row, 13, "@d1", number_of(INV::BILLDATE))
      .field(row, 24, "@d1", number_of(INV::SHIPDATE))
      .field(row, 35, 10, text_of(INV::PURORD))
      .field(row, 48, 15, text_of(INV::SALESMAN))
      .field(row, 65, 15, text_of(INV::SHPVIA));
}

Band page_footer_band(int lines, int row) {
  return BandLayout(lines).text(row, 35, "Page # :").field(row, 44, "@n3", page_number()).build(true);
}

// ---- the product invoice ----

Band product_header(const Values& v, bool plain) {
  const CUS::Record& c = v.customer;
  if (!plain) {
    BandLayout b(20);
    preprinted_top(b, v, false);
    preprinted_details(b, v);
    b.text(11, 1, "Bill To:").text(11, 49, "Ship To:");
    address(b, 13, 6, c.NAME, c.ADR1, c.ADR2, c.ADR3);
    address(b, 13, 54, c.SHPNAME, c.SHPADR1, c.SHPADR2, c.SHPADR3);
    return b.text(18, 33, "Qty      Qty    Unit")
        .text(19, 1, "Item Description                Ord      Shp    Meas   Unit Price   Ext. Amount")
        .build();
  }
  BandLayout b(30);
  plain_company_block(b, v);
  b.text(10, 32, "* *").field(10, 36, 11, text_of(v.title)).text(10, 48, "* *");
  b.text(13, 1, "Bill To:").text(13, 42, "Ship To:").text(14, 1, hyphens(34)).text(14, 42, hyphens(34));
  b.text(15, 1, "ID").field(15, 10, 6, text_of(INV::CODE)).text(15, 42, "ID").field(15, 52, 6, text_of(INV::CODE));
  b.text(16, 1, "Name").text(16, 42, "Name").text(17, 1, "Address:").text(17, 42, "Address :");
  address(b, 16, 10, c.NAME, c.ADR1, c.ADR2, c.ADR3);
  address(b, 16, 52, c.SHPNAME, c.SHPADR1, c.SHPADR2, c.SHPADR3);
  b.text(22, 1, hyphens(80))
      .text(23, 1, "Invoice #   Bill Date  Ship Date  Purch Ord#   Sales Person     Shiped Via")
      .text(25, 1, hyphens(80));
  invoice_row(b, 24);
  return b.text(28, 33, "Qty      Qty    Unit")
      .text(29, 1, "Item Description                Ord      Shp    Meas   Unit Price   Ext. Amount")
      .text(30, 1, hyphens(80))
      .build();
}

// The extension of a product line, unrounded.
FieldValue product_extension() { return FieldValue{invoice::extension(BOD::QTYSHP.get(), BOD::PRICE.get())}; }

Band product_line() {
  return BandLayout(1)
      .field(1, 1, 25, text_of(BOD::DESC))
      .field(1, 29, "@n-7", number_of(BOD::QTYORD))
      .field(1, 38, "@n-7", number_of(BOD::QTYSHP))
      .field(1, 49, 2, text_of(BOD::MEASURE))
      .field(1, 54, "@n-12.4", number_of(BOD::PRICE))
      .field(1, 68, "@n-12.2", product_extension)
      .build();
}

Band product_totals_band(const Values& v, bool plain) {
  const INV::Record& t = v.totals;
  BandLayout b(plain ? 14 : 10);
  const int rule = plain ? 80 : 79;
  b.text(6, 9, "Amount Subject to Discount")
      .field(6, 37, "@n-10.2", number_of(t.SUB_2_DISC))
      .text(6, 49, "X")
      .field(6, 52, "@n7.4", number_of(t.DISC_RATE))
      .text(6, 61, "=")
      .field(6, 64, "@n-10.2", number_of(t.DISC_AMT))
      .text(7, 1, hyphens(rule))
      .text(8, 3,
            plain ? "Nontaxable        Taxable     Tax Rate   Tax Amount     Freight  Invoice Total"
                  : "Nontaxable        Taxable     Tax Rate   Tax Amount    Freight  Invoice Total")
      .field(9, 1, "@n-12.2", number_of(t.NONTAXABLE))
      .field(9, 16, "@n-12.2", number_of(t.TAXABLE))
      .field(9, 31, 2, text_of(t.TAXSTATE))
      .field(9, 35, "@n6.4", number_of(t.TAXRATE))
      .field(9, 44, "@n-10.2", number_of(t.TAX))
      .field(9, plain ? 57 : 56, "@n-9.2", number_of(t.FREIGHT))
      .field(9, plain ? 69 : 68, "@n-12.2", number_of(t.TOTAL))
      .text(10, 1, hyphens(rule));
  if (plain) b.field(12, 3, 76, text_of(v.last_line)).field(14, 19, 45, text_of(v.terms));
  return b.build();
}

Band product_footer(const Values& v, bool plain) {
  if (plain) return page_footer_band(1, 1);
  return BandLayout(5).field(1, 3, 76, text_of(v.last_line)).field(3, 19, 45, text_of(v.terms)).build();
}

// ---- the packing list ----

constexpr const char* kPackingListNote = "* * * * This is a Packing List * * * *";

Band packing_header(const Values& v, bool plain) {
  const CUS::Record& c = v.customer;
  if (!plain) {
    BandLayout b(20);
    preprinted_top(b, v, true);
    preprinted_details(b, v);
    b.text(11, 1, "Ship To:").text(11, 49, "Bill To:");
    address(b, 13, 6, c.SHPNAME, c.SHPADR1, c.SHPADR2, c.SHPADR3);
    address(b, 13, 54, c.NAME, c.ADR1, c.ADR2, c.ADR3);
    return b.text(18, 51, "Qty   Unit")
        .text(19, 1, "Item Code          Item Description               Ord   Meas            Picked")
        .build();
  }
  BandLayout b(28);
  plain_company_block(b, v);
  b.text(8, 31, "* * Packing List * *");
  b.text(11, 1, "Ship To:").text(11, 42, "Bill To:").text(12, 1, hyphens(34)).text(12, 42, hyphens(34));
  b.text(13, 1, "ID").field(13, 10, 6, text_of(INV::CODE)).text(13, 42, "ID").field(13, 51, 6, text_of(INV::CODE));
  b.text(14, 1, "Name").text(14, 42, "Name").text(15, 1, "Address:").text(15, 42, "Address:");
  address(b, 14, 10, c.SHPNAME, c.SHPADR1, c.SHPADR2, c.SHPADR3);
  address(b, 14, 51, c.NAME, c.ADR1, c.ADR2, c.ADR3);
  b.text(20, 1, hyphens(80))
      .text(21, 6, "PL #   Bill Date  Ship Date  Purch Ord#   Sales Person     Shiped Via")
      .text(23, 1, hyphens(80));
  invoice_row(b, 22);
  return b.text(26, 51, "Qty   Unit")
      .text(27, 1, "Item Code         Item Description                Ord   Meas           Picked")
      .text(28, 1, hyphens(80))
      .build();
}

// Quantities ordered, no amounts, and a blank to write the quantity picked on.
Band packing_line(bool plain) {
  return BandLayout(1)
      .field(1, 1, 15, text_of(BOD::PRODUCT))
      .field(1, 19, 25, text_of(BOD::DESC))
      .field(1, 47, "@n-7", number_of(BOD::QTYORD))
      .field(1, 58, 2, text_of(BOD::MEASURE))
      .text(1, plain ? 70 : 71, std::string(plain ? 11 : 10, '_'))
      .build();
}

Band packing_footer(const Values& v, bool plain) {
  if (plain)
    return BandLayout(6)
        .text(3, 22, kPackingListNote)
        .text(6, 35, "Page # :")
        .field(6, 44, "@n3", page_number())
        .build(true);
  return BandLayout(5).field(1, 3, 76, text_of(v.last_line)).text(3, 22, kPackingListNote).build();
}

// ---- the service invoice ----

constexpr const char* kServiceColumns =
    "Description                            Qty/Hour         Rate           Total   X";
constexpr int kMemoLine = INV::kMemoLineWidth, kMemoLines = INV::kMemoLines;

std::string memo_line(int n) { return INV::MEMO.str().substr(std::size_t((n - 1) * kMemoLine), kMemoLine); }

Band service_header(const Values& v, bool plain) {
  const CUS::Record& c = v.customer;
  if (!plain) {
    BandLayout b(19);
    preprinted_top(b, v, false);
    b.field(4, 1, 25, text_of(v.adr2))
        .field(5, 1, 25, text_of(v.adr3))
        .field(6, 1, 13, text_of(v.phone))
        .field(7, 1, 20, text_of(v.fax))
        .text(11, 1, "Bill To:");
    address(b, 13, 7, c.NAME, c.ADR1, c.ADR2, c.ADR3);
    return b.text(13, 49, "Customer Code  :")
        .field(13, 66, 6, text_of(INV::CODE))
        .text(18, 80, "T")
        .text(19, 1, kServiceColumns)
        .build();
  }
  BandLayout b(18);
  plain_company_block(b, v);
  b.text(10, 28, "* * * *").field(10, 36, 11, text_of(v.title)).text(10, 48, "* * * *").text(12, 1, "Bill To:");
  address(b, 14, 8, c.NAME, c.ADR1, c.ADR2, c.ADR3);
  return b.text(14, 50, "Invoice Number :")
      .field(14, 67, "@n6", number_of(INV::INVNUMB))
      .text(15, 50, "Customer Code  :")
      .field(15, 67, 6, text_of(INV::CODE))
      .text(16, 50, "Bill Date      :")
      .field(16, 67, "@d1", number_of(INV::BILLDATE))
      .text(17, 50, "Page Number    :")
      .field(17, 67, "@n3", page_number())
      .build();
}

// The column heading (plain paper) and the first line of the work description.
Band service_description(bool plain) {
  auto first = [] { return FieldValue{memo_line(1)}; };
  if (!plain) return BandLayout(2).field(2, 1, kMemoLine, first).build();
  return BandLayout(6)
      .text(1, 80, "T")
      .text(2, 80, "A")
      .text(3, 1, kServiceColumns)
      .text(4, 1, hyphens(80))
      .field(6, 1, kMemoLine, first)
      .build();
}

FieldValue service_extension() { return FieldValue{invoice::service_amount(SER::QTY_HOUR.get(), SER::RATE.get())}; }

Band service_line() {
  return BandLayout(1)
      .field(1, 1, 35, text_of(SER::DESCRIPTION))
      .field(1, 40, "@n-7.2", number_of(SER::QTY_HOUR))
      .field(1, 51, "@n-10.2", number_of(SER::RATE))
      .field(1, 65, "@n-12.2", service_extension)
      .field(1, 80, 1, text_of(SER::TAXABLE))
      .build();
}

// The footer is the totals block of the whole invoice, on every page.
Band service_footer(const Values& v, bool plain) {
  const INV::Record& t = v.totals;
  if (!plain) {
    return BandLayout(6)
        .text(1, 6, "Nontaxable         Taxable     Tax Rate      Tax Amount    Invoice Total")
        .field(2, 4, "@n-12.2", number_of(t.NONTAXABLE))
        .field(2, 20, "@n-12.2", number_of(t.TAXABLE))
        .field(2, 36, 2, text_of(t.TAXSTATE))
        .field(2, 40, "@n6.4", number_of(t.TAXRATE))
        .field(2, 51, "@n-10.2", number_of(t.TAX))
        .field(2, 66, "@n-12.2", number_of(t.TOTAL))
        .field(3, 19, 45, text_of(v.terms))
        .field(4, 3, 76, text_of(v.last_line))
        .build();
  }
  return BandLayout(10)
      .text(1, 1, hyphens(80))
      .field(3, 19, 45, text_of(v.terms))
      .text(4, 1, hyphens(80))
      .text(5, 6, "Nontaxable |       Taxable |   Tax Rate   |  Tax Amount  | Invoice Total")
      .field(6, 4, "@n-12.2", number_of(t.NONTAXABLE))
      .text(6, 17, "|")
      .field(6, 20, "@n-12.2", number_of(t.TAXABLE))
      .text(6, 33, "|")
      .field(6, 36, 2, text_of(t.TAXSTATE))
      .field(6, 40, "@n6.4", number_of(t.TAXRATE))
      .text(6, 48, "|")
      .field(6, 51, "@n-10.2", number_of(t.TAX))
      .text(6, 63, "|")
      .field(6, 66, "@n-12.2", number_of(t.TOTAL))
      .text(7, 1, hyphens(80))
      .field(9, 3, 76, text_of(v.last_line))
      .build(true);
}

// ---- the documents ----

struct DocumentDef {
  Band (*header)(const Values&, bool plain);
  Band (*line)(bool plain);
  Band (*footer)(const Values&, bool plain);
  // Printed after the lines from the invoice read again (the product invoice), or null.
  Band (*totals)(const Values&, bool plain);
  // The service invoice: the totals are read before the first page (its footer is the totals block) and
  // the work description is printed before the lines.
  bool work_description;
  int closing_crs;  // single-CR bands after the lines
};

const DocumentDef& document(Document doc) {
  static const DocumentDef product{product_header, [](bool) { return product_line(); }, product_footer,
                                   product_totals_band, false, 0};
  static const DocumentDef service{service_header, [](bool) { return service_line(); }, service_footer, nullptr,
                                   true, 2};
  static const DocumentDef packing{packing_header, packing_line, packing_footer, nullptr, false, 1};
  return doc == Document::ProductInvoice ? product : doc == Document::ServiceInvoice ? service : packing;
}

// ---- the lines of the invoice ----

// Positions the invoice's lines at its number, before the first of them.
void position_lines(Document doc) {
  if (doc == Document::ServiceInvoice) {
    store::CLEAR_RECORD(SER_BODY);
    SER::INVNUMB = INV::INVNUMB;
    store::SET(SER::SER_BOD_KEY, SER::SER_BOD_KEY);
  } else {
    store::CLEAR_RECORD(BODY);
    BOD::INVNUMB = INV::INVNUMB;
    store::SET(BOD::KEY6, BOD::KEY6);
  }
}

// Reads the next line; false at the end of the file or at a line of another invoice.
bool next_line(Document doc) {
  if (doc == Document::ServiceInvoice) {
    store::NEXT(SER_BODY);
    return store::ERROR_CODE() == 0 && SER::INVNUMB == INV::INVNUMB;
  }
  store::NEXT(BODY);
  return store::ERROR_CODE() == 0 && BOD::INVNUMB == INV::INVNUMB;
}

// The work description: its first line closes the description band; then lines 2 up to the last one that
// is not blank (blank ones between included), and one empty line before the service lines.
bool print_work_description(reports::ReportRun& run, Values& v, bool plain) {
  if (!run.print(service_description(plain))) return false;
  int last = 1;
  for (int n = 2; n <= kMemoLines; ++n)
    if (memo_line(n).find_first_not_of(' ') != std::string::npos) last = n;
  const Band memo = BandLayout(1).field(1, 1, kMemoLine, text_of(v.memo_line)).build();
  for (int n = 2; n <= last; ++n) {
    v.memo_line = memo_line(n);
    if (!run.print(memo)) return false;
  }
  return run.print(BandLayout(1).build());
}

// What a copy is called: "INVOICE-001061-ALDER", "SERVICE-...", "PACKING-..." (the customer's code as
// it is stored, without its trailing blanks).
std::string document_name(Document doc) {
  const char* kind = doc == Document::ServiceInvoice ? "SERVICE" : doc == Document::PackingList ? "PACKING" : "INVOICE";
  char number[16];
  std::snprintf(number, sizeof number, "-%06lld", static_cast<long long>(INV::INVNUMB.get().round_to_int()));
  const std::string code = INV::CODE.trimmed();
  return kind + std::string(number) + (code.empty() ? "" : "-" + code);
}

}  // namespace

InvoiceForm invoice_form() {
  if (MAS::INV_TYPE == "9050-52") return InvoiceForm::Form9050;
  if (MAS::INV_TYPE == "12165") return InvoiceForm::Form12165;
  return InvoiceForm::Plain;
}

PrintProcedure print_procedure(Document doc, InvoiceForm form) { return member(doc, form).procedure; }

void print_document(Document doc, InvoiceForm form, const reports::RunEnv& env) {
  const Member& m = member(doc, form);
  const DocumentDef& d = document(doc);
  const bool plain = form == InvoiceForm::Plain;
  reports::RunEnv to_printer = env;
  to_printer.view = nullptr;  // a copy goes to the printer, never to the viewer
  to_printer.document = document_name(doc);

  position_lines(doc);
  bool more = next_line(doc);
  Values v;
  prepare(v, m);
  if (d.work_description) read_totals(v);

  reports::ReportRun run(reports::ReportDef{m.body_length, d.header(v, plain), d.footer(v, plain)}, to_printer,
                         false);
  if (d.work_description && !print_work_description(run, v, plain)) return;
  const Band line = d.line(plain);
  for (; more; more = next_line(doc))
    if (!run.print(line)) return;
  if (d.totals) {
    read_totals(v);
    if (!run.print(d.totals(v, plain))) return;
  }
  const Band cr("\r");
  for (int i = 0; i < d.closing_crs; ++i)
    if (!run.print(cr)) return;
  run.finish();
}

namespace {
// One copy to the standard printer, with the screens' keyboard poll.
void print_copy(Document doc, InvoiceForm form) {
  std::string printer = "PRN";
  reports::RunEnv env = run_env();
  env.output_name = reports::OutputName(&printer);
  print_document(doc, form, env);
}
}  // namespace

void PROD_PLAIN() { print_copy(Document::ProductInvoice, InvoiceForm::Plain); }
void PROD_9050() { print_copy(Document::ProductInvoice, InvoiceForm::Form9050); }
void PROD_12165() { print_copy(Document::ProductInvoice, InvoiceForm::Form12165); }
void SERV_PLAIN() { print_copy(Document::ServiceInvoice, InvoiceForm::Plain); }
void SERV_9050() { print_copy(Document::ServiceInvoice, InvoiceForm::Form9050); }
void SERV_12165() { print_copy(Document::ServiceInvoice, InvoiceForm::Form12165); }
void PL_PLAIN() { print_copy(Document::PackingList, InvoiceForm::Plain); }
void PL_9050() { print_copy(Document::PackingList, InvoiceForm::Form9050); }
void PL_12165() { print_copy(Document::PackingList, InvoiceForm::Form12165); }

}  // namespace tamarind
