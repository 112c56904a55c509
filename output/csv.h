#pragma once
// Comma-separated values as RFC 4180 has them: records end with CR LF, a field holding a comma, a quote, a
// line end or a blank at either end is quoted, and a quote inside a quoted field is doubled.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "output/report.h"

namespace reports {

// One field as written: quoted when it needs to be.
std::string csv_field(std::string_view text);
// One record: its fields joined by commas, then CR LF.
std::string csv_record(const std::vector<std::string>& fields);

// A report's table written as CSV to a sink, the header row first (once, however many runs give it). ok()
// is false once a write failed.
class CsvTable : public Table {
 public:
  explicit CsvTable(std::unique_ptr<Sink> out) : out_(std::move(out)) {}
  void header(const std::vector<std::string>& names) override {
    if (!headed_) write(csv_record(names));
    headed_ = true;
  }
  void row(const std::vector<std::string>& cells) override { write(csv_record(cells)); }
  bool ok() const { return ok_; }
  // Closes the sink; false when anything written did not arrive.
  bool close();

 private:
  void write(const std::string& bytes);
  std::unique_ptr<Sink> out_;
  bool ok_ = true;
  bool headed_ = false;
};

// A record read back: its fields and the line of the text it starts on (from 1).
struct CsvRecord {
  std::vector<std::string> fields;
  std::size_t line = 0;
};
// Reads CSV text. Records may end with CR LF, LF or CR, the last one without an end; a UTF-8 byte order mark
// at the start is skipped. nullopt, with the reason and its line in *error, for a quote that is never closed
// or text after a closing quote.
std::optional<std::vector<CsvRecord>> parse_csv(std::string_view text, std::string* error);

}  // namespace reports
