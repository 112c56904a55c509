// Work over many records at once: reading every record in large runs (each_record), and changes over many
// records in one change bracket (change_each): one structural write lock, one sync, one odd counter and one
// stamp of the key files for as many records as fit in the time the caller allows, where PUT takes all of that
// for each record.
//
// Invariants: the bracket opens at the first record written, so a run that writes nothing changes nothing on
// disk; every slot rewritten is kept first (Undo::more, besides the one slot of a single change), so that a
// failed write puts every record of the call back as it was; the memo pointer of each record is written back
// as it was read. A station killed in the middle leaves the counter odd: the repair that follows keeps the
// records written whole and puts back a record whose write may have been torn (its before-image in NAME.U00,
// or an earlier record's, which is then as before): each record is as before or as after.
#include "store/file_detail.h"

#include <algorithm>
#include <cstring>

#include "store/bytes.h"

namespace store {
using namespace detail;

namespace {
// The hold byte of one record, for the time `change` looks at it and it is written.
class RecordHold {
 public:
  RecordHold(FileState& f, std::uint32_t n, bool wanted) : f_(f), n_(n) {
    // a record this station holds already is its own to change
    taken_ = wanted && f.held_ != n && take_hold(f, n, made_);
    ok_ = !wanted || f.held_ == n || taken_;
  }
  ~RecordHold() {
    if (taken_) drop_hold(f_, n_, made_);
  }
  RecordHold(const RecordHold&) = delete;
  RecordHold& operator=(const RecordHold&) = delete;
  bool ok() const { return ok_; }

 private:
  FileState& f_;
  std::uint32_t n_;
  std::uint64_t made_ = 0;
  bool taken_ = false, ok_ = false;
};
// Slots read ahead within one change: when the record numbers asked for go up one by one, a run of them is
// read at once. Good for the length of the change, under the structural write lock, where no other station
// writes the file; the change's own writes go into it too.
class SlotsAhead {
 public:
  explicit SlotsAhead(const FileState& f) : f_(f), len_(f.header_.record_length) {}
  // Slot recnos[i] into out, reading it with the numbers after it that go up by one.
  bool read(const std::vector<std::int32_t>& recnos, std::size_t i, unsigned char* out) {
    const std::uint32_t n = std::uint32_t(recnos[i]);
    if (n < first_ || n - first_ >= count_) {
      std::uint32_t k = 1;
      while (k < kRun && i + k < recnos.size() && std::int64_t(recnos[i + k]) == std::int64_t(n) + k &&
             n + k <= f_.header_.slots)
        ++k;
      run_.resize(std::size_t(k) * len_);
      count_ = 0;
      if (!read_at(f_.fd_, run_.data(), run_.size(), record_offset(f_.header_, n))) return false;
      first_ = n;
      count_ = k;
    }
    std::memcpy(out, run_.data() + std::size_t(n - first_) * len_, len_);
    return true;
  }
  void wrote(std::uint32_t n, const unsigned char* raw) {
    if (n >= first_ && n - first_ < count_) std::memcpy(run_.data() + std::size_t(n - first_) * len_, raw, len_);
  }

 private:
  static constexpr std::uint32_t kRun = 64;  // slots at the most
  const FileState& f_;
  const std::size_t len_;
  std::vector<unsigned char> run_;
  std::uint32_t first_ = 0, count_ = 0;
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

ChangedEach change_each(File& file, const std::vector<std::int32_t>& recnos, std::size_t from,
                        std::chrono::steady_clock::duration budget, bool hold,
                        const std::function<bool(std::int32_t)>& change) {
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
    std::size_t i = from;
    for (; i < recnos.size(); ++i) {
      if (i > from && std::chrono::steady_clock::now() >= until) break;
      const std::int32_t recno = recnos[i];
      if (recno < 1 || std::uint32_t(recno) > h.slots) continue;
      const std::uint32_t n = std::uint32_t(recno);
      RecordHold held(f, n, hold);
      if (!held.ok()) {
        out.held.push_back(recno);
        continue;
      }
      if (!slots.read(recnos, i, old.data())) return err::kSystem;
      if (old[0] & kStDeleted) continue;
      fill_buffer(f, old.data());
      f.current_ = n;
      if (!change(recno)) continue;
      if (duplicate_in(f, f.record, n)) {
        out.refused.push_back(recno);
        continue;
      }
      if (!f.changing_ && !begin_change(f)) return err::kSystem;
      std::memcpy(raw.data(), old.data(), kRecordHeader);
      raw[0] = std::uint8_t((old[0] | kStRewritten) & ~kStHeld);
      std::memcpy(raw.data() + kRecordHeader, f.record, h.record_length - kRecordHeader);
      f.undo_.more.emplace_back(n, old);
      if (!rewrite_raw(f, n, raw.data())) return err::kSystem;
      slots.wrote(n, raw.data());
      move_keys(f, n, old.data() + kRecordHeader, f.record);
      ++out.written;
    }
    out.next = i;
    if (f.changing_ && !end_change(f)) return err::kSystem;
    return 0;
  });
  report("ERROR IN PUT", f, r, {});
  return r == 0 ? out : done;
}
}  // namespace store
