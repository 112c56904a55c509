// The file services over the data, key and memo files. Locking between stations is in store/lock.*, the
// formats in store/datafile.* and store/keyfile.*.
//
// Every change runs under the structural write lock and brackets its writes with the change counter of the
// data header: odd while the change is under way, even again when the data and every key file are in step (each
// key file then carries the same counter as its stamp). A station that finds the counter odd knows the station
// that made it died in the middle of a change; it repairs the header from the record statuses and rebuilds
// the key files before it goes on (opening reports 46 instead, so that start-up rebuilds).
#include "store/file.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "store/keyfile.h"
#include "store/lock.h"
#include "store/memo_chains.h"
#include "store/stop.h"

namespace store {

namespace {
int g_error = 0;
int g_wait_tenths = 600;

using lock::Kind;
using lock::Structural;

void set_error(int code) { g_error = code; }

// A failure the procedures do not handle: the "Program Stop" box with the operation's words.
void fail(const char* op, const File& f, int code) {
  g_error = code;
  program_stop(std::string(op) + " " + f.base() + ": " + error_text(code));
}

std::uint64_t record_offset(const Header& h, std::uint32_t n) {
  return h.data_offset + std::uint64_t(n - 1) * h.record_length;
}

bool read_header(File& f) {
  unsigned char b[85];
  if (!read_at(f.fd_, b, sizeof b, 0)) return false;
  f.header_ = Header::decode(b);
  return true;
}

bool write_header(File& f) {
  unsigned char b[85];
  f.header_.encode(b);
  return write_at(f.fd_, b, sizeof b, 0);
}

// The file is about to change: the counter goes odd on disk first. Each key file writes its header once,
// with the counter the change will end on, when the change closes (or is cut short).
bool begin_change(File& f) {
  f.header_.counter |= 1;
  unsigned char c[4];
  for (int i = 0; i < 4; ++i) c[i] = (f.header_.counter >> (8 * i)) & 0xFF;
  if (!write_at(f.fd_, c, 4, 71)) return false;
  for (auto& k : f.keys_) {
    if (!k || !k->is_open()) continue;  // left closed by a rebuild that failed
    k->begin_update();
    k->set_stamp(f.header_.counter + 1);
  }
  f.changing_ = true;
  return true;
}

// Closes the key files' part of a change, whether it completed or not.
void close_change(File& f) {
  if (!f.changing_) return;
  f.changing_ = false;
  for (auto& k : f.keys_)
    if (k && k->is_open()) k->end_update();
}

// Every change runs inside one of these, so that the key files' updates are closed on every way out. A key
// file that cannot write its header here is broken and reports itself at its next use.
struct ChangeScope {
  File& f;
  ~ChangeScope() {
    try {
      close_change(f);
    } catch (const std::exception&) {
    }
  }
};

void stamp_time(Header& h) {
  std::int32_t t = clock_time(), d = today();
  if (t == h.change_time && d == h.change_date) ++t;
  h.change_time = t;
  h.change_date = d;
}

// The change is complete: the key files have their new stamp, then the data header is written.
bool end_change(File& f) {
  f.header_.counter += 1;  // odd -> even
  stamp_time(f.header_);
  close_change(f);
  f.counter_seen_ = f.header_.counter;
  return write_header(f);
}

bool read_raw(const File& f, std::uint32_t n, unsigned char* raw) {
  return read_at(f.fd_, raw, f.header_.record_length, record_offset(f.header_, n));
}
bool write_raw(const File& f, std::uint32_t n, const unsigned char* raw) {
  return write_at(f.fd_, raw, f.header_.record_length, record_offset(f.header_, n));
}
std::uint32_t get32(const unsigned char* p) {
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
         (std::uint32_t(p[3]) << 24);
}
void put32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = (v >> (8 * i)) & 0xFF;
}

std::string key_path(const File& f, std::size_t i) { return sibling(f.def.name, key_extension(int(i) + 1)); }
std::string memo_path(const File& f) { return sibling(f.def.name, ".MEM"); }
bool has_memo(const File& f) { return f.def.attributes & kAttrMemo; }

void close_fds(File& f) {
  for (auto& k : f.keys_) k->close();
  f.keys_.clear();
  if (f.memo_file_.fd >= 0) ::close(f.memo_file_.fd);
  f.memo_file_.fd = -1;
  if (f.fd_ >= 0) ::close(f.fd_);  // drops every lock of this open: mode, holds
  f.fd_ = -1;
  f.mode_ = OpenMode::Closed;
  f.held_ = 0;
  f.hold_next_ = false;
  f.ahead_.valid = false;
}

int rebuild(File& f);

// ---- the before-image of a record rewritten in place ----
// One pwrite of a record that spans a page boundary can be left half done when the station is killed during
// it: the kernel copies page by page and stops at a fatal signal. Before such a write the record as it stands
// goes to NAME.U00, with the data header as it is on disk during the change (the counter odd) and the last
// block of the record's memo chain. A repair of a change cut off puts the record back when the file's header
// is still that one, and ends the memo chain there again (releasing it may have hung the free chain behind
// it), so the change is all or nothing. Writes within one page need none of this, nor do appended records
// (beyond the slot count until the change completes) or the 5-byte record header DELETE writes (its status
// byte decides).
constexpr std::size_t kUndoHead = 4 + 85 + 4 + 4;  // "UNDO", data header, record number, last memo block
std::string undo_path(const File& f) { return sibling(f.def.name, ".U00"); }

bool spans_pages(std::uint64_t off, std::size_t len) {
  static const std::uint64_t page = sysconf(_SC_PAGESIZE) > 0 ? std::uint64_t(sysconf(_SC_PAGESIZE)) : 4096;
  return off / page != (off + len - 1) / page;
}

std::uint32_t last_memo_block(const File& f, std::uint32_t b) {
  const std::uint32_t n = f.memo_file_.fd >= 0 ? f.memo_file_.blocks() : 0;
  unsigned char nx[4];
  for (std::uint32_t seen = 0; b != 0 && b <= n && seen <= n; ++seen) {
    if (!read_at(f.memo_file_.fd, nx, 4, kMemoHeader + std::uint64_t(b - 1) * kMemoBlock)) return 0;
    if (get32(nx) == 0) return b;
    b = get32(nx);
  }
  return 0;
}

// Writes record n in place (raw: header included), keeping its before-image first when the write could tear.
bool rewrite_raw(File& f, std::uint32_t n, const unsigned char* raw) {
  const std::size_t len = f.header_.record_length;
  if (spans_pages(record_offset(f.header_, n), len)) {
    std::vector<unsigned char> e(kUndoHead + len);
    std::memcpy(e.data(), "UNDO", 4);
    if (!read_at(f.fd_, e.data() + 4, 85, 0) || !read_raw(f, n, e.data() + kUndoHead)) return false;
    put32(e.data() + 89, n);
    const unsigned char* old = e.data() + kUndoHead;
    put32(e.data() + 93, has_memo(f) && !(old[0] & kStDeleted) ? last_memo_block(f, get32(old + 1)) : 0);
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
bool undo_cut_off_rewrite(File& f) {
  int fd = ::open(undo_path(f).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return true;
  std::vector<unsigned char> e(kUndoHead + f.header_.record_length);
  const bool have = read_at(fd, e.data(), e.size(), 0);
  ::close(fd);
  unsigned char now[85];
  if (!have || std::memcmp(e.data(), "UNDO", 4) != 0) return true;
  if (!read_at(f.fd_, now, sizeof now, 0)) return false;
  if (std::memcmp(e.data() + 4, now, sizeof now) != 0) return true;  // another change's
  const std::uint32_t n = get32(e.data() + 89), last = get32(e.data() + 93);
  if (n < 1 || n > f.header_.slots) return true;
  if (!write_raw(f, n, e.data() + kUndoHead)) return false;
  if (last && f.memo_file_.fd >= 0) {
    const unsigned char end[4] = {0, 0, 0, 0};
    if (!write_at(f.memo_file_.fd, end, 4, kMemoHeader + std::uint64_t(last - 1) * kMemoBlock)) return false;
  }
  return true;
}

// Brings the key caches up to date with another station's changes; repairs after a station that died
// in the middle of a change. Called with the structural lock held in `kind`.
// Returns 0, or an error code.
int sync(File& f, Kind kind) {
  if (!read_header(f)) return err::kSystem;
  if (f.header_.counter & 1) {
    if (kind != Kind::Write) return -1;  // the caller retries under the write lock
    int r = rebuild(f);
    if (r) return r;
  }
  if (f.header_.counter != f.counter_seen_) {
    for (auto& k : f.keys_) {
      int r = k->invalidate(f.header_.counter);
      if (r) return r;
    }
    f.counter_seen_ = f.header_.counter;
  }
  return 0;
}

// Runs `body` under the structural lock, read or write, after syncing. A read section that meets an
// interrupted change runs again under the write lock, which repairs it first. A key block that fails its
// checks is repaired by rebuilding the keys from the data file; a read then runs again, while a change,
// which may have been half applied before the fault showed, reports 46 rather than running twice.
template <typename Body>
int locked(File& f, Kind kind, Body&& body) {
  const bool reading = kind == Kind::Read;
  bool repair = false;
  for (int attempt = 0; attempt < 3; ++attempt) {
    Structural s(f.fd_, kind);
    if (!s.ok()) return err::kSystem;
    try {
      if (repair) {
        int rr = rebuild(f);
        if (rr && rr != err::kDuplicate) return rr;
        if (!reading) return err::kRebuild;
      }
      int r = sync(f, kind);
      if (r == -1) {
        kind = Kind::Write;
        continue;
      }
      if (r) return r;
      ChangeScope scope{f};
      return body();
    } catch (const KeyFileError& e) {
      if (repair) return e.code();
      kind = Kind::Write;
      repair = true;
    } catch (const std::logic_error&) {
      return err::kRebuild;  // a key file a failed rebuild left closed
    }
  }
  return err::kRebuild;
}

bool blank_key(const File& f, const KeyDef& k, const unsigned char* rec) {
  for (auto fno : k.fields) {
    const auto& fd = f.def.fields[fno - 1];
    if (!component_blank(fd.type, rec + fd.offset, fd.length)) return false;
  }
  return true;
}

void encode_key(const File& f, const KeyDef& k, const unsigned char* rec, unsigned char* out) {
  for (auto fno : k.fields) {
    const auto& fd = f.def.fields[fno - 1];
    encode_key_component(fd.type, rec + fd.offset, fd.length, k.attr & kKeyNoCase, out);
    out += fd.length;
  }
}

// ---- opening ----
// The data header's change counter marks every change as under way before any key block is touched, so
// the key files need no marks of their own. Done before a key file is opened, so that its cache is made once.
void configure_key(const File& f, KeyFile& kf) {
  kf.set_marks_elsewhere(true);
  if (f.key_cache_bytes_) kf.set_cache_budget(f.key_cache_bytes_);
}

int open_keys(File& f, bool writable) {
  f.keys_.clear();
  for (std::size_t i = 0; i < f.def.keys.size(); ++i) {
    const auto& k = f.def.keys[i];
    auto kf = std::make_unique<KeyFile>();
    configure_key(f, *kf);
    int r = kf->open(key_path(f, i), key_length(f.def, k), k.attr, f.header_.counter, writable);
    if (r) return r;
    f.keys_.push_back(std::move(kf));
  }
  return 0;
}

// Whether the open descriptor still names the file at `path`: a pack replaces the data file by renaming a new
// one over it, so an open made just before the rename holds the old file, whose locks the packing station
// drops when it lets go of it. The old file has no name left (no links) as well as another inode.
bool names_path(int fd, const std::string& path) {
  struct stat a {}, b {};
  return fstat(fd, &a) == 0 && a.st_nlink > 0 && ::stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

// Opens `path` with `flags` (falling back to read-only when `read_only` is asked for and the file cannot be
// opened for writing) and takes the mode lock in `kind`. The lock is taken on the file that is at the path
// once it is granted: an open that raced with a pack is made again on the new file. Returns 0 or 2, 5, 90.
int open_locked(const std::string& path, int flags, Kind kind, int& out, bool* read_only) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    int fd = ::open(path.c_str(), flags | O_RDWR | O_CLOEXEC, 0666);
    if (read_only) *read_only = false;
    if (fd < 0 && read_only && errno != ENOENT) {
      fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);  // a failed open tries read-only
      *read_only = fd >= 0;
    }
    if (fd < 0) return errno == ENOENT ? err::kNotFound : errno == EACCES ? err::kAccessDenied : err::kSystem;
    if (!lock::try_lock(fd, lock::kModeByte, kind)) {
      ::close(fd);
      return err::kAccessDenied;
    }
    if (names_path(fd, path)) {
      out = fd;
      return 0;
    }
    ::close(fd);  // replaced meanwhile: never write into the old file
  }
  return err::kSystem;
}

// Opens the data file and takes the mode lock; leaves keys and memo alone.
int open_data(File& f, OpenMode mode) {
  int fd = -1;
  int r = open_locked(f.path(), 0, mode == OpenMode::Shared ? Kind::Read : Kind::Write, fd, &f.read_only_);
  if (r) return r;
  f.fd_ = fd;
  return 0;
}

// The data file's header against the declaration (47), with the descriptor area it is followed by.
int check_data(File& f, std::vector<unsigned char>& desc) {
  struct stat st {};
  if (fstat(f.fd_, &st) != 0) return err::kSystem;
  if (st.st_size < 85 || !read_header(f)) return err::kRecordDeclaration;
  if (int r = check_header(f.def, f.header_)) return r;
  if (std::uint64_t(st.st_size) < f.header_.data_offset) return err::kRecordDeclaration;
  desc.resize(f.header_.data_offset - 85);
  if (!desc.empty() && !read_at(f.fd_, desc.data(), desc.size(), 85)) return err::kRecordDeclaration;
  std::uint64_t room = (std::uint64_t(st.st_size) - f.header_.data_offset) / f.header_.record_length;
  // Counts beyond the end of the file are damage, unless a change was cut off: the repair puts them right.
  if (f.header_.slots > room && !(f.header_.counter & 1)) return err::kRecordDeclaration;
  return 0;
}

// Opens the memo file beside the data file: 0, or 60 when it cannot be opened. A missing memo file, or one too
// short for its header or without its signature, is not an error here: `repair` is set, and opening reports
// the file as needing a rebuild, which makes the memo file (or its header) anew and keeps the memos whose
// chains are intact.
int open_memo(File& f, bool& repair) {
  repair = false;
  if (!has_memo(f)) return 0;
  int fd = ::open(memo_path(f).c_str(), (f.read_only_ ? O_RDONLY : O_RDWR) | O_CLOEXEC);
  if (fd < 0) {
    repair = errno == ENOENT;
    return repair ? 0 : err::kMemoFile;
  }
  f.memo_file_.fd = fd;
  repair = f.memo_file_.check() != 0;
  return 0;
}

// The checks of opening in the order their errors are reported: the header (47), the memo file (60), the key
// descriptors (42), then a missing or damaged memo file (46).
int check_all(File& f) {
  std::vector<unsigned char> desc;
  int r = check_data(f, desc);
  bool memo_repair = false;
  if (!r && f.memo_file_.fd < 0) r = open_memo(f, memo_repair);
  if (!r) r = check_key_descriptors(f.def, f.header_, desc);
  if (!r && memo_repair) r = err::kRebuild;
  return r;
}

// A pack that was cut off: before its renames the temporary files are dropped; between the data file's
// rename and the memo file's, the memo file's is finished. Called with the mode lock held, so no station is
// packing now.
void finish_pack(const File& f) {
  const std::string tmp = sibling(f.def.name, ".T00"), mtmp = sibling(f.def.name, ".M00");
  if (::access(tmp.c_str(), F_OK) == 0) {
    ::unlink(tmp.c_str());
    ::unlink(mtmp.c_str());
  } else if (has_memo(f) && ::access(mtmp.c_str(), F_OK) == 0) {
    ::rename(mtmp.c_str(), memo_path(f).c_str());
  }
}

int open_file(File& f, OpenMode mode) {
  if (f.mode_ != OpenMode::Closed) return err::kAlreadyOpen;
  int r = open_data(f, mode);
  if (r) return r;
  f.mode_ = mode;
  if (!f.read_only_) finish_pack(f);
  bool interrupted = false;
  {
    Structural s(f.fd_, Kind::Read);
    r = check_all(f);
    interrupted = !r && (f.header_.counter & 1);
    if (!r && !interrupted) r = open_keys(f, !f.read_only_);
  }
  if (interrupted) {
    // A station died in the middle of a change: repair now, as a running station would, so that the file
    // can be used even while other stations have it open. Read-only, start-up has to rebuild.
    if (f.read_only_) {
      r = err::kRebuild;
    } else {
      Structural s(f.fd_, Kind::Write);
      r = s.ok() ? check_all(f) : err::kSystem;
      if (!r && (f.header_.counter & 1)) {
        r = rebuild(f);
        if (r == err::kDuplicate) r = 0;  // that key stays empty; the records are all there
      } else if (!r) {
        r = open_keys(f, true);  // another station repaired it meanwhile
      }
    }
  }
  if (r) {
    close_fds(f);
    return r;
  }
  f.counter_seen_ = f.header_.counter;
  f.current_ = 0;
  f.seq_ = {};
  f.last_mode_ = mode;
  return 0;
}

// GET, SET and ADD open a closed file shared; PUT does so for a file that was open shared.
bool ensure_open(File& f, const char* op) {
  if (f.mode_ != OpenMode::Closed) return true;
  int r = open_file(f, OpenMode::Shared);
  if (r) {
    fail(op, f, r);
    return false;
  }
  return true;
}

// ---- rebuilding ----
// Leaves one entry per key value (the lowest record number) in `entries`, entries of `size` bytes laid out
// as a 4-byte record number and the key value.
void keep_first_of_each(std::vector<unsigned char>& entries, std::size_t size) {
  const std::size_t n = entries.size() / size;
  std::vector<std::size_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = i;
  auto key = [&](std::size_t i) { return entries.data() + i * size + 4; };
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    int c = std::memcmp(key(a), key(b), size - 4);
    return c != 0 ? c < 0 : get32(entries.data() + a * size) < get32(entries.data() + b * size);
  });
  std::vector<unsigned char> kept;
  kept.reserve(entries.size());
  for (std::size_t j = 0; j < n; ++j) {
    if (j > 0 && std::memcmp(key(order[j]), key(order[j - 1]), size - 4) == 0) continue;
    kept.insert(kept.end(), entries.data() + order[j] * size, entries.data() + (order[j] + 1) * size);
  }
  entries.swap(kept);
}

