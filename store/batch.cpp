// Work over many records at once: reading every record in large runs (each_record), and changes over many
// records in one change bracket (change_each): one structural write lock, one sync, one odd counter and one
// stamp of the key files for as many records as fit in the time the caller allows, where PUT takes all of that
// for each record.
//
// Invariants: the bracket opens at the first record written, so a run that writes nothing changes nothing on
// disk; every slot rewritten is kept first (Undo::more, besides the one slot of a single change), so that a
// failed write puts every record of the call back as it was; the memo pointer of each record is written back
// as it was read; a record whose key fields stay leaves the key files alone, and the key blocks the call
// changes are written once, before the counter goes even. Records changed next to one another go out in one
// write: one cut short leaves each page as before or as after, so a record whose changed bytes lie in one page
// is whole either way, and one whose changed bytes span two pages is written on its own, its before-image in
// NAME.U00 first. A station killed in the middle leaves the counter odd: the repair that follows keeps the
// records written whole and puts back a record whose write may have been torn (its before-image in NAME.U00,
// or an earlier record's, which is then as before): each record is as before or as after. Holds are taken
// for a stretch of records before the first of them is looked at and given back after the last is written,
// before the counter goes even.
#include "store/file_detail.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

#include "store/bytes.h"

namespace store {
using namespace detail;

namespace {
constexpr std::size_t kHoldChunk = 64;  // records whose holds are taken, and given back, together

// The holds of a stretch of records within one change: taken together before `change` looks at the first
// of them (a run of numbers going up one by one with one lock), given back together after the last is
// written. They keep other stations' holds out; they are not marked in the side file, as a station's own
// hold is: a record is written only with the change counter odd, which a reader without the lock waits
// for, and a reader that came before read it as it was before the change. The record this station holds
// already is its own to change and stays held.
class StretchHolds {
 public:
  explicit StretchHolds(FileState& f) : f_(f) {}
  ~StretchHolds() { give_back(); }
  StretchHolds(const StretchHolds&) = delete;
  StretchHolds& operator=(const StretchHolds&) = delete;

  // Holds what it can of recnos[from, to) (the slots of the file among them); ok[k - from] tells whether
  // recnos[k] is held.
  void take(const std::vector<std::int32_t>& recnos, std::size_t from, std::size_t to, std::vector<char>& ok) {
    ok.assign(to - from, 0);
    for (std::size_t k = from; k < to;) {
      if (!slot(recnos[k])) {
        ++k;
        continue;
      }
      const std::uint32_t n = std::uint32_t(recnos[k]);
      if (n == f_.held_) {
        ok[k - from] = 1;
        looked(n, n);
        ++k;
        continue;
      }
      std::size_t e = k + 1;
      while (e < to && std::int64_t(recnos[e]) == std::int64_t(recnos[e - 1]) + 1 && slot(recnos[e]) &&
             std::uint32_t(recnos[e]) != f_.held_)
        ++e;
      const std::uint32_t last = n + std::uint32_t(e - k) - 1;
      if (e - k > 1 && lock::try_lock_range(f_.fd_, lock::kHoldBase + n, last - n + 1, Kind::Write)) {
        std::fill(ok.begin() + std::ptrdiff_t(k - from), ok.begin() + std::ptrdiff_t(e - from), 1);
        took(n, last);
      } else {
        for (std::size_t q = k; q < e; ++q) {
          const std::uint32_t m = std::uint32_t(recnos[q]);
          if (lock::try_lock(f_.fd_, lock::kHoldBase + m, Kind::Write)) {
            ok[q - from] = 1;
            took(m, m);
          }
        }
      }
      k = e;
    }
  }

  // in_use[k - from]: whether another station has recnos[k] open on its screens, for those held. One look
  // over the stretch tells when none has.
  void look_in_use(const std::vector<std::int32_t>& recnos, std::size_t from, const std::vector<char>& ok,
                   std::vector<char>& in_use) const {
    in_use.assign(ok.size(), 0);
    if (look_lo_ > look_hi_ || !lock::range_locked_elsewhere(f_.fd_, lock::kInUseBase + look_lo_,
                                                            std::int64_t(look_hi_ - look_lo_) + 1, Kind::Write))
      return;
    for (std::size_t k = 0; k < ok.size(); ++k)
      if (ok[k]) in_use[k] = lock::locked_elsewhere(f_.fd_, lock::kInUseBase + recnos[from + k], Kind::Write);
  }

