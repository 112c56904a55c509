/*
 * Turns bands of fixed text and live fields into printed pages, or into table rows. A band gathers
 * its text and bindings first; values are read when it is rendered or made into a row, so the
 * variables bound to it must still exist then. Report splits the rendered bytes into pages and
 * passes them to a sink, while ReportRun wraps it with the opening CR, the output name's "+", the
 * key poll and the viewer. PAGE and LINE are shared globals that opening a report resets, so
 * reports should run one after another.
 */
#include "output/report.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <stdexcept>

#include "ui/cp437.h"
#include "ui/device.h"
#include "ui/keys.h"
#include "ui/picture.h"

namespace reports {

// ---------------------------------------------------------------------------------------------------------
// Files

namespace {

// Owns the FILE and closes it once: close() clears the pointer, so the destructor's call after an
// explicit close does nothing, and a later write returns false.
class FileSink : public Sink {
 public:
  explicit FileSink(std::FILE* f) : f_(f) {}
  ~FileSink() override { close(); }
  bool write(std::string_view bytes) override {
    return f_ && std::fwrite(bytes.data(), 1, bytes.size(), f_) == bytes.size();
  }
  bool close() override {
    if (!f_) return true;
    // fclose flushes the buffered bytes, so a full disk may show up here first, after successful
    // writes.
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
    // Binary mode keeps the CR LF pairs and lone LFs of the bands exactly as stored on platforms
    // that translate line ends.
    std::FILE* f = std::fopen(std::string(name).c_str(), append ? "ab" : "wb");
    if (!f) return nullptr;
    return std::make_unique<FileSink>(f);
  };
}

// ---------------------------------------------------------------------------------------------------------
// Report field pictures: the screens' pictures, printed

namespace {

ui::Value as_value(const FieldValue& v) {
  if (auto s = std::get_if<std::string>(&v)) return *s;
  if (auto l = std::get_if<long long>(&v)) return store::Decimal(*l);
  return std::get<store::Decimal>(v);
}

store::Decimal as_decimal(const FieldValue& v) { return ui::to_number(as_value(v)); }

std::string as_text(const FieldValue& v) { return ui::to_text(as_value(v)); }

// Cuts on the right or pads with blanks. The width must not be negative, since the cast would make
// it huge.
std::string fit(std::string s, int width) {
  s.resize(std::size_t(width), ' ');
  return s;
}

}  // namespace

int picture_width(std::string_view picture) { return ui::Picture::parse(picture).width; }

std::string format_report_field(std::string_view picture, int width, const FieldValue& value) {
  const ui::Picture pic = ui::Picture::parse(picture);
  // The width counts for plain text alone; with a picture, the picture decides the length.
  if (pic.kind == ui::Picture::Kind::None) return fit(as_text(value), width);
  return ui::printed(pic, as_value(value));
}

// ---------------------------------------------------------------------------------------------------------
// Bands

Band::Band(std::string text) : text_(std::move(text)) {
  // CR and FF do not count, so the band "\r" takes no lines of the page.
  lines_ = int(std::count(text_.begin(), text_.end(), '\n'));
}

void Band::add(Field f) {
  // The sign tests come first because the casts need non-negative numbers. On "AB\r\n", offset 0
  // and width 2 pass, as the first break is at 2; width 3 would cover the CR and throws. With no
  // break after the offset, npos passes the test.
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
    // A field without a binding prints as an empty string, the variant's first alternative.
    const std::string v = format_report_field(f.picture, f.width, f.value ? f.value() : FieldValue{});
    // The later offsets hold as long as the value is exactly as long as the width it replaces.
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
      // ASCII bytes are copied and the upper half goes through code page 437: byte 0x82 becomes é,
      // two bytes in UTF-8.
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
      // A value that gives no whole day number counts as day 0 and leaves the cell empty.
      const std::int64_t n = as_decimal(v).units(0).value_or(0);
      if (n <= 0) return {};
      // Tested before the cast to 32 bits; the marks are as wide as a date.
      if (!ui::in_calendar(n)) return std::string(10, '#');
      return iso_date(std::int32_t(n));
    }
  }
  return {};
}

Band& Band::column(std::string name, CellKind kind, int places, Binding value) {
  columns_.push_back(Column{std::move(name), kind, places, std::move(value)});
  return *this;
}

// Call this after the last field is added: names pair with fields by position, and the bindings
// are copied into the columns.
Band& Band::name_fields(std::initializer_list<std::string_view> names) {
  if (names.size() != fields_.size()) throw std::invalid_argument("a name for each field of the band");
  std::size_t i = 0;
  for (std::string_view name : names) {
    const Field& f = fields_[i++];
    using Kind = ui::Picture::Kind;
    const ui::Picture pic = ui::Picture::parse(f.picture);
    const CellKind kind = pic.kind == Kind::Date     ? CellKind::Date
                          : pic.kind == Kind::Number ? CellKind::Number
                                                     : CellKind::Text;
    column(std::string(name), kind, pic.kind == Kind::Number ? pic.decimals : -1, f.value);
  }
  return *this;
}

