#pragma once
// The report layer: every printed report is a stream of fixed bands sent to one output.
//
// A band is a fixed text holding CR, LF and (in page footers) FF, written exactly as stored, with fields at
// fixed offsets that overwrite the text with their value when the band is printed. A band occupies as many
// lines as it has LFs. A report has a body length (lines available for detail bands on a page, 0 = no
// paging), an optional page header and an optional page footer; detail bands are printed in whatever order
// the procedure chooses and are never split across pages.
//
// The page and line counters are globals shared by all reports and reset whenever a report is opened.
//
// The output goes through a Sink, opened by name through an Opener; a name beginning with "+" is opened
// for appending, any other name is created or truncated.
//
// A run can also give its detail lines as a table instead of pages (RunEnv::table): a detail band names its
// columns, and each such band printed becomes one row of named values (the CSV of a report).
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "store/decimal.h"
#include "store/schema.h"
#include "store/value.h"
#include "ui/centre.h"

namespace reports {

inline std::int16_t PAGE = 0;  // page counter: the number of the page being printed
inline std::int16_t LINE = 0;  // line counter: 1 at the top of a page, advanced by every line printed

// Where report bytes go. write returns false when the bytes could not be written.
struct Sink {
  virtual ~Sink() = default;
  virtual bool write(std::string_view bytes) = 0;
  virtual bool close() { return true; }
};

// Opens the output called `name` (without the "+"); `append` keeps what is there. nullptr: cannot open.
using Opener = std::function<std::unique_ptr<Sink>(std::string_view name, bool append)>;

// Plain files, named as given.
Opener file_opener();

// A field's value at the moment its band is printed.
using FieldValue = std::variant<std::string, store::Decimal, long long>;
using Binding = std::function<FieldValue()>;

struct Field {
  int offset = 0;       // 0-based offset into the band text
  int width = 0;        // characters written
  std::string picture;  // "@s20", "@n-12.4", "@d1", "@P(###)###-####P", or empty for plain text
  Binding value;
};

// A column of a report's table. It reads its value when its row is made, as a field does when printed.
enum class CellKind { Text, Number, Date };
struct Column {
  std::string name;
  CellKind kind = CellKind::Text;
  int places = -1;  // a number's decimals; -1: as many as the value has
  Binding value;
};
// A cell as a table shows it: a text without its trailing blanks (PC characters as UTF-8), a number as a
// plain decimal with its places ("-12.50"), a date (day number) as YYYY-MM-DD and day 0 as empty.
std::string format_cell(const Column& c);
// A day number as YYYY-MM-DD, the way tables and documents name a day.
std::string iso_date(std::int32_t day);

class Band {
 public:
  Band() = default;
  explicit Band(std::string text);

  // Adds a field at `offset` shown through `picture` (its width comes from the picture). Throws
  // std::invalid_argument for a malformed picture or a field that does not lie on one line of the text.
  Band& field(int offset, std::string_view picture, Binding value);
  // Adds a plain text field of `width` characters.
  Band& field(int offset, int width, Binding value);

  // The band as a row of a table: a column of its own.
  Band& column(std::string name, CellKind kind, int places, Binding value);
  // Names the band's fields, in the order they were added, as its columns; each takes its kind from the
  // field's picture (@d a date, @n a number with the picture's decimals, anything else text). Throws
  // std::invalid_argument when there are not as many names as fields.
  Band& name_fields(std::initializer_list<std::string_view> names);
  // One column per field of a record buffer laid out by `def`, named without the prefix ("CODE"), except
  // the fields named in `skip` (also without it: "OWES_US"); LONG fields are dates. The buffer is read when
  // a row is made.
  Band& record_columns(const store::FileDef& def, const unsigned char* record,
                       std::initializer_list<std::string_view> skip = {});
  const std::vector<Column>& columns() const { return columns_; }

  const std::string& text() const { return text_; }
  const std::vector<Field>& fields() const { return fields_; }
  int lines() const { return lines_; }
  // The text with every field filled in from its binding now.
  std::string render() const;

