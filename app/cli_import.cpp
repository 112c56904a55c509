// `tamarind import KIND FILE.csv [--data DIR] [--dry-run]`: master records from a spreadsheet.
//
// The header row names the columns: the fields of the kind's record without their prefix, in any case and
// order. Every row is checked before anything is written, by the rules the kind's update form applies: the
// form's pictures (a text no longer than its entry, a number that fits its picture, a telephone number in
// its pattern), the menus' choices, the form's own ranges and look-ups, and a key value that is neither
// blank nor a duplicate of a stored record or of an earlier row. One bad row and nothing is written. A good
// file is then added as one change of the data file (store::add_all): the checks read as one station among
// others, and only the writing holds the file's lock; an import killed at any moment leaves every record or
// none, and the next station to open the file (start-up, the next import, check --repair) settles it.
// The CSV a listing gives (tamarind report ... --format csv) imports back as it is.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli.h"
#include "common/globals.h"
#include "masters/form.h"
#include "output/csv.h"
#include "store/dict.h"
#include "ui/cp437.h"
#include "ui/picture.h"

namespace tamarind::cli {
namespace {

using store::Decimal;

constexpr std::string_view kUsage =
    "usage: tamarind import KIND FILE.csv [--data DIR] [--dry-run]\n"
    "  Adds the records of a CSV file (FILE.csv, or - for standard input) to the data files, as one\n"
    "  station among others. KIND is customers, products, suppliers, salesmen, categories or taxrates.\n"
    "  The header row names the columns: the record's field names without prefix, in any case (CODE,\n"
    "  NAME, ...); a column left out is blank, as the form leaves it (YES/NO fields take the form's\n"
    "  first choice, a customer's ship-to address the bill-to address). Every row is first checked\n"
    "  against the rules of the kind's form; rows are numbered as a spreadsheet numbers them (the\n"
    "  header is row 1). If any row is wrong, each fault is reported and nothing is written. The\n"
    "  records are then written as one change: an import cut off (even by kill -9) writes nothing. Tax\n"
    "  rates, suppliers and categories that other records name must be there first. The CSV of a\n"
    "  listing (tamarind report customers --format csv) imports as it is.\n"
    "  --dry-run   check only\n";

// ---- cells to field values ----

// A cell quoted in a message, kept short.
std::string cell_text(std::string_view cell) {
  std::string s(cell.substr(0, 40));
  if (cell.size() > 40) s += "...";
  return s;
}

// A cell's text as the files hold it: UTF-8 to PC characters. nullopt with the reason when it cannot be.
std::optional<std::string> to_pc(std::string_view s, std::string* why) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    char32_t u = 0;
    const std::size_t at = i;
    if (!ui::next_utf8(s, i, u)) {
      std::string bytes;
      for (std::size_t k = at; k < s.size() && k < at + 4 && (k == at || (s[k] & 0xC0) == 0x80); ++k) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%s%02X", bytes.empty() ? "" : " ", unsigned(static_cast<unsigned char>(s[k])));
        bytes += hex;
      }
      *why = "is not UTF-8 text: bytes " + bytes + " at byte " + std::to_string(at + 1) + " of the cell";
      return std::nullopt;
    }
    if (u < 0x20 || u == 0x7F) {
      *why = u == '\n' || u == '\r' ? "holds a line break" : "holds a control character";
      return std::nullopt;
    }
    if (u < 0x80) {
      out += char(u);
      continue;
    }
    const int pc = ui::unicode_to_cp437(u);
    if (pc < 0x80) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "U+%04X", unsigned(u));
      *why = std::string("holds ") + hex + ", which the files cannot hold";
      return std::nullopt;
    }
    out += char(pc);
  }
  return out;
}

// How one column is read: the form's picture, or a menu's choices (the first is what the form starts with).
struct Rule {
  std::string_view name;
  std::string_view picture;  // "@s6", "@n-12.4", "@P(###)###-####P", "" for a menu
  std::vector<std::string_view> menu = {};
};