// Repairs the header from the record statuses (counts, first and last live record, the free chain), the memo
// free chain from the blocks no live record uses, and rebuilds every key file. Needs the structural write lock
// (or the file alone). Returns 0, 40 when a unique key holds a value twice, or another code.
int rebuild(File& f) {
  Header& h = f.header_;
  if (!read_header(f)) return err::kSystem;
  struct stat st {};
  if (fstat(f.fd_, &st) != 0) return err::kSystem;
  std::uint64_t room = st.st_size > h.data_offset ? (std::uint64_t(st.st_size) - h.data_offset) / h.record_length : 0;
  if (h.slots > room) h.slots = std::uint32_t(room);
  // Slots beyond the header's count are records an append cut off was writing: they were never added.
  const std::uint64_t end = h.data_offset + std::uint64_t(h.slots) * h.record_length;
  if (std::uint64_t(st.st_size) > end && ftruncate(f.fd_, off_t(end)) != 0) return err::kSystem;
  if ((h.counter & 1) && !undo_cut_off_rewrite(f)) return err::kSystem;
  h.counter |= 1;
  if (!begin_change(f)) return err::kSystem;

  std::vector<unsigned char> raw(h.record_length);
  std::vector<std::vector<unsigned char>> entries(f.def.keys.size());
  MemoChains memos(f.memo_file_);
  const bool memo_header_bad = has_memo(f) && f.memo_file_.fd >= 0 && f.memo_file_.check() != 0;
  std::uint32_t live = 0, first = 0, last = 0, free_head = 0, deleted = 0;
  // Read the records in large runs.
  const std::uint32_t run = std::max<std::uint32_t>(1, (1u << 20) / h.record_length);
  std::vector<unsigned char> buf;
  for (std::uint32_t n0 = 1; n0 <= h.slots; n0 += run) {
    std::uint32_t cnt = std::min(run, h.slots - n0 + 1);
    buf.resize(std::size_t(cnt) * h.record_length);
    if (!read_at(f.fd_, buf.data(), buf.size(), record_offset(h, n0))) return err::kSystem;
    for (std::uint32_t i = 0; i < cnt; ++i) {
      std::uint32_t n = n0 + i;
      unsigned char* r = buf.data() + std::size_t(i) * h.record_length;
      bool changed = false;
      if (r[0] & kStDeleted) {
        // the chain is rebuilt in ascending order so that the lowest slots are reused first
        ++deleted;
        if (r[0] & kStHeld) r[0] &= ~kStHeld, changed = true;
        continue;
      }
      if (r[0] & kStHeld) r[0] &= ~kStHeld, changed = true;
      ++live;
      if (!first) first = n;
      last = n;
      // Keep the memo only when its chain is intact (store/memo_chains.h); any other is cut off.
      if (has_memo(f) && memos.claim(n, get32(r + 1)).fault != MemoChains::Fault::None) {
        put32(r + 1, 0);
        changed = true;
      }
      const unsigned char* rec = r + kRecordHeader;
      for (std::size_t k = 0; k < f.def.keys.size(); ++k) {
        const auto& kd = f.def.keys[k];
        if (blank_key(f, kd, rec)) continue;
        auto& e = entries[k];
        std::size_t at = e.size();
        e.resize(at + 4 + key_length(f.def, kd));
        put32(e.data() + at, n);
        encode_key(f, kd, rec, e.data() + at + 4);
      }
      if (changed && !write_raw(f, n, r)) return err::kSystem;
    }
    for (std::uint32_t i = 0; i < cnt; ++i)
      if (buf[std::size_t(i) * h.record_length] & kStHeld) {
        buf[std::size_t(i) * h.record_length] &= ~kStHeld;
        if (!write_raw(f, n0 + i, buf.data() + std::size_t(i) * h.record_length)) return err::kSystem;
      }
  }
  // The free chain, lowest slot first.
  if (deleted) {
    unsigned char hdr[kRecordHeader];
    std::uint32_t next = 0;
    for (std::uint32_t n = h.slots; n >= 1; --n) {
      if (!read_at(f.fd_, hdr, sizeof hdr, record_offset(h, n))) return err::kSystem;
      if (!(hdr[0] & kStDeleted)) continue;
      put32(hdr + 1, next);
      if (!write_at(f.fd_, hdr, sizeof hdr, record_offset(h, n))) return err::kSystem;
      next = n;
    }
    free_head = next;
  }
  h.deleted = deleted;
  h.first_live = first;
  h.last_live = last;
  h.first_free = free_head;
  // The memo free chain: every block no live record uses.
  if (has_memo(f) && f.memo_file_.fd >= 0) {
    std::uint32_t next = 0;
    unsigned char nx[4];
    for (std::uint32_t b = memos.blocks(); b >= 1; --b) {
      if (memos.owner(b)) continue;
      put32(nx, next);
      if (!write_at(f.memo_file_.fd, nx, 4, kMemoHeader + std::uint64_t(b - 1) * kMemoBlock)) return err::kSystem;
      next = b;
    }
    unsigned char mh[kMemoHeader] = {0x4D, 0x33};
    put32(mh + 2, next);
    if (!write_at(f.memo_file_.fd, mh, sizeof mh, 0)) return err::kSystem;
    f.memo_rebuild_.header_remade = memo_header_bad;
    f.memo_rebuild_.kept = memos.kept();
    f.memo_rebuild_.lost = memos.lost();
  }
  // The key files, created anew and built bottom-up.
  int result = 0;
  f.keys_.resize(f.def.keys.size());
  for (std::size_t k = 0; k < f.def.keys.size(); ++k) {
    const auto& kd = f.def.keys[k];
    std::string path = key_path(f, k);
    // The key file objects are opened again in place, so that a reference to one stays good over a repair.
    if (!f.keys_[k]) f.keys_[k] = std::make_unique<KeyFile>();
    KeyFile* kf = f.keys_[k].get();
    kf->close();
    if (!KeyFile::create(path, key_length(f.def, kd), kd.attr, std::uint8_t(kd.fields.size())))
      return err::kSystem;
    configure_key(f, *kf);
    int r = kf->open(path, key_length(f.def, kd), kd.attr, 0, true);
    if (r) return r;
    if (kf->build(entries[k]) != 0) {
      // A unique key whose records hold one value twice: the key keeps the lowest record of each value, so
      // the others stay reachable through it, and BUILD reports 40.
      result = err::kDuplicate;
      keep_first_of_each(entries[k], 4 + key_length(f.def, kd));
      kf->build(entries[k]);
    }
    kf->set_stamp(h.counter + 1);
  }
  if (!end_change(f)) return err::kSystem;
  return result;
}

