// Invoices, service invoices and packing lists on the three forms, each against the byte stream written out
// here from the band layouts of the forms.
#include "billing/print.h"

#include <gtest/gtest.h>

#include <string>

#include "store/decimal.h"
#include "tests/support/listing_fixture.h"
#include "ui/keys.h"

namespace {

using namespace listing_test;
using tamarind::Document;
using tamarind::InvoiceForm;

// Dereferences the parse result unchecked, so pass only literals that Decimal::parse accepts.
store::Decimal dec(const char* s) { return *store::Decimal::parse(s); }

// ---- what the forms print, written out ----

struct Company {
  std::string centred[4];  // name and address lines centred in 25 (plain paper)
  std::string left[4];     // the same left-aligned (pre-printed forms)
  // The fax text includes its label, "Fax # :" plus the 13-character number, 20 characters in all.
  // A company without a fax number therefore prints 20 blanks, label included.
  std::string phone, fax;
};
// The name and address rows are exactly 25 wide in both variants, since the expected stream is
// compared byte for byte: "ACME SUPPLY" is 11 characters, so 7 blanks go on either side.
const Company kAcme{{"       ACME SUPPLY       ", "     12 Harbour Road     ", "        Port Town        ", pad("", 25)},
                    {pad("ACME SUPPLY", 25), pad("12 Harbour Road", 25), pad("Port Town", 25), pad("", 25)},
                    "(555)010-2000",
                    "Fax # :(555)010-2001"};
// Expected when the company block is suppressed: the same rows at the same widths, filled with
// blanks. The rows still print, so nothing below them moves.
const Company kLetterhead{{pad("", 25), pad("", 25), pad("", 25), pad("", 25)},
                          {pad("", 25), pad("", 25), pad("", 25), pad("", 25)},
                          pad("", 13),
                          pad("", 20)};
// Built from kAcme member by member, with the braces of the two arrays left out, so the order must
// follow the declaration: four centred rows, four left rows, phone, fax.
const Company kAcmeNoFax{kAcme.centred[0], kAcme.centred[1], kAcme.centred[2], kAcme.centred[3],
                         kAcme.left[0],    kAcme.left[1],    kAcme.left[2],    kAcme.left[3],
                         kAcme.phone,      pad("", 20)};

// What the forms should print for a customer: a1 to a3 go under the billing name, s1 to s3 under
// the shipping name. The fields are unpadded here; the header builders pad them.
struct Customer {
  std::string code;  // the invoice's customer code
  std::string name, a1, a2, a3, ship, s1, s2, s3;
  std::string terms;
};
// Must agree with the CUSTOMER record that Printing::SetUp adds. The third address lines are empty
// because SetUp sets none.
const Customer kJane{"C1",          "Jane Doe",  "1 Main St",   "Springfield", "",
                     "Jane Doe Warehouse", "9 Dock Rd", "Springfield", "",     "Net 30"};
// For an invoice whose customer isn't on file. The code still prints because it comes from the
// invoice header; everything read from the customer record is blank.
const Customer kNobody{"GONE", "", "", "", "", "", "", "", "", ""};

// The totals as printed: discount subtotal, rate, amount; nontaxable, taxable, state, tax rate, tax,
// freight, total.
struct Totals {
  // Each string is already at its printed width, so a value with more or fewer digits needs its
  // leading blanks adjusted to match.
  std::string sub, disc_rate, disc, nontax, taxable, state, rate, tax, freight, total;
};
// The printed form of what product_invoice() puts in the header. The figures agree with each
// other: 36.11 - 1.81 = 34.30, 34.30 x 0.0825 = 2.83 rounded, and 34.30 + 2.83 + 7.50 = 44.63.
const Totals kStored{"     36.11", " 0.0500", "      1.81", "        0.00", "       34.30", "NY",
                     "0.0825",     "      2.83", "     7.50", "       44.63"};
// Expected when the file has no header for the invoice: numbers print as zeros at their usual
// widths and the state as two blanks.
const Totals kZero{"      0.00", " 0.0000", "      0.00", "        0.00", "        0.00", "  ",
                   "0.0000",     "      0.00", "     0.00", "        0.00"};

// The 27-character last line of the company record centred in 76: of the 49 blanks, 24 go before
// it and the odd one after.
const std::string kLastLine = pad("", 24) + "Thank you for your business" + pad("", 25);
// The terms line centred in 45: "Please Note, Your terms are : Net 30" has 4 blanks before and 5 after it.
std::string terms(const std::string& are, const Customer& c = kJane) {
  // `are` changes only its capitals from form to form and must stay 9 characters long, or the
  // fixed padding is wrong. Without terms the text is 29 characters, leaving 8 blanks on each side
  // of 45. A customer with terms is expected to have "Net 30".
  return c.terms.empty() ? pad("", 8) + "Please Note, Your " + are + " :" + pad("", 8)
                         : pad("", 4) + "Please Note, Your " + are + " : Net 30" + pad("", 5);
}
std::string rule(int n) { return dashes(n) + "\r\n"; }

const std::string kInvoice = "   118", kBilled = "03/15/24", kShipped = "03/16/24";
const std::string kItems = "Item Description                Ord      Shp    Meas   Unit Price   Ext. Amount\r\n";

// The six rows of the company block that open every plain-paper page. Name and address fill
// columns 29 to 53, while the shorter phone and fax start further right, at 35 and 31, to share
// the same centre.
std::string plain_block(const Company& co) {
  return line({{29, co.centred[0]}}) + line({{29, co.centred[1]}}) + line({{29, co.centred[2]}}) +
         line({{29, co.centred[3]}}) + line({{35, co.phone}}) + line({{31, co.fax}});
}

// Shared by the plain product invoice and the plain packing list: their caption rows differ, but
// the values below them stand in the same columns.
std::string plain_invoice_values() {
  return line({{4, kInvoice}, {13, kBilled}, {24, kShipped}, {35, pad("PO-77", 10)}, {48, pad("JOE", 15)},
               {65, pad("UPS Ground", 15)}});
}

// Rows 1 to 10 of the pre-printed product invoice and packing list; `title` holds row 2 from column 39.
std::string preprinted_top(const Company& co, const std::string& code, const std::string& page, bool packing,
                           const std::string& title) {
  // A packing list has its own fixed title, so `title` is ignored when `packing` is true.
  // Otherwise the title must be 11 characters wide to fill columns 43 to 53, before the closing
  // stars at 55.
  const std::string row2 = packing ? line({{1, co.left[0]}, {39, "* * Packing List * *"}})
                                   : line({{1, co.left[0]}, {39, "* *"}, {43, title}, {55, "* *"}});
  // Row 1 is empty and the company block, left-aligned here, runs down rows 2 to 7 while the
  // invoice details share the same rows on the right. Page number, bill date and invoice number
  // all stand on row 3.
  return "\r\n" + row2 +
         line({{1, co.left[1]}, {39, "Page # :"}, {48, page}, {60, kBilled}, {71, kInvoice}}) +
         line({{1, co.left[2]}}) + line({{1, co.left[3]}, {34, "Purch Ord # :"}, {48, pad("PO-77", 10)}}) +
         line({{1, co.phone}, {37, "Salesman :"}, {48, pad("JOE", 15)}}) +
         line({{1, co.fax}, {34, "Shipped Via :"}, {48, pad("UPS Ground", 15)}}) +
         line({{36, "Ship Date :"}, {48, kShipped}}) + line({{36, "Cust Code :"}, {48, pad(code, 6)}}) + "\r\n";
}

std::string two_addresses(int left, const std::string& n1, const std::string& l1a, const std::string& l1b,
                          const std::string& l1c, int right, const std::string& n2, const std::string& l2a,
                          const std::string& l2b, const std::string& l2c) {
  // Four rows, each pairing a left and a right field padded to 25, so a missing address still
  // prints its blanks. The packing list swaps its shipping and billing sides just by swapping the
  // arguments.
  return line({{left, pad(n1, 25)}, {right, pad(n2, 25)}}) + line({{left, pad(l1a, 25)}, {right, pad(l2a, 25)}}) +
         line({{left, pad(l1b, 25)}, {right, pad(l2b, 25)}}) + line({{left, pad(l1c, 25)}, {right, pad(l2c, 25)}});
}

// ---- the product invoice ----

std::string product_header(bool plain, const Company& co, const Customer& c, const std::string& page,
                           const std::string& title = "  INVOICE  ") {
  // The pre-printed header takes 20 rows. With a body of 17 and a footer of 5 that makes a 42-row
  // page on the 9050 form; with a body of 41 it makes 66 rows on the 12165 form.
  if (!plain)
    return preprinted_top(co, c.code, page, false, title) + line({{1, "Bill To:"}, {49, "Ship To:"}}) + "\r\n" +
           two_addresses(6, c.name, c.a1, c.a2, c.a3, 54, c.ship, c.s1, c.s2, c.s3) + "\r\n" +
           line({{33, "Qty      Qty    Unit"}}) + kItems + "\r\n";
  // `page` isn't used on this branch: plain paper prints the page number in product_footer(). Both
  // ID fields show the invoice's customer code, as there is no separate code for the shipping
  // address.
  return plain_block(co) + empty_lines(3) + line({{32, "* *"}, {36, title}, {48, "* *"}}) + empty_lines(2) +
         line({{1, "Bill To:"}, {42, "Ship To:"}}) + line({{1, dashes(34)}, {42, dashes(34)}}) +
         line({{1, "ID"}, {10, pad(c.code, 6)}, {42, "ID"}, {52, pad(c.code, 6)}}) +
         line({{1, "Name"}, {10, pad(c.name, 25)}, {42, "Name"}, {52, pad(c.ship, 25)}}) +
         line({{1, "Address:"}, {10, pad(c.a1, 25)}, {42, "Address :"}, {52, pad(c.s1, 25)}}) +
         line({{10, pad(c.a2, 25)}, {52, pad(c.s2, 25)}}) + line({{10, pad(c.a3, 25)}, {52, pad(c.s3, 25)}}) +
         empty_lines(2) + rule(80) +
         "Invoice #   Bill Date  Ship Date  Purch Ord#   Sales Person     Shiped Via\r\n" + plain_invoice_values() +
         rule(80) + empty_lines(2) + line({{33, "Qty      Qty    Unit"}}) + kItems + rule(80);
}

std::string product_line(const std::string& desc, const std::string& ord, const std::string& shp,
                         const std::string& um, const std::string& price, const std::string& ext) {
  // Only the description is padded here; quantities, price and amount must arrive already
  // formatted to their widths.
  return line({{1, pad(desc, 25)}, {29, ord}, {38, shp}, {49, um}, {54, price}, {68, ext}});
}
// The amount is for the quantity shipped, not ordered: 90 x 0.1234 = 11.106, printed as 11.11.
// Together with the 25.00 of kPaint it gives the 36.11 subject to discount in kStored.
const std::string kBolt = product_line("Bolt 10mm", "    100", "     90", "EA", "      0.1234", "       11.11");
const std::string kPaint = product_line("Red paint", "      2", "      2", "GL", "     12.5000", "       25.00");

std::string product_totals(bool plain, const Totals& t, const Customer& c = kJane) {
  // The totals band is 10 rows on pre-printed forms and 14 on plain paper, where the last line and
  // the terms belong to it. The tests take these counts off the body height to get the fill, so a
  // row added here changes them too. Pre-printed forms also have a rule one dash shorter, and
  // freight and total one column further left.
  const int r = plain ? 80 : 79;
  std::string s =
      empty_lines(5) +
      line({{9, "Amount Subject to Discount"}, {37, t.sub}, {49, "X"}, {52, t.disc_rate}, {61, "="}, {64, t.disc}}) +
      rule(r) +
      line({{3, plain ? "Nontaxable        Taxable     Tax Rate   Tax Amount     Freight  Invoice Total"
                      : "Nontaxable        Taxable     Tax Rate   Tax Amount    Freight  Invoice Total"}}) +
      line({{1, t.nontax},
            {16, t.taxable},
            {31, t.state},
            {35, t.rate},
            {44, t.tax},
            {plain ? 57 : 56, t.freight},
            {plain ? 69 : 68, t.total}}) +
      rule(r);
  // Part of the totals band on plain paper, so these rows appear once, after the last item. The
  // pre-printed forms have them in the page footer, and so on every page.
  if (plain) s += "\r\n" + line({{3, kLastLine}}) + "\r\n" + line({{19, terms("terms are", c)}});
  return s;
}

std::string product_footer(bool plain, const std::string& page, const Customer& c = kJane) {
  // A form feed ends a plain page. The pre-printed footer has none: there the page ends by its row
  // count alone, so a row too many or too few would shift every page after it.
  if (plain) return line({{35, "Page # :"}, {44, page}}) + "\f";
  return line({{3, kLastLine}}) + "\r\n" + line({{19, terms("Terms Are", c)}}) + "\r\n\r\n";
}

struct FormCase {
  // `body` is the number of rows between page header and page footer, which items, totals and fill
  // have to add up to.
  InvoiceForm form;
  int body;
};
// Body heights of the product invoice. The packing list shares the two pre-printed heights but has
// 24 rows on plain paper, and the service invoice has a table of its own with 30.
const FormCase kForms[] = {{InvoiceForm::Plain, 27}, {InvoiceForm::Form9050, 17}, {InvoiceForm::Form12165, 41}};

// Fixture for all three documents. A test fills the INVHEAD buffer, stores it with add_invoice()
// if the header should be on file, adds body lines, calls print(), and compares printed() with the
// expected stream.
class Printing : public ReportFiles {
 protected:
  void SetUp() override {
    // The base set-up has to come first, because the lines below write into the company and
    // customer records and override the output name.
    ReportFiles::SetUp();
    output_name = "PRN";
    MAS::FAX = "(555)010-2001";
    MAS::PRENAME = "NO";
    MAS::LASTLINE = "Thank you for your business";
    // Cleared first so that fields not set below, such as the third address lines, are blank as
    // kJane expects.
    store::CLEAR_RECORD(CUSTOMER);
    CUS::CODE = "C1";
    CUS::NAME = "Jane Doe";
    CUS::ADR1 = "1 Main St";
    CUS::ADR2 = "Springfield";
    CUS::SHPNAME = "Jane Doe Warehouse";
    CUS::SHPADR1 = "9 Dock Rd";
    CUS::SHPADR2 = "Springfield";
    CUS::TERMS = "Net 30";
    store::ADD(CUSTOMER);
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on to compare
    // addresses without its customer.
    ASSERT_EQ(store::ERROR_CODE(), 0);
  }

