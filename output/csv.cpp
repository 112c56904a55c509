/*
 * Turns rows of strings into CSV text for a sink, and CSV text back into records. Writing goes
 * from CsvTable through csv_record to csv_field, which alone decides on quotes; the first failed
 * write stops all later ones, and close gives the verdict. parse_csv is a single pass over the
 * text that accepts what the writer produces and counts lines for its messages.
 */
#include "output/csv.h"

namespace reports {

std::string csv_field(std::string_view text) {
  // A field starting with a byte-order mark is quoted too: at the start of a file the reader skips one.
  const bool quote = text.find_first_of(",\"\r\n") != std::string_view::npos ||
                     (!text.empty() && (text.front() == ' ' || text.back() == ' ')) ||
                     text.starts_with("\xEF\xBB\xBF");
  if (!quote) return std::string(text);
  std::string out = "\"";
  for (char c : text) {
    // Doubling the quote lets the reader tell it from the closing one: a"b becomes "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

std::string csv_record(const std::vector<std::string>& fields) {
  std::string out;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) out += ',';
    out += csv_field(fields[i]);
  }
  return out + "\r\n";
}

void CsvTable::write(const std::string& bytes) {
  // A null sink counts as a failed write, also after close has reset it.
  if (ok_) ok_ = out_ && out_->write(bytes);
}

bool CsvTable::close() {
  if (out_ && !out_->close()) ok_ = false;
  // With the sink gone, a second close only repeats the result.
  out_.reset();
  return ok_;
}

std::optional<std::vector<CsvRecord>> parse_csv(std::string_view text, std::string* error) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::vector<CsvRecord> records;
  std::size_t line = 1, i = 0;
  const std::size_t n = text.size();
  auto fail = [&](std::size_t at, const std::string& why) -> std::optional<std::vector<CsvRecord>> {
    if (error) *error = "line " + std::to_string(at) + ": " + why;
    return std::nullopt;
  };
  while (i < n) {
    CsvRecord rec;
    rec.line = line;
    for (;;) {  // one field
      std::string field;
      if (i < n && text[i] == '"') {
        const std::size_t opened = line;
        ++i;
        for (;;) {
          if (i >= n) return fail(opened, "a quoted field is never closed");
          const char c = text[i++];
          if (c == '"') {
            if (i < n && text[i] == '"') {
              field += '"';
              ++i;
              continue;
            }
            break;
          }
          // CR LF inside quotes counts as one line: the CR is passed over here and its LF counted.
          // The field keeps both bytes.
          if (c == '\n' || (c == '\r' && (i >= n || text[i] != '\n'))) ++line;
          field += c;
        }
        if (i < n && text[i] != ',' && text[i] != '\r' && text[i] != '\n')
          return fail(line, "text after the closing quote of a field");
      } else {
        while (i < n && text[i] != ',' && text[i] != '\r' && text[i] != '\n') field += text[i++];
      }
      rec.fields.push_back(std::move(field));
      if (i < n && text[i] == ',') {
        // After a comma another field always follows, so "a," at the end of the text gives two
        // fields, the second empty.
        ++i;
        continue;
      }
      break;
    }
    // Takes CR LF, CR or LF as one end. An empty line still yields a record, with one empty field.
    if (i < n && text[i] == '\r') ++i;
    if (i < n && text[i] == '\n') ++i;
    ++line;
    records.push_back(std::move(rec));
  }
  return records;
}

}  // namespace reports