// ---- reading ----
void fill_buffer(File& f, const unsigned char* raw) {
  std::memcpy(f.record, raw + kRecordHeader, f.def.record_length - kRecordHeader);
}

// Reads record n into the buffer (and its memo). Returns 0, 35 when the slot is not a live record.
int load(File& f, std::uint32_t n) {
  if (n < 1 || n > f.header_.slots) return err::kRecordNotFound;
  std::vector<unsigned char> raw(f.header_.record_length);
  if (!read_raw(f, n, raw.data())) return err::kSystem;
  if (raw[0] & kStDeleted) return err::kRecordNotFound;
  fill_buffer(f, raw.data());
  if (f.memo && has_memo(f)) {
    int r = f.memo_file_.read(get32(raw.data() + 1), f.memo, f.def.memo_length);
    if (r) return r;
  }
  f.current_ = n;
  return 0;
}

// Reads the record `locate` finds (under the structural read lock), waiting while another station holds it,
// and holding it when HOLD asked for that. `locate` returns a record number or 0 with `miss` set.
template <typename Locate>
int fetch(File& f, int miss, bool from_key, Locate&& locate) {
  using clock = std::chrono::steady_clock;
  auto deadline = clock::now() + std::chrono::milliseconds(100 * g_wait_tenths);
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    bool busy = false;
    int r = locked(f, Kind::Read, [&]() -> int {
      std::uint32_t n = locate();
      if (n == 0) return miss;
      std::int64_t byte = lock::kHoldBase + n;
      if (f.hold_next_) {
        if (f.held_ != n && !lock::try_lock(f.fd_, byte, Kind::Write)) return busy = true, 0;
      } else if (f.held_ != n && lock::locked_elsewhere(f.fd_, byte)) {
        return busy = true, 0;
      }
      int lr = load(f, n);
      if (f.hold_next_) {
        if (lr == 0) {
          if (f.held_ && f.held_ != n) lock::unlock(f.fd_, lock::kHoldBase + f.held_);
          f.held_ = n;
          f.hold_next_ = false;
        } else if (f.held_ != n) {
          lock::unlock(f.fd_, byte);
        }
      }
      // A key entry naming a slot that holds no live record: the key file is out of step.
      if (lr == err::kRecordNotFound && from_key) throw KeyFileError(err::kRebuild, "key entry names no record");
      return lr;
    });
    if (!busy) return r;
    if (clock::now() >= deadline) return err::kHeld;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(100));
  }
}

