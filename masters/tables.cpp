// The master tables: the members of the browse-table family for the master files.
#include <algorithm>
#include <string>
#include <vector>

#include "common/globals.h"
#include "masters/browse.h"
#include "masters/masters.h"
#include "store/dict.h"
#include "ui/centre.h"
#include "ui/keys.h"
#include "ui/palette.h"

namespace tamarind {
namespace {

using browse::Member;
using browse::Table;

// A column of a standard table: a heading (a second heading line after '\n'), a picture and the field.
struct Col {
  // The heading may be empty, as for the state name in the tax table; the column then takes its
  // width from the picture alone.
  std::string heading;
  std::string picture;
  ui::Binding var;
};

// The tables fill this with designated initialisers, which must name the members in the order
// declared here, so reordering them breaks the callers. Members not named keep their defaults.
struct Layout {
  const char* title;
  const char* subtitle = "";  // a second title line under the top border
  // Counts the record rows only; headings, hint, locator and borders are added to it in
  // standard().
  int rows;
  const char* hint = "Insert=Add  Delete=Remove  Enter=Select";
  const char* prompt = "";  // the locator's prompt; "" for none
  // 0 means no locator: the prompt is then ignored and the box is one row shorter.
  int locator = 0;          // the locator's width
  const char* bottom = "";  // a text in the bottom border
};

// A table in a box in the middle of the screen: the title in the top border, the headings, N rows of the
// columns side by side, the hint line and the locator below them.
Member standard(const char* name, store::File& file, const store::Key& key, const Layout& l,
                std::vector<Col> cols, void (*form)()) {
  std::vector<int> widths;
  bool two_line = false;
  for (const Col& c : cols) {
    std::string h1 = c.heading.substr(0, c.heading.find('\n'));
    std::string h2 = c.heading.find('\n') == std::string::npos ? "" : c.heading.substr(c.heading.find('\n') + 1);
    two_line = two_line || !h2.empty();
    // A column is as wide as the widest of its picture and its heading lines. "Unit\nMeas." over a
    // two-character field gives 5, from "Meas.".
    widths.push_back(std::max({ui::Picture::parse(c.picture).width, int(h1.size()), int(h2.size())}));
  }
  int span = 0;
  for (int w : widths) span += w;
  // Two blanks separate neighbouring columns, with none after the last. The customer table has
  // widths 6 and 25, so its span is 31 + 2 = 33.
  span += 2 * (int(widths.size()) - 1);
  const std::string prompt = l.prompt;
  // The inside must hold the widest of the rows, the hint, the prompt with its locator, and the
  // title. For the customer table these are 33, 39, 29 and 18, so the hint decides: inner is 39
  // and the box 43 wide, with a border and a blank on each side.
  const int inner = std::max({span, int(std::string(l.hint).size()), l.locator ? int(prompt.size()) + 1 + l.locator : 0,
                              int(std::string(l.title).size()) + 4});
  const bool sub = *l.subtitle != '\0';
  const int cols_total = inner + 4;
  // The rows are laid out from the top, each from the one before. The customer table has headings
  // on row 3, records on rows 5 to 15, the hint on 17, the locator on 18 and the border on 19. A
  // subtitle or a second heading line moves everything below it down by one.
  const int heading_row = 3 + (sub ? 1 : 0);
  const int first_row = heading_row + (two_line ? 2 : 1) + 1;
  const int hint_row = first_row + l.rows + 1;
  const int rows_total = hint_row + (l.locator ? 1 : 0) + 1;

  Member m;
  // browse::member() finds a table by this name, so it has to differ from the others.
  m.name = name;
  // Only the addresses of the file and key are kept, so both must outlive the member.
  m.file = &file;
  m.key = &key;
  m.screen = ui::ScreenDef{.rows = rows_total,
                           .cols = cols_total,
                           .row = ui::centred_start(rows_total, ui::kRows),
                           .col = ui::centred_start(cols_total, ui::kCols),
                           .attr = ui::colour::panel};
  m.screen.add(ui::box(1, 1, rows_total, cols_total, ui::colour::panel, l.title));
  if (sub) m.screen.add(ui::text(2, ui::centred_start(l.subtitle, cols_total), l.subtitle));
  if (*l.bottom) {
    // The blanks on either side keep the text apart from the border line it is written over.
    std::string b = std::string(" ") + l.bottom + " ";
    m.screen.add(ui::text(rows_total, ui::centred_start(b, cols_total), b));
  }
  m.row = first_row;
  // The 3 is the first inside column, after the border and one blank; the hint and locator are
  // centred from the same start.
  m.col = ui::centred_start(span, inner, 3);
  m.width = span;
  m.rows = l.rows;
  m.highlight = ui::colour::bar;
  int at = m.col;
  for (std::size_t i = 0; i < cols.size(); ++i) {
    const std::string& h = cols[i].heading;
    const std::size_t nl = h.find('\n');
    m.screen.add(ui::text(heading_row, at, h.substr(0, nl), ui::colour::heading));
    if (nl != std::string::npos) m.screen.add(ui::text(heading_row + 1, at, h.substr(nl + 1), ui::colour::heading));
    m.columns.push_back(browse::Column{1, at, cols[i].picture, cols[i].var});
    // The step of two has to equal the gap counted in `span`, or the last column would run past
    // the highlight's width.
    at += widths[i] + 2;
  }
  m.screen.add(ui::text(hint_row, ui::centred_start(l.hint, inner, 3), l.hint, ui::colour::hint));
  if (l.locator) {
    // Prompt and locator are centred as one piece, with a blank between them, so the typed text
    // starts right after the prompt.
    const int lc = ui::centred_start(int(prompt.size()) + 1 + l.locator, inner, 3);
    m.screen.add(ui::text(hint_row + 1, lc, prompt, ui::colour::heading));
    m.locator.width = l.locator;
    m.locator.row = hint_row + 1;
    m.locator.col = lc + int(prompt.size()) + 1;
  }
  m.form = form;
  return m;
}

template <std::size_t N>
std::function<void(std::string_view)> into(store::Str<N>& field) {
  // The function keeps a reference to the field, not a copy, so it may only be given fields that
  // live as long as the table, such as those of a record buffer.
  return [&field](std::string_view s) { field = s; };
}

const Member& customers() {
  // Built on the first call and shared by all later ones, as the other tables here are. The lambda
  // lets the locator and keys be added before the member becomes const.
  static const Member m = [] {
    Member m = standard("CUST_UPD", CUSTOMER, CUS::KEY1,
                        {.title = "Customer Table", .rows = 11, .prompt = "Enter Code to Locate :", .locator = 6,
                         .bottom = "Press F5 to Dial Customer"},
                        {{"Code", "@s6", CUS::CODE}, {"Customer", "@s25", CUS::NAME}}, CUST_EDT);
    m.locator.into = into(CUS::CODE);
    m.keys = {ui::key::f(5)};
    m.on_key = [](Table& t, int) {
      // The highlighted row is read into the customer record first, because dial_text() works from
      // that buffer; if the read fails, nothing is dialed.
      if (t.read_row(t.highlighted())) {
        const std::string text = dial_text();
        // COM_PORT is taken after dial_text(), which loads the company record it belongs to.
        DIAL(text, MAS::COM_PORT.get());
        t.refill();
      }
      return true;
    };
    return m;
  }();
  return m;
}

const Member& products() {
  static const Member m = [] {
    Member m = standard(
        "PROD_UPD", PRODUCTS, PRO::KEY2,
        {.title = "Inventory", .rows = 13, .hint = "Insert=Add  Delete=Remove  F5=Category Lookup",
         .prompt = "Enter to select the highlited item or type the Code locate :", .locator = 15},
        {{"Product Code", "@s15", PRO::CODE},
         {"Description", "@s25", PRO::DESC},
         {"Retail Cost", "@n-12.4", PRO::PRICE},
         {"Unit\nMeas.", "@s2", PRO::UNIT_MEASURE}},
        PROD_EDT);
    m.locator.into = into(PRO::CODE);
    // The hint line of this table names F5 instead of Enter; the Enter instruction is in the
    // locator's prompt.
    m.keys = {ui::key::f(5)};
    // The category look-up takes over: whatever it ends with, the inventory table is left too. A chooser
    // left without a choice hands back "nothing chosen" rather than the record last read.
    m.on_key = [](Table& t, int) {
      // The category table starts with the action this table was entered with, so it serves as a
      // chooser or for maintenance just as this one did.
      ACTION = t.entry_action();
      CATAGORY_LU();
      // The action the category table leaves is kept only if this table is a chooser and something
      // was chosen; otherwise the caller gets kDone.
      if (!t.select_mode() || ACTION == kDone) ACTION = kDone;
      t.leave();
      return true;
    };
    return m;
  }();
  return m;
}

const Member& products_by_category() {
  static const Member m = [] {
    // The same file and update form as the inventory table, but in category order. Both work on
    // the one product record buffer.
    Member m = standard("CATAGORY_LU", PRODUCTS, PRO::CATAGORY_KEY,
                        {.title = "Inventory", .subtitle = "Table", .rows = 13,
                         .prompt = "Enter to select item or type Category to Locate :", .locator = 15},
                        {{"Category", "@s15", PRO::CATAGORY},
                         {"Description", "@s25", PRO::DESC},
                         {"Retail Cost", "@n-12.4", PRO::PRICE}},
                        PROD_EDT);
    m.locator.into = into(PRO::CATAGORY);
    return m;
  }();
  return m;
}

const Member& salesmen() {
  // No locator is given, so the box ends right after the hint line. SALESCODE is the key,
  // SALES_CODE the field shown.
  static const Member m = standard("SALESMAN_TBL", SALESMAN, SAL::SALESCODE,
                                   {.title = "Salesman Table", .rows = 11},
                                   {{"Salesman Code", "@s15", SAL::SALES_CODE}}, ADD_SALESMAN);
  return m;
}

const Member& suppliers() {
  static const Member m = [] {
    Member m = standard("SUP_TBL", SUPPLIER, SUP::SUP_KEY,
                        {.title = "Supplier", .subtitle = "Table", .rows = 11, .prompt = "Locate :", .locator = 10},
                        {{"Code", "@s10", SUP::CODE}, {"Phone #", "@P(###)###-####P", SUP::PHONE}}, SUP_FORM);
    m.locator.into = into(SUP::CODE);
    return m;
  }();
  return m;
}

const Member& tax_rates() {
  // The state name has an empty heading, so its column is 15 wide from the picture alone.
  static const Member m = standard("TAX_TBL", TAXRATE, TAX::TAXRATE,
                                   {.title = "State Taxrate", .subtitle = "Table", .rows = 11},
                                   {{"State", "@s2", TAX::STATE},
                                    {"", "@s15", TAX::DESCRIPTION},
                                    {"Rate", "@n8.4", TAX::RATE}},
                                   TAX_ADD);
  return m;
}

const Member& categories() {
  static const Member m = standard("CATAGORY_TBL", CATAGORY, CAT::CATAGORY_KEY,
                                   {.title = "Category Table", .rows = 10},
                                   {{"Categories", "@s15", CAT::CATAGORY}}, CATAGORY_FRM);
  return m;
}

// The discount table: its one record as a block of six tiers.
const Member& discounts() {
  // Built by hand because standard() puts each record on a single line, while this record takes
  // six.
  static const Member m = [] {
    Member m;
    m.name = "DISC_TBL";
    m.file = &DISCOUNT;
    m.key = &DIS::DISC_KEY;
    m.screen = ui::ScreenDef{.rows = 17, .cols = 36, .row = 5, .col = 23, .attr = ui::colour::panel};
    m.screen.add(ui::box(1, 1, 17, 36, ui::colour::panel, "Discount"))
        .add(ui::box(3, 4, 14, 33, ui::colour::panel, "Discount Table"))
        .add(ui::text(5, 8, "Amt Up To", ui::colour::heading))
        .add(ui::text(4, 22, "Receives", ui::colour::heading))
        .add(ui::text(5, 22, "Discount", ui::colour::heading))
        .add(ui::text(16, 8, "Press ENTER to Change", ui::colour::hint));
    // One entry of six lines, from row 7 to row 12; the highlight covers columns 6 to 31, inside
    // the inner box.
    m.row = 7, m.col = 6, m.width = 26, m.rows = 1, m.lines = 6;
    m.highlight = ui::colour::bar;
    const std::pair<ui::Binding, ui::Binding> tiers[] = {
        {DIS::BEG_AMT1, DIS::DISC_PCT1}, {DIS::BEG_AMT2, DIS::DISC_PCT2}, {DIS::BEG_AMT3, DIS::DISC_PCT3},
        {DIS::BEG_AMT4, DIS::DISC_PCT4}, {DIS::BEG_AMT5, DIS::DISC_PCT5}, {DIS::BEG_AMT6, DIS::DISC_PCT6}};
    for (int i = 0; i < 6; ++i) {
      m.columns.push_back(browse::Column{i + 1, 7, "@n10.2", tiers[i].first});
      m.columns.push_back(browse::Column{i + 1, 23, "@n5.4", tiers[i].second});
    }
    m.form = DISC_FORM;
    m.by_position = true;
    return m;
  }();
  return m;
}

// The company record: one entry of four lines.
const Member& company() {
  static const Member m = [] {
    Member m;
    m.name = "COMP_EDT";
    m.file = &MASTER;
    m.key = &MAS::KEY4;
    // The window is far larger than its box. The positions below count from the window's corner,
    // so box row 7 is screen row 8.
    m.screen = ui::ScreenDef{.rows = 23, .cols = 80, .row = 2, .col = 1, .attr = ui::colour::dark};
    m.screen.add(ui::box(7, 24, 15, 56, ui::colour::dark, "Master File Maintenence"))
        .add(ui::text(14, 30, "Press ENTER To Change", ui::colour::dark));
    // The four lines fill rows 9 to 12 and the highlight is as wide as the 25-character fields.
    m.row = 9, m.col = 28, m.width = 25, m.rows = 1, m.lines = 4;
    m.highlight = ui::colour::bar;
    m.columns = {{1, 28, "@s25", MAS::COMPANY}, {2, 28, "@s25", MAS::ADR1}, {3, 28, "@s25", MAS::ADR2},
                 {4, 28, "@s25", MAS::ADR3}};
    m.form = COMP_UPD;
    m.by_position = true;
    return m;
  }();
  return m;
}

}  // namespace

namespace browse {
// The members by procedure name, for tests and the benchmark.
const Member* member(std::string_view name) {
  // The list is made before the loop starts, so the first call builds every table, whichever name
  // is asked for. The name must match exactly; one that no table has gives nullptr.
  for (const Member* m : {&customers(), &products(), &products_by_category(), &salesmen(), &suppliers(),
                          &tax_rates(), &categories(), &discounts(), &company()})
    if (m->name == name) return m;
  return nullptr;
}
}  // namespace browse

void CUST_UPD() { browse::run(customers()); }
void PROD_UPD() { browse::run(products()); }
void CATAGORY_LU() { browse::run(products_by_category()); }
void SALESMAN_TBL() { browse::run(salesmen()); }
void SUP_TBL() { browse::run(suppliers()); }
void TAX_TBL() { browse::run(tax_rates()); }
void CATAGORY_TBL() { browse::run(categories()); }
void DISC_TBL() { browse::run(discounts()); }
void COMP_EDT() { browse::run(company()); }

}  // namespace tamarind