 private:
  void add(Field f);
  std::string text_;
  std::vector<Field> fields_;
  std::vector<Column> columns_;
  int lines_ = 0;
};

// Builds a band from a layout given as rows and columns (both 1-based), the way the report tables give them.
// Each of the `lines` rows ends with CR LF; a row is as long as its rightmost text or field. `form_feed`
// appends FF after the last row, as page footers do.
class BandLayout {
 public:
  explicit BandLayout(int lines) : rows_(std::size_t(lines)) {}
  BandLayout& text(int row, int column, std::string_view text);
  BandLayout& field(int row, int column, std::string_view picture, Binding value);
  BandLayout& field(int row, int column, int width, Binding value);
  Band build(bool form_feed = false) const;

 private:
  struct Item {
    int column;
    std::string text;
    std::string picture;
    int width;
    Binding value;
  };
  std::vector<std::vector<Item>> rows_;
};

// The width a picture shows (8 for @d1); throws std::invalid_argument when malformed.
int picture_width(std::string_view picture);
// A report field's value as printed: through `picture` as ui::printed prints it (the screens' pictures), or
// for an empty picture the plain text in exactly `width` characters.
std::string format_report_field(std::string_view picture, int width, const FieldValue& value);

struct ReportDef {
  int body_length = 0;
  std::optional<Band> header;
  std::optional<Band> footer;
};

class Report {
 public:
  // `output_name` is the name the report opens ("+" prefix: append).
  Report(ReportDef def, std::string output_name, Opener open);
  ~Report();
  Report(const Report&) = delete;
  Report& operator=(const Report&) = delete;

  // Opens the output, resets the counters and prints the first page header. Does nothing when open.
  void open();
  // Prints a detail band (opening the report first when it is not open), starting a new page first when
  // the band does not fit on this one.
  void print(const Band& band);
  // Prints the page footer with the fill of the last page and closes the output. Does nothing when closed.
  void close();

  bool is_open() const { return open_; }
  int body_lines() const { return body_lines_; }
  // False once the output could not be opened or a write failed; the report then goes on writing nothing.
  bool ok() const { return ok_; }

 private:
  void write(std::string_view bytes);
  void page_header();
  void page_footer();

  ReportDef def_;
  std::string name_;
  Opener opener_;
  std::unique_ptr<Sink> sink_;
  bool open_ = false;
  bool ok_ = true;
  int body_lines_ = 0;
};

// The global output name a report run reads and changes: a plain string, or any variable reached through
// a getter and a setter (the program's fixed-width STRING(30)). The getter's trailing blanks are dropped.
class OutputName {
 public:
  OutputName() = default;
  OutputName(std::string* s)  // NOLINT: a string converts implicitly
      : get_([s] { return *s; }), set_([s](const std::string& v) { *s = v; }) {}
  OutputName(std::function<std::string()> get, std::function<void(const std::string&)> set)
      : get_(std::move(get)), set_(std::move(set)) {}

  explicit operator bool() const { return bool(get_); }
  std::string get() const;
  void set(const std::string& v) const {
    if (set_) set_(v);
  }
  // The value now, read like a string through a pointer (`name->empty()`).
  const std::string* operator->() const {
    seen_ = get();
    return &seen_;
  }

