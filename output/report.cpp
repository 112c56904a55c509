#include "output/report.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <stdexcept>

#include "ui/cp437.h"
#include "ui/device.h"
#include "ui/keys.h"

namespace reports {

// ---------------------------------------------------------------------------------------------------------
// Files

namespace {

class FileSink : public Sink {
 public:
  explicit FileSink(std::FILE* f) : f_(f) {}
  ~FileSink() override { close(); }
  bool write(std::string_view bytes) override {
    return f_ && std::fwrite(bytes.data(), 1, bytes.size(), f_) == bytes.size();
  }
  bool close() override {
    if (!f_) return true;
    const bool ok = std::fclose(f_) == 0;
    f_ = nullptr;
    return ok;
  }

 private:
  std::FILE* f_;
};

}  // namespace

Opener file_opener() {
  return [](std::string_view name, bool append) -> std::unique_ptr<Sink> {
    std::FILE* f = std::fopen(std::string(name).c_str(), append ? "ab" : "wb");
    if (!f) return nullptr;
    return std::make_unique<FileSink>(f);
  };
}

// ---------------------------------------------------------------------------------------------------------
// Report field pictures: @sN, @n[-]W[.D], @d1, @P...P

namespace {

struct Pic {
  char kind = 0;  // 0 plain, 's', 'n', 'd', 'p'
  int width = 0;
  int decimals = 0;
  std::string mask;  // 'p': the pattern, '#' a digit position
};

[[noreturn]] void bad_picture(std::string_view p) {
  throw std::invalid_argument("malformed picture: " + std::string(p));
}

int read_int(std::string_view p, std::string_view& rest) {
  int v = 0;
  auto r = std::from_chars(rest.data(), rest.data() + rest.size(), v);
  if (r.ec != std::errc() || v < 0) bad_picture(p);
  rest.remove_prefix(std::size_t(r.ptr - rest.data()));
  return v;
}

Pic parse_picture(std::string_view p) {
  Pic pic;
  if (p.empty()) return pic;
  if (p.size() < 3 || p[0] != '@') bad_picture(p);
  std::string_view rest = p.substr(2);
  switch (p[1]) {
    case 's':
    case 'S':
      pic.kind = 's';
      pic.width = read_int(p, rest);
      break;
    case 'n':
    case 'N':
      pic.kind = 'n';
      if (!rest.empty() && rest[0] == '-') rest.remove_prefix(1);
      pic.width = read_int(p, rest);
      if (!rest.empty() && rest[0] == '.') {
        rest.remove_prefix(1);
        pic.decimals = read_int(p, rest);
      }
      break;
    case 'd':
    case 'D':
      if (rest != "1") bad_picture(p);
      pic.kind = 'd';
      pic.width = 8;
      rest = {};
      break;
    case 'p':
    case 'P':
      if (rest.empty() || (rest.back() != 'P' && rest.back() != 'p')) bad_picture(p);
      pic.kind = 'p';
      pic.mask = std::string(rest.substr(0, rest.size() - 1));
      pic.width = int(pic.mask.size());
      rest = {};
      break;
    default:
      bad_picture(p);
  }
  if (!rest.empty() || pic.width == 0) bad_picture(p);
  return pic;
}

store::Decimal as_decimal(const FieldValue& v) {
  if (auto d = std::get_if<store::Decimal>(&v)) return *d;
  if (auto l = std::get_if<long long>(&v)) return *l;
  std::string_view s = std::get<std::string>(v);
  const std::size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  s = s.substr(b, s.find_last_not_of(' ') + 1 - b);
  return store::Decimal::parse(s).value_or(store::Decimal());
}

std::string as_text(const FieldValue& v) {
  if (auto s = std::get_if<std::string>(&v)) return *s;
  if (auto l = std::get_if<long long>(&v)) return std::to_string(*l);
  return std::get<store::Decimal>(v).str();
}

std::string fit(std::string s, int width) {
  s.resize(std::size_t(width), ' ');
  return s;
}

// The exact value rounded half away from zero to `decimals` decimals, so 2.675 shows as 2.68.
std::string fixed_text(const FieldValue& v, int decimals) { return as_decimal(v).fixed(decimals); }

// Civil date of a day number counted from 28 December 1800 (day 4 is 1 January 1801).
void civil_from_day_number(long long n, int& y, int& m, int& d) {
  // Days since 1 March of year 0 (proleptic Gregorian) for 28 December 1800 is 657738.
  long long z = n + 657738;
  const long long era = z / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  d = int(doy - (153 * mp + 2) / 5 + 1);
  m = int(mp < 10 ? mp + 3 : mp - 9);
  y = int(yoe + era * 400 + (m <= 2 ? 1 : 0));
}

}  // namespace

int picture_width(std::string_view picture) { return parse_picture(picture).width; }

std::string format_report_field(std::string_view picture, int width, const FieldValue& value) {
  const Pic pic = parse_picture(picture);
  switch (pic.kind) {
    case 0:
    case 's':
      return fit(as_text(value), pic.kind ? pic.width : width);
    case 'n': {
      std::string t = fixed_text(value, pic.decimals);
      if (int(t.size()) > pic.width) {  // a fraction drops its leading zero when that makes it fit (.0500)
        const std::size_t z = t[0] == '-' ? 1 : 0;
        if (t.size() > z + 1 && t[z] == '0' && t[z + 1] == '.') t.erase(z, 1);
      }
      if (int(t.size()) > pic.width) return std::string(std::size_t(pic.width), '#');
      return std::string(std::size_t(pic.width) - t.size(), ' ') + t;
    }
    case 'd': {
      const long long n = as_decimal(value).units(0).value_or(0);
      if (n <= 0) return std::string(8, ' ');
      int y = 0, m = 0, d = 0;
      civil_from_day_number(n, y, m, d);
      char buf[16];
      std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", m % 100, d % 100, y % 100);
      return buf;
    }
    default: {  // 'p'
      std::string digits;
      std::string out = pic.mask;
      const auto positions = std::count(out.begin(), out.end(), '#');
      if (auto s = std::get_if<std::string>(&value)) {
        for (char c : *s)
          if (c >= '0' && c <= '9') digits += c;
        digits.resize(std::size_t(positions), ' ');  // digits fill from the left; missing ones stay blank
      } else {
        const store::Decimal d = as_decimal(value);
        digits = (d.sign() < 0 ? -d : d).fixed(0);
        if (std::ptrdiff_t(digits.size()) > positions) return std::string(std::size_t(pic.width), '#');
        digits.insert(0, std::size_t(positions) - digits.size(), '0');
      }
      std::size_t k = 0;
      for (char& c : out)
        if (c == '#') c = digits[k++];
      return out;
    }
  }
}

// ---------------------------------------------------------------------------------------------------------
// Bands

Band::Band(std::string text) : text_(std::move(text)) {
  lines_ = int(std::count(text_.begin(), text_.end(), '\n'));
}

void Band::add(Field f) {
  if (f.offset < 0 || f.width < 0 || std::size_t(f.offset) + std::size_t(f.width) > text_.size() ||
      text_.find_first_of("\r\n\f", std::size_t(f.offset)) < std::size_t(f.offset + f.width))
    throw std::invalid_argument("band field outside one line of its band");
  fields_.push_back(std::move(f));
}

Band& Band::field(int offset, std::string_view picture, Binding value) {
  add(Field{offset, picture_width(picture), std::string(picture), std::move(value)});
  return *this;
}

Band& Band::field(int offset, int width, Binding value) {
  add(Field{offset, width, "", std::move(value)});
  return *this;
}

std::string Band::render() const {
  std::string out = text_;
  for (const Field& f : fields_) {
    const std::string v = format_report_field(f.picture, f.width, f.value ? f.value() : FieldValue{});
    out.replace(std::size_t(f.offset), std::size_t(f.width), v);
  }
  return out;
}

// ---------------------------------------------------------------------------------------------------------
// Tables

std::string format_cell(const Column& c) {
  const FieldValue v = c.value ? c.value() : FieldValue{};
  switch (c.kind) {
    case CellKind::Text: {
      std::string t = as_text(v);
      while (!t.empty() && t.back() == ' ') t.pop_back();
      std::string out;
      for (char ch : t) {
        const auto u = static_cast<unsigned char>(ch);
        if (u < 0x80)
          out += ch;
        else
          ui::append_utf8(out, ui::cp437_to_unicode(u));
      }
      return out;
    }
    case CellKind::Number: {
      const store::Decimal d = as_decimal(v);
      return c.places < 0 ? d.str() : d.fixed(c.places);
    }
    case CellKind::Date: {
      const long long n = as_decimal(v).units(0).value_or(0);
      if (n <= 0) return {};
      int y = 0, m = 0, d = 0;
      civil_from_day_number(n, y, m, d);
      char buf[24];
      std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
      return buf;
    }
  }
  return {};
}

Band& Band::column(std::string name, CellKind kind, int places, Binding value) {
  columns_.push_back(Column{std::move(name), kind, places, std::move(value)});
  return *this;
}

Band& Band::name_fields(std::initializer_list<std::string_view> names) {
  if (names.size() != fields_.size()) throw std::invalid_argument("a name for each field of the band");
  std::size_t i = 0;
  for (std::string_view name : names) {
    const Field& f = fields_[i++];
    const Pic pic = parse_picture(f.picture);
    const CellKind kind = pic.kind == 'd' ? CellKind::Date : pic.kind == 'n' ? CellKind::Number : CellKind::Text;
    column(std::string(name), kind, pic.kind == 'n' ? pic.decimals : -1, f.value);
  }
  return *this;
}

Band& Band::record_columns(const store::FileDef& def, const unsigned char* record,
                           std::initializer_list<std::string_view> skip) {
  for (const store::FieldDef& fd : def.fields) {
    const std::string name(fd.name.substr(fd.name.find(':') + 1));  // the dictionary may carry the prefix
    if (std::find(skip.begin(), skip.end(), name) != skip.end()) continue;
    const unsigned char* p = record + fd.offset;
    switch (fd.type) {
      case store::FieldType::String:
      case store::FieldType::Picture:
        column(name, CellKind::Text, -1, [p, n = fd.length] {
          return FieldValue{std::string(reinterpret_cast<const char*>(p), n)};
        });
        break;
      case store::FieldType::Decimal:
        column(name, CellKind::Number, fd.decimals, [p, n = fd.length, d = fd.decimals] {
          return FieldValue{store::packed_to_decimal(p, n, d)};
        });
        break;
      case store::FieldType::Long:
        column(name, CellKind::Date, -1, [p] {
          return FieldValue{static_cast<long long>(reinterpret_cast<const store::Long*>(p)->get())};
        });
        break;
      case store::FieldType::Short:
        column(name, CellKind::Number, 0, [p] {
          return FieldValue{static_cast<long long>(reinterpret_cast<const store::Short*>(p)->get())};
        });
        break;
    }
  }
  return *this;
}

BandLayout& BandLayout::text(int row, int column, std::string_view text) {
  rows_.at(std::size_t(row - 1)).push_back(Item{column, std::string(text), "", int(text.size()), nullptr});
  return *this;
}

BandLayout& BandLayout::field(int row, int column, std::string_view picture, Binding value) {
  rows_.at(std::size_t(row - 1))
      .push_back(Item{column, "", std::string(picture), picture_width(picture), std::move(value)});
  return *this;
}

BandLayout& BandLayout::field(int row, int column, int width, Binding value) {
  rows_.at(std::size_t(row - 1)).push_back(Item{column, "", "", width, std::move(value)});
  return *this;
}

Band BandLayout::build(bool form_feed) const {
  std::string text;
  struct Placed {
    int offset;
    const Item* item;
  };
  std::vector<Placed> fields;
  for (const auto& row : rows_) {
    int length = 0;
    for (const Item& it : row) length = std::max(length, it.column - 1 + it.width);
    std::string line(std::size_t(length), ' ');
    for (const Item& it : row) {
      if (it.value)
        fields.push_back({int(text.size()) + it.column - 1, &it});
      else
        line.replace(std::size_t(it.column - 1), it.text.size(), it.text);
    }
    text += line + "\r\n";
  }
  if (form_feed) text += '\f';
  Band band(std::move(text));
  for (const Placed& p : fields) {
    if (p.item->picture.empty())
      band.field(p.offset, p.item->width, p.item->value);
    else
      band.field(p.offset, p.item->picture, p.item->value);
  }
  return band;
}

// ---------------------------------------------------------------------------------------------------------
// Reports

namespace {
std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}
}  // namespace

