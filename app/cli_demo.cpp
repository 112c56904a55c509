// `tamarind demo DIR [--as-of DATE]`: a new data directory holding a small company to try the program on.
//
// Everything is made from fixed tables and one fixed sequence of pseudo-random numbers, so the same as-of
// date always gives the same files; the dates lie in the two months before it (and a balance carried from
// a period closed three months before), so every report and the aging have something to show. Records are
// written through the file services as a station writes them; the invoices carry the totals the invoice
// arithmetic gives their lines, the products' stock is lowered by what the lines shipped, the older invoices
// and payments are posted to the journal and the balances are those the A/R report would store.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>
#include <string>
#include <system_error>
#include <vector>

#include "app/cli.h"
#include "billing/header_write.h"
#include "billing/invoice_totals.h"
#include "receivables/ar.h"
#include "store/dict.h"

namespace tamarind::cli {
namespace {

// Makes a small company's data directory by writing records through the store's services.
// demo_command() creates the files and opens them shared, then masters() writes the tables that
// business() draws on for invoices, payments and journal entries, and company() comes last because
// it stores the next free invoice number. Each file has one global record buffer: a writer clears
// it, sets the fields and calls add(), or changes a record it has just read and calls put(). A
// single Dice makes the choices, so the order of the draws is part of the result. A store failure
// is thrown as Stopped in the record writers and returned as a status while the files are created.
constexpr std::string_view kUsage =
    "usage: tamarind demo DIR [--as-of DATE]\n"
    "  Makes the new data directory DIR (it must not exist, or be empty) holding a small company: the\n"
    "  company record, tax rates, a discount table, suppliers, categories, forty products, salesmen,\n"
    "  thirty customers, two months of product and service invoices and payments before DATE (YYYY-MM-DD,\n"
    "  default today), the older ones posted to A/R. The same DATE always gives the same files.\n"
    "  Then: tamarind --data DIR\n";

using store::Decimal;

// A small fixed sequence of pseudo-random numbers (a linear congruential generator).
class Dice {
 public:
  // n must be above zero. The state wraps modulo 2^64, as unsigned arithmetic does, and the shift
  // drops the low 33 bits, because the low bits of such a generator repeat after short periods.
  int roll(int n) {  // 0 .. n-1
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return int((state_ >> 33) % std::uint64_t(n));
  }
  // True for rolls below percent: 15 holds for 0 to 14. It uses up one draw either way.
  bool chance(int percent) { return roll(100) < percent; }