  // The printer is a device: opening it never truncates what was printed before.
  reports::RunEnv printer() {
    reports::RunEnv e = env();
    // Whatever flag the caller gives, `true` is passed on, so a second print() lands after the
    // first in the same "PRN" text. Tests that print in a loop therefore clear out.files before
    // each document. The lambda captures `this`, so the environment must not outlive the fixture.
    e.open = [this](std::string_view name, bool) { return out.opener()(name, true); };
    return e;
  }
  // Refers to the text held in out.files, so don't keep the reference across out.files.clear().
  const std::string& printed() { return out.files["PRN"]; }
  void print(Document doc, InvoiceForm form) { tamarind::print_document(doc, form, printer()); }

  // Invoice 118 of customer C1 with its stored totals, in the header buffer.
  static void product_invoice(int number = 118, const char* customer = "C1") {
    // Fills the buffer without writing to the file, which lets a test print an invoice that isn't
    // stored, or change a field before add_invoice(). NONTAXABLE is left as cleared, hence the
    // 0.00 in kStored.
    store::CLEAR_RECORD(INVHEAD);
    INV::INVNUMB = number;
    INV::CODE = customer;
    INV::BILLDATE = store::day_number(2024, 3, 15);
    INV::SHIPDATE = store::day_number(2024, 3, 16);
    INV::SALESMAN = "JOE";
    INV::PURORD = "PO-77";
    INV::SHPVIA = "UPS Ground";
    INV::SERV_PROD = "P";
    INV::SUB_2_DISC = dec("36.11");
    INV::DISC_RATE = dec("0.05");
    INV::DISC_AMT = dec("1.81");
    INV::TAXABLE = dec("34.30");
    INV::TAXSTATE = "NY";
    INV::TAXRATE = dec("0.0825");
    INV::TAX = dec("2.83");
    INV::FREIGHT = dec("7.50");
    INV::TOTAL = dec("44.63");
  }
  static void add_invoice() {
    // Stores whatever header the buffer holds, product or service. The assertion returns only from
    // this helper, so after a failure the calling test still runs on.
    store::ADD(INVHEAD);
    ASSERT_EQ(store::ERROR_CODE(), 0);
  }
  static void add_line(int invoice, const std::string& product, const std::string& desc, const char* price,
                       int ordered, int shipped, const char* um) {
    // No extended amount is set on the line; the amount expected in print comes from PRICE and
    // QTYSHP.
    store::CLEAR_RECORD(BODY);
    BOD::INVNUMB = invoice;
    BOD::PRODUCT = product;
    BOD::DESC = desc;
    BOD::PRICE = dec(price);
    BOD::QTYORD = ordered;
    BOD::QTYSHP = shipped;
    BOD::MEASURE = um;
    store::ADD(BODY);
    ASSERT_EQ(store::ERROR_CODE(), 0);
  }
  // The two lines of invoice 118, and a line of the invoices either side of it that must not print.
  static void product_lines() {
    // Order matters here: PAINT is added before BOLT, yet the tests expect BOLT first, so items
    // have to print by product code and not by entry. The neighbours' code AAA sorts ahead of
    // both.
    add_line(117, "AAA", "Other invoice", "1", 1, 1, "EA");
    add_line(118, "PAINT", "Red paint", "12.5", 2, 2, "GL");
    add_line(118, "BOLT", "Bolt 10mm", "0.1234", 100, 90, "EA");
    add_line(119, "AAA", "Other invoice", "1", 1, 1, "EA");
  }
  // Invoice 118 with n lines "Item 01" ... of 1 at 1.00.
  static void many_lines(int n) {
    // The number has two digits so that order by code equals order by number; with "P2" and "P10"
    // the tenth line would print before the second.
    for (int i = 1; i <= n; ++i) add_line(118, "P" + two(i), "Item " + two(i), "1", 1, 1, "EA");
  }
  // Gives two digits for 0 to 99.
  static std::string two(int i) { return (i < 10 ? "0" : "") + std::to_string(i); }
  // The printed row for line i of many_lines(); the two must be changed together.
  static std::string item(int i) {
    return product_line("Item " + two(i), "      1", "      1", "EA", "      1.0000", "        1.00");
  }
};

// Runs four company records over three forms. The stored header keeps the kStored figures while
// the buffer is changed after add_invoice(), so a totals band taken from the buffer would show
// 999.99 and fail.
TEST_F(Printing, ProductInvoiceOnEachFormWithTheCompanyBlockAsTheCompanyRecordSaysAndTheTotalsAsStored) {
  product_invoice();
  add_invoice();
  product_lines();
  // The buffer's totals differ from the stored ones: the totals band shows what the file holds.
  INV::TOTAL = dec("999.99");
  INV::TAX = dec("0");

  struct Case {
    const char* prename;
    const char* fax;
    const Company& printed;
  };
  // Only PRENAME "NO" prints the company block here; "YES" and an empty field both leave it blank.
  // The third fax is the bare entry mask without digits, which counts as no fax number.
  const Case cases[] = {{"NO", "(555)010-2001", kAcme},
                        {"YES", "(555)010-2001", kLetterhead},
                        {"NO", "(   )   -    ", kAcmeNoFax},
                        {"", "(555)010-2001", kLetterhead}};
  for (const Case& c : cases) {
    for (const FormCase& f : kForms) {
      MAS::PRENAME = c.prename;
      MAS::FAX = c.fax;
      out.files.clear();
      print(Document::ProductInvoice, f.form);
      const bool plain = f.form == InvoiceForm::Plain;
      // Two item rows plus the totals band. On plain paper that is 16 of 27 rows, leaving 11 to
      // fill; on the 9050 form 12 of 17, leaving 5; on the 12165 form 12 of 41, leaving 29.
      const int used = 2 + (plain ? 14 : 10);
      // The carriage return comes once, at the start of the document; later pages begin directly
      // with their header.
      EXPECT_EQ(printed(), "\r" + product_header(plain, c.printed, kJane, "  1") + kBolt + kPaint +
                               product_totals(plain, kStored) + fill(f.body - used) + product_footer(plain, "  1"))
          << c.prename << " " << c.fax << " body " << f.body;
    }
  }
  EXPECT_TRUE(viewed.empty());
  EXPECT_EQ(output_name, "PRN");
  EXPECT_EQ(INV::TOTAL.get(), dec("999.99"));  // the caller's buffer is left as it was
}

TEST_F(Printing, MissingCustomerAndInvoicePrintBlankAddressesAndZeroTotals) {
  // Without add_invoice() the two sources can be told apart: number, dates and customer code still
  // print from the buffer, and the items are found by its number, while the totals, read from the
  // file, come out as zeros. A zero total keeps the title INVOICE.
  product_invoice(118, "GONE");  // in the buffer only; no customer GONE either
  product_lines();
  for (bool plain : {true, false}) {
    out.files.clear();
    print(Document::ProductInvoice, plain ? InvoiceForm::Plain : InvoiceForm::Form9050);
    EXPECT_EQ(printed(), "\r" + product_header(plain, kAcme, kNobody, "  1") + kBolt + kPaint +
                             product_totals(plain, kZero, kNobody) + fill(plain ? 11 : 5) +
                             product_footer(plain, "  1", kNobody));
  }
}

// The first page takes 27 items and its footer carries just the page number. The second holds 3
// items and the 14-row totals band, 17 rows of 27, which leaves 10 to fill.
TEST_F(Printing, ThirtyLinesOnPlainPaperPutTheTotalsOnTheSecondPage) {
  product_invoice();
  add_invoice();
  many_lines(30);
  print(Document::ProductInvoice, InvoiceForm::Plain);

  std::string expected = "\r" + product_header(true, kAcme, kJane, "  1");
  for (int i = 1; i <= 27; ++i) expected += item(i);
  expected += fill(0) + product_footer(true, "  1") + product_header(true, kAcme, kJane, "  2");
  for (int i = 28; i <= 30; ++i) expected += item(i);
  expected += product_totals(true, kStored) + fill(10) + product_footer(true, "  2");
  EXPECT_EQ(printed(), expected);
}

// Pages one and two take 17 and 13 items. The 4 rows left on page two can't hold the 10-row totals
// band, which isn't split, so it moves whole to page three and leaves 7 rows to fill there.
TEST_F(Printing, ThirtyLinesOnThe9050FormPutTheTotalsAloneOnAThirdPageAndEachCopyStartsAtPageOne) {
  product_invoice();
  add_invoice();
  many_lines(30);
  print(Document::ProductInvoice, InvoiceForm::Form9050);
  print(Document::ProductInvoice, InvoiceForm::Form9050);

  std::string copy = "\r" + product_header(false, kAcme, kJane, "  1");
  for (int i = 1; i <= 17; ++i) copy += item(i);
  copy += fill(0) + product_footer(false, "  1") + product_header(false, kAcme, kJane, "  2");
  for (int i = 18; i <= 30; ++i) copy += item(i);
  copy += fill(4) + product_footer(false, "  2") + product_header(false, kAcme, kJane, "  3") +
          product_totals(false, kStored) + fill(7) + product_footer(false, "  3");
  // Both runs are appended to one "PRN" text, so this also checks that the second copy repeats the
  // opening carriage return and starts again at page 1.
  EXPECT_EQ(printed(), copy + copy);
}

// Both titles are 11 characters, so the stars around them stay in place. One stored header serves
// both documents: which one prints depends on the Document passed, not on SERV_PROD.
TEST_F(Printing, TheTitleOfANegativeTotalIsCreditMemo) {
  struct Case {
    Document doc;
    InvoiceForm form;
    std::string row;
  };
  const Case cases[] = {
      {Document::ProductInvoice, InvoiceForm::Plain, line({{32, "* *"}, {36, "CREDIT MEMO"}, {48, "* *"}})},
      {Document::ProductInvoice, InvoiceForm::Form12165,
       line({{1, kAcme.left[0]}, {39, "* *"}, {43, "CREDIT MEMO"}, {55, "* *"}})},
      {Document::ServiceInvoice, InvoiceForm::Plain, line({{28, "* * * *"}, {36, "CREDIT MEMO"}, {48, "* * * *"}})},
      {Document::ServiceInvoice, InvoiceForm::Form9050,
       line({{1, kAcme.left[0]}, {39, "* *"}, {43, "CREDIT MEMO"}, {55, "* *"}})},
  };
  product_invoice();
  INV::TOTAL = dec("-25.00");
  add_invoice();
  for (const Case& c : cases) {
    out.files.clear();
    print(c.doc, c.form);
    EXPECT_NE(printed().find(c.row), std::string::npos) << int(c.doc) << " " << int(c.form);
    // The two trailing blanks and the capitals make this match only the title, not captions such
    // as "Invoice #".
    EXPECT_EQ(printed().find("INVOICE  "), std::string::npos);
  }
}

TEST_F(Printing, CtrlEscStopsTheCopyAfterTheBandBeingPrintedAndClosesItsPage) {
  product_invoice();
  add_invoice();
  product_lines();
  // The 'x' shows that another key is read and passed over without stopping the print.
  keys = {'x', ui::key::CtrlEsc};
  print(Document::ProductInvoice, InvoiceForm::Plain);
  // The bolt line prints, but the paint line and the totals band don't. The page is still
  // completed, with 27 - 1 = 26 rows of fill and the footer with its form feed, so the next
  // document starts on a fresh sheet.
  EXPECT_EQ(printed(), "\r" + product_header(true, kAcme, kJane, "  1") + kBolt + fill(26) +
                           product_footer(true, "  1"));
  EXPECT_TRUE(keys.empty());
  EXPECT_TRUE(viewed.empty());
  EXPECT_EQ(output_name, "PRN");
}

// Follows the choice in its two steps: invoice_form() reads INV_TYPE from the company record, then
// print_procedure() pairs the document with that form. The whole text must match: "9050" without
// its suffix gives plain paper, as does an empty field.
TEST_F(Printing, TheFormComesFromTheCompanyRecordAndAnythingElseIsPlainPaper) {
  struct Case {
    const char* type;
    InvoiceForm form;
    tamarind::PrintProcedure product, service, packing;
  };
  const Case cases[] = {
      {"9050-52", InvoiceForm::Form9050, tamarind::PROD_9050, tamarind::SERV_9050, tamarind::PL_9050},
      {"12165", InvoiceForm::Form12165, tamarind::PROD_12165, tamarind::SERV_12165, tamarind::PL_12165},
      {"PLAIN-PAPER", InvoiceForm::Plain, tamarind::PROD_PLAIN, tamarind::SERV_PLAIN, tamarind::PL_PLAIN},
      {"", InvoiceForm::Plain, tamarind::PROD_PLAIN, tamarind::SERV_PLAIN, tamarind::PL_PLAIN},
      {"9050", InvoiceForm::Plain, tamarind::PROD_PLAIN, tamarind::SERV_PLAIN, tamarind::PL_PLAIN},
  };
  for (const Case& c : cases) {
    MAS::INV_TYPE = c.type;
    const InvoiceForm form = tamarind::invoice_form();
    EXPECT_EQ(form, c.form) << c.type;
    EXPECT_EQ(tamarind::print_procedure(Document::ProductInvoice, form), c.product) << c.type;
    EXPECT_EQ(tamarind::print_procedure(Document::ServiceInvoice, form), c.service) << c.type;
    EXPECT_EQ(tamarind::print_procedure(Document::PackingList, form), c.packing) << c.type;
  }
}

// ---- the packing list ----

std::string packing_header(bool plain, const Company& co, const Customer& c, const std::string& page) {
  // Shipping address on the left and billing on the right, the reverse of the invoice, by swapping
  // the arguments of two_addresses(). The empty title is ignored for a packing list.
  if (!plain)
    return preprinted_top(co, c.code, page, true, "") + line({{1, "Ship To:"}, {49, "Bill To:"}}) + "\r\n" +
           two_addresses(6, c.ship, c.s1, c.s2, c.s3, 54, c.name, c.a1, c.a2, c.a3) + "\r\n" +
           line({{51, "Qty   Unit"}}) +
           "Item Code          Item Description               Ord   Meas            Picked\r\n" + "\r\n";
  // Two rows shorter than the plain invoice header, 28 against 30. The right-hand values start at
  // column 51 here, not 52.
  return plain_block(co) + "\r\n" + line({{31, "* * Packing List * *"}}) + empty_lines(2) +
         line({{1, "Ship To:"}, {42, "Bill To:"}}) + line({{1, dashes(34)}, {42, dashes(34)}}) +
         line({{1, "ID"}, {10, pad(c.code, 6)}, {42, "ID"}, {51, pad(c.code, 6)}}) +
         line({{1, "Name"}, {10, pad(c.ship, 25)}, {42, "Name"}, {51, pad(c.name, 25)}}) +
         line({{1, "Address:"}, {10, pad(c.s1, 25)}, {42, "Address:"}, {51, pad(c.a1, 25)}}) +
         line({{10, pad(c.s2, 25)}, {51, pad(c.a2, 25)}}) + line({{10, pad(c.s3, 25)}, {51, pad(c.a3, 25)}}) +
         empty_lines(2) + rule(80) +
         line({{6, "PL #   Bill Date  Ship Date  Purch Ord#   Sales Person     Shiped Via"}}) +
         plain_invoice_values() + rule(80) + empty_lines(2) + line({{51, "Qty   Unit"}}) +
         "Item Code         Item Description                Ord   Meas           Picked\r\n" + rule(80);
}

std::string packing_line(bool plain, const std::string& code, const std::string& desc, const std::string& ord,
                         const std::string& um) {
  // The blank for the picked quantity is 11 underscores from column 70 on plain paper and 10 from
  // column 71 on the forms, so both end at column 80. Callers pass the code already cut to 15
  // characters.
  return line({{1, pad(code, 15)},
               {19, pad(desc, 25)},
               {47, ord},
               {58, um},
               {plain ? 70 : 71, std::string(plain ? 11 : 10, '_')}});
}

std::string packing_footer(bool plain, const std::string& page) {
  const std::string note = line({{22, "* * * * This is a Packing List * * * *"}});
  // Six rows against the single row of the plain invoice footer. That is why the plain body has 24
  // rows: 28 + 24 + 6 and 30 + 27 + 1 both make 58.
  if (plain) return empty_lines(2) + note + empty_lines(2) + line({{35, "Page # :"}, {44, page}}) + "\f";
  return line({{3, kLastLine}}) + "\r\n" + note + "\r\n\r\n";
}

TEST_F(Printing, PackingListOnEachFormShowsQuantitiesOrderedAndNoAmounts) {
  product_invoice();
  add_invoice();
  product_lines();
  for (const FormCase& f : kForms) {
    out.files.clear();
    print(Document::PackingList, f.form);
    const bool plain = f.form == InvoiceForm::Plain;
    const int body = plain ? 24 : f.body;
    // BOLT shows 100, the quantity ordered, where the invoice amount is based on the 90 shipped.
    // The lone carriage return after the last item takes up no row, so the fill is still the body
    // less two items.
    EXPECT_EQ(printed(), "\r" + packing_header(plain, kAcme, kJane, "  1") +
                             packing_line(plain, "BOLT", "Bolt 10mm", "    100", "EA") +
                             packing_line(plain, "PAINT", "Red paint", "      2", "GL") + "\r" + fill(body - 2) +
                             packing_footer(plain, "  1"))
        << body;
  }
}

TEST_F(Printing, PackingListOfTwentyFiveLinesSpansTwoPlainPages) {
  product_invoice();
  add_invoice();
  many_lines(25);
  BOD::PRODUCT = "P25ABCDEFGHIJKLMNOP";  // the last line: a code of all 19 characters prints 15
  store::PUT(BODY);
  print(Document::PackingList, InvoiceForm::Plain);

  auto packed = [](int i) {
    return packing_line(true, i == 25 ? "P25ABCDEFGHIJKL" : "P" + two(i), "Item " + two(i), "      1", "EA");
  };
  std::string expected = "\r" + packing_header(true, kAcme, kJane, "  1");
  for (int i = 1; i <= 24; ++i) expected += packed(i);
  expected += fill(0) + packing_footer(true, "  1") + packing_header(true, kAcme, kJane, "  2");
  // The closing carriage return comes once, after the last item of the document, and not at the
  // end of page one. One item on page two leaves 24 - 1 = 23 rows to fill.
  EXPECT_EQ(printed(), expected + packed(25) + "\r" + fill(23) + packing_footer(true, "  2"));
}

// ---- the service invoice ----

const std::string kColumns = "Description                            Qty/Hour         Rate           Total   X\r\n";

// Written for invoice 120 and kJane. Here the page number is in the header on both kinds of paper.
// The column captions belong to this header on pre-printed forms only; on plain paper they are
// part of the description band, so a second plain page has none.
std::string service_header(bool plain, const std::string& page) {
  const Company& co = kAcme;
  const Customer& c = kJane;
  if (!plain)
    return "\r\n" + line({{1, co.left[0]}, {39, "* *"}, {43, "  INVOICE  "}, {55, "* *"}}) +
           line({{1, co.left[1]}, {39, "Page # :"}, {48, page}, {60, kBilled}, {71, "   120"}}) +
           line({{1, co.left[2]}}) + line({{1, co.left[3]}}) + line({{1, co.phone}}) + line({{1, co.fax}}) +
           empty_lines(3) + line({{1, "Bill To:"}}) + "\r\n" +
           line({{7, pad(c.name, 25)}, {49, "Customer Code  :"}, {66, pad(c.code, 6)}}) +
           line({{7, pad(c.a1, 25)}}) + line({{7, pad(c.a2, 25)}}) + line({{7, pad(c.a3, 25)}}) + "\r\n" +
           line({{80, "T"}}) + kColumns;
  return plain_block(co) + empty_lines(3) + line({{28, "* * * *"}, {36, "  INVOICE  "}, {48, "* * * *"}}) +
         "\r\n" + line({{1, "Bill To:"}}) + "\r\n" +
         line({{8, pad(c.name, 25)}, {50, "Invoice Number :"}, {67, "   120"}}) +
         line({{8, pad(c.a1, 25)}, {50, "Customer Code  :"}, {67, pad(c.code, 6)}}) +
         line({{8, pad(c.a2, 25)}, {50, "Bill Date      :"}, {67, kBilled}}) +
         line({{8, pad(c.a3, 25)}, {50, "Page Number    :"}, {67, page}}) + "\r\n";
}

// The description band, work-description lines 2 and 3 (2 is blank) and the empty line after them.
std::string work_description(bool plain) {
  // The three work-description lines are 74 wide, and the blank second one still prints because
  // the third is filled.
  const std::string first = line({{1, pad("Replaced pump seal", 74)}});
  const std::string head = plain ? line({{80, "T"}}) + line({{80, "A"}}) + kColumns + rule(80) + "\r\n" + first
                                 : "\r\n" + first;
  return head + line({{1, pad("", 74)}}) + line({{1, pad("Tested under load", 74)}}) + "\r\n";
}
// Rows of work_description(): on plain paper 5 of captions, rule and spacing, 3 of text and 1
// empty; on the forms 1 empty, 3 of text and 1 empty. They change with any row added there.
const int kDescriptionLines[] = {9, 5};  // plain, pre-printed

std::string service_line(const std::string& desc, const std::string& qty, const std::string& rate,
                         const std::string& ext, const std::string& taxable) {
  return line({{1, pad(desc, 35)}, {40, qty}, {51, rate}, {65, ext}, {80, taxable}});
}
// 2.50 x 40.00 = 100.00, marked "N", which is the nontaxable sum in the footer; the seal kit,
// marked "Y", is the taxable one.
const std::string kLabour = service_line("Labour", "   2.50", "     40.00", "      100.00", "N");
const std::string kSealKit = service_line("Seal kit", "   1.25", "     10.01", "       12.51", "Y");

std::string service_footer(bool plain) {
  // The totals stored for invoice 120: 12.51 x 0.0825 gives 1.03 of tax, and 100.00 + 12.51 + 1.03
  // = 113.54. Any test using this footer needs the header that ServicePrinting::SetUp stores.
  const std::string nontax = "      100.00", taxable = "       12.51", tax = "      1.03", total = "      113.54";
  if (!plain)
    return line({{6, "Nontaxable         Taxable     Tax Rate      Tax Amount    Invoice Total"}}) +
           line({{4, nontax}, {20, taxable}, {36, "NY"}, {40, "0.0825"}, {51, tax}, {66, total}}) +
           line({{19, terms("terms are")}}) + line({{3, kLastLine}}) + "\r\n\r\n";
  // Plain paper has the terms above the totals and the last line below, ending in a form feed
  // after 10 rows. The forms put both below the totals and end by row count after 6.
  return rule(80) + "\r\n" + line({{19, terms("Terms are")}}) + rule(80) +
         line({{6, "Nontaxable |       Taxable |   Tax Rate   |  Tax Amount  | Invoice Total"}}) +
         line({{4, nontax},
               {17, "|"},
               {20, taxable},
               {33, "|"},
               {36, "NY"},
               {40, "0.0825"},
               {48, "|"},
               {51, tax},
               {63, "|"},
               {66, total}}) +
         rule(80) + "\r\n" + line({{3, kLastLine}}) + "\r\n\f";
}

class ServicePrinting : public Printing {
 protected:
  void SetUp() override {
    // Supplies the company record and customer C1; the header buffer is then cleared and filled
    // afresh for the service invoice.
    Printing::SetUp();
    store::CLEAR_RECORD(INVHEAD);
    INV::INVNUMB = 120;
    INV::CODE = "C1";
    INV::BILLDATE = store::day_number(2024, 3, 15);
    INV::SERV_PROD = "S";
    INV::NONTAXABLE = dec("100");
    INV::TAXABLE = dec("12.51");
    INV::TAXSTATE = "NY";
    INV::TAXRATE = dec("0.0825");
    INV::TAX = dec("1.03");
    INV::TOTAL = dec("113.54");
    // The memo is one text cut into lines of 74 characters, so each line but the last must be
    // padded to full width or the next would start in the wrong place.
    INV::MEMO = pad("Replaced pump seal", 74) + pad("", 74) + "Tested under load";
    // Stores invoice 120 and leaves it in the buffer, so a test can print at once.
    add_invoice();
  }
  static void add_service(int invoice, const std::string& desc, const char* qty, const char* rate,
                          const char* taxable) {
    // As with product lines, no amount is stored: the printed one comes from QTY_HOUR and RATE.
    store::CLEAR_RECORD(SER_BODY);
    SER::INVNUMB = invoice;
    SER::DESCRIPTION = desc;
    SER::QTY_HOUR = dec(qty);
    SER::RATE = dec(rate);
    SER::TAXABLE = taxable;
    store::ADD(SER_BODY);
    ASSERT_EQ(store::ERROR_CODE(), 0);
  }
};

TEST_F(ServicePrinting, OnEachFormTheWorkDescriptionComesFirstAndTheTotalsAreTheFooter) {
  add_service(119, "Other invoice", "1", "1", "N");
  add_service(120, "Labour", "2.5", "40", "N");
  add_service(120, "Seal kit", "1.25", "10.01", "Y");  // 12.5125: the extension prints unrounded
  add_service(121, "Other invoice", "1", "1", "N");
  const FormCase forms[] = {{InvoiceForm::Plain, 30}, {InvoiceForm::Form9050, 17}, {InvoiceForm::Form12165, 41}};
  for (const FormCase& f : forms) {
    out.files.clear();
    print(Document::ServiceInvoice, f.form);
    const bool plain = f.form == InvoiceForm::Plain;
    // Description rows plus two service lines. On plain paper 30 - 11 leaves 19 rows to fill, on
    // the 9050 form 17 - 7 leaves 10, and on the 12165 form 41 - 7 leaves 34. The totals aren't
    // counted, as they are in the page footer.
    const int used = kDescriptionLines[plain ? 0 : 1] + 2;
    EXPECT_EQ(printed(), "\r" + service_header(plain, "  1") + work_description(plain) + kLabour + kSealKit +
                             "\r\r" + fill(f.body - used) + service_footer(plain))
        << f.body;
  }
}

// The description takes 9 of the 30 body rows, so 21 visits fit on page one; the other 4 leave 26
// rows to fill on page two. The visits add up to 250.00 while both footers show 113.54, so the
// footer prints the stored totals and doesn't sum the lines.
TEST_F(ServicePrinting, TwoPlainPagesEachEndWithTheTotalsOfTheWholeInvoice) {
  for (int i = 1; i <= 25; ++i) add_service(120, "Visit " + two(i), "1", "10", "N");
  print(Document::ServiceInvoice, InvoiceForm::Plain);

  auto visit = [](int i) { return service_line("Visit " + two(i), "   1.00", "     10.00", "       10.00", "N"); };
  std::string expected = "\r" + service_header(true, "  1") + work_description(true);
  for (int i = 1; i <= 21; ++i) expected += visit(i);
  expected += fill(0) + service_footer(true) + service_header(true, "  2");
  for (int i = 22; i <= 25; ++i) expected += visit(i);
  EXPECT_EQ(printed(), expected + "\r\r" + fill(26) + service_footer(true));
}

TEST_F(ServicePrinting, WorkDescriptionPrintsUpToItsLastFilledLine) {
  struct Case {
    std::string memo;
    std::string lines;  // what follows the description band's first line
  };
  const Case cases[] = {
      {"Only line", "\r\n"},
      {pad("", 74 * 3) + "Fourth", line({{1, pad("", 74)}}) + line({{1, pad("", 74)}}) +
                                       line({{1, pad("Fourth", 74)}}) + "\r\n"},
      {pad("", 74 * 9) + "Tenth", [] {
         std::string s;
         for (int i = 2; i <= 9; ++i) s += line({{1, pad("", 74)}});
         return s + line({{1, pad("Tenth", 74)}}) + "\r\n";
       }()},
  };
  for (const Case& c : cases) {
    // Changed in the buffer only and not stored, so the work description has to come from the
    // buffer, unlike the totals of the product invoice.
    INV::MEMO = c.memo;
    out.files.clear();
    print(Document::ServiceInvoice, InvoiceForm::Form9050);
    const std::string first = line({{1, pad(c.memo.substr(0, std::min<std::size_t>(74, c.memo.size())), 74)}});
    // Skips the header by its length without comparing it; a printout shorter than the header
    // would make substr throw.
    const std::string after_header = printed().substr(("\r" + service_header(false, "  1")).size());
    // Compares only the description band and the lines after it; the 2 stands for the empty row's
    // "\r\n" in front of the first line.
    EXPECT_EQ(after_header.substr(0, 2 + first.size() + c.lines.size()), "\r\n" + first + c.lines) << c.memo;
  }
}

TEST_F(ServicePrinting, CtrlEscOnTheWorkDescriptionStillPrintsTheTotalsFooter) {
  keys = {ui::key::CtrlEsc};
  print(Document::ServiceInvoice, InvoiceForm::Form9050);
  EXPECT_EQ(printed(), "\r" + service_header(false, "  1") + "\r\n" + line({{1, pad("Replaced pump seal", 74)}}) +
                           fill(15) + service_footer(false));
}

}  // namespace
