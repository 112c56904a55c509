/*
 * Splits a text file into lines of at most 255 characters, remembers where each one starts, and
 * cuts pages of 24 rows by 80 columns out of it. ViewerModel::open takes the descriptor, index
 * then fills the LineIndex, and from there key moves the top line and column that page and status
 * work from. Indexing and paging share one descriptor but read at explicit offsets, so neither
 * depends on a file position. After leave the model has no file and no lines, and page gives blank
 * rows.
 */
#include "output/viewer_index.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "ui/keys.h"

namespace app {

// ---------------------------------------------------------------------------------------------------------
// Line index

void LineIndex::push(std::uint64_t start) {
  // Starts must be pushed in ascending order: the first line of a block sets its base, and the
  // offsets are unsigned distances from it.
  if (count_ % kBlock == 0) bases_.push_back(start);
  offsets_.push_back(std::uint16_t(start - bases_.back()));
  ++count_;
}

std::uint64_t LineIndex::start(std::uint64_t line) const {
  return bases_[std::size_t(line / kBlock)] + offsets_[std::size_t(line)];
}

void LineIndex::clear() {
  bases_ = {};
  offsets_ = {};
  // With the count at 0 the next push opens a new block, which keeps bases_ and offsets_ in step.
  count_ = 0;
}

// ---------------------------------------------------------------------------------------------------------
// Viewer model

std::optional<ViewerModel> ViewerModel::open(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  return ViewerModel(fd, path);
}

ViewerModel::ViewerModel(ViewerModel&& o) noexcept
    : fd_(o.fd_),
      path_(std::move(o.path_)),
      index_(std::move(o.index_)),
      indexed_end_(o.indexed_end_),
      top_(o.top_),
      column_(o.column_),
      page_bytes_(o.page_bytes_) {
  // One object alone may own the descriptor. Without this the temporary that open moves into its
  // result would close the file on its way out.
  o.fd_ = -1;
}

ViewerModel& ViewerModel::operator=(ViewerModel&& o) noexcept {
  if (this != &o) {
    // The descriptor held so far must be closed before it is overwritten, or it would leak.
    close_file();
    fd_ = o.fd_;
    o.fd_ = -1;
    path_ = std::move(o.path_);
    index_ = std::move(o.index_);
    indexed_end_ = o.indexed_end_;
    top_ = o.top_;
    column_ = o.column_;
    page_bytes_ = o.page_bytes_;
  }
  return *this;
}

ViewerModel::~ViewerModel() { close_file(); }

void ViewerModel::close_file() {
  if (fd_ >= 0) ::close(fd_);
  // The -1 keeps the destructor from closing the same number again after leave.
  fd_ = -1;
}

namespace {
ssize_t read_at(int fd, char* buf, std::size_t n, std::uint64_t at) {
  // A read interrupted by a signal is repeated. The result can still be shorter than n, so callers
  // continue from where it ended.
  for (;;) {
    const ssize_t r = ::pread(fd, buf, n, off_t(at));
    if (r >= 0 || errno != EINTR) return r;
  }
}
}  // namespace

bool ViewerModel::index(const IndexStop& stop) {
  constexpr std::uint64_t kMax = LineIndex::kMaxLine;
  index_.clear();
  top_ = 1;
  column_ = 1;
  std::vector<char> buf(std::size_t(1) << 20);

  // Invariant: bytes [ls, pos) belong to the line starting at ls and hold no LF.
  std::uint64_t ls = 0, pos = 0, buf_start = 0, buf_end = 0;
  char prev_last = 0;  // the byte just before the buffer
  for (;;) {
    // Asked before the first read as well, with 0 lines. On a stop the unfinished line at ls is
    // not counted, and indexed_end_ keeps page from reading into it.
    if (stop && stop(index_.size())) {
      indexed_end_ = ls;
      return false;
    }
    // Saved before the read overwrites the buffer: a CR can be the last byte of one buffer and its
    // LF the first of the next.
    if (buf_end > buf_start) prev_last = buf[std::size_t(buf_end - buf_start - 1)];
    const ssize_t n = fd_ < 0 ? -1 : read_at(fd_, buf.data(), buf.size(), buf_end);
    if (n <= 0) break;
    buf_start = buf_end;
    buf_end = buf_start + std::uint64_t(n);
    auto byte_at = [&](std::uint64_t at) {
      return at >= buf_start ? buf[std::size_t(at - buf_start)] : prev_last;
    };

    while (pos < buf_end) {
      const std::uint64_t limit = ls + kMax + 2;  // an LF up to here can still end this line (255 + CR + LF)
      const std::uint64_t scan_end = std::min(buf_end, limit);
      const void* hit = std::memchr(buf.data() + (pos - buf_start), '\n', std::size_t(scan_end - pos));
      if (hit) {
        const std::uint64_t q = buf_start + std::uint64_t(static_cast<const char*>(hit) - buf.data());
        const std::uint64_t length = q - ls;
        index_.push(ls);
        // At most 256 bytes can precede the LF here, and 256 make one line only if the last is a
        // CR, which does not count as a character.
        if (length <= kMax || (length == kMax + 1 && byte_at(q - 1) == '\r')) {
          ls = pos = q + 1;
        } else {
          ls += kMax;  // 256 characters and an LF: the last character and the LF make the next line
          pos = q;
        }
      } else if (scan_end == limit) {
        // 257 bytes without an LF: the first 255 become a line, and the 2 already searched are not
        // scanned again. 600 characters with no LF give starts 0, 255 and 510.
        index_.push(ls);
        ls += kMax;
        pos = limit;
      } else {
        // The line may go on in the next buffer, so ls stays and only the scan position moves.
        pos = buf_end;
      }
    }
  }
  // The end of the file or a failed read leaves at most 256 bytes: 256 give lines of 255 and 1. A
  // file ending in LF leaves none, so no empty line is added.
  while (buf_end - ls > kMax) {
    index_.push(ls);
    ls += kMax;
  }
  if (ls < buf_end) index_.push(ls);
  indexed_end_ = buf_end;
  return true;
}

ViewMove ViewerModel::key(int code) {
  namespace k = ui::key;
  std::int64_t t = top_;
  int c = column_;
  switch (code) {
    case k::Down: t += 1; break;
    case k::Up: t -= 1; break;
    case k::PgDn: t += 24; break;
    case k::PgUp: t -= 24; break;
    case k::KpPlus:
    case '+': t += 12; break;
    case k::KpMinus:
    case '-': t -= 12; break;
    case k::Home:
    case k::CtrlPgUp: t = 1; break;
    case k::End:
    case k::CtrlPgDn: t = total() - 22; break;
    case k::Right: c += 10; break;
    case k::Left: c = 1; break;
    case k::Esc:
    case k::CtrlEsc:
    case k::ctrl('C'): return ViewMove::Leave;
    default: return ViewMove::None;
  }
  t = std::max<std::int64_t>(std::min<std::int64_t>(t, total() - 22), 1);
  if (t == top_ && c == column_) return ViewMove::None;
  top_ = t;
  column_ = c;
  return ViewMove::Changed;
}

std::string shown_line(std::string_view raw) {
  std::string out;
  std::size_t col = 0;
  for (char ch : raw) {
    if (ch == '\n') break;
    if (ch == '\r') {
      col = 0;
    } else if (ch != '\f') {
      // col never passes the end of out, so appending puts the character at col. "abc", CR, "X"
      // gives "Xbc".
      if (col < out.size())
        out[col] = ch;
      else
        out += ch;
      ++col;
    }
  }
  return out;
}

std::array<std::string, ViewerModel::kRows> ViewerModel::page() {
  std::array<std::string, kRows> rows;
  rows.fill(std::string(kColumns, ' '));
  const std::uint64_t first = std::uint64_t(top_ - 1);
  const std::uint64_t count = index_.size();
  if (first >= count || fd_ < 0) return rows;
  const std::uint64_t last = std::min<std::uint64_t>(first + kRows, count);
  const std::uint64_t from = index_.start(first);
  // The last line has no following start to end it, so the end of the indexed text is used.
  const std::uint64_t to = last < count ? index_.start(last) : indexed_end_;

  std::string bytes(std::size_t(to - from), '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t r = read_at(fd_, bytes.data() + got, bytes.size() - got, from + got);
    if (r <= 0) break;
    got += std::size_t(r);
  }
  bytes.resize(got);
  page_bytes_ += got;

  for (std::uint64_t i = first; i < last; ++i) {
    const std::size_t a = std::size_t(index_.start(i) - from);
    const std::size_t b = std::size_t((i + 1 < last ? index_.start(i + 1) : to) - from);
    // If the file gave fewer bytes than were indexed, the remaining rows stay blank.
    if (a >= bytes.size()) break;
    const std::string line = shown_line(std::string_view(bytes).substr(a, b - a));
    std::string& row = rows[std::size_t(i - first)];
    // As many blanks are replaced as characters put in, so the row stays 80 wide. At column 11 a
    // line of 50 characters fills 40 of them.
    if (std::size_t(column_ - 1) < line.size())
      row.replace(0, std::min<std::size_t>(kColumns, line.size() - std::size_t(column_ - 1)),
                  line.substr(std::size_t(column_ - 1), kColumns));
  }
  return rows;
}

std::string ViewerModel::status(std::string_view name) const {
  constexpr std::size_t kWidth = 62;
  std::string file(name.substr(0, 12));
  file.resize(12, ' ');
  std::string flags;
  if (bof()) flags += " BOF";
  if (eof()) flags += " EOF";
  // Long line numbers take their room from the blanks before the total first, so BOF and EOF stay in
  // sight; only numbers too long even then are cut.
  const std::string head = " File: " + file + "  Line #: " + std::to_string(top_) + " Ttl Lines:";
  const std::string tail = std::to_string(total()) + " +" + std::to_string(column_);
  const std::size_t fixed = head.size() + tail.size() + flags.size();
  const std::size_t gap = fixed + 5 <= kWidth ? 5 : fixed + 1 <= kWidth ? kWidth - fixed : 1;
  std::string s = head + std::string(gap, ' ') + tail;
  if (s.size() + flags.size() > kWidth) s.resize(kWidth - flags.size());
  s += flags;
  s.resize(kWidth, ' ');
  return s;
}

bool ViewerModel::leave() {
  close_file();
  index_.clear();
  return std::remove(path_.c_str()) == 0;
}

}  // namespace app