  void give_back() {
    const std::uint32_t h = f_.held_;
    if (lo_ <= hi_ && (h < lo_ || h > hi_)) {
      unlock(lo_, hi_);
    } else if (lo_ <= hi_) {
      if (h > lo_) unlock(lo_, h - 1);
      if (h < hi_) unlock(h + 1, hi_);
    }
    lo_ = look_lo_ = ~std::uint32_t(0);
    hi_ = look_hi_ = 0;
  }

 private:
  bool slot(std::int32_t recno) const { return recno >= 1 && std::uint32_t(recno) <= f_.header_.slots; }
  void took(std::uint32_t a, std::uint32_t b) {
    lo_ = std::min(lo_, a);
    hi_ = std::max(hi_, b);
    looked(a, b);
  }
  void looked(std::uint32_t a, std::uint32_t b) {
    look_lo_ = std::min(look_lo_, a);
    look_hi_ = std::max(look_hi_, b);
  }
  void unlock(std::uint32_t a, std::uint32_t b) { lock::unlock_range(f_.fd_, lock::kHoldBase + a, std::int64_t(b - a) + 1); }

  FileState& f_;
  std::uint32_t lo_ = ~std::uint32_t(0), hi_ = 0;            // the hold bytes taken span these records
  std::uint32_t look_lo_ = ~std::uint32_t(0), look_hi_ = 0;  // and these with the record held already
};

// Slots read ahead within one change: when the record numbers asked for go up one by one, a run of them is
// read at once, and the records changed in it are written back with one write. Good for the length of the
// change, under the structural write lock, where no other station writes the file. A write of many records
// cut short leaves each page as before or as after, so only a record whose changed bytes lie in two pages
// can be torn: that one is written on its own at once, its before-image kept first (rewrite_raw).
class SlotsAhead {
 public:
  explicit SlotsAhead(FileState& f) : f_(f), len_(f.header_.record_length) {}
  // Slot recnos[i] into out, reading it with the numbers after it that go up by one.
  bool read(const std::vector<std::int32_t>& recnos, std::size_t i, unsigned char* out) {
    const std::uint32_t n = std::uint32_t(recnos[i]);
    if (!in_run(n)) {
      if (!flush()) return false;
      std::uint32_t k = 1;
      while (k < kRun && i + k < recnos.size() && std::int64_t(recnos[i + k]) == std::int64_t(n) + k &&
             n + k <= f_.header_.slots)
        ++k;
      std::uint32_t lo = n, hi = n + k - 1;
      if (k == 1) widen(recnos, i, lo, hi);
      run_.resize(std::size_t(hi - lo + 1) * len_);
      count_ = 0;
      if (!read_at(f_.fd_, run_.data(), run_.size(), record_offset(f_.header_, lo))) return false;
      first_ = lo;
      count_ = hi - lo + 1;
    }
    std::memcpy(out, at(n), len_);
    return true;
  }
  // The new image of slot n, last read as `old`.
  bool write(std::uint32_t n, const unsigned char* old, const unsigned char* raw) {
    std::size_t a = 0, b = len_;
    while (a < len_ && old[a] == raw[a]) ++a;
    if (a == len_) return true;
    while (old[b - 1] == raw[b - 1]) --b;
    const std::uint64_t off = record_offset(f_.header_, n);
    // goes with the records changed before it when it is one of them or next to them
    if (dirty_lo_ <= dirty_hi_ && (n + 1 < dirty_lo_ || n > dirty_hi_ + 1) && !flush()) return false;
    if (in_run(n) && (off + a) / page() == (off + b - 1) / page()) {
      std::memcpy(at(n), raw, len_);
      dirty_lo_ = std::min(dirty_lo_, n);
      dirty_hi_ = std::max(dirty_hi_, n);
      return true;
    }
    if (!flush()) return false;
    if (in_run(n)) std::memcpy(at(n), raw, len_);
    return rewrite_raw(f_, n, raw);
  }
  // Writes what the run holds changed.
  bool flush() {
    if (dirty_lo_ > dirty_hi_) return true;
    const bool ok = write_at(f_.fd_, at(dirty_lo_), std::size_t(dirty_hi_ - dirty_lo_ + 1) * len_,
                             record_offset(f_.header_, dirty_lo_));
    dirty_lo_ = ~std::uint32_t(0);
    dirty_hi_ = 0;
    return ok;
  }