void report(const char* op, File& f, int r, std::initializer_list<int> expected) {
  if (r == 0) return set_error(0);
  for (int e : expected)
    if (r == e) return set_error(r);
  fail(op, f, r);
}

}  // namespace

// ---- File ----
File::File(const FileDef& d, void* rec, char* m) : def(d), record(static_cast<unsigned char*>(rec)), memo(m) {}
File::~File() {
  try {
    close_fds(*this);
  } catch (const std::exception&) {
  }
}

std::vector<unsigned char> key_value(const File& f, int key, const unsigned char* rec) {
  const auto& kd = f.def.keys[std::size_t(key)];
  std::vector<unsigned char> out(key_length(f.def, kd));
  encode_key(f, kd, rec, out.data());
  return out;
}
bool key_blank(const File& f, int key, const unsigned char* rec) {
  return blank_key(f, f.def.keys[std::size_t(key)], rec);
}

int ERROR_CODE() { return g_error; }
std::string ERROR_TEXT() { return error_text(g_error); }
void set_hold_wait(int tenths) { g_wait_tenths = tenths; }
int hold_wait() { return g_wait_tenths; }

void SHARE(File& f) { report("ERROR IN SHARE", f, open_file(f, OpenMode::Shared), {2, 5, 38, 27, 46, 51}); }
void OPEN(File& f) { report("ERROR IN OPEN", f, open_file(f, OpenMode::Alone), {2, 5, 38, 27, 46, 51}); }