Band& Band::record_columns(const store::FileDef& def, const unsigned char* record,
                           std::initializer_list<std::string_view> skip) {
  for (const store::FieldDef& fd : def.fields) {
    // Without a colon, find gives npos and npos + 1 wraps to 0, so the whole name is kept.
    const std::string name(fd.name.substr(fd.name.find(':') + 1));  // the dictionary may carry the prefix
    if (std::find(skip.begin(), skip.end(), name) != skip.end()) continue;
    // The bindings below keep this pointer, not the bytes, so the record buffer must outlive the
    // band and its copies.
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
  // The null binding marks the item as fixed text for build(). Rows start at 1; row 0 wraps to a
  // huge index and at() throws, as it does past the last row.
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
  // Fields wait here until the text is complete, because a Band takes its whole text at
  // construction. The pointers into rows_ stay good since build() does not change it.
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
  // Fields are added row by row, and within a row in the order they were given; name_fields()
  // expects its names in that order.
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

// Closing here still prints the last footer. Exceptions are swallowed because one leaving a
// destructor ends the program.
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
  // When this fails the report still counts as open: paging and counters go on, and write() drops
  // the bytes.
  sink_ = opener_ ? opener_(name, append) : nullptr;
  ok_ = sink_ != nullptr;
  open_ = true;
  LINE = 1;
  PAGE = 0;
  page_header();
}

void Report::page_header() {
  // Counted before the header is rendered, so its page field shows the new page.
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
  // With a body of 50 lines and 47 printed, 3 LFs bring the footer to its fixed place. An unpaged
  // or overfull body gets none.
  const int fill = def_.body_length > body_lines_ ? def_.body_length - body_lines_ : 0;
  write("\r");
  write(std::string(std::size_t(fill), '\n'));
  LINE = std::int16_t(LINE + fill);
  write(def_.footer->render());
  LINE = std::int16_t(LINE + def_.footer->lines());
}

void Report::print(const Band& band) {
  if (!open_) open();
  // With 48 of 50 lines used, a band of 2 stays and a band of 3 starts a new page.
  if (def_.body_length != 0 && body_lines_ + band.lines() > def_.body_length) {
    // A band taller than the body is printed whole and leaves body_lines_ above the limit; the
    // next band then gets a new header without a footer before it.
    if (body_lines_ <= def_.body_length) page_footer();
    page_header();
  }
  // Rendered after any page break, so fields that read PAGE or LINE see the new page.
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
  // This report is never opened, so closing it later does nothing.
  if (env_.table) {  // a table: no output is opened, nothing is printed
    report_ = std::make_unique<Report>(std::move(def), std::string(), nullptr);
    return;
  }
  const ui::DocumentName named(env_.document);  // the outputs opened here hold it
  std::string name = env_.output_name.get();
  {
    // An empty definition has no header or footer, so the CR is all that goes out. It is closed
    // before the real report opens the same name.
    Report cr(ReportDef{}, name, env_.open);  // creates or truncates the output, returns a printer's carriage
    cr.print(Band("\r"));
    cr.close();
  }
  // Without the "+" the second opening would truncate the output and lose the CR. added_plus_
  // records that the sign came from here, so a caller's own "+" is left in place.
  if (name.empty() || name[0] != '+') {
    name.insert(name.begin(), '+');
    env_.output_name.set(name);
    added_plus_ = true;
  }
  report_ = std::make_unique<Report>(std::move(def), name, env_.open);
  report_->open();
}

// A run dropped midway still gets its last footer and its old output name, but no viewer.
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
  // Needs the name restored first, since "+TEMP.TXT" would not match, and the report closed, so
  // that the file is complete.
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
    // Bands without columns, such as titles, make no row but count as printed.
    if (band.columns().empty()) return true;
    table_of(band);
    std::vector<std::string> cells;
    for (const Column& c : band.columns()) cells.push_back(format_cell(c));
    env_.table->row(cells);
    return true;
  }
  report_->print(band);
  // Empties the queue of waiting keys, so an abandon key behind others is found after this same
  // band.
  while (env_.next_key) {
    const int key = env_.next_key();
    if (key == 0) break;
    if (key == ui::key::CtrlEsc || key == ui::key::ctrl('C')) {
      // Closing prints the footer of the page, so an abandoned report still ends properly.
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

std::string iso_date(std::int32_t day) {
  const store::Ymd d = store::from_day_number(day);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
  return buf;
}

std::string document_name(std::string_view what, std::int32_t day) { return std::string(what) + "-" + iso_date(day); }

RunEnv with_document(RunEnv env, std::string_view what, std::int32_t day) {
  // A name set by the caller wins.
  if (env.document.empty()) env.document = document_name(what, day);
  return env;
}

// A negative count gives an empty rule instead of a huge size.
std::string hyphens(int n) { return std::string(std::size_t(std::max(n, 0)), '-'); }

Binding page_number() {
  // PAGE is read at rendering, so one header band serves all pages.
  return [] { return FieldValue{static_cast<long long>(PAGE)}; };
}

Binding date_of(std::int32_t day) {
  // The day is copied, so the caller's variable need not live on.
  return [day] { return FieldValue{static_cast<long long>(day)}; };
}

}  // namespace reports
