#pragma once
// The state of an open file and what the parts of the file services share (file.cpp, sequence.cpp, open.cpp,
// hold.cpp, change.cpp, rebuild.cpp, pack.cpp). For the store alone: procedures see store/file.h only.
#include <sched.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "store/bytes.h"
#include "store/datafile.h"
#include "store/file.h"
#include "store/keyfile.h"
#include "store/lock.h"
#include "store/mapguard.h"
#include "store/mapped.h"
#include "store/sidefile.h"

namespace store::detail {

using lock::Kind;
using lock::Structural;

struct FileState {
  FileState(const FileDef& d, unsigned char* rec, char* m) : def(d), record(rec), memo(m) {}
  const FileDef& def;
  unsigned char* const record;  // the File's record buffer
  char* const memo;             // and its memo buffer, or null
  std::string path() const { return std::string(def.name); }
  std::string base() const { return std::string(def.name.substr(0, def.name.find('.'))); }

  // A sequence's position is a point between key entries: just before `at`, or just after it.
  struct Seq {
    int key = -1;       // key of the sequence, -1 when none was set
    bool fresh = true;  // just SET(key): NEXT reads the first, PREVIOUS the last
    KeyEntry at;
    bool after = false;
  };
  // Records read ahead along the sequence under one lock; good while the change counter stays the same.
  struct Ahead {
    bool valid = false;
    bool forward = true;
    bool exhausted = false;  // the sequence ends after the last entry read ahead
    std::uint32_t counter = 0;
    std::size_t pos = 0;
    std::vector<KeyEntry> entries;
    std::vector<unsigned char> raw;  // the records of `entries`, as stored
    std::vector<char> memos;         // and their memos, when the file is read with its memo
  };
  // What a change that fails part way needs to put the data and memo files back as they were.
  struct Undo {
    bool active = false;              // from begin_change until the change's last write went through
    Header before;                    // the data header as on disk during the change (counter odd)
    std::uint32_t recno = 0;          // the slot the change rewrote in place, 0 for none
    std::vector<unsigned char> raw;   // that slot as it was, record header included
    // the further slots a change over many records (change_each) rewrote, each as it was, in write order
    std::vector<std::pair<std::uint32_t, std::vector<unsigned char>>> more;
    std::uint32_t memo_last = 0;      // the last block of a memo chain the change released, 0 for none
    std::uint64_t memo_length = 0;    // the memo file's length before the change
  };
  Ahead ahead_;
  int fd_ = -1;
  OpenMode mode_ = OpenMode::Closed;
  OpenMode last_mode_ = OpenMode::Closed;  // how the file was last opened (kept by CLOSE)
  bool read_only_ = false;
  bool network_ = false;            // on a network or FUSE file system: nothing cached is trusted across a lock
  MemoFile memo_file_;
  std::vector<std::unique_ptr<KeyFile>> keys_;  // one per key while open; a repair opens them again in place
  std::uint32_t counter_seen_ = 0;  // the change counter the key caches reflect
  SideFile side_;                   // the key blocks' versions shared with the other stations (local files)
  mapped::Map map_;                 // the data file mapped from its start (local files): header, records
  std::uint64_t epoch_seen_ = 0;    // the side file's epoch the key caches reflect
  std::vector<unsigned char> raw_scratch_;  // a record read without the lock, until the read is validated
  std::vector<char> memo_scratch_;          // and its memo
  Header header_;
  std::uint32_t current_ = 0;       // POINTER: the record last read or written
  Seq seq_;
  bool changing_ = false;           // a change is under way (between begin_change and end_change)
  Undo undo_;
  std::size_t key_cache_bytes_ = 0;  // cache budget of each key file, 0 for the default
  bool hold_next_ = false;          // HOLD asked for the next record read
  std::uint32_t held_ = 0;          // the record this station holds, 0 for none
  std::uint64_t held_made_ = 0;     // the side file's `made` its hold is marked in
  MemoRebuild memo_rebuild_;        // what the last BUILD did with the memos
};

// ---- where things are ----
inline std::uint64_t record_offset(const Header& h, std::uint32_t n) {
  return h.data_offset + std::uint64_t(n - 1) * h.record_length;
}
inline std::string key_path(const FileState& f, std::size_t i) {
  return sibling(f.def.name, key_extension(int(i) + 1));
}
inline std::string memo_path(const FileState& f) { return sibling(f.def.name, ".MEM"); }
inline std::string side_path(const FileState& f) { return sibling(f.def.name, ".S00"); }
inline bool has_memo(const FileState& f) { return f.def.attributes & kAttrMemo; }

// ---- the error code and the stop (file.cpp) ----
void fail(const char* op, const FileState& f, int code);
void report(const char* op, FileState& f, int r, std::initializer_list<int> expected);
bool blank_key(const FileState& f, const KeyDef& k, const unsigned char* rec);
void encode_key(const FileState& f, const KeyDef& k, const unsigned char* rec, unsigned char* out);
void fill_buffer(FileState& f, const unsigned char* raw);
int load(FileState& f, std::uint32_t n);
void set_error(int code);
std::vector<unsigned char> key_value(const FileState& f, int key, const unsigned char* record);
// 40 when a unique key holds the value of `rec` for another record than `self` (0: any record).
int duplicate_in(FileState& f, const unsigned char* rec, std::uint32_t self, int only_key = -1);
// False, after the stop, when the file is open read-only.
bool writable(FileState& f, const char* op);
// The key entries of record n moved from its old image to its new one (either may be null).
void move_keys(FileState& f, std::uint32_t n, const unsigned char* old_rec, const unsigned char* new_rec);

// ---- opening and closing (open.cpp) ----
void close_keys(FileState& f);
// On a network share, what the kernel keeps of the data, memo and key files' pages goes when the structural
// lock is taken: another machine may have changed them since.
void drop_cached_pages(const FileState& f);
void close_fds(FileState& f);
void configure_key(FileState& f, KeyFile& kf, std::size_t index);
// Maps the side file for an open on a local file system (not on a share); without it the file runs as well,
// dropping its key caches whenever another station changed the file.
void open_side(FileState& f);
// Maps the side file at the path again when the one mapped was replaced (store::SideFile::replaced), for the
// key files too; their cached blocks go at their next use (the epoch seen is the old file's).
void side_again(FileState& f);
// Maps the data file from its start, where the header is, for the reads without the lock (local files only;
// a share is read afresh), or lets it go (unmap_head). The mapping reaches past the file's end, so that it
// is seldom made again as the file grows; only bytes the file had when its size was last looked at are
// touched. A file cut short under a read (a repair, by another station) loses the mapping (mapguard): the
// read is given up, and the file is read with system calls until the next locked section maps it again.
void map_head(FileState& f);
void unmap_head(FileState& f);
// `len` bytes of the data file at `at` for a read: from the mapping where the file has them, else read.
bool read_mapped(FileState& f, unsigned char* out, std::size_t len, std::uint64_t at);
// Whether this station's holds of a file on a local file system go unmarked in the side file (it cannot
// write it): while open shared it then keeps a read lock on lock::kBlindByte (store/sidefile.h).
inline bool holds_unmarked(const FileState& f) { return !f.network_ && !f.read_only_ && !f.side_.writable(); }

// `n` bytes of the data header at `at` as they are now: from the mapped page without a system call, else read
// from the file. Bytes another station is writing meanwhile may be a mix of old and new; the reads without
// the lock compare two.
inline bool header_bytes_now(const FileState& f, unsigned char* out, std::size_t n, std::size_t at) {
  if (!f.map_.base) return read_at(f.fd_, out, n, at);
  __atomic_thread_fence(__ATOMIC_SEQ_CST);
  for (std::size_t i = 0; i < n; ++i) out[i] = __atomic_load_n(f.map_.base + at + i, __ATOMIC_RELAXED);
  __atomic_thread_fence(__ATOMIC_SEQ_CST);
  return true;
}
inline bool header_now(const FileState& f, unsigned char* out) { return header_bytes_now(f, out, kHeaderSize, 0); }
inline bool counter_now(const FileState& f, std::uint32_t& counter) {
  unsigned char c[4];
  if (!header_bytes_now(f, c, sizeof c, kCounterAt)) return false;
  counter = get32(c);
  return true;
}
int open_data(FileState& f, OpenMode mode);
int check_all(FileState& f);
bool ensure_open(FileState& f, const char* op);
// Runs body with the file open for this station alone: a closed file is opened alone for the time of the
// call (without looking at its key files), an open one must be open alone already or become so.
int exclusively(FileState& f, const std::function<int()>& body);

// ---- holds (hold.cpp) ----
void release_hold(FileState& f);

// ---- the change bracket, and taking a change back (change.cpp) ----
bool read_header(FileState& f);
bool write_header(FileState& f);
bool begin_change(FileState& f);
void close_change(FileState& f);
void stamp_time(Header& h);
bool end_change(FileState& f);
bool read_raw(const FileState& f, std::uint32_t n, unsigned char* raw);
// The same through the mapping, for a read that is validated or under the lock.
inline bool read_raw_mapped(FileState& f, std::uint32_t n, unsigned char* raw) {
  return read_mapped(f, raw, f.header_.record_length, record_offset(f.header_, n));
}
bool write_raw(const FileState& f, std::uint32_t n, const unsigned char* raw);
void keep_slot(FileState& f, std::uint32_t n, const unsigned char* raw);
bool rewrite_raw(FileState& f, std::uint32_t n, const unsigned char* raw);
bool undo_cut_off_rewrite(FileState& f);
int sync(FileState& f, Kind kind);
int refresh_keys(FileState& f, bool later = false);
void roll_back(FileState& f);
std::string undo_path(const FileState& f);

// ---- repair and PACK (rebuild.cpp, pack.cpp) ----
int rebuild(FileState& f);
bool finish_pack(const FileState& f);

// Every change runs inside one of these, so that the key files' updates are closed on every way out. A key
// file that cannot write its header here is broken and reports itself at its next use.
struct ChangeScope {
  FileState& f;
  ~ChangeScope() {
    try {
      close_change(f);
    } catch (const std::exception&) {
    }
  }
};

// Runs `body` under the structural lock, read or write, after syncing. A read section that meets an
// interrupted change runs again under the write lock, which repairs it first. A key block that fails its
// checks (or cannot be read) is repaired by rebuilding the keys from the data file, and a read then runs
// again. A change that fails part way (a write or read refused, a key block damaged) is taken back
// (roll_back) and reports 90, or 46 for damage, rather than running twice.
template <typename Body>
int locked(FileState& f, Kind kind, Body&& body) {
  const bool reading = kind == Kind::Read;
  bool repair = false;
  for (int attempt = 0; attempt < 3; ++attempt) {
    Structural s(f.fd_, kind);
    if (!s.ok()) return err::kSystem;
    if (f.network_) drop_cached_pages(f);
    // Mapped again when lost under a read cut short, also a loss no read without the lock has seen yet
    // (the zeros in its place are never read for the file).
    if (!f.network_ && f.fd_ >= 0 && (!f.map_.base || f.map_.spoilt())) map_head(f);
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
      {
        ChangeScope scope{f};
        r = body();
      }
      if (r && f.undo_.active) roll_back(f);
      return r;
    } catch (const KeyFileError& e) {
      // A key file that failed to write, or that showed damage, part way through a change: the change is
      // taken back, the key files rebuilt.
      if (f.undo_.active) return roll_back(f), e.code() < 0 ? err::kSystem : err::kRebuild;
      if (repair) return e.code();
      // On a share, damage that another live station's machine could explain (a block read before its write
      // reached this client) is read again, and then reported, never repaired from what may be stale.
      if (f.network_ && lock::locked_elsewhere(f.fd_, lock::kModeByte, Kind::Write)) {
        if (attempt == 0) continue;
        return err::kRebuild;
      }
      kind = Kind::Write;
      repair = true;
    } catch (const std::logic_error&) {
      if (f.undo_.active) roll_back(f);
      return err::kRebuild;  // a key file a failed rebuild left closed
    }
  }
  return err::kRebuild;
}