// Stores `text` into the field through the rule; "" when done, else the reason.
std::string store_cell(const Rule& rule, const store::FieldDef& fd, unsigned char* rec, std::string_view cell) {
  std::string why;
  const auto pc = to_pc(cell, &why);
  if (!pc) return why;
  std::string text = *pc;
  unsigned char* p = rec + fd.offset;
  auto put_text = [&](const std::string& t) {
    std::memset(p, ' ', fd.length);
    std::memcpy(p, t.data(), std::min<std::size_t>(t.size(), fd.length));
  };
  if (!rule.menu.empty()) {
    std::string up = text;
    for (char& ch : up) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    if (up.find_first_not_of(' ') == std::string::npos) up = std::string(rule.menu.front());
    for (std::string_view item : rule.menu)
      if (up == item) {
        put_text(up);
        return "";
      }
    std::string items;
    for (std::string_view item : rule.menu) items += (items.empty() ? "" : " or ") + std::string(item);
    return "'" + cell_text(cell) + "' is not " + items;
  }
  const ui::Picture pic = ui::Picture::parse(rule.picture);
  switch (pic.kind) {
    case ui::Picture::Kind::Text:
      while (!text.empty() && text.back() == ' ') text.pop_back();
      if (int(text.size()) > pic.width)
        return "'" + cell_text(cell) + "' is longer than the " + std::to_string(pic.width) + " characters of the field";
      put_text(text);
      return "";
    case ui::Picture::Kind::Number: {
      const auto v = ui::parse(pic, text, true);
      if (!v) {
        std::string t = text;
        t.erase(0, t.find_first_not_of(' '));
        while (!t.empty() && t.back() == ' ') t.pop_back();
        if (!Decimal::parse(t)) return "'" + cell_text(cell) + "' is not a plain decimal number";
        if (!pic.negative && !t.empty() && t[0] == '-') return "'" + cell_text(cell) + "' is negative";
        return "'" + cell_text(cell) + "' does not fit " + std::string(rule.picture);
      }
      if (!store::decimal_to_packed(ui::to_number(*v), p, int(fd.length), fd.digits_left + fd.decimals, fd.decimals))
        return "'" + cell_text(cell) + "' does not fit the field";
      return "";
    }
    case ui::Picture::Kind::Pattern: {
      // As the field shows it ("(555)010-2000"), or just its digits ("5550102000").
      std::string laid = text;
      bool fixed_in_place = int(laid.size()) == pic.width;
      for (int i = 0; fixed_in_place && i < pic.width; ++i)
        if (!pic.digit_position(i) && laid[std::size_t(i)] != pic.mask[std::size_t(i)]) fixed_in_place = false;
      if (!fixed_in_place && text.find_first_not_of(' ') != std::string::npos) {
        std::string digits;
        for (char ch : text)
          if (ch != ' ') digits += ch;
        int slots = 0;
        for (int i = 0; i < pic.width; ++i) slots += pic.digit_position(i);
        if (int(digits.size()) != slots || digits.find_first_not_of("0123456789") != std::string::npos)
          return "'" + cell_text(cell) + "' does not fit " + std::string(pic.mask);
        laid = pic.mask;
        std::size_t k = 0;
        for (int i = 0; i < pic.width; ++i)
          if (pic.digit_position(i)) laid[std::size_t(i)] = digits[k++];
      }
      const auto v = ui::parse(pic, laid, false);
      if (!v) return "'" + cell_text(cell) + "' does not fit " + std::string(pic.mask);
      put_text(ui::to_text(*v));
      return "";
    }
    case ui::Picture::Kind::Date: {  // a day number, written YYYY-MM-DD as the reports' tables write it
      std::string t = text;
      while (!t.empty() && t.back() == ' ') t.pop_back();
      std::int32_t day = 0;
      if (!t.empty()) {
        const auto d = parse_date(t);
        if (!d || t == "today") return "'" + cell_text(cell) + "' is not a date (YYYY-MM-DD)";
        day = *d;
      }
      for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(std::uint32_t(day) >> (8 * i));
      return "";
    }
    case ui::Picture::Kind::None:
      break;
  }
  return "cannot be imported";
}

// ---- the kinds ----

struct Row {
  std::size_t number;  // as a spreadsheet numbers it
  std::vector<std::string> cells;
};

