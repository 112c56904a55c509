// The members of the update-form family: each gives its screen, its key and its own field rules.
#include <cctype>
#include <cmath>
#include <utility>

#include "common/globals.h"
#include "common/unwind.h"
#include "masters/form.h"
#include "masters/form_members.h"
#include "masters/masters.h"
#include "store/dict.h"
#include "ui/centre.h"
#include "ui/keys.h"
#include "ui/palette.h"

namespace tamarind {

using forms::Form;
using forms::Member;
using ui::entry;
using ui::text;

namespace {

// A framed form: the box fills the window, the title sits in the top border and the message line is a
// 30-character string centred in the bottom border.
ui::ScreenDef framed(int rows, int cols, int row, int col, const char* title, bool message = true) {
  // Row 1 and row `rows` are the borders, so callers place their own elements on rows 2 to rows -
  // 1 and columns 2 to cols - 1, counted within the window and not on the screen.
  ui::ScreenDef def{.rows = rows, .cols = cols, .row = row, .col = col, .attr = ui::colour::form};
  def.add(ui::box(1, 1, rows, cols, ui::colour::form, title));
  // A member framed with `message` false has no string element, and such members leave
  // `message_string` unset; those framed with it set `message_string` to 1, this string being the
  // only one on their screens.
  if (message) def.add(ui::string(rows, ui::centred_start(30, cols), 30));
  return def;
}

// Both sides share one N, so a pair of fields of different widths does not compile instead of
// being cut or padded without notice.
template <std::size_t N>
void copy(store::Str<N>& to, const store::Str<N>& from) {
  to = from;
}

// A code that must name a record of a look-up file: blank, or found through `key` (a record another
// station holds exists too). Reads into the look-up file's buffer.
template <std::size_t N, std::size_t M>
bool found(const store::Str<N>& code, store::File& file, const store::Key& key, store::Str<M>& key_code) {
  // A blank code returns before any read, so the look-up file's buffer keeps whatever record it
  // held.
  if (code.blank()) return true;
  // The buffer is cleared before the key field is set, so no other part of the key can keep a
  // value from an earlier record.
  store::CLEAR_RECORD(file);
  key_code = code.trimmed();
  store::GET(file, key);
  // Only "record not found" counts as missing. Any other code, such as the one for a record held
  // elsewhere, counts as found.
  return store::ERROR_CODE() != store::err::kRecordNotFound;
}

// A code not found opens the file's table as a chooser and a choice replaces the code; without a choice the
// cursor stays.
template <std::size_t N, std::size_t M>
void look_up(Form& form, int field, store::Str<N>& code, store::File& file, const store::Key& key,
             store::Str<M>& key_code, void (*table)()) {
  // A blank or known code ends here without a chooser. The check has already put the typed code
  // into `key_code`, so the look-up file's buffer holds it when the table opens.
  if (found(code, file, key, key_code)) return;
  if (forms::choose(table)) {
    // After a choice the look-up file's buffer holds the chosen record, so its key field is the
    // new code. The form must then be redrawn, as the code changed in the record and not through
    // the entry.
    code = key_code.trimmed();
    form.show();
  } else {
    // The code is left as typed; the operator has to correct it, blank it or choose one before
    // going on.
    form.stay(field, false);
  }
}

}  // namespace

// ---- CUST_EDT: the customer form ----
namespace {
namespace customer {

// These are the 1-based positions of the entries in `m.fields` of customer_member(), and `rule`
// receives them as `field`. TAX_STOP is 12 because the ui::stop is the twelfth element there. An
// entry added or moved in one list has to be added or moved in the other, or the rules fire on the
// wrong field.
enum {
  CODE = 1, CONTACT, NAME, ADR1, ADR2, ADR3, SHPNAME, SHPADR1, SHPADR2, SHPADR3, TAX_EXEMPT, TAX_STOP,
  TERMS, PHONE, EXTENSION, PREFIX, SUFFIX
};

// The ship-to address starts as the bill-to address: each bill-to field, once completed, is copied.
struct ShipTo {
  // `field` is the form position that triggers the copy. `bill` and `ship` are references into the
  // customer record buffer, so a copy changes the live record.
  int field;
  store::Str<25>& bill;
  store::Str<25>& ship;
};
// Both the form's rule and the import's check walk this list, so a pair added here takes effect in
// both.
const ShipTo kShipTo[] = {{NAME, CUS::NAME, CUS::SHPNAME},
                          {ADR1, CUS::ADR1, CUS::SHPADR1},
                          {ADR2, CUS::ADR2, CUS::SHPADR2},
                          {ADR3, CUS::ADR3, CUS::SHPADR3}};

// The tax state and rate are those of a record of the tax table, as the chooser at the tax stop sets them:
// the state's one rate, or the rate given among the state's.
void check(const std::set<std::string>& given, std::vector<forms::FieldFault>& faults) {
  // A ship-to field named in `given` keeps its value; one that is not named takes the bill-to
  // value. The bare field name is looked up from the field's address, so `given` must hold names
  // in that same bare form.
  for (const ShipTo& s : kShipTo)
    if (!given.count(std::string(forms::bare_name(*forms::field_of(CUSTOMER, &s.ship))))) copy(s.ship, s.bill);
  // Without a state there is nothing to look up: a rate of zero passes, any other rate is a fault,
  // and the tax table is not read in either case.
  if (CUS::TAXSTATE.blank()) {
    if (!CUS::TAXRATE.get().is_zero()) faults.push_back({"TAXRATE", "a tax rate needs a TAXSTATE"});
    return;
  }
  const store::Str<2> state = CUS::TAXSTATE;
  const store::Decimal rate = CUS::TAXRATE.get();
  // A rate of zero counts as not given, so a row with state and rate 0 is treated like a row with
  // the state alone.
  const bool rate_given = given.count("TAXRATE") && !rate.is_zero();
  // The cast to unsigned char is needed because toupper is undefined for negative values, which a
  // plain char above 127 can have.
  auto upper = [](std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
  };
  std::vector<std::pair<std::string, store::Decimal>> rates;  // the state's records: state as stored, rate
  // The buffer is cleared before the state goes in, so the scan's starting point depends on the
  // state and not on the tax record last read.
  store::CLEAR_RECORD(TAXRATE, -1);
  TAX::STATE = state.trimmed();
  // SET only positions the file in key order; the first record is read by the NEXT that opens the
  // loop.
  store::SET(TAX::TAXRATE, TAX::TAXRATE);
  for (store::NEXT(TAXRATE); store::ERROR_CODE() == 0; store::NEXT(TAXRATE)) {
    // The key begins with the state, so the records of one state lie together and the first one of
    // another state ends the scan. Case is ignored in the comparison, so "ca" still matches
    // records stored as "CA".
    if (upper(TAX::STATE.str()) != upper(state.str())) break;
    rates.emplace_back(TAX::STATE.str(), TAX::RATE.get());
  }
  const std::string s = state.trimmed();
  if (rates.empty()) {
    faults.push_back({"TAXSTATE", "no tax rate of state '" + s + "' is in the tax table"});
    return;
  }
  // With a rate given, the record with that rate is taken; without one, a record is taken only if
  // it is the state's only one. If a state has .06 and .0725, a row giving .0725 takes the second,
  // while a row giving no rate matches neither and is reported below. The state is written back as
  // the table spells it, so "ca" becomes "CA".
  for (const auto& [st, r] : rates)
    if (rate_given ? r == rate : rates.size() == 1) {
      CUS::TAXSTATE = st;
      CUS::TAXRATE = r;
      return;
    }
  // Reached only when no record was taken: either the given rate is not among the state's, or no
  // rate was given and there are at least two to choose from.
  if (rate_given)
    faults.push_back({"TAXRATE", "the tax table has no rate " + rate.str() + " for state '" + s + "'"});
  else
    faults.push_back({"TAXRATE", "state '" + s + "' has several rates in the tax table: say which"});
}

}  // namespace customer
}  // namespace

Member forms::customer_member() {
  using namespace customer;
  // The same two displays go on the screen and into `m.chosen` for TAX_STOP. State and rate are
  // shown here but have no entry, as their values come from the tax table and are not typed.
  const std::vector<ui::Element> tax_shown = {ui::display(12, 22, "@s2", CUS::TAXSTATE),
                                              ui::display(12, 26, "@n-8.4", CUS::TAXRATE)};
  // `dup_field` and `key_field` are positions in `m.fields`, so they follow the enum above.
  Member m{.file = CUSTOMER,
           .listed_by = &CUS::KEY1,
           .dup_key = &CUS::KEY1,
           .dup_field = CODE,
           .key_field = CODE,
           .screen = framed(21, 78, 2, 2, "Customer Maintenance"),
           .fields = {}};
  m.screen.add(text(3, 3, "Customer Code"))
      .add(text(3, 40, "Contact Person"))
      .add(text(5, 22, "Bill to Address"))
      .add(text(5, 50, "Ship to Address"))
      .add(text(6, 3, "Customer Name"))
      .add(text(7, 3, "Street Address 1"))
      .add(text(8, 3, "Street Address 2"))
      .add(text(9, 3, "Street Address 3"))
      .add(text(11, 3, "Tax Exempt Number"))
      .add(text(12, 3, "Tax State & Rate"))
      .add(tax_shown)
      .add(text(13, 3, "Credit Terms"))
      .add(text(14, 3, "Phone #"))
      .add(text(14, 38, "Ext"))
      .add(text(15, 3, "Dial Out Prefix"))
      .add(text(15, 28, "Suffix"))
      .add(text(17, 3, "This Customer owes us $"))
      .add(ui::display(17, 27, "@n-11.2", CUS::OWES_US))
      .add(text(19, 3, "Press The"))
      .add(text(19, 13, "F5", ui::colour::form_key))
      .add(text(19, 16, "Key to Dial Customer"));
  // The order here is the order of the enum. The stop at row 12 stands where the tax state is
  // displayed and holds the place of an entry, so that reaching it can open the tax table.
  m.fields = {entry(3, 22, "@s6", CUS::CODE),        entry(3, 55, "@s20", CUS::CONTACT),
              entry(6, 22, "@s25", CUS::NAME),       entry(7, 22, "@s25", CUS::ADR1),
              entry(8, 22, "@s25", CUS::ADR2),       entry(9, 22, "@s25", CUS::ADR3),
              entry(6, 50, "@s25", CUS::SHPNAME),    entry(7, 50, "@s25", CUS::SHPADR1),
              entry(8, 50, "@s25", CUS::SHPADR2),    entry(9, 50, "@s25", CUS::SHPADR3),
              entry(11, 22, "@s15", CUS::TAX_EXEMPT), ui::stop(12, 22),
              entry(13, 22, "@s15", CUS::TERMS),     entry(14, 22, "@P(###)###-####P", CUS::PHONE),
              entry(14, 42, "@s5", CUS::EXTENSION),  entry(15, 22, "@s3", CUS::PREFIX),
              entry(15, 35, "@s3", CUS::SUFFIX)};
  m.message_string = 1;
  m.pause_row = 20, m.pause_col = 2;
  // A key has to be listed here to go with the handler in `m.on_key`; F5 is the only one, so the
  // handler does not look at which key it got.
  m.keys = {ui::key::f(5)};
  m.kept = {forms::field_of(CUSTOMER, &CUS::OWES_US)};  // the balance is the A/R report's alone
  m.chosen = {{TAX_STOP, tax_shown}};
  m.check = customer::check;
  // Completing a bill-to field again overwrites its ship-to field, even one typed differently
  // before. The import's check differs: there a ship-to value that is given stays.
  m.rule = [](Form& f, int field) {
    for (const ShipTo& s : kShipTo)
      if (s.field == field) {
        copy(s.ship, s.bill);
        f.show();
        return;
      }
    switch (field) {
      case TAX_STOP: {
        // the tax table opens at the customer's state
        store::CLEAR_RECORD(TAXRATE);
        TAX::STATE = CUS::TAXSTATE.trimmed();
        TAX::RATE = CUS::TAXRATE.get();
        // The exact state and rate are tried first, so that the table can open on the record the
        // customer already has.
        store::GET(TAXRATE, TAX::TAXRATE);
        // If no such record could be read, the state and rate are set again, so the table still
        // opens from the customer's values and not from what the failed read left in the buffer.
        if (store::ERROR_CODE() != 0) {
          TAX::STATE = CUS::TAXSTATE.trimmed();
          TAX::RATE = CUS::TAXRATE.get();
        }
        if (forms::choose(forms::choosers().tax)) {
          // State and rate are taken from the same chosen record, which keeps the pair one that
          // exists in the tax table.
          CUS::TAXSTATE = TAX::STATE;
          CUS::TAXRATE = TAX::RATE;
        } else {
          // Without a choice the customer keeps the old state and rate, and the cursor goes to the
          // entry before the stop, since the stop itself has nothing to type in.
          f.stay(TAX_EXEMPT, false);
        }
        return;
      }
      default: return;
    }
  };
  m.on_key = [](Form& f, int) {  // F5: dial the customer
    ui::Window& w = f.window();
    // dial_text() works from the customer record, so the window's entries are copied there first;
    // otherwise a phone number just typed would not be the one dialed.
    w.copy_all();
    const std::string number = dial_text();
    // The port is read after dial_text(), which loads the company record; taken earlier, COM_PORT
    // could be left from before that read.
    DIAL(number, MAS::COM_PORT.get());
    w.select(w.field());
  };
  return m;
}

void CUST_EDT() { forms::run(forms::customer_member()); }

// ---- PROD_EDT: the inventory form ----
namespace {
namespace product {

// Positions in `m.fields` of product_member(), 1 to 13, in the same order. The suffix keeps
// SUPPLIER_F and CATAGORY_F apart from the file objects SUPPLIER and CATAGORY, which the same
// functions use.
enum {
  CODE = 1, DESC, PRICE, UNIT_MEASURE, OUR_COST, SUPPLIER_F, SUPPLIER2_F, QTY_ON_ORD, QTY_ON_HAND,
  REORDER_LVL, CATAGORY_F, TAXABLE, DISCOUNTS
};

// The quantities on order and on hand lie within six digits either side of zero.
bool quantity_fits(const store::Decimal& q) { return q >= -999999 && q <= 999999; }

// The supplier codes and the category name a record of their files, the quantities in their range.
void check(const std::set<std::string>&, std::vector<forms::FieldFault>& faults) {
  const store::Str<10> sup = PRO::SUPPLIER, sup2 = PRO::SUPPLIER2;
  const store::Str<15> cat = PRO::CATAGORY;
  // Both supplier codes are looked up through the one supplier buffer, so the record left there
  // afterwards belongs to the last code that was not blank. Blank codes pass, so a product may
  // have no supplier, alternate or category.
  if (!found(sup, SUPPLIER, SUP::SUP_KEY, SUP::CODE))
    faults.push_back({"SUPPLIER", "no supplier '" + sup.trimmed() + "' in the supplier file"});
  if (!found(sup2, SUPPLIER, SUP::SUP_KEY, SUP::CODE))
    faults.push_back({"SUPPLIER2", "no supplier '" + sup2.trimmed() + "' in the supplier file"});
  if (!found(cat, CATAGORY, CAT::CATAGORY_KEY, CAT::CATAGORY))
    faults.push_back({"CATAGORY", "no category '" + cat.trimmed() + "' in the category file"});
  const std::pair<const char*, store::Decimal> qty[] = {{"QTY_ON_ORD", PRO::QTY_ON_ORD.get()},
                                                        {"QTY_ON_HAND", PRO::QTY_ON_HAND.get()}};
  // Both limits are included: 999999 passes and 1000000 is a fault. Each quantity is reported
  // separately under its own field name.
  for (const auto& [name, q] : qty)
    if (!quantity_fits(q)) faults.push_back({name, "must lie between -999999 and 999999"});
}

}  // namespace product
}  // namespace

Member forms::product_member() {
  using namespace product;
  Member m{.file = PRODUCTS,
           .listed_by = &PRO::KEY2,
           .dup_key = &PRO::KEY2,
           .dup_field = CODE,
           .key_field = CODE,
           .screen = framed(16, 72, 4, 5, "Inventory", false),
           .fields = {}};
  m.screen.add(text(3, 3, "Product Code"))
      .add(text(4, 3, "Product Description"))
      .add(text(5, 3, "Retail Price"))
      .add(text(5, 42, "Unit Measure"))
      .add(text(6, 3, "Our Cost"))
      .add(text(7, 3, "Supplier"))
      .add(text(7, 38, "Alternate Supplier"))
      .add(text(8, 3, "Qty on Order"))
      .add(text(9, 3, "Qty on Hand"))
      .add(text(10, 3, "Reorder Level"))
      .add(text(11, 3, "Category"))
      .add(text(12, 3, "Product Taxable"))
      .add(text(14, 3, "Is This Product Subject to The Discount Table"));
  // The two menus list their answers in opposite orders, YES first for TAXABLE and NO first for
  // DISCOUNTS.
  m.fields = {entry(3, 25, "@s15", PRO::CODE),
              entry(4, 25, "@s25", PRO::DESC),
              entry(5, 25, "@n-12.4", PRO::PRICE),
              entry(5, 56, "@s2", PRO::UNIT_MEASURE),
              entry(6, 25, "@n-12.4", PRO::OUR_COST),
              entry(7, 25, "@s10", PRO::SUPPLIER),
              entry(7, 58, "@s10", PRO::SUPPLIER2),
              entry(8, 25, "@n-9", PRO::QTY_ON_ORD),
              entry(9, 25, "@n-9", PRO::QTY_ON_HAND),
              entry(10, 25, "@n-9", PRO::REORDER_LVL),
              entry(11, 25, "@s15", PRO::CATAGORY),
              ui::menu(PRO::TAXABLE, {{12, 25, "YES"}, {12, 30, "NO"}}),
              ui::menu(PRO::DISCOUNTS, {{14, 50, "NO"}, {14, 54, "YES"}})};
  m.pause_row = 15, m.pause_col = 2;
  m.rule = [](Form& f, int field) {
    switch (field) {
      case SUPPLIER_F:
        // The two supplier entries differ only in the product field they fill; file, key and
        // chooser are the same. A choice puts the supplier's code into the product.
        look_up(f, field, PRO::SUPPLIER, SUPPLIER, SUP::SUP_KEY, SUP::CODE, forms::choosers().supplier);
        break;
      case SUPPLIER2_F:
        look_up(f, field, PRO::SUPPLIER2, SUPPLIER, SUP::SUP_KEY, SUP::CODE, forms::choosers().supplier);
        break;
      case CATAGORY_F:
        look_up(f, field, PRO::CATAGORY, CATAGORY, CAT::CATAGORY_KEY, CAT::CATAGORY,
                forms::choosers().category);
        break;
      case QTY_ON_ORD:
      case QTY_ON_HAND: {
        const store::Decimal q = (field == QTY_ON_ORD ? PRO::QTY_ON_ORD : PRO::QTY_ON_HAND).get();
        // The same range test as in the import's check, so a quantity the form refuses is refused
        // from a spreadsheet too.
        if (!quantity_fits(q)) f.stay(field);
        break;
      }
      default:
        break;
    }
  };
  m.check = product::check;
  return m;
}

void PROD_EDT() { forms::run(forms::product_member()); }

// ---- ADD_SALESMAN ----
Member forms::salesman_member() {
  // SALESCODE is the key and SALES_CODE the field; the names differ by one underscore. No
  // `dup_key` is set for this member.
  Member m{.file = SALESMAN,
           .listed_by = &SAL::SALESCODE,
           .screen = framed(12, 52, 6, 14, "Salesman"),
           .fields = {}};
  m.screen.add(text(3, 3, "Salesman Code"))
      .add(text(4, 3, "Salesman Name"))
      .add(text(5, 3, "Adress Line 1"))
      .add(text(6, 3, "Adress Line 2"))
      .add(text(7, 3, "Adress Line 3"))
      .add(text(8, 3, "Commision %"))
      .add(text(9, 3, "Phone Number"))
      .add(text(10, 3, "Social Security #"));
  m.fields = {entry(3, 22, "@s15", SAL::SALES_CODE),       entry(4, 22, "@s25", SAL::SALESMAN),
              entry(5, 22, "@s25", SAL::ADR1),             entry(6, 22, "@s25", SAL::ADR2),
              entry(7, 22, "@s25", SAL::ADR3),             entry(8, 22, "@n6.5", SAL::COMMISION),
              entry(9, 22, "@P(###)###-####P", SAL::PHONE), entry(10, 22, "@P###-##-####P", SAL::SS_NUMBER)};
  m.message_string = 1;
  m.pause_row = 11, m.pause_col = 2;
  return m;
}

void ADD_SALESMAN() { forms::run(forms::salesman_member()); }

// ---- SUP_FORM ----
Member forms::supplier_member() {
  // The code is the first entry, and `dup_field` and `key_field` keep their defaults.
  Member m{.file = SUPPLIER,
           .listed_by = &SUP::SUP_KEY,
           .dup_key = &SUP::SUP_KEY,
           .screen = framed(10, 46, 7, 18, "Supplier"),
           .fields = {}};
  m.screen.add(text(3, 3, "Code"))
      .add(text(4, 3, "Name"))
      .add(text(5, 3, "Adr1"))
      .add(text(6, 3, "Adr2"))
      .add(text(7, 3, "Adr3"))
      .add(text(8, 3, "Phone"));
  m.fields = {entry(3, 10, "@s10", SUP::CODE), entry(4, 10, "@s30", SUP::NAME),
              entry(5, 10, "@s30", SUP::ADR1), entry(6, 10, "@s30", SUP::ADR2),
              entry(7, 10, "@s30", SUP::ADR3), entry(8, 10, "@P(###)###-####P", SUP::PHONE)};
  m.message_string = 1;
  m.pause_row = 9, m.pause_col = 2;
  return m;
}

void SUP_FORM() { forms::run(forms::supplier_member()); }

// ---- TAX_ADD: the key is state and rate together, so the check waits for the rate ----
Member forms::tax_member() {
  // RATE is 3, the third entry. A state may have several records with different rates, so the
  // state alone cannot show a duplicate.
  enum { STATE = 1, DESCRIPTION, RATE };
  Member m{.file = TAXRATE,
           .listed_by = &TAX::TAXRATE,
           .dup_key = &TAX::TAXRATE,
           .dup_field = RATE,
           .key_field = STATE,
           .screen = framed(10, 40, 7, 21, "State & Tax Rate"),
           .fields = {}};
  m.screen.add(ui::box(2, 3, 8, 38, ui::colour::form, "Ex 6% = .06"))
      .add(text(4, 5, "State"))
      .add(text(5, 5, "State Name"))
      .add(text(6, 5, "Tax Rate"));
  m.fields = {entry(4, 17, "@s2", TAX::STATE), entry(5, 17, "@s15", TAX::DESCRIPTION),
              entry(6, 17, "@n8.4", TAX::RATE)};
  m.message_string = 1;
  m.pause_row = 9, m.pause_col = 2;
  return m;
}

void TAX_ADD() { forms::run(forms::tax_member()); }

// ---- DISC_FORM: saving the table restarts the main menu ----
void DISC_FORM() {
  // 72 columns: the second note line is 68 characters long
  Member m{.file = DISCOUNT, .screen = framed(17, 72, 4, 5, "Discount", false), .fields = {}};
  m.screen.add(ui::box(2, 3, 10, 70, ui::colour::form, "Discount Table"));
  // The amounts and rates are parallel lists: index i in both is one tier, and their order must
  // stay the same.
  store::Dec<9, 2>* amounts[] = {&DIS::BEG_AMT1, &DIS::BEG_AMT2, &DIS::BEG_AMT3,
                                 &DIS::BEG_AMT4, &DIS::BEG_AMT5, &DIS::BEG_AMT6};
  store::Dec<5, 4>* rates[] = {&DIS::DISC_PCT1, &DIS::DISC_PCT2, &DIS::DISC_PCT3,
                               &DIS::DISC_PCT4, &DIS::DISC_PCT5, &DIS::DISC_PCT6};
  // Tier i goes on row 3 + i and adds two entries, amount then rate. For i = 2 that is row 5 and
  // positions 5 and 6 in `m.fields`; the last tier lands on row 8, just above the ".05 = 5%" note.
  for (int i = 0; i < 6; ++i) {
    m.screen.add(text(3 + i, 8, "Amt > or =")).add(text(3 + i, 34, "Discount"));
    m.fields.push_back(entry(3 + i, 20, "@n10.2", *amounts[i]));
    m.fields.push_back(entry(3 + i, 44, "@n5.4", *rates[i]));
  }
  m.screen.add(text(9, 44, ".05 = 5%"))
      .add(text(12, 3, "When you create an invoice, only the Inventory items you flag"))
      .add(text(13, 3, "as \"Discountable\" will receive a discount according to this table."));
  m.pause_row = 16, m.pause_col = 2;
  m.written = [](Form&, int op) {
    // The exception leaves forms::run and whatever called this form, up to the handler that
    // restarts the main menu, so code after the call does not run following a save. A delete
    // returns in the normal way.
    if (op != kDelete) throw RestartMain{};
  };
  forms::run(m);
}

// ---- CATAGORY_FRM ----
Member forms::category_member() {
  Member m{.file = CATAGORY,
           .listed_by = &CAT::CATAGORY_KEY,
           .dup_key = &CAT::CATAGORY_KEY,
           .screen = framed(5, 40, 9, 21, "Category"),
           .fields = {}};
  m.screen.add(text(3, 4, "Category"));
  // The category name is the whole record on this form: its one entry is also the key checked for
  // duplicates.
  m.fields = {entry(3, 16, "@s15", CAT::CATAGORY)};
  m.message_string = 1;
  m.pause_row = 4, m.pause_col = 2;
  return m;
}

void CATAGORY_FRM() { forms::run(forms::category_member()); }

}  // namespace tamarind