// Whether another station holds record n now, with the data file's counter at `counter` (as validated by
// the read): the side file's hold marks answer when they are known and n's slot is clear, else a look at its
// hold byte. (A look kept from an earlier read cannot be trusted: a hold taken since tells nothing else.)
inline bool held_elsewhere(const FileState& f, std::uint32_t n, std::uint32_t counter) {
  if (!f.side_.may_be_held(n, counter)) return false;
  return lock::locked_elsewhere(f.fd_, lock::kHoldBase + n);
}
inline bool held_elsewhere(const FileState& f, std::uint32_t n) { return held_elsewhere(f, n, f.header_.counter); }

// The lock of a hold on record n, marked in the side file first (so that a reader that finds the mark clear
// knows no hold was taken before it looked) and unmarked after it is dropped. `made` keeps the side file's
// making the mark went into; a file made anew meanwhile gets the mark again.
inline bool take_hold(FileState& f, std::uint32_t n, std::uint64_t& made) {
  if (f.side_.writable() && f.side_.replaced()) side_again(f);
  made = f.side_.mark_hold(n);
  if (!lock::try_lock(f.fd_, lock::kHoldBase + n, Kind::Write)) {
    f.side_.unmark_hold(n, made);
    return false;
  }
  if (made != f.side_.made()) made = f.side_.mark_hold(n);
  return true;
}
inline void drop_hold(FileState& f, std::uint32_t n, std::uint64_t made) {
  lock::unlock(f.fd_, lock::kHoldBase + n);
  f.side_.unmark_hold(n, made);
}

