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
#include "masters/form_members.h"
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

// How one column is read: as the form's field, through its entry's picture or its menu's choices (the first
// is what the form starts with).
struct Rule {
  std::string name;  // the field's name without prefix
  const store::FieldDef* field;
  std::string picture;  // "@s6", "@n-12.4", "@P(###)###-####P", "" for a menu
  std::vector<std::string> menu = {};
};

// Stores `text` into the field through the rule; "" when done, else the reason.
std::string store_cell(const Rule& rule, unsigned char* rec, std::string_view cell) {
  const store::FieldDef& fd = *rule.field;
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
    if (up.find_first_not_of(' ') == std::string::npos) up = rule.menu.front();
    for (const std::string& item : rule.menu)
      if (up == item) {
        put_text(up);
        return "";
      }
    std::string items;
    for (const std::string& item : rule.menu) items += (items.empty() ? "" : " or ") + item;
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
        return "'" + cell_text(cell) + "' does not fit " + rule.picture;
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

// A fault: the row, the column (empty for the row as a whole) and the reason.
struct Fault {
  std::size_t row;
  std::string column, reason;
};

// The columns of a form: its entries and menus in cursor order, and at a stop the fields its chooser sets.
std::vector<Rule> rules_of(const forms::Member& m) {
  std::vector<Rule> rules;
  auto add = [&](const ui::Element& e) {
    const store::FieldDef* fd = forms::field_of(m.file, e.var.address());
    Rule r{std::string(forms::bare_name(*fd)), fd, e.picture};
    for (const ui::MenuItem& item : e.items) r.menu.push_back(item.text);
    rules.push_back(std::move(r));
  };
  for (std::size_t i = 0; i < m.fields.size(); ++i) {
    const ui::Element& e = m.fields[i];
    if (e.kind == ui::Element::Kind::Menu || (e.kind == ui::Element::Kind::Entry && !e.picture.empty())) {
      add(e);
      continue;
    }
    for (const forms::Member::Chosen& c : m.chosen)
      if (c.field == int(i + 1))
        for (const ui::Element& shown : c.shown) add(shown);
  }
  return rules;
}

// A kind: the update form whose fields, pictures, keys and rules a row must pass.
struct Kind {
  std::string_view name;
  forms::Member form;
  std::vector<Rule> rules = rules_of(form);
};

const std::vector<Kind>& kinds() {
  static const std::vector<Kind> all = {
      {"customers", forms::customer_member()}, {"products", forms::product_member()},
      {"suppliers", forms::supplier_member()}, {"salesmen", forms::salesman_member()},
      {"categories", forms::category_member()}, {"taxrates", forms::tax_member()},
  };
  return all;
}

std::string upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string key_columns(const store::Key& k) {
  std::string s;
  for (auto fno : k.def().fields) {
    if (!s.empty()) s += '+';
    s += forms::bare_name(k.file.def.fields[fno - 1]);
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

// ---- the steps of an import ----

// The header row's columns (null for one that is not the form's) and the names given.
struct Header {
  std::vector<const Rule*> columns;
  std::set<std::string> present;
};

// Every column a field the form writes, each once.
Header read_header(const Kind& kind, const std::vector<std::string>& head, std::vector<Fault>& faults) {
  Header h;
  for (std::size_t c = 0; c < head.size(); ++c) {
    std::string name = upper(head[c]);
    name.erase(0, name.find_first_not_of(' '));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    const Rule* rule = nullptr;
    for (const Rule& r : kind.rules)
      if (r.name == name) rule = &r;
    const std::string col = "column " + std::to_string(c + 1);
    if (name.empty()) {
      faults.push_back({1, col, "has no name"});
    } else if (!rule) {
      std::string fields;
      for (const Rule& r : kind.rules) fields += " " + r.name;
      bool kept = false;
      for (const store::FieldDef* d : kind.form.kept) kept |= forms::bare_name(*d) == name;
      faults.push_back({1, col + " '" + head[c] + "'",
                        kept ? "is kept by the program (the A/R report keeps the balance from the journal) and "
                               "cannot be imported"
                             : "is not a field of " + std::string(kind.name) + "; the fields are:" + fields});
    } else if (h.present.count(name)) {
      faults.push_back({1, col + " '" + head[c] + "'", "appears twice"});
    }
    if (rule) h.present.insert(name);
    h.columns.push_back(rule);
  }
  return h;
}

// The rows that passed, as record images, and the number of rows read.
struct Checked {
  std::vector<forms::Image> images;
  std::vector<std::size_t> row_of;  // the row each image came from
  std::size_t rows = 0;
  std::set<std::string> keys_seen;  // key values of the rows so far, as bytes
};

// One row into the file's buffer and out as a record image, by the form's pictures and rules and its keys;
// false (with its faults) when the row is refused.
bool check_row(const Kind& kind, const Header& h, const std::vector<std::string>& cells, std::size_t row,
               Checked& out, std::vector<Fault>& faults) {
  store::File& file = kind.form.file;
  const std::size_t before = faults.size();
  if (cells.size() > h.columns.size()) {
    faults.push_back({row, "", "has " + std::to_string(cells.size()) + " cells, the header " +
                                   std::to_string(h.columns.size())});
    return false;
  }
  store::CLEAR_RECORD(file);
  for (const Rule& rule : kind.rules)  // a menu left out takes the form's first choice
    if (!rule.menu.empty() && !h.present.count(rule.name)) store_cell(rule, file.record, "");
  for (std::size_t c = 0; c < cells.size(); ++c) {
    if (!h.columns[c]) continue;
    const std::string why = store_cell(*h.columns[c], file.record, cells[c]);
    if (!why.empty()) faults.push_back({row, h.columns[c]->name, why});
  }
  if (faults.size() != before) return false;
  if (kind.form.check) {  // look-ups use the other files' buffers only
    std::vector<forms::FieldFault> refused;
    kind.form.check(h.present, refused);
    for (forms::FieldFault& f : refused) faults.push_back({row, std::move(f.field), std::move(f.reason)});
    if (!refused.empty()) return false;
  }
  const forms::Image checked = forms::take(file);
  const store::Key* listed_by = kind.form.listed_by;
  if (store::key_blank(file, listed_by->index, file.record)) {
    faults.push_back({row, key_columns(*listed_by),
                      "is blank: the record could never be listed, changed or deleted (" +
                          std::string(forms::kBlankKey) + ")"});
    return false;
  }
  if (const store::Key* dup_key = kind.form.dup_key) {
    const auto value = store::key_value(file, dup_key->index, file.record);
    if (!out.keys_seen.insert(std::string(value.begin(), value.end())).second) {
      faults.push_back({row, key_columns(*dup_key), "repeats the value of an earlier row"});
      return false;
    }
    forms::put_back(file, checked);
    if (store::DUPLICATE(*dup_key)) {
      faults.push_back({row, key_columns(*dup_key), "is in the file already (CREATES DUPLICATE ENTRY)"});
      return false;
    }
  }
  out.images.push_back(checked);
  out.row_of.push_back(row);
  return true;
}

// Every row checked (a blank line skipped); rows are numbered as a spreadsheet numbers them.
Checked check_rows(const Kind& kind, const Header& h, const std::vector<reports::CsvRecord>& records,
                   std::vector<Fault>& faults) {
  Checked out;
  for (std::size_t r = 1; r < records.size(); ++r) {
    const auto& cells = records[r].fields;
    bool empty = true;
    for (const auto& c : cells) empty = empty && c.empty();
    if (empty) continue;
    ++out.rows;
    check_row(kind, h, cells, r + 1, out, faults);
  }
  return out;
}

// Each fault on standard error, then the count of the rows refused.
int report_faults(const std::string& file_name, const std::vector<Fault>& faults) {
  for (const Fault& f : faults)
    std::fprintf(stderr, "%s: row %zu%s%s: %s\n", file_name.c_str(), f.row, f.column.empty() ? "" : ", ",
                 f.column.c_str(), f.reason.c_str());
  std::set<std::size_t> bad;
  for (const Fault& f : faults) bad.insert(f.row);
  return fail("import", "nothing was written: " + std::to_string(bad.size()) +
                            (bad.size() == 1 ? " row has" : " rows have") + " faults");
}

// Written as one change of the file: all of it, or (killed, or refused) none of it. Kept fields are written
// blank, as an add through the form writes them.
int write_rows(const Kind& kind, Checked& checked, const std::string& file_name) {
  for (auto& image : checked.images)
    for (const store::FieldDef* d : kind.form.kept)
      store::clear_field(d->type, image.data() + d->offset, d->length, 0);
  std::size_t refused = 0;
  store::add_all(kind.form.file, checked.images, &refused);
  if (store::ERROR_CODE() == store::err::kDuplicate)  // another station added the same key meanwhile
    return fail("import", "nothing was written: row " + std::to_string(checked.row_of[refused]) +
                              " holds a key value another station has just added (CREATES DUPLICATE ENTRY)");
  if (store::ERROR_CODE() != 0) return fail("import", "nothing was written: " + store::ERROR_TEXT());
  std::printf("%s: %zu %s added\n", file_name.c_str(), checked.images.size(), std::string(kind.name).c_str());
  return 0;
}

const Kind* kind_named(const std::string& name, std::string* names) {
  const Kind* kind = nullptr;
  for (const Kind& k : kinds()) {
    *names += ' ';
    *names += k.name;
    if (k.name == name) kind = &k;
  }
  return kind;
}

}  // namespace

int import_command(int argc, char** argv) {
  const Args args(argc, argv, {"--data"}, {"--dry-run", "--help", "-h"});
  if (args.has("--help") || args.has("-h")) {
    std::fputs(kUsage.data(), stdout);
    return 0;
  }
  if (!args.error.empty()) return usage_error("import", args.error);
  if (args.operands.size() != 2) return usage_error("import", "a KIND and a FILE.csv are needed");
  std::string names;
  const Kind* kind = kind_named(args.operands[0], &names);
  if (!kind) return fail("import", "cannot import '" + args.operands[0] + "'; the kinds are:" + names, 2);
  const std::string& file_name = args.operands[1];

  std::string text, error;
  if (!read_all(file_name, text, &error)) return fail("import", error);
  const auto records = reports::parse_csv(text, &error);
  if (!records) return fail("import", file_name + ": " + error);
  if (records->empty()) return fail("import", file_name + ": no header row");

  std::vector<Fault> faults;
  const Header header = read_header(*kind, records->front().fields, faults);
  if (!enter_data_dir(args.value("--data"), &error)) return fail("import", error);
  if (auto why = open_for_import()) return fail("import", *why);
  Checked checked = check_rows(*kind, header, *records, faults);

  if (!faults.empty()) return report_faults(file_name, faults);
  if (args.has("--dry-run")) {
    std::printf("%s: %zu %s checked, no faults; nothing written (--dry-run)\n", file_name.c_str(), checked.rows,
                std::string(kind->name).c_str());
    return 0;
  }
  return write_rows(*kind, checked, file_name);
}

}  // namespace tamarind::cli