 private:
  // A fixed start, never taken from the clock: this is what makes the same date give the same
  // files.
  std::uint64_t state_ = 20240601;
};

// Takes the parsed number without looking whether there is one, so the text must be a valid
// decimal, as the literals in these tables are.
Decimal money(const char* text) { return *Decimal::parse(text); }

// The store reports through ERROR_CODE(), so it is asked after each record; a failure leaves the
// whole demo by exception instead of going on with a gap.
void add(store::File& f) {
  store::ADD(f);
  if (store::ERROR_CODE()) throw Stopped("demo: cannot add to " + f.base() + ": " + store::ERROR_TEXT());
}
// Rewrites the record last read from f, so a GET or NEXT on the same file has to come before it.
void put(store::File& f) {
  store::PUT(f);
  if (store::ERROR_CODE()) throw Stopped("demo: cannot write " + f.base() + ": " + store::ERROR_TEXT());
}

// ---- the master files ----

struct TaxRow {
  // Amounts and rates are kept as text and go through money(), which spares them the rounding of a
  // binary float: 0.08875 stays exactly that.
  const char *state, *name, *rate;
};
// Customers refer to these rows by position, so new ones belong at the end. Rows 0 and 5 share the
// state NY and differ in rate.
constexpr TaxRow kTaxes[] = {
    {"NY", "New York", "0.0800"},    {"NJ", "New Jersey", "0.0663"}, {"CT", "Connecticut", "0.0635"},
    {"PA", "Pennsylvania", "0.0600"}, {"MA", "Massachusetts", "0.0625"},
    {"NY", "New York City", "0.08875"},
};

struct SupplierRow {
  const char *code, *name, *adr1, *adr2, *phone;
};
// Runs parallel to kCategories: the supplier at an index is the main one for the products of the
// category at that index.
constexpr SupplierRow kSuppliers[] = {
    {"NORTHMILL", "Northmill Fasteners Co.", "410 Foundry Lane", "Troy, NY 12180", "(518)555-0141"},
    {"BLUEWIRE", "Bluewire Electric Supply", "88 Dynamo Street", "Newark, NJ 07102", "(973)555-0172"},
    {"RIVERPIPE", "River Pipe & Valve", "1200 Canal Road", "Camden, NJ 08102", "(856)555-0110"},
    {"OAKCOAT", "Oakcoat Paints", "7 Linden Court", "Hartford, CT 06103", "(860)555-0193"},
    {"STEELHAND", "Steelhand Tool Works", "56 Anvil Way", "Allentown, PA 18101", "(610)555-0128"},
    {"GREENYARD", "Greenyard Garden Goods", "3 Orchard Row", "Worcester, MA 01608", "(508)555-0155"},
};

constexpr const char* kCategories[] = {"FASTENERS", "ELECTRICAL", "PLUMBING", "PAINT", "HAND TOOLS", "GARDEN"};

struct ProductRow {
  const char *code, *desc, *price, *cost, *unit;
  int category;  // index into kCategories (and the supplier of the same index)
  // A stock below the reorder level makes masters() record goods on order as well.
  int stock, reorder;
  bool taxable, discounts;
};
// The number of rows and their order feed the dice: adding or moving a product changes the
// invoices generated.
constexpr ProductRow kProducts[] = {
    {"FA-100", "Wood screws #8 x 1in", "4.95", "2.10", "BX", 0, 180, 40, true, true},
    {"FA-110", "Wood screws #10 x 2in", "6.49", "2.95", "BX", 0, 150, 40, true, true},
    {"FA-120", "Machine bolts 1/4x2", "8.25", "3.80", "BX", 0, 90, 30, true, true},
    {"FA-130", "Hex nuts 1/4in", "3.15", "1.20", "BX", 0, 200, 50, true, true},
    {"FA-140", "Flat washers 1/4in", "2.75", "0.95", "BX", 0, 35, 50, true, true},
    {"FA-150", "Drywall anchors", "5.60", "2.25", "PK", 0, 120, 30, true, false},
    {"FA-160", "Lag screws 3/8x4", "12.40", "5.70", "BX", 0, 60, 20, true, true},
    {"EL-200", "Duplex outlet 15A", "1.89", "0.72", "EA", 1, 300, 60, true, true},
    {"EL-210", "Single pole switch", "2.29", "0.88", "EA", 1, 260, 60, true, true},
    {"EL-220", "Wire 12/2 NM 250ft", "98.50", "61.00", "RL", 1, 24, 10, true, false},
    {"EL-230", "Wire nuts assorted", "4.10", "1.45", "PK", 1, 140, 30, true, true},
    {"EL-240", "LED bulb 60W eq.", "3.99", "1.60", "EA", 1, 8, 40, true, true},
    {"EL-250", "Breaker 20A single", "9.75", "4.90", "EA", 1, 45, 15, true, false},
    {"EL-260", "Extension cord 25ft", "14.99", "6.80", "EA", 1, 30, 10, true, true},
    {"PL-300", "Copper pipe 1/2in 10ft", "21.40", "13.20", "EA", 2, 70, 20, true, false},
    {"PL-310", "Copper elbow 1/2in", "1.15", "0.41", "EA", 2, 400, 80, true, true},
    {"PL-320", "Ball valve 3/4in", "16.80", "8.10", "EA", 2, 40, 15, true, true},
    {"PL-330", "PVC cement 8oz", "6.25", "2.60", "CN", 2, 55, 20, true, false},
    {"PL-340", "Plumber tape", "1.49", "0.40", "RL", 2, 12, 50, true, true},
    {"PL-350", "Sink trap kit", "11.95", "5.30", "EA", 2, 26, 10, true, true},
    {"PA-400", "Interior latex white", "28.95", "15.40", "GL", 3, 48, 15, true, true},
    {"PA-410", "Exterior satin gray", "34.50", "19.75", "GL", 3, 30, 12, true, true},
    {"PA-420", "Primer sealer", "22.10", "11.60", "GL", 3, 40, 12, true, true},
    {"PA-430", "Roller cover 9in", "4.75", "1.90", "EA", 3, 90, 25, true, true},
    {"PA-440", "Brush 2in angled", "7.95", "3.10", "EA", 3, 5, 20, true, false},
    {"PA-450", "Drop cloth 9x12", "9.49", "3.95", "EA", 3, 60, 15, true, true},
    {"PA-460", "Painters tape 1.5in", "5.25", "2.05", "RL", 3, 110, 30, true, true},
    {"HT-500", "Claw hammer 16oz", "18.95", "8.40", "EA", 4, 35, 10, true, false},
    {"HT-510", "Screwdriver set 6pc", "24.50", "11.00", "ST", 4, 28, 8, true, false},
    {"HT-520", "Tape measure 25ft", "12.75", "5.60", "EA", 4, 50, 15, true, true},
    {"HT-530", "Utility knife", "8.49", "3.20", "EA", 4, 70, 20, true, true},
    {"HT-540", "Adjustable wrench 10in", "16.25", "7.30", "EA", 4, 4, 10, true, false},
    {"HT-550", "Level 24in", "21.99", "9.80", "EA", 4, 22, 8, true, false},
    {"HT-560", "Hacksaw", "13.40", "5.90", "EA", 4, 18, 6, true, true},
    {"GA-600", "Garden hose 50ft", "29.95", "14.20", "EA", 5, 40, 10, true, true},
    {"GA-610", "Potting soil 40lb", "9.25", "4.10", "BG", 5, 80, 25, true, false},
    {"GA-620", "Grass seed 5lb", "19.50", "9.40", "BG", 5, 36, 12, false, true},
    {"GA-630", "Pruning shears", "15.75", "6.90", "EA", 5, 25, 8, true, true},
    {"GA-640", "Vegetable seeds pack", "2.49", "0.80", "PK", 5, 150, 40, false, false},
    {"GA-650", "Wheelbarrow 6cuft", "89.00", "52.00", "EA", 5, 6, 3, true, false},
};

struct SalesmanRow {
  const char *code, *name, *adr1, *adr2, *phone, *ss, *commission;
};
// Customers are dealt out over these rows in turn, by position.
constexpr SalesmanRow kSalesmen[] = {
    {"ANNA", "Anna Whitfield", "14 Spruce Street", "Albany, NY 12203", "(518)555-0111", "123-45-0001", "0.05000"},
    {"BRUNO", "Bruno Castellan", "220 Market Street", "Trenton, NJ 08608", "(609)555-0122", "123-45-0002",
     "0.04500"},
    {"CLARA", "Clara Mendoza", "9 Elm Terrace", "New Haven, CT 06511", "(203)555-0133", "123-45-0003", "0.06000"},
    {"DESMOND", "Desmond Okafor", "41 Ridge Avenue", "Scranton, PA 18503", "(570)555-0144", "123-45-0004",
     "0.05500"},
};

struct CustomerRow {
  const char *code, *name, *adr1, *adr2, *contact, *phone, *terms;
  int tax;  // index into kTaxes, -1 for none (tax exempt)
};
// Position matters here: it decides the salesman and which customers start with an old balance,
// and the number of rows bounds the draw that picks an invoice's customer. Terms of COD make a
// payment cash instead of a numbered check.
constexpr CustomerRow kCustomers[] = {
    {"ABBOT", "Abbot Home Repairs", "12 Miller Road", "Albany, NY 12205", "Ray Abbot", "(518)555-1201", "NET 30", 0},
    {"ALDER", "Alder Street Hardware", "301 Alder Street", "Trenton, NJ 08611", "June Park", "(609)555-1202", "NET 30", 1},
    {"BAYVW", "Bayview Marina", "2 Harbor Drive", "Mystic, CT 06355", "Tom Reyes", "(860)555-1203", "NET 15", 2},
    {"BIRCH", "Birchwood Builders", "77 Timber Lane", "Reading, PA 19601", "Sam Birch", "(610)555-1204", "NET 30", 3},
    {"BRKSD", "Brookside Apartments", "450 Brook Avenue", "Springfield, MA 01103", "Lena Cho", "(413)555-1205", "NET 30", 4},
    {"CEDAR", "Cedar Hill School", "1 School Street", "Troy, NY 12180", "Dana Wells", "(518)555-1206", "NET 45", -1},
    {"CHERY", "Cherry Lane Cafe", "18 Cherry Lane", "Hoboken, NJ 07030", "Mia Grant", "(201)555-1207", "COD", 1},
    {"CLOVR", "Clover Landscaping", "903 Meadow Road", "Danbury, CT 06810", "Ed Quinn", "(203)555-1208", "NET 30", 2},
    {"CREST", "Crestline Property Mgmt", "60 Summit Plaza", "Allentown, PA 18102", "Pat Nolan", "(610)555-1209", "NET 30", 3},
    {"DELTA", "Delta Plumbing Services", "5 Delta Court", "Worcester, MA 01604", "Gus Delano", "(508)555-1210", "NET 15", 4},
    {"DUNES", "Dunes Beach Rentals", "1 Shore Road", "Long Branch, NJ 07740", "Kim Dunn", "(732)555-1211", "NET 30", 1},
    {"EAGLE", "Eagle Electric", "270 Power Street", "Schenectady, NY 12305", "Al Eagan", "(518)555-1212", "NET 30", 0},
    {"ELMWD", "Elmwood Church", "400 Elm Street", "Hartford, CT 06106", "Rev. Lowe", "(860)555-1213", "NET 30", -1},
    {"FAIRF", "Fairfield Farms", "RR 2 Box 14", "Lancaster, PA 17601", "Ben Fair", "(717)555-1214", "NET 60", 3},
    {"FERNS", "Ferns & Fronds Nursery", "88 Garden Way", "Amherst, MA 01002", "Ivy Stone", "(413)555-1215", "NET 30", 4},
    {"GLENN", "Glenn Auto Body", "15 Garage Row", "Yonkers, NY 10701", "Hal Glenn", "(914)555-1216", "NET 30", 5},
    {"GRNLF", "Greenleaf Condos", "230 Leaf Drive", "Edison, NJ 08817", "Rosa Vega", "(732)555-1217", "NET 30", 1},
    {"HARBR", "Harbor Seafood", "9 Pier Street", "New London, CT 06320", "Otto Berg", "(860)555-1218", "COD", 2},
    {"HILLS", "Hillside Motel", "1150 Route 22", "Bethlehem, PA 18015", "Nina Hill", "(610)555-1219", "NET 30", 3},
    {"IRONW", "Ironworks Gym", "42 Forge Street", "Lowell, MA 01852", "Max Iron", "(978)555-1220", "NET 15", 4},
    {"JUNIP", "Juniper Dental", "600 Main Street", "White Plains, NY 10601", "Dr. Juni", "(914)555-1221", "NET 30", 0},
    {"KESTR", "Kestrel Woodworks", "3 Mill Pond Road", "Morristown, NJ 07960", "Kurt Stahl", "(973)555-1222", "NET 30", 1},
    {"LAKES", "Lakeside Camp", "Lake Road", "Litchfield, CT 06759", "Amy Lake", "(860)555-1223", "NET 45", 2},
    {"MAPLE", "Maple Grove Bakery", "25 Maple Avenue", "York, PA 17401", "Sue Maple", "(717)555-1224", "COD", 3},
    {"NORTH", "Northside Library", "100 Library Lane", "Salem, MA 01970", "Ian Reed", "(978)555-1225", "NET 30", -1},
    {"OLIVE", "Olive Tree Restaurant", "77 Olive Street", "Brooklyn, NY 11201", "Leo Olivo", "(718)555-1226", "NET 15", 5},
    {"PINES", "Pines Golf Club", "1 Fairway Drive", "Princeton, NJ 08540", "Gary Pine", "(609)555-1227", "NET 30", 1},
    {"QUAIL", "Quail Ridge Kennels", "19 Ridge Road", "Norwalk, CT 06850", "Fay Quail", "(203)555-1228", "NET 30", 2},
    {"RIVER", "Riverbend Marina", "4 River Road", "Harrisburg, PA 17101", "Rob Bend", "(717)555-1229", "NET 30", 3},
    {"SUMMT", "Summit Realty", "500 Summit Avenue", "Boston, MA 02116", "Tess Sum", "(617)555-1230", "NET 30", 4},
};

// next_number is the first number no demo invoice has, so this can be written only after
// business() has returned it.
void company(std::int32_t next_number) {
  store::CLEAR_RECORD(MASTER);
  MAS::COMPANY = "Lantern Hill Supply";
  MAS::ADR1 = "1402 Commerce Street";
  MAS::ADR2 = "Kingston, NY 12401";
  MAS::ADR3 = "";
  MAS::PHONE = "(845)555-0100";
  MAS::FAX = "(845)555-0101";
  MAS::STINVNO = Decimal(next_number);
  MAS::PRENAME = "NO";
  MAS::INV_TYPE = "PLAIN-PAPER";
  MAS::LASTLINE = "Thank you for your business - questions? call (845)555-0100";
  MAS::LASTLINEPROD = "Prices subject to change without notice";
  MAS::COM_PORT = 0;
  add(MASTER);
}

// Has to run before business(), which reads the discount table back and looks products up by their
// key.
void masters() {
  for (const TaxRow& t : kTaxes) {
    store::CLEAR_RECORD(TAXRATE);
    TAX::STATE = t.state;
    TAX::DESCRIPTION = t.name;
    TAX::RATE = money(t.rate);
    add(TAXRATE);
  }
  store::CLEAR_RECORD(DISCOUNT);
  // Pairs of rate and the amount it starts from, in rising order.
  const char* tiers[6][2] = {{"0.0200", "250.00"},  {"0.0300", "500.00"},  {"0.0500", "1000.00"},
                             {"0.0600", "2500.00"}, {"0.0800", "5000.00"}, {"0.1000", "10000.00"}};
  // Pointers to the numbered fields let one loop fill them: i = 2 puts 0.0500 in DISC_PCT3 and
  // 1000.00 in BEG_AMT3.
  store::Dec<5, 4>* rates[] = {&DIS::DISC_PCT1, &DIS::DISC_PCT2, &DIS::DISC_PCT3,
                               &DIS::DISC_PCT4, &DIS::DISC_PCT5, &DIS::DISC_PCT6};
  store::Dec<9, 2>* from[] = {&DIS::BEG_AMT1, &DIS::BEG_AMT2, &DIS::BEG_AMT3,
                              &DIS::BEG_AMT4, &DIS::BEG_AMT5, &DIS::BEG_AMT6};
  for (int i = 0; i < 6; ++i) {
    *rates[i] = money(tiers[i][0]);
    *from[i] = money(tiers[i][1]);
  }
  add(DISCOUNT);
  for (const SupplierRow& s : kSuppliers) {
    store::CLEAR_RECORD(SUPPLIER);
    SUP::CODE = s.code;
    SUP::NAME = s.name;
    SUP::ADR1 = s.adr1;
    SUP::ADR2 = s.adr2;
    SUP::PHONE = s.phone;
    add(SUPPLIER);
  }
  for (const char* c : kCategories) {
    store::CLEAR_RECORD(CATAGORY);
    CAT::CATAGORY = c;
    add(CATAGORY);
  }
  const int nsup = int(std::size(kSuppliers));
  for (const ProductRow& p : kProducts) {
    // The buffer still holds the previous product; clearing it keeps old values out of fields not
    // set below.
    store::CLEAR_RECORD(PRODUCTS);
    PRO::CODE = p.code;
    PRO::DESC = p.desc;
    PRO::PRICE = money(p.price);
    PRO::OUR_COST = money(p.cost);
    PRO::UNIT_MEASURE = p.unit;
    PRO::CATAGORY = kCategories[p.category];
    PRO::SUPPLIER = kSuppliers[p.category].code;
    // The second source is the next supplier, wrapping at the end: category 5 gives (5 + 1) % 6 =
    // 0, the first row.
    PRO::SUPPLIER2 = kSuppliers[(p.category + 1) % nsup].code;
    PRO::QTY_ON_HAND = Decimal(p.stock);
    // Twice the reorder level is on order when stock is short: EL-240 has 8 against a level of 40,
    // so 80; FA-100 has 180 against 40, so none.
    PRO::QTY_ON_ORD = Decimal(p.stock < p.reorder ? p.reorder * 2 : 0);
    PRO::REORDER_LVL = Decimal(p.reorder);
    PRO::TAXABLE = p.taxable ? "YES" : "NO";
    PRO::DISCOUNTS = p.discounts ? "YES" : "NO";
    add(PRODUCTS);
  }
  for (const SalesmanRow& s : kSalesmen) {
    store::CLEAR_RECORD(SALESMAN);
    SAL::SALES_CODE = s.code;
    SAL::SALESMAN = s.name;
    SAL::ADR1 = s.adr1;
    SAL::ADR2 = s.adr2;
    SAL::PHONE = s.phone;
    SAL::SS_NUMBER = s.ss;
    SAL::COMMISION = money(s.commission);
    add(SALESMAN);
  }
  for (const CustomerRow& c : kCustomers) {
    store::CLEAR_RECORD(CUSTOMER);
    CUS::CODE = c.code;
    CUS::NAME = c.name;
    CUS::ADR1 = c.adr1;
    CUS::ADR2 = c.adr2;
    // Goods go to the billing address: the shipping fields repeat the same name and lines.
    CUS::SHPNAME = c.name;
    CUS::SHPADR1 = c.adr1;
    CUS::SHPADR2 = c.adr2;
    CUS::CONTACT = c.contact;
    CUS::PHONE = c.phone;
    CUS::TERMS = c.terms;
    // A tax of -1 must not reach the table as an index. Such a customer gets an exemption number
    // made from the code ("EX-CEDAR"), and the tax fields stay as cleared.
    if (c.tax >= 0) {
      CUS::TAXSTATE = kTaxes[c.tax].state;
      CUS::TAXRATE = money(kTaxes[c.tax].rate);
    } else {
      CUS::TAX_EXEMPT = std::string("EX-") + c.code;
    }
    add(CUSTOMER);
  }
}

// ---- invoices, payments, the journal ----

struct Charge {
  std::string code;
  std::int32_t date;
  Decimal amount;
  std::string what;  // AR_:PMT_OR_CHG
};

// A journal entry, as posting writes it.
void journal(const std::string& code, std::int32_t date, const Decimal& amount, const std::string& what) {
  // Used for the balances carried forward; the entries of invoices and payments are built by
  // receivables in post().
  store::CLEAR_RECORD(AR_DET);
  AR_::CODE = code;
  AR_::DATE = date;
  AR_::AMOUNT = amount;
  AR_::PMT_OR_CHG = what;
  add(AR_DET);
}

const CustomerRow& customer_row(const std::string& code) {
  for (const CustomerRow& c : kCustomers)
    if (code == c.code) return c;
  // A reference has to refer to something, so an unknown code yields the first row. The codes
  // passed in come from this same table.
  return kCustomers[0];
}

// Deals customers out in rotation: number 5 gets 5 % 4 = 1, BRUNO.
std::string salesman_for(int customer) { return kSalesmen[customer % int(std::size(kSalesmen))].code; }

// Only fills the INVHEAD buffer. The caller adds the totals and writes the record at its end, so
// nothing in between may clear or read INVHEAD.
void header_common(std::int32_t number, int customer, std::int32_t date) {
  const CustomerRow& c = kCustomers[customer];
  store::CLEAR_RECORD(INVHEAD);
  INV::INVNUMB = Decimal(number);
  INV::CODE = c.code;
  INV::BILLDATE = date;
  INV::SALESMAN = salesman_for(customer);
  // Made from the invoice number, without a draw: 1001 gives "PO-4001".
  INV::PURORD = "PO-" + std::to_string(number % 1000 + 4000);
  if (c.tax >= 0) {
    INV::TAXSTATE = kTaxes[c.tax].state;
    INV::TAXRATE = money(kTaxes[c.tax].rate);
  }
}

// A product invoice of a few lines; the stock goes down by what is shipped.
Decimal product_invoice(Dice& dice, std::int32_t number, int customer, std::int32_t date, const invoice::Tiers& tiers) {
  header_common(number, customer, date);
  INV::SERV_PROD = "P";
  // Shipped on the billing date or up to two days later.
  INV::SHIPDATE = date + dice.roll(3);
  const char* via[] = {"UPS GROUND", "OUR TRUCK", "CUSTOMER P/U", "FEDEX"};
  INV::SHPVIA = via[dice.roll(4)];
  invoice::Sums sums;
  const int lines = 1 + dice.roll(4);
  const int nprod = int(std::size(kProducts));
  int first = dice.roll(nprod);
  for (int l = 0; l < lines; ++l) {
    // Steps of 7 through forty products: 7 and 40 have no common factor, so the four lines at most
    // are different products. Starting at 38 they are 38, 5, 12 and 19.
    const ProductRow& p = kProducts[(first + l * 7) % nprod];
    // Judged by the starting stock in the table, not by what is left: well stocked goods sell up
    // to 40 at a time, others up to 8.
    const int ordered = 1 + dice.roll(p.stock > 100 ? 40 : 8);
    // Half is taken in whole units, so 7 ordered ships 3, and a single one ordered ships none.
    const int shipped = dice.chance(15) ? ordered / 2 : ordered;  // now and then short: a back order
    store::CLEAR_RECORD(PRODUCTS);
    PRO::CODE = p.code;
    // Brings in the stored record, for its price and its stock as earlier invoices left it. It
    // must stay current until put(PRODUCTS) below writes the lowered stock back.
    store::GET(PRODUCTS, PRO::KEY2);
    store::CLEAR_RECORD(BODY);
    BOD::INVNUMB = Decimal(number);
    BOD::PRODUCT = p.code;
    BOD::DESC = p.desc;
    BOD::PRICE = PRO::PRICE.get();
    BOD::QTYORD = Decimal(ordered);
    BOD::QTYSHP = Decimal(shipped);
    BOD::TAXABLE = p.taxable ? "YES" : "NO";
    BOD::MEASURE = p.unit;
    // Charged on the quantity shipped; what is back ordered adds nothing to the invoice.
    const invoice::LineAmounts a = invoice::line_amounts(Decimal(shipped), PRO::PRICE.get(), p.taxable, p.discounts);
    BOD::TAXABLE_TOT = a.taxable;
    BOD::NONTAX_TOT = a.nontax;
    BOD::SUB_2_DISC = a.sub_2_disc;
    add(BODY);
    sums += invoice::stored_amounts();
    PRO::QTY_ON_HAND = PRO::QTY_ON_HAND.get() - Decimal(shipped);
    put(PRODUCTS);
  }
  // Four invoices in ten or so carry freight, from 5.00 to 22.50 in steps of 2.50. The second draw
  // is made only when the first succeeds.
  const Decimal freight = dice.chance(40) ? Decimal::scaled(500 + 250 * dice.roll(8), 2) : Decimal();
  // Reads the tax rate that header_common() put in the header; for an exempt customer it is still
  // the cleared value.
  const invoice::Totals t = invoice::product_totals(sums, tiers, INV::TAXRATE.get(), freight);
  INV::TAXABLE = t.taxable;
  INV::NONTAXABLE = t.nontax;
  INV::SUB_2_DISC = t.sub_2_disc;
  INV::FREIGHT = t.freight;
  INV::DISC_RATE = t.disc_rate;
  INV::TAX = t.tax;
  INV::DISC_AMT = t.disc_amt;
  INV::TOTAL = t.total;
  // The header is written after its lines, since its totals are known only now.
  add(INVHEAD);
  // Returns the total as the header field holds it, so a payment in full matches the stored
  // invoice.
  return INV::TOTAL.get();
}

// A service invoice of one to three lines of work with its description.
Decimal service_invoice(Dice& dice, std::int32_t number, int customer, std::int32_t date) {
  header_common(number, customer, date);
  INV::SERV_PROD = "S";
  struct Work {
    const char* what;
    const char* rate;
    bool taxable;
  };
  const Work work[] = {{"Electrical repair, per hour", "65.00", false}, {"Plumbing service call", "85.00", false},
                       {"Painting labor, per hour", "45.00", false},    {"Delivery and setup", "35.00", true},
                       {"Small engine tune-up", "55.00", true},         {"Key cutting", "2.50", true}};
  const int nwork = int(std::size(work));
  Decimal taxable, nontax;
  const int lines = 1 + dice.roll(3);
  std::string memo;
  for (int l = 0; l < lines; ++l) {
    // Each line draws afresh, so the same work can appear twice on one invoice.
    const Work& w = work[dice.roll(nwork)];
    const Decimal hours = Decimal::scaled(50 * (1 + dice.roll(12)), 2);  // 0.50 to 6.00
    store::CLEAR_RECORD(SER_BODY);
    SER::INVNUMB = Decimal(number);
    SER::DESCRIPTION = w.what;
    SER::QTY_HOUR = hours;
    SER::RATE = money(w.rate);
    SER::TOTAL = SER::QTY_HOUR.get() * SER::RATE.get();
    SER::TAXABLE = w.taxable ? "Y" : "N";
    const Decimal amount = SER::QTY_HOUR.get() * SER::RATE.get();
    // The amount goes to one side and zero to the other, so the two sums never count a line twice:
    // 2.50 hours of electrical work at 65.00 puts 162.50 in the nontaxable total.
    SER::TAXABLE_TOT = w.taxable ? amount : Decimal();
    SER::NONTAX_TOT = w.taxable ? Decimal() : amount;
    add(SER_BODY);
    taxable += SER::TAXABLE_TOT.get();
    nontax += SER::NONTAX_TOT.get();
    std::string line = std::string(w.what) + ": " + hours.fixed(2) + " at " + w.rate;
    // Pads or cuts to exactly 74 characters: the memo has no line breaks, and the width alone
    // makes the next text start on a new line. At most three such lines and the closing one are
    // used.
    line.resize(74, ' ');
    memo += line;
  }
  // the work description: ten lines of 74 characters
  std::string last = "Work done on site as agreed with " + std::string(kCustomers[customer].contact) + ".";
  last.resize(74, ' ');
  memo += last;
  INV::MEMO = memo;
  // A service invoice has no freight and no discount tiers; those header fields stay as
  // header_common() cleared them.
  const invoice::ServiceTotals t = invoice::service_totals(taxable, nontax, INV::TAXRATE.get());
  INV::TAXABLE = t.taxable;
  INV::NONTAXABLE = t.nontax;
  INV::TAX = t.tax;
  INV::TOTAL = t.total;
  add(INVHEAD);
  return INV::TOTAL.get();
}

void payment(const std::string& code, std::int32_t date, const Decimal& amount, const std::string& check) {
  // The posted flag is left as cleared, which is how post() tells that the payment is still to be
  // taken.
  store::CLEAR_RECORD(PAYMENTS);
  PAY::CHECK = check;
  PAY::DATE = date;
  PAY::AMOUNT = amount;
  PAY::CODE = code;
  add(PAYMENTS);
}

// A sink that keeps nothing: the A/R report run below only for the balances it stores.
struct Discard : reports::Sink {
  // Reports success for each piece, so the report sees no failed write.
  bool write(std::string_view) override { return true; }
};

// Posts every invoice and payment dated up to `through` as posting does (their journal records as posting
// makes them, the posted flag), then runs the A/R report, which stores each customer's balance.
void post(std::int32_t through, std::int32_t as_of) {
  // Entries are collected as copies and written after both walks, so the journal holds the
  // invoices' entries first and then the payments'.
  std::vector<AR_::Record> entries;
  store::SET(INV::KEY3);
  for (store::NEXT(INVHEAD); store::ERROR_CODE() == 0; store::NEXT(INVHEAD)) {
    // Later invoices are left unposted on purpose, so the demo also has work waiting for a posting
    // run.
    if (INV::BILLDATE > through || !INV::POSTED.blank()) continue;
    entries.push_back(*receivables::journal_of_invoice());
    // Set straight to the finished mark. The check command reads "+" as a posting run that was cut
    // off, and that value is never written here.
    INV::POSTED = "*";
    put(INVHEAD);
  }
  store::SET(PAY::PAYCODE);
  for (store::NEXT(PAYMENTS); store::ERROR_CODE() == 0; store::NEXT(PAYMENTS)) {
    if (PAY::DATE > through || !PAY::POSTED.blank()) continue;
    entries.push_back(*receivables::journal_of_payment());
    PAY::POSTED = "*";
    put(PAYMENTS);
  }
  for (const AR_::Record& e : entries) {
    // The whole record is replaced, so there is nothing to clear first.
    AR_::RECORD = e;
    add(AR_DET);
  }
  // The environment keeps a pointer to this string, so it has to outlive the report run. The sink
  // made below ignores the name it is asked for.
  std::string name = "NUL";
  const reports::RunEnv quiet{&name, [](std::string_view, bool) { return std::make_unique<Discard>(); }, nullptr,
                              nullptr};
  // Runs after the entries are in the journal. A customer whose balance could not be stored would
  // leave the demo at odds with itself, so that stops it.
  if (!receivables::run_ar_report(quiet, as_of, false).not_stored.empty())
    throw Stopped("demo: a balance could not be stored");
}

std::int32_t business(std::int32_t as_of) {
  // One sequence serves the whole run: an extra draw anywhere changes every choice after it.
  Dice dice;
  store::CLEAR_RECORD(DISCOUNT);
  // Read by position: masters() adds a single discount record, and it is record 1.
  store::GET(DISCOUNT, 1);
  const invoice::Tiers tiers = invoice::tiers();

  // What a period closed three months ago carried forward.
  const std::int32_t closed = as_of - 95;
  // Every fourth customer starts with an old balance that varies with the position: customer 0
  // gets 25.00, customer 4 gets 2500 + 1375 * 4 = 8000 hundredths, or 80.00, and customer 8 gets
  // 38.75.
  const int ncust = int(std::size(kCustomers));
  for (int c = 0; c < ncust; c += 4)
    journal(kCustomers[c].code, closed, Decimal::scaled(2500 + 1375 * (c % 7), 2), "BALANCE FORRWARD");

  // Two months of invoices, a few a day on working days, and the payments of most of them.
  std::int32_t number = 1001;
  const std::int32_t start = as_of - 65;
  // What the payments need to know of an invoice, remembered here so that the headers need not be
  // read again.
  struct Open {
    std::string code;
    std::int32_t date;
    Decimal total;
  };
  std::vector<Open> open;
  for (std::int32_t day = start; day <= as_of; ++day) {
    if ((day % 7) == 2 || (day % 7) == 3) continue;  // a quiet weekend
    // None, one or two invoices that day.
    const int count = dice.roll(3);
    for (int k = 0; k < count; ++k) {
      const int customer = dice.roll(ncust);
      const bool service = dice.chance(20);
      const Decimal total = service ? service_invoice(dice, number, customer, day)
                                    : product_invoice(dice, number, customer, day, tiers);
      open.push_back(Open{kCustomers[customer].code, day, total});
      // Both kinds of invoice share one run of numbers without gaps, so the final value is the
      // next free number.
      ++number;
    }
  }
  // Payments: most invoices older than three weeks are paid 10 to 25 days after, some in part.
  int check = 2101;
  for (const Open& o : open) {
    // The age is tested first, so a recent invoice uses no draw. One exactly 21 days old may be
    // paid, and about a third of the old ones stay open.
    if (o.date > as_of - 21 || dice.chance(35)) continue;
    // Ten to 25 days later, but never after the as-of date: an invoice 21 days old drawn for 25
    // days is paid on that date itself.
    const std::int32_t paid_on = std::min(as_of, o.date + 10 + dice.roll(16));
    // One payment in five or so covers half. Half of an odd number of cents has three decimals,
    // hence the rounding.
    const Decimal amount = dice.chance(20) ? (o.total * Decimal::scaled(5, 1)).rounded(2) : o.total;
    const CustomerRow& c = customer_row(o.code);
    // Check numbers advance only for payments by check; a cash payment leaves no gap.
    payment(o.code, paid_on, amount, std::string(c.terms) == "COD" ? "Cash Pmt" : std::to_string(check++));
  }
  // A customer with no invoice paid ahead: a credit in the aging.
  for (const CustomerRow& c : kCustomers) {
    // Takes the first customer without an invoice and stops there; if each one has an invoice, no
    // such credit is made. Its date, 25 days back, lies before the posting limit, so it is posted
    // too.
    if (std::any_of(open.begin(), open.end(), [&](const Open& o) { return o.code == c.code; })) continue;
    payment(c.code, as_of - 25, money("150.00"), std::to_string(check++));
    break;
  }
  post(as_of - 21, as_of);
  return number;
}

// A word as a shell takes it: as it is when it holds nothing the shell would read, else in single quotes.
std::string shell_word(const std::string& word) {
  // An empty word is quoted, or the shell would drop it. The test of c comes before strchr(),
  // which would find a zero character at the end of the list and call it plain.
  const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || (c && std::strchr("_./+-=:,@%", c));
  });
  if (plain) return word;
  std::string quoted = "'";
  // A single quote cannot stand inside single quotes, so it closes them, adds an escaped quote and
  // opens them again: it's becomes 'it'\''s'.
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The program as it can be typed in `cwd`: "tamarind" when the PATH finds this very binary, else the path of
// the binary running (relative when it lies beneath cwd).
std::string program_command(const std::filesystem::path& cwd, const char* path_variable) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // The link leads to the binary that is running, however it was started. Where it cannot be read,
  // the plain name is the best advice left.
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return "tamarind";
  for (std::string_view dirs = path_variable ? path_variable : ""; !dirs.empty();) {
    const std::size_t colon = dirs.find(':');
    const fs::path dir(std::string(dirs.substr(0, colon)));
    // Cuts off the entry just taken; when no colon is left the rest becomes empty, which ends the
    // loop.
    dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
    std::error_code e;
    // Relative entries are passed over, since what they find depends on where the user stands.
    // equivalent() compares the files and not their spelling, so a link in a PATH directory
    // counts; a missing file gives an error in e and false.
    if (dir.is_absolute() && fs::equivalent(dir / "tamarind", self, e)) return "tamarind";
  }
  const fs::path below = self.lexically_relative(cwd);
  // A path that has to climb out of cwd is shown in full instead.
  if (below.empty() || *below.begin() == "..") return shell_word(self.string());
  // A bare file name gets "./", because a shell would look it up in the PATH: /work/build/tamarind
  // is "build/tamarind" from /work and "./tamarind" from /work/build.
  return shell_word(below.has_parent_path() ? below.string() : "./" + below.string());
}