// ---- reading without the lock (local file systems) ----
// A read runs without the structural lock and is validated instead: the data header is read before and after
// it, and what was read holds when both are the same with the counter even (every change makes the counter
// odd on disk before its first write and even after its last, and bumps the versions of the key blocks it
// writes before that). `read` must change nothing but the key caches and what `commit` then takes. A change
// under way (the counter odd) is waited for a little; a read the header moved under runs again. After a few
// tries, and at once when a consistent read met a block that fails its checks or gave an outcome other than
// `fine`, it gives up and leaves the answer to the locked path: that one waits for the change, and repairs
// what is really damaged. Nothing here ever repairs.
constexpr int kUnlockedTries = 16;
constexpr int kRestWaitMicros = 200;
constexpr std::uint32_t kStaleCounter = 1;  // never the counter of a file at rest: the caches are checked

// Waits a little while a change is under way (the counter odd) on the mapped header: a change takes some
// tens of microseconds, and the read can go in the gap before the next one.
inline void wait_for_rest(FileState& f) {
  if (!f.map_.base) return;
  std::uint32_t c = 0;
  if (!counter_now(f, c) || !(c & 1)) return;
  const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(kRestWaitMicros);
  for (int spin = 1; counter_now(f, c) && (c & 1); ++spin) {
    cpu_relax();
    if (spin % 64 == 0 && std::chrono::steady_clock::now() >= until) return;
  }
}

