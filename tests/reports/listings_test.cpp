// The listings on small files, each against the byte stream its band layout gives, written out here.
#include "reports/listings.h"

#include <gtest/gtest.h>

#include <string>

#include "app/procedures.h"
#include "tests/support/listing_fixture.h"
#include "tests/support/screen_fixture.h"
#include "ui/keys.h"

using namespace store::literals;

namespace {

using namespace listing_test;
using reports::Listing;

const std::string kCompany = "       ACME SUPPLY       ";  // centred in 25
// The day that run() passes, 15 March 2024, as the listings print it: month, day and two-digit
// year.
const std::string kDate = "03/15/24";

class Listings : public ReportFiles {
 protected:
  // The day is handed in as a number and not taken from the clock, so the printed date equals
  // kDate whenever the tests run.
  void run(Listing which) { reports::run_listing(which, env(), store::day_number(2024, 3, 15)); }
};

// Clears the record buffer first, so that fields not named here are empty and not left over from
// the product before. After the ADD the buffer still holds the new product: tests set further
// PRO:: fields and store them with PUT, which has to happen before the next add_product clears the
// buffer. A failed ASSERT leaves this helper but not the test that called it.
void add_product(const char* code, const char* desc, store::Decimal on_hand, store::Decimal reorder,
                 const char* category = "",
                 store::Decimal price = 0, const char* um = "") {
  store::CLEAR_RECORD(PRODUCTS);
  PRO::CODE = code;
  PRO::DESC = desc;
  PRO::QTY_ON_HAND = on_hand;
  PRO::REORDER_LVL = reorder;
  PRO::CATAGORY = category;
  PRO::PRICE = price;
  PRO::UNIT_MEASURE = um;
  store::ADD(PRODUCTS);
  ASSERT_EQ(store::ERROR_CODE(), 0);
}

TEST_F(Listings, CustomersInCodeOrderWithBillingAndShippingAddresses) {
  // C2 is added before C1, so the listing has to follow the code and not the order in which the
  // records were stored.
  store::CLEAR_RECORD(CUSTOMER);
  CUS::CODE = "C2";
  CUS::NAME = "Zeta Tools";
  store::ADD(CUSTOMER);
  store::CLEAR_RECORD(CUSTOMER);
  CUS::CODE = "C1";
  CUS::NAME = "Jane Doe";
  CUS::ADR1 = "1 Main St";
  CUS::ADR2 = "Springfield";
  CUS::SHPNAME = "Jane Doe Warehouse";
  CUS::SHPADR1 = "9 Dock Rd";
  CUS::SHPADR2 = "Springfield";
  CUS::PHONE = "(555)123-4567";
  CUS::TERMS = "Net 30";
  CUS::EXTENSION = "12";
  CUS::TAX_EXEMPT = "TX-99";
  CUS::CONTACT = "Bob";
  store::ADD(CUSTOMER);
  ASSERT_EQ(store::ERROR_CODE(), 0);

  run(Listing::Customers);

  const std::string header =
      line({{29, kCompany}, {69, "Page :"}, {76, "  1"}}) + empty_lines(3) +
      line({{11, "C u s t o m e r   L i s t i n g   A l p h a b e t i c a l l y"}}) + empty_lines(2) +
      line({{37, kDate}}) + empty_lines(3) +
      line({{5, "Bill To Customer Address               Ship To Customer Address"}}) + dashes(80) + "\r\n" +
      "\r\n";
  // Ten lines for a customer: four address lines, an empty one, two lines of details, an empty
  // one, the dashes and a last empty one. The fourth address line has no text but is still
  // printed, as 68 blanks, which reach the end of the 25-character field at column 44.
  const std::string jane =
      line({{5, pad("Jane Doe", 25)}, {44, pad("Jane Doe Warehouse", 25)}}) +
      line({{5, pad("1 Main St", 25)}, {44, pad("9 Dock Rd", 25)}}) +
      line({{5, pad("Springfield", 25)}, {44, pad("Springfield", 25)}}) + std::string(68, ' ') + "\r\n" + "\r\n" +
      line({{5, "Credit Terms :"},
            {20, pad("Net 30", 15)},
            {44, "Telephone :"},
            {56, "(555)123-4567"},
            {71, "Ext :"},
            {76, "12   "}}) +
      line({{5, "Tax Exempt # :"}, {20, pad("TX-99", 15)}, {44, "Contact   :"}, {56, pad("Bob", 20)}}) + "\r\n" +
      dashes(80) + "\r\n" + "\r\n";
  // A customer with nothing but a code and a name. The shipping name stays blank and is not filled
  // in from the billing name, the telephone prints the bare punctuation of its picture, and the
  // three empty address lines still take up their place. Terms and tax number are blank too, so
  // their fields can be left out of the lines built here.
  const std::string zeta =
      line({{5, pad("Zeta Tools", 25)}, {44, pad("", 25)}}) + (std::string(68, ' ') + "\r\n") +
      (std::string(68, ' ') + "\r\n") + (std::string(68, ' ') + "\r\n") + "\r\n" +
      line({{5, "Credit Terms :"}, {44, "Telephone :"}, {56, "(   )   -    "}, {71, "Ext :"}, {76, "     "}}) +
      line({{5, "Tax Exempt # :"}, {44, "Contact   :"}, {56, pad("", 20)}}) + "\r\n" + dashes(80) + "\r\n" + "\r\n";
  // The detail part of a page is 43 lines, and two customers of ten lines use 20 of them, so the
  // fill makes up 23 before the footer. The lone CRs are the opening band and the closing band;
  // they advance no line and are not counted.
  EXPECT_EQ(printed(), "\r" + header + jane + zeta + "\r" + fill(43 - 20) + "\r\n\f");
  EXPECT_EQ(viewed, std::vector<std::string>{"TEMP.TXT"});
  EXPECT_EQ(output_name, "TEMP.TXT");
}

TEST_F(Listings, SevenSalesmenPutSixOnTheFirstPageAndTheSeventhOnTheSecond) {
  // Added from S7 down to S1, so the expected order S1 to S7 can come only from the key.
  for (int i = 7; i >= 1; --i) {
    const std::string n = std::to_string(i);
    store::CLEAR_RECORD(SALESMAN);
    SAL::SALES_CODE = "S" + n;
    SAL::SALESMAN = "Salesman " + n;
    SAL::SS_NUMBER = "123-45-678" + n;
    SAL::PHONE = "(555)200-000" + n;
    SAL::ADR1 = "Street " + n;
    store::ADD(SALESMAN);
    ASSERT_EQ(store::ERROR_CODE(), 0);
  }
  run(Listing::Salesmen);

  auto header = [](const std::string& page) {
    return line({{29, kCompany}, {69, "Page :"}, {76, page}}) + empty_lines(2) +
           line({{26, "S a l e s m a n   L i s t i n g"}}) + "\r\n" + line({{38, kDate}}) + empty_lines(6) +
           line({{9, "Salesman Name                 Social Security     Telephone #"}}) + dashes(80) + "\r\n" +
           "\r\n";
  };
  // Seven lines for a salesman: the name line, three address lines of which two are blank here, an
  // empty line, the dashes and another empty line.
  auto salesman = [](int i) {
    const std::string n = std::to_string(i);
    return line({{9, pad("Salesman " + n, 25)}, {41, "123-45-678" + n}, {58, "(555)200-000" + n}}) +
           line({{9, pad("Street " + n, 25)}}) + line({{9, pad("", 25)}}) + line({{9, pad("", 25)}}) + "\r\n" +
           dashes(80) + "\r\n" + "\r\n";
  };
  std::string expected = "\r" + header("  1");
  for (int i = 1; i <= 6; ++i) expected += salesman(i);
  // Six salesmen of seven lines use up all 42 detail lines, so the first page has nothing left to
  // fill and breaks without a closing CR. That CR comes once, after the seventh salesman, whose
  // seven lines leave 35 to fill on page two.
  expected += fill(0) + "\r\n\f" + header("  2") + salesman(7) + "\r" + fill(42 - 7) + "\r\n\f";
  EXPECT_EQ(printed(), expected);
}

TEST_F(Listings, InventoryByCodePrintsFifteenCharactersOfTheCode) {
  // A seven-digit quantity shows that the nine-character column prints thousands without
  // separators.
  add_product("BOLT", "Bolt 10mm", 1000000, 0);
  // Seventeen characters, of which the listing prints the first fifteen, up to "o". The lower-case
  // code also sorts ahead of BOLT, which it would not do in plain ASCII order, where capitals come
  // first.
  add_product("abcdefghijklmnopq", "Widget", 12, 0);
  // The buffer still holds the Widget just added, so these values and the PUT go to that product.
  PRO::QTY_ON_ORD = -3;
  PRO::OUR_COST = 2.5_dec;
  store::PUT(PRODUCTS);
  // Record 1 is BOLT, the first product added; it has to be read back before its cost can be
  // changed, because the buffer holds the Widget.
  store::GET(PRODUCTS, 1);
  // Five decimals against a column of four: 0.12345 is expected as 0.1235, rounded up and not cut
  // off.
  PRO::OUR_COST = 0.12345_dec;
  store::PUT(PRODUCTS);
  ASSERT_EQ(store::ERROR_CODE(), 0);
  run(Listing::InventoryByCode);

  const std::string header =
      line({{29, kCompany}}) + empty_lines(2) + line({{26, "I n v e n t o r y   R e p o r t"}}) + "\r\n" +
      line({{38, kDate}}) + empty_lines(3) + line({{53, "ON         ON"}}) +
      "Product Code      Description                      Hand      Order    Unit Cost\r\n" + dashes(80) +
      "\r\n" + "\r\n";
  const std::string products =
      line({{1, "abcdefghijklmno"}, {19, pad("Widget", 25)}, {47, "       12"}, {58, "       -3"}, {69, "      2.5000"}}) +
      line({{1, pad("BOLT", 15)}, {19, pad("Bolt 10mm", 25)}, {47, "  1000000"}, {58, "        0"}, {69, "      0.1235"}});
  // This listing has its page number in the footer, below a line of dashes, and not in the header
  // as the customer and salesman listings do. One line for each product makes 42 - 2 lines of
  // fill.
  const std::string footer = dashes(80) + "\r\n" + line({{36, "Page :"}, {43, "  1"}}) + "\r\n\f";
  EXPECT_EQ(printed(), "\r" + header + products + "\r" + fill(42 - 2) + footer);
}

TEST_F(Listings, InventoryByCategoryLeavesOutProductsWithoutOne) {
  // PAINT is stored before HARDWARE but is expected after it, since the listing runs by category.
  // RED gets no cost or quantity on order, and both print as zero.
  add_product("RED", "Red paint", 4, 0, "PAINT", 12.5_dec);
  add_product("NOCAT", "Loose item", 1, 0, "");
  add_product("BOLT", "Bolt", 250, 0, "HARDWARE", 0.25_dec);
  // Goes to BOLT, the product added last and still in the buffer.
  PRO::QTY_ON_ORD = 100;
  PRO::OUR_COST = 0.1_dec;
  store::PUT(PRODUCTS);
  run(Listing::InventoryByCategory);

  const std::string header =
      line({{29, kCompany}}) + "\r\n" + line({{37, kDate}}) + empty_lines(2) +
      line({{27, "Inventory Listing by Category"}}) + empty_lines(3) +
      line({{27, "Qty       Qty                                    Unit"}}) +
      "Product Description       On Hand   On Order       Our Cost     Unit Cost  Meas.\r\n" + dashes(80) + "\r\n";
  auto product = [](const std::string& desc, const std::string& qty, const std::string& ord,
                    const std::string& cost, const std::string& price, const std::string& cat,
                    const std::string& code) {
    // Six lines for a product, counting the empty one ahead of it and the dashes that close it;
    // the two products printed therefore take 12 of the page's 44 lines.
    return "\r\n" + line({{1, pad(desc, 25)}, {27, qty}, {37, ord}, {48, cost}, {62, price}}) + "\r\n" +
           line({{1, "Product Category :"}, {20, pad(cat, 15)}, {50, "Product Code :"}, {65, pad(code, 15)}}) +
           "\r\n" + dashes(80) + "\r\n";
  };
  const std::string products =
      product("Bolt", "      250", "      100", "      0.1000", "      0.2500", "HARDWARE", "BOLT") +
      product("Red paint", "        4", "        0", "      0.0000", "     12.5000", "PAINT", "RED");
  const std::string footer = line({{35, "Page # :"}, {44, "  1"}}) + "\r\n\f";
  EXPECT_EQ(printed(), "\r" + header + products + "\r" + fill(44 - 12) + footer);
}

TEST_F(Listings, Suppliers) {
  store::CLEAR_RECORD(SUPPLIER);
  SUP::CODE = "SUP01";
  SUP::NAME = "Bolt Makers Ltd";
  SUP::ADR1 = "1 Forge Lane";
  SUP::ADR2 = "Steelton";
  SUP::PHONE = "(555)300-4000";
  store::ADD(SUPPLIER);
  ASSERT_EQ(store::ERROR_CODE(), 0);
  run(Listing::Suppliers);

  const std::string header = line({{29, kCompany}}) + "\r\n" + line({{33, "Supplier Listing"}}) + "\r\n" +
                             line({{37, kDate}}) + empty_lines(3) +
                             "Code          Name & Address                         Phone #\r\n" + dashes(80) +
                             "\r\n";
  // Six lines: the code on a line of its own, the name with the telephone, three address lines
  // with the last one blank, and the dashes. This leaves 45 - 6 lines to fill.
  const std::string supplier = line({{1, pad("SUP01", 10)}}) +
                               line({{15, pad("Bolt Makers Ltd", 30)}, {54, "(555)300-4000"}}) +
                               line({{15, pad("1 Forge Lane", 30)}}) + line({{15, pad("Steelton", 30)}}) +
                               line({{15, pad("", 30)}}) + dashes(80) + "\r\n";
  const std::string footer = "\r\n" + line({{36, "Page # :"}, {44, "  1"}}) + "\r\n\f";
  EXPECT_EQ(printed(), "\r" + header + supplier + "\r" + fill(45 - 6) + footer);
}

TEST_F(Listings, ReorderIncludesStockAtTheLevelAndLeavesOutStockAboveIt) {
  // The three products mark out the condition, quantity on hand not above the reorder level: 5 at
  // 5 is listed, 6 at 5 is not, and 0 at 0 is, so a product without a level appears once its stock
  // is down to zero.
  add_product("AT-LEVEL", "Five at five", 5, 5);
  PRO::SUPPLIER = "SUP01";
  PRO::SUPPLIER2 = "SUP02";
  PRO::QTY_ON_ORD = 20;
  PRO::OUR_COST = 1.75_dec;
  // Stored before the next add_product, which clears the buffer and would lose the suppliers, the
  // quantity on order and the cost.
  store::PUT(PRODUCTS);
  add_product("ABOVE", "Six at five", 6, 5);
  add_product("ZERO", "Nothing at nothing", 0, 0);
  run(Listing::Reorder);

  const std::string header =
      line({{29, kCompany}}) + "\r\n" + line({{34, "Reorder Report"}}) + "\r\n" + line({{37, kDate}}) +
      empty_lines(3) + "Product Code                   Qty          Qty\r\n" +
      "and Description                on Hand      on Order    Supplier(s)   Our Cost\r\n" + dashes(80) + "\r\n";
  // Three lines for a product: code, quantities, first supplier and cost, then description and
  // second supplier, then an empty line. Two products use 6 of the 44 lines.
  const std::string products =
      line({{1, pad("AT-LEVEL", 15)}, {30, "        5"}, {44, "       20"}, {57, "SUP01     "}, {69, "      1.7500"}}) +
      line({{1, pad("Five at five", 25)}, {57, "SUP02     "}}) + "\r\n" +
      line({{1, pad("ZERO", 15)}, {30, "        0"}, {44, "        0"}, {57, pad("", 10)}, {69, "      0.0000"}}) +
      line({{1, pad("Nothing at nothing", 25)}, {57, pad("", 10)}}) + "\r\n";
  const std::string footer = dashes(79) + "\r\n" + line({{36, "Page # :"}, {44, "  1"}}) + "\r\n\f";
  EXPECT_EQ(printed(), "\r" + header + products + "\r" + fill(44 - 6) + footer);
}

// ---- the customer catalogue ----

std::string catalogue_header() {
  // The company's address stands under its name; its last line is empty but still printed, as 25
  // blanks, so the lines below it keep their place.
  return line({{29, kCompany}}) + line({{29, "     12 Harbour Road     "}}) + line({{29, "        Port Town        "}}) +
         line({{29, std::string(25, ' ')}}) + line({{30, "Phone # :"}, {39, "(555)010-2000"}}) + empty_lines(3) +
         line({{33, "Customer Catalog"}}) + line({{37, kDate}}) + empty_lines(4) +
         "Category          Product Code      Description                      Price   UM\r\n" + dashes(79) + "\r\n";
}
std::string catalogue_footer(const std::string& page) {
  // The form feed comes straight after the page number line, where the footers of the other
  // listings send one more CR and LF before it.
  return dashes(79) + "\r\n" + line({{3, std::string(26, ' ') + "Prices subject to change" + std::string(26, ' ')}}) +
         "\r\n" + line({{36, "Page # :"}, {44, page}}) + "\f";
}
std::string catalogue_line(const std::string& cat, const std::string& code, const std::string& desc,
                           const std::string& price, const std::string& um) {
  // The price comes in already formatted, 12 characters wide; the other fields are padded here to
  // their column widths. The unit ends in column 79, as wide as the dashes.
  return line({{1, pad(cat, 15)}, {19, pad(code, 15)}, {37, pad(desc, 25)}, {64, price}, {78, pad(um, 2)}});
}

TEST_F(Listings, CatalogueHasAnEmptyLineAfterEachCategory) {
  add_product("RED", "Red paint", 1, 0, "PAINT", 12.5_dec, "GL");
  add_product("BOLT", "Bolt", 1, 0, "HARDWARE", 0.25_dec, "EA");
  add_product("NAIL", "Nail", 1, 0, "HARDWARE", 0.05_dec, "BX");
  run(Listing::Catalogue);

  // A category opens with a lone CR and closes with an empty line, and the last CR is the closing
  // band of the report. Three products and two empty lines count against the 38 detail lines,
  // hence 38 - 5; the CRs do not.
  const std::string expected = "\r" + catalogue_header() + "\r" +
                               catalogue_line("HARDWARE", "BOLT", "Bolt", "      0.2500", "EA") +
                               catalogue_line("HARDWARE", "NAIL", "Nail", "      0.0500", "BX") + "\r\n" + "\r" +
                               catalogue_line("PAINT", "RED", "Red paint", "     12.5000", "GL") + "\r\n" + "\r" +
                               fill(38 - 5) + catalogue_footer("  1");
  EXPECT_EQ(printed(), expected);
}

TEST_F(Listings, CataloguePrintsTheLastLineOnEveryPage) {
  for (int i = 1; i <= 40; ++i) {
    // The leading zero makes the order of the codes the order of the numbers; without it B10 would
    // come before B2.
    const std::string n = (i < 10 ? "0" : "") + std::to_string(i);
    add_product(("B" + n).c_str(), ("Item " + n).c_str(), 1, 0, "BULK", i, "EA");
  }
  run(Listing::Catalogue);

  std::string expected = "\r" + catalogue_header() + "\r";
  for (int i = 1; i <= 40; ++i) {
    const std::string n = (i < 10 ? "0" : "") + std::to_string(i);
    const std::string price = (i < 10 ? "      " : "     ") + std::to_string(i) + ".0000";
    if (i == 39) expected += fill(0) + catalogue_footer("  1") + catalogue_header();
    expected += catalogue_line("BULK", "B" + n, "Item " + n, price, "EA");
  }
  // Page two holds items 39 and 40 and the empty line that closes the category, three lines of 38.
  expected += "\r\n" + std::string("\r") + fill(38 - 3) + catalogue_footer("  2");
  EXPECT_EQ(printed(), expected);
}

TEST_F(Listings, AnEmptyCatalogueIsOnePageWithoutCategoryLines) {
  run(Listing::Catalogue);
  // The one CR between header and fill is the closing band; with no products no category is
  // opened, so its CR and its empty line are both missing.
  EXPECT_EQ(printed(), "\r" + catalogue_header() + "\r" + fill(38) + catalogue_footer("  1"));
}

TEST_F(Listings, CtrlEscShowsTheOutputOnlyForTheListingsThatShowItOnAbandon) {
  store::CLEAR_RECORD(CUSTOMER);
  CUS::CODE = "C1";
  store::ADD(CUSTOMER);
  store::CLEAR_RECORD(SALESMAN);
  SAL::SALES_CODE = "S1";
  store::ADD(SALESMAN);
  store::CLEAR_RECORD(SUPPLIER);
  SUP::CODE = "SUP01";
  store::ADD(SUPPLIER);
  // Category CAT brings the products into the category listing and the catalogue, and zero on hand
  // at level zero brings them into the reorder report, so each of the seven listings has something
  // to print when the key arrives.
  add_product("P1", "First", 0, 0, "CAT");
  add_product("P2", "Second", 0, 0, "CAT");

  struct Case {
    Listing which;
    bool shown;
  };
  const Case cases[] = {{Listing::Customers, false},          {Listing::Salesmen, false},
                        {Listing::InventoryByCode, false},    {Listing::InventoryByCategory, true},
                        {Listing::Suppliers, true},           {Listing::Reorder, true},
                        {Listing::Catalogue, true}};
  for (const Case& c : cases) {
    // Emptied for every case, or a view from an earlier listing would count for this one.
    viewed.clear();
    // The 'x' comes first to show that an ordinary key is read and does not stop the run; Ctrl-Esc
    // then abandons it. Both must be used up by the end.
    keys = {'x', ui::key::CtrlEsc};
    run(c.which);
    EXPECT_EQ(!viewed.empty(), c.shown) << int(c.which);
    EXPECT_EQ(output_name, "TEMP.TXT");
    EXPECT_EQ(printed().back(), '\f') << int(c.which);  // closed with the page footer
    EXPECT_TRUE(keys.empty());
  }
}

// ---- the inventory chooser ----

class InventoryChooser : public ScreenTest {
 protected:
  // Looks through the 25 rows one at a time, so a text that runs on from one row to the next is
  // not found.
  static bool on_screen(const std::string& text) {
    for (int row = 1; row <= 25; ++row)
      if (chars(row, 1, 80).find(text) != std::string::npos) return true;
    return false;
  }
};

TEST_F(InventoryChooser, ShowsBothListingsAndEscLeaves) {
  // Starts as false, so the test also fails if the script's check is never reached.
  bool shown = false;
  // The script is laid down before the call because the window is open only while INVENT_LIST
  // runs: the check looks at the screen at that point, and the Esc after it lets the call return.
  script.check([&] {
    shown = on_screen("Inventory Listing") && on_screen("1 - Inventory List by Product Code") &&
            on_screen("2 - Inventory List by Category");
  });
  script.key(ui::key::Esc);
  tamarind::INVENT_LIST();
  EXPECT_TRUE(shown);
  EXPECT_TRUE(script.done());
  EXPECT_FALSE(on_screen("Inventory Listing"));  // the window put back what it covered
}

}  // namespace