// A fault: the row, the column (empty for the row as a whole) and the reason.
struct Fault {
  std::size_t row;
  std::string column, reason;
};

struct Kind {
  std::string_view name;
  store::File& file;
  const store::Key* listed_by;  // a blank value is refused
  const store::Key* dup_key;    // a duplicate value is refused; null when duplicates are allowed
  std::vector<Rule> rules;
  std::vector<std::string_view> not_imported = {};  // fields of the record that are not the form's to write
  std::vector<const store::FieldDef*> (*kept)() = nullptr;
  // The form's own rules once the row's cells are in the buffer; `present` says which columns were given.
  void (*own)(const std::set<std::string>& present, std::vector<Fault>& faults, std::size_t row) = nullptr;
};

// A code another file must hold: blank, or found through `key`.
template <std::size_t N, std::size_t M>
bool found(const store::Str<N>& code, store::File& file, const store::Key& key, store::Str<M>& key_field) {
  if (code.blank()) return true;
  store::CLEAR_RECORD(file);
  key_field = code.trimmed();
  store::GET(file, key);
  return store::ERROR_CODE() != store::err::kRecordNotFound;
}

void customer_rules(const std::set<std::string>& present, std::vector<Fault>& faults, std::size_t row) {
  // The ship-to address starts as the bill-to address, as the form copies it.
  const std::pair<store::Str<25>*, store::Str<25>*> ship[] = {{&CUS::SHPNAME, &CUS::NAME},
                                                              {&CUS::SHPADR1, &CUS::ADR1},
                                                              {&CUS::SHPADR2, &CUS::ADR2},
                                                              {&CUS::SHPADR3, &CUS::ADR3}};
  const char* ship_names[] = {"SHPNAME", "SHPADR1", "SHPADR2", "SHPADR3"};
  for (int i = 0; i < 4; ++i)
    if (!present.count(ship_names[i])) *ship[i].first = *ship[i].second;
  // The tax state and rate are those of a record of the tax table, as the form's chooser sets them.
  if (CUS::TAXSTATE.blank()) {
    if (!CUS::TAXRATE.get().is_zero()) faults.push_back({row, "TAXRATE", "a tax rate needs a TAXSTATE"});
    return;
  }
  const store::Str<2> state = CUS::TAXSTATE;
  const Decimal rate = CUS::TAXRATE.get();
  const bool rate_given = present.count("TAXRATE") && !rate.is_zero();
  std::vector<std::pair<std::string, Decimal>> rates;  // the state's records: state as stored, rate
  store::CLEAR_RECORD(TAXRATE, -1);
  TAX::STATE = state.trimmed();
  store::SET(TAX::TAXRATE, TAX::TAXRATE);
  for (store::NEXT(TAXRATE); store::ERROR_CODE() == 0; store::NEXT(TAXRATE)) {
    std::string a = TAX::STATE.str(), b = state.str();
    for (char& c : a) c = char(std::toupper(static_cast<unsigned char>(c)));
    for (char& c : b) c = char(std::toupper(static_cast<unsigned char>(c)));
    if (a != b) break;
    rates.emplace_back(TAX::STATE.str(), TAX::RATE.get());
  }
  const std::string s = state.trimmed();
  if (rates.empty()) {
    faults.push_back({row, "TAXSTATE", "no tax rate of state '" + s + "' is in the tax table"});
    return;
  }
  for (const auto& [st, r] : rates)
    if (rate_given ? r == rate : rates.size() == 1) {
      CUS::TAXSTATE = st;
      CUS::TAXRATE = r;
      return;
    }
  if (rate_given)
    faults.push_back({row, "TAXRATE", "the tax table has no rate " + rate.str() + " for state '" + s + "'"});
  else
    faults.push_back({row, "TAXRATE", "state '" + s + "' has several rates in the tax table: say which"});
}