Report::Report(ReportDef def, std::string output_name, Opener open)
    : def_(std::move(def)), name_(std::move(output_name)), opener_(std::move(open)) {}

Report::~Report() {
  try {
    close();
  } catch (...) {
  }
}

void Report::write(std::string_view bytes) {
  if (ok_ && sink_) ok_ = sink_->write(bytes);
}

void Report::open() {
  if (open_) return;
  std::string name = trimmed(name_);
  const bool append = !name.empty() && name[0] == '+';
  if (append) name.erase(0, 1);
  sink_ = opener_ ? opener_(name, append) : nullptr;
  ok_ = sink_ != nullptr;
  open_ = true;
  LINE = 1;
  PAGE = 0;
  page_header();
}

void Report::page_header() {
  ++PAGE;
  LINE = 1;
  if (def_.header) {
    write(def_.header->render());
    LINE = std::int16_t(LINE + def_.header->lines());
  }
  body_lines_ = 0;
}

void Report::page_footer() {
  if (!def_.footer) return;
  const int fill = def_.body_length > body_lines_ ? def_.body_length - body_lines_ : 0;
  write("\r");
  write(std::string(std::size_t(fill), '\n'));
  LINE = std::int16_t(LINE + fill);
  write(def_.footer->render());
  LINE = std::int16_t(LINE + def_.footer->lines());
}