 private:
  static constexpr std::uint32_t kRun = 64;                  // slots at the most in a run of numbers
  static constexpr std::size_t kLook = 1024;                  // numbers looked at ahead for a stretch
  static constexpr std::size_t kWindowBytes = 4u << 20;       // the longest stretch read at once
  static constexpr std::size_t kBytesPerRead = 4096;          // bytes copied in the time of one more read
  static std::uint64_t page() {
    static const std::uint64_t p = sysconf(_SC_PAGESIZE) > 0 ? std::uint64_t(sysconf(_SC_PAGESIZE)) : 4096;
    return p;
  }
  // The records asked for next scattered closely enough over a stretch of the file that one read of all of it
  // costs less than a read of each: [lo, hi] becomes that stretch.
  void widen(const std::vector<std::int32_t>& recnos, std::size_t i, std::uint32_t& lo, std::uint32_t& hi) const {
    std::uint32_t a = lo, b = hi, m = 0;
    for (std::size_t j = i; j < recnos.size() && j < i + kLook; ++j) {
      if (recnos[j] < 1 || std::uint32_t(recnos[j]) > f_.header_.slots) continue;
      a = std::min(a, std::uint32_t(recnos[j]));
      b = std::max(b, std::uint32_t(recnos[j]));
      ++m;
    }
    const std::size_t bytes = std::size_t(b - a + 1) * len_;
    if (m >= kLook / 8 && bytes <= kWindowBytes && bytes <= std::size_t(m) * kBytesPerRead) {
      lo = a;
      hi = b;
    }
  }
  bool in_run(std::uint32_t n) const { return n >= first_ && n - first_ < count_; }
  unsigned char* at(std::uint32_t n) { return run_.data() + std::size_t(n - first_) * len_; }