void product_rules(const std::set<std::string>&, std::vector<Fault>& faults, std::size_t row) {
  const store::Str<10> sup = PRO::SUPPLIER, sup2 = PRO::SUPPLIER2;
  const store::Str<15> cat = PRO::CATAGORY;
  if (!found(sup, SUPPLIER, SUP::SUP_KEY, SUP::CODE))
    faults.push_back({row, "SUPPLIER", "no supplier '" + sup.trimmed() + "' in the supplier file"});
  if (!found(sup2, SUPPLIER, SUP::SUP_KEY, SUP::CODE))
    faults.push_back({row, "SUPPLIER2", "no supplier '" + sup2.trimmed() + "' in the supplier file"});
  if (!found(cat, CATAGORY, CAT::CATAGORY_KEY, CAT::CATAGORY))
    faults.push_back({row, "CATAGORY", "no category '" + cat.trimmed() + "' in the category file"});
  const std::pair<const char*, Decimal> qty[] = {{"QTY_ON_ORD", PRO::QTY_ON_ORD.get()},
                                                 {"QTY_ON_HAND", PRO::QTY_ON_HAND.get()}};
  for (const auto& [name, q] : qty)
    if (q < -999999 || q > 999999) faults.push_back({row, name, "must lie between -999999 and 999999"});
}

const std::vector<Kind>& kinds() {
  static const std::vector<Kind> all = {
      {"customers", CUSTOMER, &CUS::KEY1, &CUS::KEY1,
       {{"CODE", "@s6"},          {"CONTACT", "@s20"},   {"NAME", "@s25"},     {"ADR1", "@s25"},
        {"ADR2", "@s25"},         {"ADR3", "@s25"},      {"SHPNAME", "@s25"},  {"SHPADR1", "@s25"},
        {"SHPADR2", "@s25"},      {"SHPADR3", "@s25"},   {"TAX_EXEMPT", "@s15"}, {"TAXSTATE", "@s2"},
        {"TAXRATE", "@n-8.4"},    {"TERMS", "@s15"},     {"PHONE", "@P(###)###-####P"},
        {"EXTENSION", "@s5"},     {"PREFIX", "@s3"},     {"SUFFIX", "@s3"}},
       {"OWES_US"},
       [] { return std::vector<const store::FieldDef*>{forms::field_of(CUSTOMER, &CUS::OWES_US)}; },
       customer_rules},
      {"products", PRODUCTS, &PRO::KEY2, &PRO::KEY2,
       {{"CODE", "@s15"},
        {"DESC", "@s25"},
        {"PRICE", "@n-12.4"},
        {"UNIT_MEASURE", "@s2"},
        {"OUR_COST", "@n-12.4"},
        {"SUPPLIER", "@s10"},
        {"SUPPLIER2", "@s10"},
        {"QTY_ON_ORD", "@n-9"},
        {"QTY_ON_HAND", "@n-9"},
        {"REORDER_LVL", "@n-9"},
        {"CATAGORY", "@s15"},
        {"TAXABLE", "", {"YES", "NO"}},
        {"DISCOUNTS", "", {"NO", "YES"}}},
       {},
       nullptr,
       product_rules},
      {"suppliers", SUPPLIER, &SUP::SUP_KEY, &SUP::SUP_KEY,
       {{"CODE", "@s10"}, {"NAME", "@s30"}, {"ADR1", "@s30"}, {"ADR2", "@s30"}, {"ADR3", "@s30"},
        {"PHONE", "@P(###)###-####P"}}},
      {"salesmen", SALESMAN, &SAL::SALESCODE, nullptr,
       {{"SALES_CODE", "@s15"},
        {"SALESMAN", "@s25"},
        {"ADR1", "@s25"},
        {"ADR2", "@s25"},
        {"ADR3", "@s25"},
        {"COMMISION", "@n6.5"},
        {"PHONE", "@P(###)###-####P"},
        {"SS_NUMBER", "@P###-##-####P"}}},
      {"categories", CATAGORY, &CAT::CATAGORY_KEY, &CAT::CATAGORY_KEY, {{"CATAGORY", "@s15"}}},
      {"taxrates", TAXRATE, &TAX::TAXRATE, &TAX::TAXRATE,
       {{"STATE", "@s2"}, {"DESCRIPTION", "@s15"}, {"RATE", "@n8.4"}}},
  };
  return all;
}

std::string upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