 private:
  mutable std::string seen_;
  std::function<std::string()> get_;
  std::function<void(const std::string&)> set_;
};

// Where a report's table goes: the column names, then one row of cells per detail line. Every run gives
// the names when it starts; a table that takes several runs (a statement per customer) writes them once.
struct Table {
  virtual ~Table() = default;
  virtual void header(const std::vector<std::string>& names) = 0;
  virtual void row(const std::vector<std::string>& cells) = 0;
};

// What a report run needs from the rest of the program.
struct RunEnv {
  OutputName output_name;  // the global output name, set by the device choice
  Opener open;
  // Takes the next waiting key, 0 when none is waiting (the keyboard poll after every band).
  std::function<int()> next_key;
  // Shows a file in the report viewer (called with "TEMP.TXT").
  std::function<void(const std::string& file)> view;
  // When set, the run prints nothing and opens no output: every band with columns printed becomes a row.
  std::shared_ptr<Table> table = nullptr;
  // What the run prints ("SALES-2027-01-02", "INVOICE-001061-ALDER"), naming the file of a pdf: device that
  // its output goes to; empty: the device and the time name it.
  std::string document = {};
};
// The name of a document that is for a day: "SALES-2027-01-02" of "SALES".
std::string document_name(std::string_view what, std::int32_t day);
// env with the document `what` of `day`, unless env names one already.
RunEnv with_document(RunEnv env, std::string_view what, std::int32_t day);

// The common shape of every report run, from the opening CR to the viewer. Constructing it sends the single
// CR (which creates or truncates the output), puts "+" before the output name when it has none and opens
// the report proper after it. print() prints a band and then polls the keyboard: Ctrl-Esc (or Ctrl-C)
// abandons the report, other keys are thrown away. finish() closes the report, takes the "+" away again and
// shows "TEMP.TXT" in the viewer.
class ReportRun {
 public:
  ReportRun(ReportDef def, RunEnv env, bool show_on_abandon);
  ~ReportRun();
  ReportRun(const ReportRun&) = delete;
  ReportRun& operator=(const ReportRun&) = delete;

  // Prints `band`, then polls the keyboard. Returns false when the report has been abandoned (now or
  // before): the report is then closed, the name restored and the output shown or not; print nothing more.
  bool print(const Band& band);
  // The normal end, after the closing bands. Does nothing after an abandon or a second call.
  void finish();
  // The detail band whose columns head the table, for a run that makes one: the header row goes out now,
  // so that a report without detail lines still has it. Does nothing for a printed run.
  void table_of(const Band& detail);

  bool abandoned() const { return abandoned_; }
  Report& report() { return *report_; }

 private:
  void restore_name();
  void show();

  RunEnv env_;
  bool show_on_abandon_;
  bool added_plus_ = false;
  bool abandoned_ = false;
  bool done_ = false;
  bool headed_ = false;  // the table's header row went out
  std::unique_ptr<Report> report_;
};

// ---------------------------------------------------------------------------------------------------------
// What every report's bands share.

// A rule of n hyphens.
std::string hyphens(int n);

// The page counter, for the "Page" fields of headers and footers.
Binding page_number();
// A fixed day number, for a date field (@d1).
Binding date_of(std::int32_t day);

// Bindings of record fields, read when the band is printed: a text field as stored, a number as its value.
// They keep a reference to the field, so a temporary is refused.
template <std::size_t N>
Binding text_of(const store::Str<N>& f) {
  return [&f] { return FieldValue{f.str()}; };
}
template <std::size_t N>
Binding text_of(const store::Str<N>&&) = delete;
template <std::size_t N>
Binding centred_of(const store::Str<N>& f, int width) {
  return [&f, width] { return FieldValue{ui::centred(f.view(), width)}; };
}
template <int D, int P>
Binding number_of(const store::Dec<D, P>& f) {
  return [&f] { return FieldValue{f.get()}; };
}
template <typename T, std::size_t B>
Binding number_of(const store::LeInt<T, B>& f) {
  return [&f] { return FieldValue{static_cast<long long>(f.get())}; };
}
// A number kept by the procedure (a running total), read when the band is printed.
inline Binding number_of(const store::Decimal& d) {
  return [&d] { return FieldValue{d}; };
}
Binding number_of(const store::Decimal&&) = delete;
// A text kept by the procedure (a prepared value), read when the band is printed.
inline Binding text_of(const std::string& s) {
  return [&s] { return FieldValue{s}; };
}
Binding text_of(const std::string&&) = delete;

}  // namespace reports