// True at the first entry of any name, not just a data file, so the demo never mixes its files
// with others.
bool holds_data_files(const std::filesystem::path& dir) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    (void)e;
    return true;
  }
  return false;
}

}  // namespace

int demo_command(int argc, char** argv) {
  const Args args(argc, argv, {"--as-of"}, {"--help", "-h"});
  if (args.has("--help") || args.has("-h")) {
    // fputs() needs a terminated string, which a string_view does not promise; it holds here
    // because kUsage views a whole literal.
    std::fputs(kUsage.data(), stdout);
    return 0;
  }
  if (!args.error.empty()) return usage_error("demo", args.error);
  if (args.operands.size() != 1) return usage_error("demo", "one directory is needed");
  std::int32_t as_of = store::today();
  if (auto v = args.value("--as-of")) {
    const auto d = parse_date(*v);
    if (!d) return usage_error("demo", "--as-of: '" + *v + "' is not a date (YYYY-MM-DD)");
    as_of = *d;
  }
  const std::filesystem::path dir = args.operands[0];
  std::error_code ec;
  // An existing directory is accepted only when empty; otherwise it is made, with any parents that
  // are missing.
  if (std::filesystem::exists(dir, ec)) {
    if (!std::filesystem::is_directory(dir, ec)) return fail("demo", dir.string() + " is not a directory");
    if (holds_data_files(dir))
      return fail("demo", dir.string() + " is not empty: the demo makes a new data directory");
  } else if (!std::filesystem::create_directories(dir, ec) || ec) {
    return fail("demo", "cannot make " + dir.string() + ": " + ec.message());
  }
  // Worked out before the directory changes: the advice printed at the end is for the place where
  // the user typed the command.
  const std::string command = program_command(std::filesystem::current_path(ec), std::getenv("PATH"));
  std::string error;
  if (!enter_data_dir(dir.string(), &error)) return fail("demo", error);

  // Each file is created, closed and opened again shared, the way a station has it, before any
  // record is written. The data directory is already the current one.
  for (store::File* f : store::all_files()) {
    store::CREATE(*f);
    if (store::ERROR_CODE()) return fail("demo", "cannot create " + f->path() + ": " + store::ERROR_TEXT());
    store::CLOSE(*f);
    store::SHARE(*f);
    if (store::ERROR_CODE()) return fail("demo", "cannot open " + f->path() + ": " + store::ERROR_TEXT());
  }
  // The order is fixed: business() reads what masters() wrote, and company() needs the number
  // business() returns.
  masters();
  const std::int32_t next = business(as_of);
  company(next);
  // Closed here, before success is announced, and not left to the scope in dispatch(), which would
  // do it after the message.
  close_files();
  // Invoice numbers begin at 1001, so next - 1001 is how many were made: a next of 1045 means 44.
  // The directory is printed as it was typed, which fits the place the user is still in.
  std::printf("made the demo company in %s: %zu customers, %zu products, %d invoices\n"
              "try it: %s --data %s\n",
              dir.string().c_str(), std::size(kCustomers), std::size(kProducts), int(next - 1001),
              command.c_str(), shell_word(dir.string()).c_str());
  return 0;
}

}  // namespace tamarind::cli