const store::FieldDef* field_named(const store::FileDef& def, std::string_view name) {
  for (const store::FieldDef& fd : def.fields)
    if (std::string_view(fd.name).substr(fd.name.find(':') + 1) == name) return &fd;
  return nullptr;
}

std::string key_columns(const store::Key& k) {
  std::string s;
  for (auto fno : k.def().fields) {
    const auto& fd = k.file.def.fields[fno - 1];
    if (!s.empty()) s += '+';
    s += fd.name.substr(fd.name.find(':') + 1);
  }
  return s;
}

bool read_all(const std::string& name, std::string& out, std::string* why) {
  if (name == "-") {
    out.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    return true;
  }
  std::ifstream in(name, std::ios::binary);
  if (!in) {
    *why = "cannot read " + name + ": " + std::strerror(errno);
    return false;
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return true;
}

// Opens the files as start-up does, creating any that are missing (a new data directory).
std::optional<std::string> open_for_import() {
  for (store::File* f : store::all_files()) {
    store::SHARE(*f);
    if (store::ERROR_CODE() == store::err::kNotFound) {
      store::CREATE(*f);
      store::CLOSE(*f);
      store::SHARE(*f);
    }
    if (const int code = store::ERROR_CODE()) {
      close_files();
      if (code == store::err::kRebuild)
        return "the key files of " + f->base() + " must be rebuilt: start the program, or run tamarind check --repair";
      if (code == store::err::kAccessDenied)
        return f->base() + " is open for one station alone (being reindexed or emptied?): try again later";
      return f->base() + ": " + store::error_text(code);
    }
  }
  return std::nullopt;
}

}  // namespace