template <typename Read, typename Fine, typename Commit>
std::optional<int> unlocked(FileState& f, Read&& read, Fine&& fine, Commit&& commit) {
  if (f.network_ || f.changing_ || f.fd_ < 0) return std::nullopt;
  unsigned char before[kHeaderSize], after[kHeaderSize];
  bool outlasted = false;
  for (int attempt = 0; attempt < kUnlockedTries; ++attempt) {
    // A read that a change came in the middle of goes again at once; one that found a change still under way
    // after the wait lets the writer have the processor first (it may have been put off it).
    if (outlasted) sched_yield();
    outlasted = false;
    // A mapping cut short under this process reads as zeros from then on: the header is read from the file.
    if (f.map_.spoilt()) unmap_head(f);
    const std::uint64_t lost = mapguard::losses();
    wait_for_rest(f);
    if (!header_now(f, before)) return std::nullopt;
    const std::uint64_t epoch = f.side_.epoch();
    const Header saved = f.header_;
    f.header_ = Header::decode(before);
    if (f.header_.counter & 1) {
      f.header_ = saved;
      outlasted = true;
      continue;
    }
    int r = -1;
    bool damaged = false;
    try {
      if (refresh_keys(f, true) == 0) r = read();
    } catch (const KeyFileError&) {
      damaged = true;
    } catch (const std::logic_error&) {
      damaged = true;
    }
    const bool held = header_now(f, after) && std::memcmp(before, after, sizeof before) == 0 &&
                      f.side_.epoch() == epoch && mapguard::losses() == lost;
    if (held && !damaged && r >= 0 && fine(r)) {
      commit(r);
      return r;
    }
    f.header_ = saved;
    f.counter_seen_ = kStaleCounter;
    if (held) return std::nullopt;  // the same answer again: the locked path gives it, or repairs
  }
  return std::nullopt;
}

