// The change bracket and taking a change back: the change counter of the data header, the before-image file
// NAME.U00, bringing a station's key caches up to date with other stations' changes (sync), and undoing a
// change whose write failed (roll_back). locked() and ChangeScope in store/file_detail.h run every operation
// inside them.
//
// Every change runs under the structural write lock and brackets its writes with the change counter of the
// data header: odd while the change is under way, even again when the data and every key file are in step (each
// key file then carries the same counter as its stamp). A station that finds the counter odd knows the station
// that made it died in the middle of a change; it repairs the header from the record statuses and rebuilds
// the key files before it goes on (opening reports 46 instead, so that start-up rebuilds). A change whose
// write fails is taken back by the station itself: the file is left as before the change.
#include "store/file_detail.h"
#include "store/io.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "store/bytes.h"

namespace store {
using namespace detail;

namespace detail {
bool read_header(FileState& f) {
  unsigned char b[kHeaderSize];
  if (!read_at(f.fd_, b, sizeof b, 0)) return false;
  f.header_ = Header::decode(b);
  return true;
}

bool write_header(FileState& f) {
  unsigned char b[kHeaderSize];
  f.header_.encode(b);
  return write_at(f.fd_, b, sizeof b, 0);
}

// Whether the side file's hold marks can be known again, or must stop being trusted. `behind` says a change
// was made without the side file (its counter field left behind): a station without a writable side file
// may be open, and while one is (its read lock on kBlindByte) the marks are unknown. Unknown marks (as in a
// side file just made) become known again once no such station is left and no other station holds a record,
// this station's own hold marked again when it was taken before the file was made. Runs under the structural
// write lock, which a side file's making excludes.
void settle_hold_marks(FileState& f, bool behind) {
  if (!f.side_.writable() || (!behind && !f.side_.holds_unknown())) return;
  if (lock::locked_elsewhere(f.fd_, lock::kBlindByte, Kind::Write)) return f.side_.set_holds_unknown(true);
  if (!f.side_.holds_unknown()) return;
  if (lock::range_locked_elsewhere(f.fd_, lock::kHoldBase, lock::kHoldBytes, Kind::Read)) return;
  if (f.held_ && f.held_made_ != f.side_.made()) f.held_made_ = f.side_.mark_hold(f.held_);
  f.side_.set_holds_unknown(false);
}

// The file is about to change: the counter goes odd on disk first. Each key file writes its header once,
// with the counter the change will end on, when the change closes (or is cut short).
bool begin_change(FileState& f) {
  // A side file replaced while open: the change goes on with the one at the path, so that it never brings
  // the old one's counter field back level with the data file (its readers would trust its marks again).
  if (f.side_.writable() && f.side_.replaced()) side_again(f);
  // A change made since the last one that kept the versions (by a station without the side file), or one
  // cut off: no station's cached key blocks can be trusted.
  const bool behind = f.side_.counter() != f.header_.counter;
  if (behind) f.side_.new_epoch();
  settle_hold_marks(f, behind);
  f.header_.counter |= 1;
  FileState::Undo& u = f.undo_;
  u.active = true;
  u.before = f.header_;
  u.recno = 0;
  u.more.clear();
  u.memo_last = 0;
  u.memo_length = 0;
  if (f.memo_file_.fd >= 0 && !file_length(f.memo_file_.fd, u.memo_length)) u.memo_length = 0;
  unsigned char c[4];
  put32(c, f.header_.counter);
  if (!write_at(f.fd_, c, 4, kCounterAt)) return false;
  for (auto& k : f.keys_) {
    if (!k || !k->is_open()) continue;  // left closed by a rebuild that failed
    k->begin_update();
    k->set_stamp(f.header_.counter + 1);
  }
  f.changing_ = true;
  return true;
}

// Closes the key files' part of a change, whether it completed or not.
void close_change(FileState& f) {
  if (!f.changing_) return;
  f.changing_ = false;
  for (auto& k : f.keys_)
    if (k && k->is_open()) k->end_update();
}

void stamp_time(Header& h) {
  std::int32_t t = clock_time(), d = today();
  if (t == h.change_time && d == h.change_date) ++t;
  h.change_time = t;
  h.change_date = d;
}

// The change is complete: the key files have their new stamp, then the data header is written.
bool end_change(FileState& f) {
  f.header_.counter += 1;  // odd -> even
  stamp_time(f.header_);
  close_change(f);
  f.counter_seen_ = f.header_.counter;
  f.side_.set_counter(f.header_.counter);
  if (!write_header(f)) return false;
  f.undo_.active = false;
  return true;
}

bool read_raw(const FileState& f, std::uint32_t n, unsigned char* raw) {
  return read_at(f.fd_, raw, f.header_.record_length, record_offset(f.header_, n));
}

bool write_raw(const FileState& f, std::uint32_t n, const unsigned char* raw) {
  return write_at(f.fd_, raw, f.header_.record_length, record_offset(f.header_, n));
}

// The slot a change is about to rewrite in place, as it stands (raw: header included), kept for taking the
// change back should a later write of it fail.
void keep_slot(FileState& f, std::uint32_t n, const unsigned char* raw) {
  f.undo_.recno = n;
  f.undo_.raw.assign(raw, raw + f.header_.record_length);
}
}  // namespace detail

namespace {
// ---- the before-image of a record rewritten in place ----
// One pwrite of a record that spans a page boundary can be left half done when the station is killed during
// it: the kernel copies page by page and stops at a fatal signal. Before such a write the record as it stands
// goes to NAME.U00, with the data header as it is on disk during the change (the counter odd) and the last
// block of the record's memo chain. A repair of a change cut off puts the record back when the file's header
// is still that one, and ends the memo chain there again (releasing it may have hung the free chain behind
// it), so the change is all or nothing. Writes within one page need none of this, nor do appended records
// (beyond the slot count until the change completes) or the 5-byte record header DELETE writes (its status
// byte decides).
// NAME.U00: "UNDO", the data header, the record number, the last memo block, then the record.
constexpr std::size_t kUndoRecno = 4 + kHeaderSize, kUndoMemoLast = kUndoRecno + 4, kUndoHead = kUndoMemoLast + 4;
}  // namespace

namespace detail {
std::string undo_path(const FileState& f) { return sibling(f.def.name, ".U00"); }
}  // namespace detail

namespace {
bool spans_pages(std::uint64_t off, std::size_t len) {
  static const std::uint64_t page = sysconf(_SC_PAGESIZE) > 0 ? std::uint64_t(sysconf(_SC_PAGESIZE)) : 4096;
  return off / page != (off + len - 1) / page;
}

std::uint32_t last_memo_block(const FileState& f, std::uint32_t b) {
  const std::uint32_t n = f.memo_file_.fd >= 0 ? f.memo_file_.blocks() : 0;
  unsigned char nx[4];
  for (std::uint32_t seen = 0; b != 0 && b <= n && seen <= n; ++seen) {
    if (!read_at(f.memo_file_.fd, nx, 4, memo_block_offset(b))) return 0;
    if (get32(nx) == 0) return b;
    b = get32(nx);
  }
  return 0;
}
}  // namespace

namespace detail {
// Writes record n in place (raw: header included), keeping its before-image first when the write could tear.
bool rewrite_raw(FileState& f, std::uint32_t n, const unsigned char* raw) {
  const std::size_t len = f.header_.record_length;
  if (spans_pages(record_offset(f.header_, n), len)) {
    std::vector<unsigned char> e(kUndoHead + len);
    std::memcpy(e.data(), "UNDO", 4);
    if (!read_at(f.fd_, e.data() + 4, kHeaderSize, 0) || !read_raw(f, n, e.data() + kUndoHead)) return false;
    put32(e.data() + kUndoRecno, n);
    const unsigned char* old = e.data() + kUndoHead;
    put32(e.data() + kUndoMemoLast, has_memo(f) && !(old[0] & kStDeleted) ? last_memo_block(f, get32(old + 1)) : 0);
    int fd = ::open(undo_path(f).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool ok = write_at(fd, e.data(), e.size(), 0);
    ::close(fd);
    if (!ok) return false;
  }
  return write_raw(f, n, raw);
}

// In the repair of a change cut off, before anything else is written: puts back the record the change was
// rewriting when the before-image belongs to this change. False on a failed read or write.
bool undo_cut_off_rewrite(FileState& f) {
  int fd = ::open(undo_path(f).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return true;
  std::vector<unsigned char> e(kUndoHead + f.header_.record_length);
  const bool have = read_at(fd, e.data(), e.size(), 0);
  ::close(fd);
  unsigned char now[kHeaderSize];
  if (!have || std::memcmp(e.data(), "UNDO", 4) != 0) return true;
  if (!read_at(f.fd_, now, sizeof now, 0)) return false;
  if (std::memcmp(e.data() + 4, now, sizeof now) != 0) return true;  // another change's
  const std::uint32_t n = get32(e.data() + kUndoRecno), last = get32(e.data() + kUndoMemoLast);
  if (n < 1 || n > f.header_.slots) return true;
  if (!write_raw(f, n, e.data() + kUndoHead)) return false;
  if (last && f.memo_file_.fd >= 0) {
    const unsigned char end[4] = {0, 0, 0, 0};
    if (!write_at(f.memo_file_.fd, end, 4, memo_block_offset(last))) return false;
  }
  return true;
}

// Brings the key caches up to date with another station's changes; repairs after a station that died
// in the middle of a change. Called with the structural lock held in `kind`.
// Returns 0, or an error code.
int sync(FileState& f, Kind kind) {
  if (!read_header(f)) return err::kSystem;
  if (f.header_.counter & 1) {
    if (kind != Kind::Write) return -1;  // the caller retries under the write lock
    int r = rebuild(f);
    if (r) return r;
  }
  return refresh_keys(f);
}

// Brings the key caches up to the data header just read (its counter even). With the side file, only the
// blocks whose versions moved go; without it, after a change made without it, or when its epoch moved,
// everything cached goes. With `later` each key file does so at its next use (a read without the lock uses
// one or two of them); without, now, together with anything put off before.
int refresh_keys(FileState& f, bool later) {
  const std::uint64_t epoch = f.side_.epoch();
  if (f.header_.counter == f.counter_seen_ && epoch == f.epoch_seen_) {
    for (auto& k : f.keys_)
      if (int r = later ? 0 : k->refresh_now()) return r;
    return 0;
  }
  const bool all = !f.side_.mapped() || epoch != f.epoch_seen_ || f.side_.counter() != f.header_.counter;
  for (auto& k : f.keys_) {
    if (later) {
      k->refresh_later(f.header_.counter, all);
      continue;
    }
    int r = all ? k->invalidate(f.header_.counter) : k->refresh(f.header_.counter);
    if (r) return r;
  }
  f.epoch_seen_ = epoch;  // only now: a refresh cut short is made again in full
  f.counter_seen_ = f.header_.counter;
  return 0;
}

// Takes back a change whose write failed part way, as far as the disk lets it: the slot it rewrote and the
// memo chain it released as they were, what it appended cut off, the data header as at the start of the
// change; then the key files and free chains are rebuilt from that. The counter stays odd on disk until the
// rebuild is through, so that whatever is left undone here is repaired by the next station to use the file.
void roll_back(FileState& f) {
  FileState::Undo& u = f.undo_;
  u.active = false;
  f.changing_ = false;
  const Header& b = u.before;
  bool ok = !u.recno || write_at(f.fd_, u.raw.data(), u.raw.size(), record_offset(b, u.recno));
  // latest first, so that a slot written twice ends as it was before the first write
  for (auto it = u.more.rbegin(); ok && it != u.more.rend(); ++it)
    ok = write_at(f.fd_, it->second.data(), it->second.size(), record_offset(b, it->first));
  if (ok && u.memo_last && f.memo_file_.fd >= 0) {
    const unsigned char end[4] = {0, 0, 0, 0};
    ok = write_at(f.memo_file_.fd, end, 4, memo_block_offset(u.memo_last));
  }
  std::uint64_t length = 0;
  if (ok && f.memo_file_.fd >= 0 && file_length(f.memo_file_.fd, length) && length > u.memo_length)
    ok = truncate_to(f.memo_file_.fd, u.memo_length);
  const std::uint64_t end = record_offset(b, b.slots + 1);
  if (ok && file_length(f.fd_, length) && length > end) ok = truncate_to(f.fd_, end);
  if (ok) {
    f.header_ = b;
    ok = write_header(f);
  }
  if (ok) rebuild(f);
}
}  // namespace detail
}  // namespace store
