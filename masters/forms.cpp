// The members of the update-form family: each gives its screen, its key and its own field rules.
#include <cmath>

#include "common/globals.h"
#include "common/unwind.h"
#include "masters/form.h"
#include "masters/masters.h"
#include "store/dict.h"
#include "ui/centre.h"
#include "ui/keys.h"

namespace tamarind {

using forms::Form;
using forms::Member;
using ui::entry;
using ui::text;

namespace {

constexpr int kBlackOnGrey = 0x70;

// A framed form: the box fills the window, the title sits in the top border and the message line is a
// 30-character string centred in the bottom border.
ui::ScreenDef framed(int rows, int cols, int row, int col, const char* title, bool message = true) {
  ui::ScreenDef def{.rows = rows, .cols = cols, .row = row, .col = col, .attr = kBlackOnGrey};
  def.add(ui::box(1, 1, rows, cols, kBlackOnGrey, title));
  if (message) def.add(ui::string(rows, ui::centred_start(30, cols), 30));
  return def;
}

template <std::size_t N>
void copy(store::Str<N>& to, const store::Str<N>& from) {
  to = from;
}

// A code that must name a record of a look-up file: blank or found is accepted; otherwise the file's
// table opens as a chooser and a choice replaces the code; without a choice the cursor stays.
template <std::size_t N, std::size_t M>
void look_up(Form& form, int field, store::Str<N>& code, store::File& file, const store::Key& key,
             store::Str<M>& key_code, void (*table)()) {
  if (code.blank()) return;
  store::CLEAR_RECORD(file);
  key_code = code.trimmed();
  store::GET(file, key);
  if (store::ERROR_CODE() != store::err::kRecordNotFound) return;  // found (a record another station holds exists too)
  if (forms::choose(table)) {
    code = key_code.trimmed();
    form.show();
  } else {
    form.stay(field, false);
  }
}

}  // namespace

// ---- CUST_EDT: the customer form ----
void CUST_EDT() {
  enum {
    CODE = 1, CONTACT, NAME, ADR1, ADR2, ADR3, SHPNAME, SHPADR1, SHPADR2, SHPADR3, TAX_EXEMPT, TAX_STOP,
    TERMS, PHONE, EXTENSION, PREFIX, SUFFIX
  };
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
      .add(ui::display(12, 22, "@s2", CUS::TAXSTATE))
      .add(ui::display(12, 26, "@n-8.4", CUS::TAXRATE))
      .add(text(13, 3, "Credit Terms"))
      .add(text(14, 3, "Phone #"))
      .add(text(14, 38, "Ext"))
      .add(text(15, 3, "Dial Out Prefix"))
      .add(text(15, 28, "Suffix"))
      .add(text(17, 3, "This Customer owes us $"))
      .add(ui::display(17, 27, "@n-11.2", CUS::OWES_US))
      .add(text(19, 3, "Press The"))
      .add(text(19, 13, "F5", 0x7F))
      .add(text(19, 16, "Key to Dial Customer"));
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
  m.keys = {ui::key::f(5)};
  m.kept = {forms::field_of(CUSTOMER, &CUS::OWES_US)};  // the balance is the A/R report's alone
  m.rule = [](Form& f, int field) {
    switch (field) {
      case NAME: copy(CUS::SHPNAME, CUS::NAME); break;
      case ADR1: copy(CUS::SHPADR1, CUS::ADR1); break;
      case ADR2: copy(CUS::SHPADR2, CUS::ADR2); break;
      case ADR3: copy(CUS::SHPADR3, CUS::ADR3); break;
      case TAX_STOP: {
        // the tax table opens at the customer's state
        store::CLEAR_RECORD(TAXRATE);
        TAX::STATE = CUS::TAXSTATE.trimmed();
        TAX::RATE = CUS::TAXRATE.get();
        store::GET(TAXRATE, TAX::TAXRATE);
        if (store::ERROR_CODE() != 0) {
          TAX::STATE = CUS::TAXSTATE.trimmed();
          TAX::RATE = CUS::TAXRATE.get();
        }
        if (forms::choose(forms::choosers().tax)) {
          CUS::TAXSTATE = TAX::STATE;
          CUS::TAXRATE = TAX::RATE;
        } else {
          f.stay(TAX_EXEMPT, false);
        }
        return;
      }
      default: return;
    }
    f.show();
  };
  m.on_key = [](Form& f, int) {  // F5: dial the customer
    ui::Window& w = f.window();
    w.copy_all();
    const std::string number = dial_text();
    DIAL(number, MAS::COM_PORT.get());
    w.select(w.field());
  };
  forms::run(m);
}

// ---- PROD_EDT: the inventory form ----
void PROD_EDT() {
  enum {
    CODE = 1, DESC, PRICE, UNIT_MEASURE, OUR_COST, SUPPLIER_F, SUPPLIER2_F, QTY_ON_ORD, QTY_ON_HAND,
    REORDER_LVL, CATAGORY_F, TAXABLE, DISCOUNTS
  };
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
        if (q < -999999 || q > 999999) f.stay(field);
        break;
      }
      default:
        break;
    }
  };
  forms::run(m);
}