// Reads the record `locate` finds, waiting while another station holds it, and holding it when HOLD asked
// for that. `locate` returns a record number or 0 with `miss` set. On a local file system a read that is not
// to hold runs without the structural lock (unlocked); otherwise, and when that gives up, under its read lock.
template <typename Locate>
int fetch(FileState& f, int miss, bool from_key, Locate&& locate) {
  using clock = std::chrono::steady_clock;
  auto deadline = clock::now() + std::chrono::milliseconds(100 * hold_wait());
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    bool busy = false;
    std::uint32_t found = 0;
    std::optional<int> u;
    if (!f.hold_next_) {
      u = unlocked(
          f,
          [&]() -> int {
            busy = false;
            found = locate();
            if (found == 0) return miss;
            if (f.held_ != found && held_elsewhere(f, found)) return busy = true, 0;
            const Header& h = f.header_;
            f.raw_scratch_.resize(h.record_length);
            if (!read_raw_mapped(f, found, f.raw_scratch_.data())) return err::kSystem;
            if (f.raw_scratch_[0] & kStDeleted) return err::kRecordNotFound;
            if (f.memo && has_memo(f)) {
              f.memo_scratch_.resize(f.def.memo_length);
              return f.memo_file_.read(get32(f.raw_scratch_.data() + 1), f.memo_scratch_.data(),
                                       f.def.memo_length);
            }
            return 0;
          },
          [&](int r) { return r == 0 || (r == miss && found == 0) || (r == err::kRecordNotFound && !from_key); },
          [&](int r) {
            if (r != 0 || busy) return;
            fill_buffer(f, f.raw_scratch_.data());
            if (f.memo && has_memo(f)) std::memcpy(f.memo, f.memo_scratch_.data(), f.def.memo_length);
            f.current_ = found;
          });
    }
    int r = u ? *u : locked(f, Kind::Read, [&]() -> int {
      busy = false;
      std::uint32_t n = locate();
      if (n == 0) return miss;
      std::uint64_t made = f.held_made_;
      if (f.hold_next_) {
        if (f.held_ != n && !take_hold(f, n, made)) return busy = true, 0;
      } else if (f.held_ != n && held_elsewhere(f, n)) {
        return busy = true, 0;
      }
      int lr = load(f, n);
      if (f.hold_next_) {
        if (lr == 0) {
          if (f.held_ && f.held_ != n) drop_hold(f, f.held_, f.held_made_);
          f.held_ = n;
          f.held_made_ = made;
          f.hold_next_ = false;
        } else if (f.held_ != n) {
          drop_hold(f, n, made);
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

}  // namespace store::detail