void CREATE(File& f) {
  set_error(0);
  if (!(f.def.attributes & kAttrCreate)) return set_error(err::kNoCreate);
  if (f.mode_ != OpenMode::Closed) close_fds(f);
  auto img = file_image(f.def);
  // Nothing is cut before this station has the file alone: another station may be using it.
  int fd = -1;
  if (int r = open_locked(f.path(), O_CREAT, Kind::Write, fd, nullptr)) return fail("ERROR IN CREATE", f, r);
  ::unlink(undo_path(f).c_str());  // a new file counts its changes from 0 again
  if (ftruncate(fd, 0) != 0) {
    ::close(fd);
    return fail("ERROR IN CREATE", f, err::kSystem);
  }
  f.fd_ = fd;
  f.mode_ = OpenMode::Alone;
  bool ok = write_at(fd, img.data(), img.size(), 0) && read_header(f);
  for (std::size_t i = 0; ok && i < f.def.keys.size(); ++i) {
    const auto& k = f.def.keys[i];
    ok = KeyFile::create(key_path(f, i), key_length(f.def, k), k.attr, std::uint8_t(k.fields.size()));
  }
  if (ok && has_memo(f)) {
    f.memo_file_.fd = ::open(memo_path(f).c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    ok = f.memo_file_.fd >= 0 && f.memo_file_.create();
  }
  if (ok) ok = open_keys(f, true) == 0;
  if (!ok) {
    close_fds(f);
    return fail("ERROR IN CREATE", f, err::kSystem);
  }
  f.counter_seen_ = f.header_.counter;
}

void CLOSE(File& f) {
  if (f.mode_ == OpenMode::Closed) return set_error(err::kNotOpen);
  close_fds(f);
  set_error(0);
}

void GET(File& f, const Key& k) {
  set_error(0);
  if (!ensure_open(f, "ERROR FROM GET")) return;
  if (blank_key(f, k.def(), f.record)) return set_error(err::kRecordNotFound);
  auto kv = key_value(f, k.index, f.record);
  int r = fetch(f, err::kRecordNotFound, true, [&]() -> std::uint32_t {
    auto n = f.keys_[std::size_t(k.index)]->find(kv);
    return n ? *n : 0;
  });
  report("ERROR FROM GET", f, r, {33, 35, 43});
}

void GET(File& f, std::int32_t recno) {
  set_error(0);
  if (!ensure_open(f, "ERROR FROM GET")) return;
  int r = fetch(f, err::kRecordNotFound, false, [&]() -> std::uint32_t {
    return recno >= 1 && std::uint32_t(recno) <= f.header_.slots ? std::uint32_t(recno) : 0;
  });
  report("ERROR FROM GET", f, r, {33, 35, 43});
}

namespace {
void set_point(const Key& k, std::span<const unsigned char> kv, std::uint32_t r, bool fresh) {
  File& f = k.file;
  f.seq_.key = k.index;
  f.seq_.fresh = fresh;
  f.seq_.at.assign(kv, r);
  f.seq_.after = false;
  f.ahead_.valid = false;
}

// The entry NEXT (forward) or PREVIOUS would read, without moving; false when none.
bool peek(File& f, bool forward, KeyEntry& out) {
  if (f.seq_.key < 0) return false;
  KeyFile& kf = *f.keys_[std::size_t(f.seq_.key)];
  const File::Seq& p = f.seq_;
  if (p.fresh) return forward ? kf.first(out) : kf.last(out);
  if (forward) return p.after ? kf.next(p.at, out) : kf.seek(p.at.key(), p.at.recno, out);
  if (p.after && kf.contains(p.at.key(), p.at.recno)) {
    out = p.at;
    return true;
  }
  return kf.prev(p.at, out);
}

void move_to(File& f, const KeyEntry& e, bool forward) {
  f.seq_.at = e;
  f.seq_.after = forward;
  f.seq_.fresh = false;
}

// ---- reading ahead ----
// A sequence read with NEXT or PREVIOUS takes the following records under one structural lock; each further
// step then costs one read of the change counter, and the records are used only while it has not moved. A
// record another station holds is not taken from them: the step reads it as any read does, waiting for it
// (next_ahead_free). Not for HOLD reads or files with a memo.
constexpr std::size_t kAhead = 32;

bool counter_unchanged(const File& f, std::uint32_t counter) {
  unsigned char c[4];
  return read_at(f.fd_, c, 4, 71) && get32(c) == counter;
}

// Whether the read-ahead records are good for a step in this direction now.
bool ahead_usable(File& f, bool forward) {
  File::Ahead& a = f.ahead_;
  if (!a.valid || a.forward != forward || f.hold_next_) return false;
  if (!counter_unchanged(f, a.counter)) a.valid = false;
  return a.valid;
}

bool refill_ahead(File& f, bool forward) {
  File::Ahead& a = f.ahead_;
  a.valid = false;
  if (f.memo || f.hold_next_ || f.seq_.key < 0) return false;
  int r = locked(f, Kind::Read, [&]() -> int {
    // Taken here, not before the locked section: a repair at its start opens the key files again.
    KeyFile& kf = *f.keys_[std::size_t(f.seq_.key)];
    a.entries.clear();
    KeyEntry e;
    bool have = peek(f, forward, e);
    while (have && a.entries.size() < kAhead) {
      if (e.recno < 1 || e.recno > f.header_.slots) return 1;
      a.entries.push_back(e);
      KeyEntry n;
      have = forward ? kf.next(e, n) : kf.prev(e, n);
      e = n;
    }
    a.raw.resize(a.entries.size() * f.header_.record_length);
    for (std::size_t i = 0; i < a.entries.size(); ++i) {
      unsigned char* raw = a.raw.data() + i * f.header_.record_length;
      if (!read_raw(f, a.entries[i].recno, raw) || (raw[0] & kStDeleted)) return 1;
    }
    a.exhausted = !have;
    a.counter = f.header_.counter;
    return 0;
  });
  if (r != 0 || a.entries.empty()) return false;
  a.valid = true;
  a.forward = forward;
  a.pos = 0;
  return true;
}

// The next read-ahead record, unless another station has held it since the records were read.
bool next_ahead_free(File& f) {
  File::Ahead& a = f.ahead_;
  if (a.pos >= a.entries.size()) return false;
  if (!lock::locked_elsewhere(f.fd_, lock::kHoldBase + a.entries[a.pos].recno)) return true;
  a.valid = false;
  return false;
}

void take_ahead(File& f) {
  File::Ahead& a = f.ahead_;
  fill_buffer(f, a.raw.data() + a.pos * f.header_.record_length);
  f.current_ = a.entries[a.pos].recno;
  move_to(f, a.entries[a.pos], a.forward);
  ++a.pos;
}

void step(File& f, bool forward, const char* op) {
  set_error(0);
  if (f.mode_ == OpenMode::Closed) return fail(op, f, err::kNotOpen);
  if (f.seq_.key < 0) return set_error(err::kEof);
  if (ahead_usable(f, forward) && next_ahead_free(f)) return take_ahead(f);
  if (refill_ahead(f, forward) && next_ahead_free(f)) return take_ahead(f);
  KeyEntry e;
  int r = fetch(f, err::kEof, true, [&]() -> std::uint32_t {
    if (!peek(f, forward, e)) return 0;
    return e.recno;
  });
  if (r == 0) move_to(f, e, forward);
  report(op, f, r, {33, 35, 43});
}
}  // namespace

void SET(const Key& k) {
  set_error(0);
  if (!ensure_open(k.file, "ERROR IN SET")) return;
  set_point(k, std::vector<unsigned char>(key_length(k.file.def, k.def()), 0), 0, true);
}

void SET(const Key& k, const Key& by) {
  set_error(0);
  if (!ensure_open(k.file, "ERROR IN SET")) return;
  set_point(k, key_value(k.file, by.index, k.file.record), 0, false);
}

void SET(const Key& k, const Key& by, std::int32_t recno) {
  set_error(0);
  if (!ensure_open(k.file, "ERROR IN SET")) return;
  set_point(k, key_value(k.file, by.index, k.file.record), std::uint32_t(recno), false);
}

void NEXT(File& f) { step(f, true, "ERROR IN NEXT"); }
void PREVIOUS(File& f) { step(f, false, "ERROR IN PREVIOUS"); }

void SKIP(File& f, int n) {
  set_error(0);
  if (f.mode_ == OpenMode::Closed || f.seq_.key < 0) return;
  bool forward = n > 0;
  f.ahead_.valid = false;
  int r = locked(f, Kind::Read, [&]() -> int {
    for (int i = 0; i < std::abs(n); ++i) {
      KeyEntry e;
      if (!peek(f, forward, e)) break;
      move_to(f, e, forward);
    }
    return 0;
  });
  if (r) fail("ERROR IN SKIP", f, r);
}

namespace {
bool at_end(File& f, bool forward, const char* op) {
  set_error(0);
  if (f.mode_ == OpenMode::Closed || f.seq_.key < 0) return true;
  if (ahead_usable(f, forward)) {
    if (f.ahead_.pos < f.ahead_.entries.size()) return false;
    if (f.ahead_.exhausted) return true;
  }
  bool none = true;
  int r = locked(f, Kind::Read, [&]() -> int {
    KeyEntry e;
    none = !peek(f, forward, e);
    return 0;
  });
  if (r) fail(op, f, r);
  return none;
}
}  // namespace

bool EOF_(File& f) { return at_end(f, true, "ERROR IN EOF"); }
bool BOF_(File& f) { return at_end(f, false, "ERROR IN BOF"); }
std::int32_t POINTER(File& f) { return std::int32_t(f.current_); }

std::uint32_t change_stamp(const File& f) {
  unsigned char c[4];
  if (f.fd_ < 0 || !read_at(f.fd_, c, 4, 71)) return 0;
  return get32(c);
}

// ---- writing ----
namespace {
// The unique keys that already hold the buffer's value for another record than `self`.
int duplicate_in(File& f, const unsigned char* rec, std::uint32_t self, int only_key = -1) {
  for (std::size_t k = 0; k < f.def.keys.size(); ++k) {
    if (only_key >= 0 && int(k) != only_key) continue;
    const auto& kd = f.def.keys[k];
    if ((kd.attr & kKeyDup) || blank_key(f, kd, rec)) continue;
    auto kv = key_value(f, int(k), rec);
    KeyEntry e;
    if (f.keys_[k]->seek(kv, 0, e) && std::equal(kv.begin(), kv.end(), e.key().begin(), e.key().end()) &&
        (e.recno != self || self == 0)) {
      // another record with this value (a second entry with it means someone other than self has it)
      if (e.recno != self) return err::kDuplicate;
      KeyEntry e2;
      if (f.keys_[k]->next(e, e2) && std::equal(kv.begin(), kv.end(), e2.key().begin(), e2.key().end()))
        return err::kDuplicate;
    }
  }
  return 0;
}

bool writable(File& f, const char* op) {
  if (f.read_only_) {
    fail(op, f, err::kAccessDenied);
    return false;
  }
  return true;
}

void release_hold(File& f) {
  if (f.held_) lock::unlock(f.fd_, lock::kHoldBase + f.held_);
  f.held_ = 0;
}

std::uint32_t scan_live(File& f, std::uint32_t from, int dir) {
  unsigned char st;
  for (std::int64_t n = from; n >= 1 && n <= std::int64_t(f.header_.slots); n += dir) {
    if (!read_at(f.fd_, &st, 1, record_offset(f.header_, std::uint32_t(n)))) return 0;
    if (!(st & kStDeleted)) return std::uint32_t(n);
  }
  return 0;
}

// The current record as stored (header included): 0, or 33 when it is no longer a live record.
int read_current(File& f, std::vector<unsigned char>& raw) {
  if (f.current_ == 0 || f.current_ > f.header_.slots) return err::kEof;
  raw.resize(f.header_.record_length);
  if (!read_raw(f, f.current_, raw.data())) return err::kSystem;
  return (raw[0] & kStDeleted) ? err::kEof : 0;
}

// Applies key changes for record n between its old and new images (either may be null).
void move_keys(File& f, std::uint32_t n, const unsigned char* old_rec, const unsigned char* new_rec) {
  for (std::size_t k = 0; k < f.def.keys.size(); ++k) {
    const auto& kd = f.def.keys[k];
    bool ob = !old_rec || blank_key(f, kd, old_rec), nb = !new_rec || blank_key(f, kd, new_rec);
    std::vector<unsigned char> ov, nv;
    if (!ob) ov = key_value(f, int(k), old_rec);
    if (!nb) nv = key_value(f, int(k), new_rec);
    if (ob == nb && ov == nv) continue;
    KeyFile& kf = *f.keys_[k];
    kf.begin_update();
    if (!ob) kf.erase(ov, n);
    if (!nb) kf.insert(nv, n);
    kf.end_update();
  }
}
}  // namespace

void ADD(File& f) {
  set_error(0);
  if (!ensure_open(f, "ERROR IN ADD") || !writable(f, "ERROR IN ADD")) return;
  int r = locked(f, Kind::Write, [&]() -> int {
    if (int d = duplicate_in(f, f.record, 0)) return d;
    Header& h = f.header_;
    if (!begin_change(f)) return err::kSystem;
    std::vector<unsigned char> raw(h.record_length);
    std::uint32_t memo_first = 0;
    if (f.memo && has_memo(f))
      if (int m = f.memo_file_.write(f.memo, f.def.memo_length, memo_first)) return m;
    std::uint32_t n = 0;
    if ((h.attributes & kAttrReuse) && h.first_free != 0 && h.first_free <= h.slots) {
      unsigned char hdr[kRecordHeader];
      if (!read_at(f.fd_, hdr, sizeof hdr, record_offset(h, h.first_free))) return err::kSystem;
      if (hdr[0] & kStDeleted) {
        n = h.first_free;
        h.first_free = get32(hdr + 1);
        if (h.deleted) --h.deleted;
      }
    }
    bool append = n == 0;
    if (append) n = h.slots + 1;
    raw[0] = kStNew;
    put32(raw.data() + 1, memo_first);
    std::memcpy(raw.data() + kRecordHeader, f.record, h.record_length - kRecordHeader);
    if (!(append ? write_raw(f, n, raw.data()) : rewrite_raw(f, n, raw.data()))) return err::kSystem;
    if (append) h.slots = n;
    move_keys(f, n, nullptr, f.record);
    if (h.last_live < n) h.last_live = n;
    if (h.first_live == 0 || h.first_live > n) h.first_live = n;
    if (!end_change(f)) return err::kSystem;
    f.current_ = n;
    return 0;
  });
  report("ERROR IN ADD", f, r, {40});
}

void add_all(File& f, const std::vector<std::vector<unsigned char>>& records, std::size_t* refused) {
  set_error(0);
  if (!ensure_open(f, "ERROR IN ADD") || !writable(f, "ERROR IN ADD")) return;
  const std::size_t body = f.def.record_length - kRecordHeader;
  int r = locked(f, Kind::Write, [&]() -> int {
    std::vector<std::set<std::vector<unsigned char>>> values(f.def.keys.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
      if (records[i].size() != body) return err::kRecordDeclaration;
      bool dup = duplicate_in(f, records[i].data(), 0) != 0;
      for (std::size_t k = 0; k < f.def.keys.size() && !dup; ++k)
        if (!(f.def.keys[k].attr & kKeyDup) && !blank_key(f, f.def.keys[k], records[i].data()))
          dup = !values[k].insert(key_value(f, int(k), records[i].data())).second;
      if (dup) {
        if (refused) *refused = i;
        return err::kDuplicate;
      }
    }
    if (records.empty()) return 0;
    Header& h = f.header_;
    if (!begin_change(f)) return err::kSystem;
    const std::uint32_t first = h.slots + 1;
    std::vector<unsigned char> run;
    for (std::size_t i = 0; i < records.size();) {  // written in runs of about a megabyte
      const std::size_t from = i;
      run.clear();
      for (; i < records.size() && run.size() < (std::size_t(1) << 20); ++i) {
        run.insert(run.end(), kRecordHeader, 0);
        run[run.size() - kRecordHeader] = kStNew;
        run.insert(run.end(), records[i].begin(), records[i].end());
      }
      if (!write_at(f.fd_, run.data(), run.size(), record_offset(h, first + std::uint32_t(from)))) return err::kSystem;
    }
    for (std::size_t i = 0; i < records.size(); ++i)
      move_keys(f, first + std::uint32_t(i), nullptr, records[i].data());
    h.slots = first + std::uint32_t(records.size()) - 1;
    h.last_live = h.slots;
    if (h.first_live == 0) h.first_live = first;
    if (!end_change(f)) return err::kSystem;
    f.current_ = h.slots;
    return 0;
  });
  report("ERROR IN ADD", f, r, {40});
}

void PUT(File& f) {
  set_error(0);
  if (f.mode_ == OpenMode::Closed) {
    // Only a file that was open shared is opened again; POINTER still names the record.
    if (f.current_ == 0 || f.last_mode_ != OpenMode::Shared) return set_error(err::kEof);
    std::uint32_t n = f.current_;
    if (!ensure_open(f, "ERROR IN PUT")) return;
    f.current_ = n;
  }
  if (f.current_ == 0) return set_error(err::kEof);
  if (!writable(f, "ERROR IN PUT")) return;
  int r = locked(f, Kind::Write, [&]() -> int {
    Header& h = f.header_;
    std::uint32_t n = f.current_;
    std::vector<unsigned char> old;
    if (int e = read_current(f, old)) return e;
    if (int d = duplicate_in(f, f.record, n)) return d;
    if (!begin_change(f)) return err::kSystem;
    std::vector<unsigned char> raw(old);
    raw[0] = std::uint8_t((old[0] | kStRewritten) & ~kStHeld);
    std::uint32_t old_memo = get32(old.data() + 1), memo_first = old_memo;
    if (f.memo && has_memo(f)) {
      if (int m = f.memo_file_.write(f.memo, f.def.memo_length, memo_first)) return m;
      put32(raw.data() + 1, memo_first);
    }
    std::memcpy(raw.data() + kRecordHeader, f.record, h.record_length - kRecordHeader);
    if (!rewrite_raw(f, n, raw.data())) return err::kSystem;
    if (f.memo && has_memo(f) && old_memo)
      if (int m = f.memo_file_.release(old_memo)) return m;
    move_keys(f, n, old.data() + kRecordHeader, f.record);
    if (!end_change(f)) return err::kSystem;
    return 0;
  });
  if (r == 0 || r == err::kDuplicate || r == err::kEof) release_hold(f);
  report("ERROR IN PUT", f, r, {33, 40});
}

void DELETE(File& f) {
  set_error(0);
  if (f.mode_ == OpenMode::Closed || f.current_ == 0) return set_error(err::kEof);
  if (!writable(f, "ERROR IN DELETE")) return;
  int r = locked(f, Kind::Write, [&]() -> int {
    Header& h = f.header_;
    std::uint32_t n = f.current_;
    std::vector<unsigned char> old;
    if (int e = read_current(f, old)) return e;
    if (!begin_change(f)) return err::kSystem;
    move_keys(f, n, old.data() + kRecordHeader, nullptr);
    std::uint32_t memo_first = get32(old.data() + 1);
    unsigned char hdr[kRecordHeader];
    hdr[0] = std::uint8_t((old[0] | kStDeleted) & ~kStHeld);
    put32(hdr + 1, h.first_free);
    if (!write_at(f.fd_, hdr, sizeof hdr, record_offset(h, n))) return err::kSystem;
    h.first_free = n;
    ++h.deleted;
    if (h.last_live == n) h.last_live = scan_live(f, n - 1, -1);
    if (h.first_live == n) h.first_live = h.last_live ? scan_live(f, n + 1, +1) : 0;
    if (has_memo(f) && memo_first)
      if (int m = f.memo_file_.release(memo_first)) return m;
    if (!end_change(f)) return err::kSystem;
    return 0;
  });
  if (r == 0 || r == err::kEof) {
    release_hold(f);
    if (r == 0) f.current_ = 0;
  }
  report("ERROR IN DELETE", f, r, {33});
}

bool claim(File& f, int slot) {
  if (f.fd_ < 0 || slot < 0 || slot >= lock::kClaimSlots) return false;
  return lock::try_lock(f.fd_, lock::kClaimBase + slot, Kind::Write);
}

void unclaim(File& f, int slot) {
  if (f.fd_ >= 0 && slot >= 0 && slot < lock::kClaimSlots) lock::unlock(f.fd_, lock::kClaimBase + slot);
}

bool mark_in_use(File& f, std::int32_t recno) {
  if (f.fd_ < 0 || recno < 1) return false;
  return lock::try_lock(f.fd_, lock::kInUseBase + recno, Kind::Read);
}

void unmark_in_use(File& f, std::int32_t recno) {
  if (f.fd_ >= 0 && recno >= 1) lock::unlock(f.fd_, lock::kInUseBase + recno);
}

bool in_use_elsewhere(File& f, std::int32_t recno) {
  if (f.fd_ < 0 || recno < 1) return false;
  return lock::locked_elsewhere(f.fd_, lock::kInUseBase + recno, Kind::Write);
}

void HOLD(File& f) {
  set_error(0);
  f.hold_next_ = true;
}

void RELEASE(File& f) {
  set_error(0);
  f.hold_next_ = false;  // a HOLD whose read found nothing must not hold the next record read
  if (!f.held_) return set_error(err::kEof);
  release_hold(f);
}

bool DUPLICATE(const Key& k) {
  set_error(0);
  File& f = k.file;
  if (!ensure_open(f, "ERROR IN DUPLICATE")) return false;
  if (k.def().attr & kKeyDup) return false;
  bool dup = false;
  int r = locked(f, Kind::Read, [&]() -> int {
    dup = duplicate_in(f, f.record, 0, k.index) != 0;
    return 0;
  });
  if (r) fail("ERROR IN DUPLICATE", f, r);
  return dup;
}

void CLEAR_RECORD(File& f, int n) {
  for (const auto& fd : f.def.fields) clear_field(fd.type, f.record + fd.offset, fd.length, n);
  if (f.memo) std::memset(f.memo, n == 0 ? ' ' : n > 0 ? 0xFF : 0x00, f.def.memo_length);
}

void EMPTY(File& f) {
  set_error(0);
  if (!ensure_open(f, "ERROR IN EMPTY") || !writable(f, "ERROR IN EMPTY")) return;
  int r = locked(f, Kind::Write, [&]() -> int {
    Header& h = f.header_;
    if (!begin_change(f)) return err::kSystem;
    // The counts go first, so that a cut-off empty leaves a header that fits its file.
    h.slots = h.deleted = h.first_live = h.last_live = h.first_free = 0;
    if (!write_header(f) || ftruncate(f.fd_, h.data_offset) != 0) return err::kSystem;
    for (auto& k : f.keys_) k->clear();
    if (has_memo(f) && !f.memo_file_.truncate()) return err::kSystem;
    return end_change(f) ? 0 : err::kSystem;
  });
  f.current_ = 0;
  report("ERROR IN EMPTY", f, r, {});
}

namespace {
// Runs body with the file open for this station alone: a closed file is opened alone for the time of the
// call (without looking at its key files), an open one must be open alone already or become so.
template <typename Body>
int exclusively(File& f, Body&& body) {
  f.memo_rebuild_ = {};
  bool was_closed = f.mode_ == OpenMode::Closed;
  if (was_closed) {
    int r = open_data(f, OpenMode::Alone);
    if (r == err::kAccessDenied) return err::kExclusive;
    if (r) return r;
    f.mode_ = OpenMode::Alone;
    finish_pack(f);
    r = check_all(f);
    if (r == err::kRebuild && f.memo_file_.fd >= 0) {
      r = 0;  // the memo file's header is damaged: the rebuild makes it anew
    } else if (r == err::kRebuild) {
      // The memo file is missing: an empty one is made, and the rebuild clears the records' memo pointers.
      int mfd = ::open(memo_path(f).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      f.memo_file_.fd = mfd;
      r = mfd >= 0 && f.memo_file_.create() ? 0 : err::kSystem;
      f.memo_rebuild_.created = r == 0;
    }
    if (r) {
      close_fds(f);
      return r;
    }
  } else if (f.mode_ == OpenMode::Shared) {
    if (!lock::try_lock(f.fd_, lock::kModeByte, Kind::Write)) return err::kExclusive;
  }
  int r;
  {
    Structural s(f.fd_, Kind::Write);
    r = body();
  }
  if (was_closed)
    close_fds(f);
  else if (f.mode_ == OpenMode::Shared && f.fd_ >= 0)
    lock::try_lock(f.fd_, lock::kModeByte, Kind::Read);
  return r;
}
}  // namespace

void BUILD(File& f) {
  set_error(0);
  if (f.read_only_ && f.mode_ != OpenMode::Closed) return fail("ERROR IN BUILD", f, err::kAccessDenied);
  int r = exclusively(f, [&] { return rebuild(f); });
  report("ERROR IN BUILD", f, r, {40, 63});
}

void PACK(File& f) {
  set_error(0);
  int r = exclusively(f, [&]() -> int {
    if (!read_header(f)) return err::kSystem;
    Header h = f.header_;
    std::string tmp = sibling(f.def.name, ".T00"), mtmp = sibling(f.def.name, ".M00");
    int tfd = ::open(tmp.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (tfd < 0) return err::kSystem;
    // The new file is this station's alone before it takes the data file's name: a station that opens the
    // name after the rename finds it taken, as it found the old one.
    if (!lock::try_lock(tfd, lock::kModeByte, Kind::Write) || !lock::try_lock(tfd, lock::kStructByte, Kind::Write)) {
      ::close(tfd);
      ::unlink(tmp.c_str());
      return err::kSystem;
    }
    MemoFile tm;
    if (has_memo(f)) {
      tm.fd = ::open(mtmp.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
      if (tm.fd < 0 || !tm.create()) {
        ::close(tfd);
        if (tm.fd >= 0) ::close(tm.fd);
        ::unlink(tmp.c_str());
        ::unlink(mtmp.c_str());
        return err::kSystem;
      }
    }
    std::vector<unsigned char> desc(h.data_offset);
    bool ok = read_at(f.fd_, desc.data(), desc.size(), 0);
    // The live records in record-number order, read and written in large runs.
    std::vector<char> text(f.def.memo_length);
    std::uint32_t out = 0;
    const std::uint32_t run = std::max<std::uint32_t>(1, (1u << 20) / h.record_length);
    std::vector<unsigned char> in, packed;
    for (std::uint32_t n0 = 1; ok && n0 <= h.slots; n0 += run) {
      std::uint32_t cnt = std::min(run, h.slots - n0 + 1);
      in.resize(std::size_t(cnt) * h.record_length);
      if (!read_at(f.fd_, in.data(), in.size(), record_offset(h, n0))) {
        ok = false;
        break;
      }
      packed.clear();
      for (std::uint32_t i = 0; ok && i < cnt; ++i) {
        unsigned char* raw = in.data() + std::size_t(i) * h.record_length;
        if (raw[0] & kStDeleted) continue;
        raw[0] &= ~kStHeld;
        std::uint32_t first = 0;
        if (has_memo(f)) {
          if (f.memo_file_.read(get32(raw + 1), text.data(), text.size()) != 0)
            std::fill(text.begin(), text.end(), ' ');
          if (tm.write(text.data(), text.size(), first)) ok = false;
        }
        put32(raw + 1, first);
        packed.insert(packed.end(), raw, raw + h.record_length);
      }
      ok = ok && write_at(tfd, packed.data(), packed.size(), h.data_offset + std::uint64_t(out) * h.record_length);
      out += std::uint32_t(packed.size() / h.record_length);
    }
    Header nh = h;
    nh.slots = out;
    nh.deleted = 0;
    nh.first_free = 0;
    nh.first_live = out ? 1 : 0;
    nh.last_live = out;
    nh.counter = (h.counter | 1) + 2;  // odd: until the keys are rebuilt below, the file reads as cut off
    stamp_time(nh);
    nh.encode(desc.data());
    ok = ok && write_at(tfd, desc.data(), desc.size(), 0);
    if (tm.fd >= 0) ::close(tm.fd);
    // The data file first, then the memo file; opening finishes a pack cut off between the two.
    if (!ok || ::rename(tmp.c_str(), f.path().c_str()) != 0) {
      ::close(tfd);
      ::unlink(tmp.c_str());
      ::unlink(mtmp.c_str());
      return err::kSystem;
    }
    if (has_memo(f) && ::rename(mtmp.c_str(), memo_path(f).c_str()) != 0) {
      ::close(tfd);
      return err::kSystem;
    }
    // From here the new file is the data file, held through tfd. Point this station's open at it, on the
    // same descriptor number (the caller's structural lock is released through it); that lets go of the old
    // file and its locks, and a station waiting for them finds the old file replaced and opens the new one.
    f.keys_.clear();
    if (f.memo_file_.fd >= 0) ::close(f.memo_file_.fd);
    f.memo_file_.fd = -1;
    if (::dup3(tfd, f.fd_, O_CLOEXEC) < 0) {
      ::close(tfd);
      return err::kSystem;
    }
    ::close(tfd);
    if (has_memo(f)) {
      f.memo_file_.fd = ::open(memo_path(f).c_str(), O_RDWR | O_CLOEXEC);
      if (f.memo_file_.fd < 0) return err::kSystem;
    }
    f.held_ = 0;
    f.current_ = 0;
    return rebuild(f);
  });
  report("ERROR IN PACK", f, r, {});
}

}  // namespace store