void Report::print(const Band& band) {
  if (!open_) open();
  if (def_.body_length != 0 && body_lines_ + band.lines() > def_.body_length) {
    if (body_lines_ <= def_.body_length) page_footer();
    page_header();
  }
  write(band.render());
  LINE = std::int16_t(LINE + band.lines());
  body_lines_ += band.lines();
}

void Report::close() {
  if (!open_) return;
  page_footer();
  if (sink_ && !sink_->close()) ok_ = false;
  sink_.reset();
  open_ = false;
}

// ---------------------------------------------------------------------------------------------------------
// The report run

std::string OutputName::get() const {
  if (!get_) return {};
  return trimmed(get_());
}

ReportRun::ReportRun(ReportDef def, RunEnv env, bool show_on_abandon)
    : env_(std::move(env)), show_on_abandon_(show_on_abandon) {
  if (env_.table) {  // a table: no output is opened, nothing is printed
    report_ = std::make_unique<Report>(std::move(def), std::string(), nullptr);
    return;
  }
  const ui::DocumentName named(env_.document);  // the outputs opened here hold it
  std::string name = env_.output_name.get();
  {
    Report cr(ReportDef{}, name, env_.open);  // creates or truncates the output, returns a printer's carriage
    cr.print(Band("\r"));
    cr.close();
  }
  if (name.empty() || name[0] != '+') {
    name.insert(name.begin(), '+');
    env_.output_name.set(name);
    added_plus_ = true;
  }
  report_ = std::make_unique<Report>(std::move(def), name, env_.open);
  report_->open();
}