  FileState& f_;
  const std::size_t len_;
  std::vector<unsigned char> run_;
  std::uint32_t first_ = 0, count_ = 0;
  std::uint32_t dirty_lo_ = ~std::uint32_t(0), dirty_hi_ = 0;  // the slots of the run changed and not written
};
}  // namespace

void each_record(File& file, const std::function<void(std::int32_t)>& each) {
  constexpr std::size_t kRun = std::size_t(1) << 18;  // bytes read at a time
  FileState& f = state(file);
  set_error(0);
  if (!ensure_open(f, "ERROR FROM NEXT")) return;
  std::vector<unsigned char> run;
  for (std::uint32_t first = 1;;) {
    std::uint32_t count = 0, length = 0;
    const int r = locked(f, Kind::Read, [&]() -> int {
      const Header& h = f.header_;
      if (first > h.slots) return 0;
      length = h.record_length;
      count = std::min<std::uint32_t>(h.slots - first + 1, std::max<std::uint32_t>(1, std::uint32_t(kRun / length)));
      run.resize(std::size_t(count) * length);
      return read_at(f.fd_, run.data(), run.size(), record_offset(h, first)) ? 0 : err::kSystem;
    });
    if (r) return report("ERROR FROM NEXT", f, r, {});
    if (count == 0) return;
    for (std::uint32_t i = 0; i < count; ++i) {
      const unsigned char* raw = run.data() + std::size_t(i) * length;
      if (raw[0] & kStDeleted) continue;
      fill_buffer(f, raw);
      f.current_ = first + i;
      each(std::int32_t(first + i));
    }
    first += count;
  }
}

namespace {
// Whether any field of a key differs between two images of the buffer: when none does, the record's key
// entries stay, and a unique key holds its values for it already.
bool key_fields_differ(const FileState& f, const unsigned char* a, const unsigned char* b) {
  for (const auto& k : f.def.keys)
    for (auto fno : k.fields) {
      const auto& fd = f.def.fields[fno - 1];
      if (std::memcmp(a + fd.offset, b + fd.offset, fd.length) != 0) return true;
    }
  return false;
}

ChangedEach each_change(File& file, const std::vector<std::int32_t>& recnos, std::size_t from,
                        std::chrono::steady_clock::duration budget, bool hold, bool look,
                        const std::function<bool(std::int32_t, bool)>& change) {
  FileState& f = state(file);
  set_error(0);
  ChangedEach done;
  done.next = from;
  if (from >= recnos.size()) return done;
  if (!ensure_open(f, "ERROR IN PUT") || !writable(f, "ERROR IN PUT")) return done;
  ChangedEach out;
  const int r = locked(f, Kind::Write, [&]() -> int {
    out = ChangedEach{};  // a body run again after a repair starts afresh
    const auto until = std::chrono::steady_clock::now() + budget;
    Header& h = f.header_;
    std::vector<unsigned char> old(h.record_length), raw(h.record_length);
    SlotsAhead slots(f);
    StretchHolds holds(f);
    std::vector<char> held, in_use;
    std::size_t stretch = from, stretch_end = from;
    std::size_t i = from;
    for (; i < recnos.size(); ++i) {
      if (i > from && std::chrono::steady_clock::now() >= until) break;
      if (hold && i >= stretch_end) {
        holds.give_back();
        stretch = i;
        stretch_end = std::min(recnos.size(), i + kHoldChunk);
        holds.take(recnos, stretch, stretch_end, held);
        if (look) holds.look_in_use(recnos, stretch, held, in_use);
      }
      const std::int32_t recno = recnos[i];
      if (recno < 1 || std::uint32_t(recno) > h.slots) continue;
      const std::uint32_t n = std::uint32_t(recno);
      if (hold && !held[i - stretch]) {
        out.held.push_back(recno);
        continue;
      }
      if (!slots.read(recnos, i, old.data())) return err::kSystem;
      if (old[0] & kStDeleted) continue;
      fill_buffer(f, old.data());
      f.current_ = n;
      if (!change(recno, look && in_use[i - stretch])) continue;
      const bool keys_move = key_fields_differ(f, old.data() + kRecordHeader, f.record);
      if (keys_move && duplicate_in(f, f.record, n)) {
        out.refused.push_back(recno);
        continue;
      }
      if (!f.changing_) {
        if (!begin_change(f)) return err::kSystem;
        for (auto& k : f.keys_)
          if (k && k->is_open()) k->defer_block_writes();
      }
      std::memcpy(raw.data(), old.data(), kRecordHeader);
      raw[0] = std::uint8_t((old[0] | kStRewritten) & ~kStHeld);
      std::memcpy(raw.data() + kRecordHeader, f.record, h.record_length - kRecordHeader);
      f.undo_.more.emplace_back(n, old);
      if (!slots.write(n, old.data(), raw.data())) return err::kSystem;
      if (keys_move) move_keys(f, n, old.data() + kRecordHeader, f.record);
      ++out.written;
    }
    out.next = i;
    if (!slots.flush()) return err::kSystem;
    holds.give_back();
    if (f.changing_ && !end_change(f)) return err::kSystem;
    return 0;
  });
  report("ERROR IN PUT", f, r, {});
  return r == 0 ? out : done;
}
}  // namespace

ChangedEach change_each(File& file, const std::vector<std::int32_t>& recnos, std::size_t from,
                        std::chrono::steady_clock::duration budget, bool hold,
                        const std::function<bool(std::int32_t, bool)>& change) {
  return each_change(file, recnos, from, budget, hold, hold, change);
}

ChangedEach change_each(File& file, const std::vector<std::int32_t>& recnos, std::size_t from,
                        std::chrono::steady_clock::duration budget, bool hold,
                        const std::function<bool(std::int32_t)>& change) {
  return each_change(file, recnos, from, budget, hold, false, [&](std::int32_t n, bool) { return change(n); });
}
}  // namespace store
