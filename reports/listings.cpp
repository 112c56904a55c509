// The listings of the master files: one runner and a table of members (file, key, page layout, bands and
// which records print). The inventory chooser INVENT_LIST reaches the two product listings.
#include "reports/listings.h"
#include "reports/reports.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "common/globals.h"
#include "common/menu.h"
#include "output/report_output.h"
#include "store/dict.h"
#include "ui/keys.h"
#include "ui/palette.h"
#include "ui/window.h"

namespace reports {
namespace {

using store::File;
using store::Key;

constexpr const char* kPhone = "@P(###)###-####P";
constexpr const char* kQuantity = "@n-9";
constexpr const char* kMoney = "@n-12.4";
constexpr int kCodeWidth = 15;  // product codes print in 15 of their 19 characters

// A page header layout that begins with the company name centred in 25 characters at row 1, column 29.
BandLayout heading(int lines) {
  BandLayout b(lines);
  b.field(1, 29, 25, centred_of(MAS::COMPANY, 25));
  return b;
}

struct Member {
  File& file;
  const Key& key;
  int body_length;
  bool show_on_abandon;
  Band (*header)(std::int32_t run_date);
  Band (*detail)();
  Band (*footer)();
  bool (*selected)() = nullptr;  // null: every record prints
  bool by_category = false;      // a CR band before each category and an empty line after it
  bool own_columns = false;      // the table has the detail band's columns, not the whole record
};

// ---- customers ----

Band customer_header(std::int32_t d) {
  return heading(14)
      .text(1, 69, "Page :")
      .field(1, 76, "@n3", page_number())
      .text(5, 11, "C u s t o m e r   L i s t i n g   A l p h a b e t i c a l l y")
      .field(8, 37, "@d1", date_of(d))
      .text(12, 5, "Bill To Customer Address               Ship To Customer Address")
      .text(13, 1, hyphens(80))
      .build();
}

Band customer_detail() {
  return BandLayout(10)
      .field(1, 5, 25, text_of(CUS::NAME))
      .field(2, 5, 25, text_of(CUS::ADR1))
      .field(3, 5, 25, text_of(CUS::ADR2))
      .field(4, 5, 25, text_of(CUS::ADR3))
      .field(1, 44, 25, text_of(CUS::SHPNAME))
      .field(2, 44, 25, text_of(CUS::SHPADR1))
      .field(3, 44, 25, text_of(CUS::SHPADR2))
      .field(4, 44, 25, text_of(CUS::SHPADR3))
      .text(6, 5, "Credit Terms :")
      .field(6, 20, 15, text_of(CUS::TERMS))
      .text(6, 44, "Telephone :")
      .field(6, 56, kPhone, text_of(CUS::PHONE))
      .text(6, 71, "Ext :")
      .field(6, 76, 5, text_of(CUS::EXTENSION))
      .text(7, 5, "Tax Exempt # :")
      .field(7, 20, 15, text_of(CUS::TAX_EXEMPT))
      .text(7, 44, "Contact   :")
      .field(7, 56, 20, text_of(CUS::CONTACT))
      .text(9, 1, hyphens(80))
      .build();
}

Band blank_footer() { return BandLayout(1).build(true); }

// ---- salesmen ----

Band salesman_header(std::int32_t d) {
  return heading(15)
      .text(1, 69, "Page :")
      .field(1, 76, "@n3", page_number())
      .text(4, 26, "S a l e s m a n   L i s t i n g")
      .field(6, 38, "@d1", date_of(d))
      .text(13, 9, "Salesman Name                 Social Security     Telephone #")
      .text(14, 1, hyphens(80))
      .build();
}

Band salesman_detail() {
  return BandLayout(7)
      .field(1, 9, 25, text_of(SAL::SALESMAN))
      .field(1, 41, "@P###-##-####P", text_of(SAL::SS_NUMBER))
      .field(1, 58, kPhone, text_of(SAL::PHONE))
      .field(2, 9, 25, text_of(SAL::ADR1))
      .field(3, 9, 25, text_of(SAL::ADR2))
      .field(4, 9, 25, text_of(SAL::ADR3))
      .text(6, 1, hyphens(80))
      .build();
}

// ---- products by code ----

Band inventory_header(std::int32_t d) {
  return heading(13)
      .text(4, 26, "I n v e n t o r y   R e p o r t")
      .field(6, 38, "@d1", date_of(d))
      .text(10, 53, "ON         ON")
      .text(11, 1, "Product Code      Description                      Hand      Order    Unit Cost")
      .text(12, 1, hyphens(80))
      .build();
}

Band inventory_detail() {
  return BandLayout(1)
      .field(1, 1, kCodeWidth, text_of(PRO::CODE))
      .field(1, 19, 25, text_of(PRO::DESC))
      .field(1, 47, kQuantity, number_of(PRO::QTY_ON_HAND))
      .field(1, 58, kQuantity, number_of(PRO::QTY_ON_ORD))
      .field(1, 69, kMoney, number_of(PRO::OUR_COST))
      .build();
}

Band inventory_footer() {
  return BandLayout(3).text(1, 1, hyphens(80)).text(2, 36, "Page :").field(2, 43, "@n3", page_number()).build(true);
}

// ---- products by category ----

Band category_header(std::int32_t d) {
  return heading(12)
      .field(3, 37, "@d1", date_of(d))
      .text(6, 27, "Inventory Listing by Category")
      .text(10, 27, "Qty       Qty                                    Unit")
      .text(11, 1, "Product Description       On Hand   On Order       Our Cost     Unit Cost  Meas.")
      .text(12, 1, hyphens(80))
      .build();
}

// The heading "Unit" over "Meas." has no column under it: the unit of measure is not printed here.
Band category_detail() {
  return BandLayout(6)
      .field(2, 1, 25, text_of(PRO::DESC))
      .field(2, 27, kQuantity, number_of(PRO::QTY_ON_HAND))
      .field(2, 37, kQuantity, number_of(PRO::QTY_ON_ORD))
      .field(2, 48, kMoney, number_of(PRO::OUR_COST))
      .field(2, 62, kMoney, number_of(PRO::PRICE))
      .text(4, 1, "Product Category :")
      .field(4, 20, 15, text_of(PRO::CATAGORY))
      .text(4, 50, "Product Code :")
      .field(4, 65, kCodeWidth, text_of(PRO::CODE))
      .text(6, 1, hyphens(80))
      .build();
}

Band category_footer() {
  return BandLayout(2).text(1, 35, "Page # :").field(1, 44, "@n3", page_number()).build(true);
}

// ---- suppliers ----

Band supplier_header(std::int32_t d) {
  return heading(10)
      .text(3, 33, "Supplier Listing")
      .field(5, 37, "@d1", date_of(d))
      .text(9, 1, "Code          Name & Address                         Phone #")
      .text(10, 1, hyphens(80))
      .build();
}

Band supplier_detail() {
  return BandLayout(6)
      .field(1, 1, 10, text_of(SUP::CODE))
      .field(2, 15, 30, text_of(SUP::NAME))
      .field(2, 54, kPhone, text_of(SUP::PHONE))
      .field(3, 15, 30, text_of(SUP::ADR1))
      .field(4, 15, 30, text_of(SUP::ADR2))
      .field(5, 15, 30, text_of(SUP::ADR3))
      .text(6, 1, hyphens(80))
      .build();
}

// Footers of three lines and FF: "Page # :" and the page number on the second line under `rule` hyphens.
Band page_no_footer(int rule) {
  BandLayout b(3);
  if (rule) b.text(1, 1, hyphens(rule));
  return b.text(2, 36, "Page # :").field(2, 44, "@n3", page_number()).build(true);
}

Band supplier_footer() { return page_no_footer(0); }  // also the tables'

// ---- products to reorder ----

Band reorder_header(std::int32_t d) {
  return heading(11)
      .text(3, 34, "Reorder Report")
      .field(5, 37, "@d1", date_of(d))
      .text(9, 1, "Product Code                   Qty          Qty")
      .text(10, 1, "and Description                on Hand      on Order    Supplier(s)   Our Cost")
      .text(11, 1, hyphens(80))
      .build();
}

Band reorder_detail() {
  return BandLayout(3)
      .field(1, 1, kCodeWidth, text_of(PRO::CODE))
      .field(1, 30, kQuantity, number_of(PRO::QTY_ON_HAND))
      .field(1, 44, kQuantity, number_of(PRO::QTY_ON_ORD))
      .field(1, 57, 10, text_of(PRO::SUPPLIER))
      .field(1, 69, kMoney, number_of(PRO::OUR_COST))
      .field(2, 1, 25, text_of(PRO::DESC))
      .field(2, 57, 10, text_of(PRO::SUPPLIER2))
      .build();
}

Band reorder_footer() { return page_no_footer(79); }

// A product at or below its reorder level (both 0 included).
bool to_reorder() { return PRO::REORDER_LVL.scaled() >= PRO::QTY_ON_HAND.scaled(); }

// ---- the customer catalogue ----

Band catalogue_header(std::int32_t d) {
  return BandLayout(16)
      .field(1, 29, 25, centred_of(MAS::COMPANY, 25))
      .field(2, 29, 25, centred_of(MAS::ADR1, 25))
      .field(3, 29, 25, centred_of(MAS::ADR2, 25))
      .field(4, 29, 25, centred_of(MAS::ADR3, 25))
      .text(5, 30, "Phone # :")
      .field(5, 39, kPhone, text_of(MAS::PHONE))
      .text(9, 33, "Customer Catalog")
      .field(10, 37, "@d1", date_of(d))
      .text(15, 1, "Category          Product Code      Description                      Price   UM")
      .text(16, 1, hyphens(79))
      .build();
}

Band catalogue_detail() {
  return BandLayout(1)
      .field(1, 1, 15, text_of(PRO::CATAGORY))
      .field(1, 19, kCodeWidth, text_of(PRO::CODE))
      .field(1, 37, 25, text_of(PRO::DESC))
      .field(1, 64, kMoney, number_of(PRO::PRICE))
      .field(1, 78, 2, text_of(PRO::UNIT_MEASURE))
      .build()
      .name_fields({"CATAGORY", "CODE", "DESC", "PRICE", "UNIT_MEASURE"});
}

Band catalogue_footer() {
  return BandLayout(4)
      .text(1, 1, hyphens(79))
      .field(2, 3, 76, centred_of(MAS::LASTLINEPROD, 76))
      .text(4, 36, "Page # :")
      .field(4, 44, "@n3", page_number())
      .build(true);
}

// ---- the tax-rate and category tables ----

// A table's page header: the company name, the page, the title, the date and the column headings.
Band table_header(std::int32_t d, std::string_view title, int title_column, std::string_view columns) {
  return heading(10)
      .text(1, 69, "Page :")
      .field(1, 76, "@n3", page_number())
      .text(4, title_column, title)
      .field(6, 37, "@d1", date_of(d))
      .text(9, 25, columns)
      .text(10, 25, hyphens(31))
      .build();
}

Band taxrate_header(std::int32_t d) { return table_header(d, "Tax Rate Table", 34, "State   State Name         Rate"); }

Band taxrate_detail() {
  return BandLayout(1)
      .field(1, 25, 2, text_of(TAX::STATE))
      .field(1, 33, 15, text_of(TAX::DESCRIPTION))
      .field(1, 49, "@n7.4", number_of(TAX::RATE))
      .build();
}

Band category_table_header(std::int32_t d) { return table_header(d, "Product Categories", 32, "Category"); }

Band category_table_detail() { return BandLayout(1).field(1, 25, 15, text_of(CAT::CATAGORY)).build(); }

const Member& member(Listing which) {
  static const Member members[] = {
      {CUSTOMER, CUS::KEY1, 43, false, customer_header, customer_detail, blank_footer},
      {SALESMAN, SAL::SALESCODE, 42, false, salesman_header, salesman_detail, blank_footer},
      {PRODUCTS, PRO::KEY2, 42, false, inventory_header, inventory_detail, inventory_footer},
      {PRODUCTS, PRO::CATAGORY_KEY, 44, true, category_header, category_detail, category_footer},
      {SUPPLIER, SUP::SUP_KEY, 45, true, supplier_header, supplier_detail, supplier_footer},
      {PRODUCTS, PRO::KEY2, 44, true, reorder_header, reorder_detail, reorder_footer, to_reorder},
      {PRODUCTS, PRO::CATAGORY_KEY, 38, true, catalogue_header, catalogue_detail, catalogue_footer, nullptr, true,
       true},
      {TAXRATE, TAX::TAXRATE, 45, false, taxrate_header, taxrate_detail, supplier_footer},
      {CATAGORY, CAT::CATAGORY_KEY, 45, false, category_table_header, category_table_detail, supplier_footer},
  };
  return members[static_cast<int>(which)];
}

// What a listing's document is called, with the date of the run: CUSTOMERS-2027-01-02.
std::string_view document_of(Listing which) {
  switch (which) {
    case Listing::Customers: return "CUSTOMERS";
    case Listing::Salesmen: return "SALESMEN";
    case Listing::InventoryByCode: return "INVENTORY";
    case Listing::InventoryByCategory: return "CATEGORIES";
    case Listing::Suppliers: return "SUPPLIERS";
    case Listing::Reorder: return "REORDER";
    case Listing::Catalogue: return "CATALOGUE";
    case Listing::TaxRates: return "TAXRATES";
    case Listing::CategoryTable: return "CATEGORY-TABLE";
  }
  return "LISTING";
}

bool read_next(File& f) {
  store::NEXT(f);
  return store::ERROR_CODE() == 0;
}

// Categories group as the category key orders them: without regard to case.
std::string category_key() {
  std::string c = PRO::CATAGORY.str();
  for (char& ch : c) ch = char(std::toupper(static_cast<unsigned char>(ch)));
  return c;
}

}  // namespace

void run_listing(Listing which, const RunEnv& env, std::int32_t run_date) {
  const Member& m = member(which);
  store::SET(m.key);
  bool more = read_next(m.file);

  ReportRun run(ReportDef{m.body_length, m.header(run_date), m.footer()},
                with_document(env, document_of(which), run_date), m.show_on_abandon);
  Band detail = m.detail();
  // As a table, a listing is its records, every field (the balance is the A/R report's, whose table has it);
  // the catalogue, which goes to customers, keeps to what it prints.
  if (!m.own_columns) detail.record_columns(m.file.def, m.file.record, {"OWES_US"});
  run.table_of(detail);
  const Band cr("\r");
  const Band empty_line("\r\n");
  bool in_category = false;
  std::string category;
  for (; more; more = read_next(m.file)) {
    if (m.selected && !m.selected()) continue;
    if (m.by_category && (!in_category || category_key() != category)) {
      if (in_category && !run.print(empty_line)) return;
      if (!run.print(cr)) return;
      category = category_key();
      in_category = true;
    }
    if (!run.print(detail)) return;
  }
  if (in_category && !run.print(empty_line)) return;
  if (!run.print(cr)) return;
  run.finish();
}

}  // namespace reports