ReportRun::~ReportRun() {
  if (done_) return;
  try {
    report_->close();
  } catch (...) {
  }
  restore_name();
}

void ReportRun::restore_name() {
  std::string name = env_.output_name.get();
  if (added_plus_ && !name.empty() && name[0] == '+') env_.output_name.set(name.substr(1));
  added_plus_ = false;
}

void ReportRun::show() {
  if (env_.view && env_.output_name.get() == "TEMP.TXT") env_.view("TEMP.TXT");
}

void ReportRun::table_of(const Band& detail) {
  if (!env_.table || headed_) return;
  std::vector<std::string> names;
  for (const Column& c : detail.columns()) names.push_back(c.name);
  env_.table->header(names);
  headed_ = true;
}

bool ReportRun::print(const Band& band) {
  if (done_) return false;
  if (env_.table) {
    if (band.columns().empty()) return true;
    table_of(band);
    std::vector<std::string> cells;
    for (const Column& c : band.columns()) cells.push_back(format_cell(c));
    env_.table->row(cells);
    return true;
  }
  report_->print(band);
  while (env_.next_key) {
    const int key = env_.next_key();
    if (key == 0) break;
    if (key == ui::key::CtrlEsc || key == ui::key::ctrl('C')) {
      abandoned_ = true;
      done_ = true;
      restore_name();
      report_->close();
      if (show_on_abandon_) show();
      return false;
    }
  }
  return true;
}

void ReportRun::finish() {
  if (done_) return;
  done_ = true;
  if (env_.table) return;
  report_->close();
  restore_name();
  show();
}

// ---------------------------------------------------------------------------------------------------------
// Shared band helpers

std::string document_name(std::string_view what, std::int32_t day) {
  const store::Ymd d = store::from_day_number(day);
  char date[32];
  std::snprintf(date, sizeof date, "-%04d-%02d-%02d", d.year, d.month, d.day);
  return std::string(what) + date;
}

RunEnv with_document(RunEnv env, std::string_view what, std::int32_t day) {
  if (env.document.empty()) env.document = document_name(what, day);
  return env;
}

std::string hyphens(int n) { return std::string(std::size_t(std::max(n, 0)), '-'); }

std::string centred(std::string_view s, int width) {
  const auto first = s.find_first_not_of(' ');
  s = first == std::string_view::npos ? std::string_view{} : s.substr(first, s.find_last_not_of(' ') - first + 1);
  if (int(s.size()) > width) s = s.substr(0, std::size_t(std::max(width, 0)));
  std::string out(std::size_t((width - int(s.size())) / 2), ' ');
  out += s;
  out.resize(std::size_t(std::max(width, 0)), ' ');
  return out;
}

Binding page_number() {
  return [] { return FieldValue{static_cast<long long>(PAGE)}; };
}

Binding date_of(std::int32_t day) {
  return [day] { return FieldValue{static_cast<long long>(day)}; };
}

}  // namespace reports
