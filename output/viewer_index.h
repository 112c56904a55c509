#pragma once
// The core of the report viewer: the line index of a text file and the page model the viewer screen draws.
//
// A line is the text up to an LF, or up to a CR LF pair; a line holds at most 255 characters, and a longer
// run of text continues on the next line. The index keeps only where each line starts, in blocks of 64
// lines: one 8-byte start per block and a 2-byte offset per line from its block's start (a line spans at
// most 257 bytes, so 64 of them fit the 2 bytes), about 2.1 bytes per line.
//
// The file is read once from the start to build the index; afterwards each page reads only its own 24
// lines, from the remembered start of the top line.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

class LineIndex {
 public:
  static constexpr std::size_t kBlock = 64;
  static constexpr std::size_t kMaxLine = 255;

  void push(std::uint64_t start);
  std::uint64_t size() const { return count_; }
  std::uint64_t start(std::uint64_t line) const;  // 0-based line
  // Bytes held for the index (capacity, not just size).
  std::size_t memory_bytes() const { return bases_.capacity() * 8 + offsets_.capacity() * 2; }
  void clear();

 private:
  std::vector<std::uint64_t> bases_;
  std::vector<std::uint16_t> offsets_;
  std::uint64_t count_ = 0;
};

// Asked between reads while indexing with the number of lines counted so far; true stops the indexing.
using IndexStop = std::function<bool(std::uint64_t lines)>;

// What a key does in the viewer.
enum class ViewMove { None, Changed, Leave };

class ViewerModel {
 public:
  static constexpr int kRows = 24;
  static constexpr int kColumns = 80;

  // Opens the file for reading; nullopt when it cannot be opened ("File Not Found!").
  static std::optional<ViewerModel> open(const std::string& path);
  ViewerModel(ViewerModel&&) noexcept;
  ViewerModel& operator=(ViewerModel&&) noexcept;
  ~ViewerModel();

  // Builds the line index in one pass from the start of the file, asking `stop` between reads. Returns
  // false when stopped: only the lines counted so far can then be viewed. A failed read ends the index.
  bool index(const IndexStop& stop = nullptr);

  std::int64_t total() const { return std::int64_t(index_.size()); }
  std::int64_t top() const { return top_; }      // from 1
  int column() const { return column_; }         // from 1
  bool bof() const { return top_ == 1; }
  bool eof() const { return top_ >= total() - 23; }

  // Applies a key (Up, Down, PgUp, PgDn, keypad or plain + and -, Home and Ctrl-PgUp, End and Ctrl-PgDn,
  // Right, Left; Esc, Ctrl-Esc and Ctrl-C leave). Changed: the page must be drawn again; None: nothing moved.
  ViewMove key(int code);

  // The 24 rows of the page, each exactly 80 characters from the column offset on; rows past the end are
  // blank. Reads only the lines on the page. A CR takes the text back to column 1 (later text overwrites),
  // FF shows as nothing.
  std::array<std::string, kRows> page();
  // The status line (62 characters) for the file shown as `name`.
  std::string status(std::string_view name) const;

  // Closes the file, deletes it and drops the index. Returns false when it could not be deleted.
  bool leave();

  const LineIndex& line_index() const { return index_; }
  std::uint64_t bytes_read_by_pages() const { return page_bytes_; }

 private:
  ViewerModel(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  void close_file();

  int fd_ = -1;
  std::string path_;
  LineIndex index_;
  std::uint64_t indexed_end_ = 0;  // where the last counted line ends
  std::int64_t top_ = 1;
  int column_ = 1;
  std::uint64_t page_bytes_ = 0;
};

// One line as shown: CR returns to column 1 and later text overwrites, FF and the line's end are dropped.
std::string shown_line(std::string_view raw);

}  // namespace app