namespace tamarind {
namespace {

// The menu procedure of a listing: the device choice, then the listing with the screens' environment.
// Before any device was ever chosen in the run the output name is blank: nothing is printed then.
void listing(reports::Listing which) {
  WHERE_TO();
  if (const auto env = chosen_env()) reports::run_listing(which, *env, store::today());
}

}  // namespace

void CUS_NAME() { listing(reports::Listing::Customers); }
void SALESMAN_LST() { listing(reports::Listing::Salesmen); }
void INVENTORY() { listing(reports::Listing::InventoryByCode); }
void CATAGORY_RPT() { listing(reports::Listing::InventoryByCategory); }
void SUP_RPT() { listing(reports::Listing::Suppliers); }
void REORDER_RPT() { listing(reports::Listing::Reorder); }
void PROD_LST() { listing(reports::Listing::Catalogue); }

// The inventory chooser: two listings in a sub-menu that stays open after each one returns. Two
// zero-width stops before the menu catch Esc; reaching the first one leaves, as Ctrl-Esc does.
void INVENT_LIST() {
  ui::ScreenDef def{.rows = 23, .cols = 80, .attr = ui::colour::window};
  def.add(ui::box(7, 21, 15, 61, ui::colour::window, "Inventory Listing"));
  menu_loop(def, 24, -1, ui::colour::highlight,
            {{10, "1 - Inventory List by Product Code", INVENTORY}, {12, "2 - Inventory List by Category", CATAGORY_RPT}},
            MenuEsc::Leaves);
}

}  // namespace tamarind