int import_command(int argc, char** argv) {
  const Args args(argc, argv, {"--data"}, {"--dry-run", "--help", "-h"});
  if (args.has("--help") || args.has("-h")) {
    std::fputs(kUsage.data(), stdout);
    return 0;
  }
  if (!args.error.empty()) return usage_error("import", args.error, kUsage);
  if (args.operands.size() != 2) return usage_error("import", "a KIND and a FILE.csv are needed", kUsage);
  const Kind* kind = nullptr;
  std::string names;
  for (const Kind& k : kinds()) {
    names += ' ';
    names += k.name;
    if (k.name == args.operands[0]) kind = &k;
  }
  if (!kind) return fail("import", "cannot import '" + args.operands[0] + "'; the kinds are:" + names, 2);

  std::string text, error;
  if (!read_all(args.operands[1], text, &error)) return fail("import", error);
  const auto records = reports::parse_csv(text, &error);
  if (!records) return fail("import", args.operands[1] + ": " + error);
  if (records->empty()) return fail("import", args.operands[1] + ": no header row");

  // The header: every column a field the form writes, each once.
  std::vector<Fault> faults;
  const store::FileDef& def = kind->file.def;
  std::vector<const Rule*> columns;
  std::set<std::string> present;
  const auto& head = records->front().fields;
  for (std::size_t c = 0; c < head.size(); ++c) {
    std::string name = upper(head[c]);
    name.erase(0, name.find_first_not_of(' '));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    const Rule* rule = nullptr;
    for (const Rule& r : kind->rules)
      if (r.name == name) rule = &r;
    const std::string col = "column " + std::to_string(c + 1);
    if (name.empty()) {
      faults.push_back({1, col, "has no name"});
    } else if (!rule) {
      std::string fields;
      for (const Rule& r : kind->rules) fields += " " + std::string(r.name);
      bool field = false;
      for (auto n : kind->not_imported) field |= n == name;
      faults.push_back({1, col + " '" + head[c] + "'",
                        field ? "is kept by the program (the A/R report keeps the balance from the journal) and "
                                "cannot be imported"
                              : "is not a field of " + std::string(kind->name) + "; the fields are:" + fields});
    } else if (present.count(name)) {
      faults.push_back({1, col + " '" + head[c] + "'", "appears twice"});
    }
    if (rule) present.insert(name);
    columns.push_back(rule);
  }

  if (!enter_data_dir(args.value("--data"), &error)) return fail("import", error);
  if (auto why = open_for_import()) return fail("import", *why);

  // Every row into a record image, checked.
  std::vector<std::vector<unsigned char>> images;
  std::vector<std::size_t> row_of;
  std::set<std::string> keys_seen;  // key values of the rows so far, as bytes
  std::size_t rows = 0;
  for (std::size_t r = 1; r < records->size(); ++r) {
    const auto& cells = (*records)[r].fields;
    const std::size_t row = r + 1;
    bool empty = true;
    for (const auto& c : cells) empty = empty && c.empty();
    if (empty) continue;  // a blank line
    ++rows;
    const std::size_t before = faults.size();
    if (cells.size() > head.size()) {
      faults.push_back({row, "", "has " + std::to_string(cells.size()) + " cells, the header " +
                                     std::to_string(head.size())});
      continue;
    }
    store::CLEAR_RECORD(kind->file);
    for (const Rule& rule : kind->rules)  // a menu left out takes the form's first choice
      if (!rule.menu.empty() && !present.count(std::string(rule.name)))
        store_cell(rule, *field_named(def, rule.name), kind->file.record, "");
    for (std::size_t c = 0; c < cells.size(); ++c) {
      if (!columns[c]) continue;
      const std::string why = store_cell(*columns[c], *field_named(def, columns[c]->name), kind->file.record, cells[c]);
      if (!why.empty()) faults.push_back({row, std::string(columns[c]->name), why});
    }
    if (faults.size() != before) continue;
    if (kind->own) kind->own(present, faults, row);  // look-ups use the other files' buffers only
    if (faults.size() != before) continue;
    const forms::Image checked = forms::take(kind->file);
    if (store::key_blank(kind->file, kind->listed_by->index, kind->file.record)) {
      faults.push_back({row, key_columns(*kind->listed_by),
                        "is blank: the record could never be listed, changed or deleted (" +
                            std::string(forms::kBlankKey) + ")"});
      continue;
    }
    if (kind->dup_key) {
      const auto value = store::key_value(kind->file, kind->dup_key->index, kind->file.record);
      if (!keys_seen.insert(std::string(value.begin(), value.end())).second) {
        faults.push_back({row, key_columns(*kind->dup_key), "repeats the value of an earlier row"});
        continue;
      }
      forms::put_back(kind->file, checked);
      if (store::DUPLICATE(*kind->dup_key)) {
        faults.push_back({row, key_columns(*kind->dup_key), "is in the file already (CREATES DUPLICATE ENTRY)"});
        continue;
      }
    }
    images.push_back(checked);
    row_of.push_back(row);
  }

  if (!faults.empty()) {
    for (const Fault& f : faults)
      std::fprintf(stderr, "%s: row %zu%s%s: %s\n", args.operands[1].c_str(), f.row,
                   f.column.empty() ? "" : ", ", f.column.c_str(), f.reason.c_str());
    std::set<std::size_t> bad;
    for (const Fault& f : faults) bad.insert(f.row);
    return fail("import", "nothing was written: " + std::to_string(bad.size()) +
                              (bad.size() == 1 ? " row has" : " rows have") + " faults");
  }
  if (args.has("--dry-run")) {
    std::printf("%s: %zu %s checked, no faults; nothing written (--dry-run)\n", args.operands[1].c_str(), rows,
                std::string(kind->name).c_str());
    return 0;
  }

  // Written as one change of the file: all of it, or (killed, or refused) none of it.
  const std::vector<const store::FieldDef*> kept = kind->kept ? kind->kept() : std::vector<const store::FieldDef*>{};
  for (auto& image : images)
    for (const store::FieldDef* d : kept) store::clear_field(d->type, image.data() + d->offset, d->length, 0);
  std::size_t refused = 0;
  store::add_all(kind->file, images, &refused);
  if (store::ERROR_CODE() == store::err::kDuplicate)  // another station added the same key meanwhile
    return fail("import", "nothing was written: row " + std::to_string(row_of[refused]) +
                              " holds a key value another station has just added (CREATES DUPLICATE ENTRY)");
  if (store::ERROR_CODE() != 0) return fail("import", "nothing was written: " + store::ERROR_TEXT());
  std::printf("%s: %zu %s added\n", args.operands[1].c_str(), images.size(), std::string(kind->name).c_str());
  return 0;
}

}  // namespace tamarind::cli