// ---- ADD_SALESMAN ----
void ADD_SALESMAN() {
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
  forms::run(m);
}

// ---- SUP_FORM ----
void SUP_FORM() {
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
  forms::run(m);
}

// ---- TAX_ADD: the key is state and rate together, so the check waits for the rate ----
void TAX_ADD() {
  enum { STATE = 1, DESCRIPTION, RATE };
  Member m{.file = TAXRATE,
           .listed_by = &TAX::TAXRATE,
           .dup_key = &TAX::TAXRATE,
           .dup_field = RATE,
           .key_field = STATE,
           .screen = framed(10, 40, 7, 21, "State & Tax Rate"),
           .fields = {}};
  m.screen.add(ui::box(2, 3, 8, 38, kBlackOnGrey, "Ex 6% = .06"))
      .add(text(4, 5, "State"))
      .add(text(5, 5, "State Name"))
      .add(text(6, 5, "Tax Rate"));
  m.fields = {entry(4, 17, "@s2", TAX::STATE), entry(5, 17, "@s15", TAX::DESCRIPTION),
              entry(6, 17, "@n8.4", TAX::RATE)};
  m.message_string = 1;
  m.pause_row = 9, m.pause_col = 2;
  forms::run(m);
}

// ---- DISC_FORM: saving the table restarts the main menu ----
void DISC_FORM() {
  // 72 columns: the second note line is 68 characters long
  Member m{.file = DISCOUNT, .screen = framed(17, 72, 4, 5, "Discount", false), .fields = {}};
  m.screen.add(ui::box(2, 3, 10, 70, kBlackOnGrey, "Discount Table"));
  store::Dec<9, 2>* amounts[] = {&DIS::BEG_AMT1, &DIS::BEG_AMT2, &DIS::BEG_AMT3,
                                 &DIS::BEG_AMT4, &DIS::BEG_AMT5, &DIS::BEG_AMT6};
  store::Dec<5, 4>* rates[] = {&DIS::DISC_PCT1, &DIS::DISC_PCT2, &DIS::DISC_PCT3,
                               &DIS::DISC_PCT4, &DIS::DISC_PCT5, &DIS::DISC_PCT6};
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
    if (op != kDelete) throw RestartMain{};
  };
  forms::run(m);
}

// ---- CATAGORY_FRM ----
void CATAGORY_FRM() {
  Member m{.file = CATAGORY,
           .listed_by = &CAT::CATAGORY_KEY,
           .dup_key = &CAT::CATAGORY_KEY,
           .screen = framed(5, 40, 9, 21, "Category"),
           .fields = {}};
  m.screen.add(text(3, 4, "Category"));
  m.fields = {entry(3, 16, "@s15", CAT::CATAGORY)};
  m.message_string = 1;
  m.pause_row = 4, m.pause_col = 2;
  forms::run(m);
}

}  // namespace tamarind
