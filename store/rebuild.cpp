// The repair: the header's counts and free chain from the record statuses, the memo free chain from the
// blocks no live record uses, and every key file created anew from the records. BUILD runs it, and so does
// every repair of a change cut off or of a damaged key file.
//
// Invariants: it needs the structural write lock (or the file alone); it is repeated, never taken back (the
// counter stays odd on disk until it has been through, so a repair cut off is made again); it never loses
// a live record: a unique key whose records hold one value twice keeps the lowest of each (BUILD reports 40).
#include "store/file_detail.h"
#include "store/io.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>

#include "store/bytes.h"
#include "store/memo_chains.h"

namespace store {
using namespace detail;

namespace {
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

// What the scan of the records gathers for the rest of the repair.
struct Scan {
  explicit Scan(const MemoFile& memo) : memos(memo) {}
  std::vector<std::vector<unsigned char>> entries;  // per key: (record number, key value) of every live record
  MemoChains memos;                                // the live records' intact memo chains
  std::uint32_t first = 0, last = 0, deleted = 0;  // first and last live record, deleted slots
};

// Slots beyond the count (a record appended by a change cut off) and a partial memo block at the end belong
// to no record: they go. False on a failed truncation.
bool cut_to_count(FileState& f, std::uint64_t data_length) {
  const Header& h = f.header_;
  // On a share, where the count read could be older than another machine's append, the slots beyond it are
  // cut only by a station that has the file alone.
  const bool may_cut = !f.network_ || f.mode_ == OpenMode::Alone;
  if (may_cut && data_length > record_offset(h, h.slots + 1) && !truncate_to(f.fd_, record_offset(h, h.slots + 1)))
    return false;
  std::uint64_t memo_length = 0;
  if (f.memo_file_.fd >= 0 && file_length(f.memo_file_.fd, memo_length) && memo_length > kMemoHeader &&
      (memo_length - kMemoHeader) % kMemoBlock != 0 &&
      !truncate_to(f.memo_file_.fd, kMemoHeader + std::uint64_t(f.memo_file_.blocks()) * kMemoBlock))
    return false;
  return true;
}

// Reads every record (in large runs): the key entries and memo blocks of the live ones, the counts. Clears
// a live record's held bit, and its memo pointer when the chain is unsound, on disk.
int scan_records(FileState& f, Scan& sc) {
  const Header& h = f.header_;
  sc.entries.assign(f.def.keys.size(), {});
  const std::uint32_t run = std::max<std::uint32_t>(1, (1u << 20) / h.record_length);
  std::vector<unsigned char> buf;
  for (std::uint32_t n0 = 1; n0 <= h.slots; n0 += run) {
    std::uint32_t cnt = std::min(run, h.slots - n0 + 1);
    buf.resize(std::size_t(cnt) * h.record_length);
    if (!read_at(f.fd_, buf.data(), buf.size(), record_offset(h, n0))) return err::kSystem;
    for (std::uint32_t i = 0; i < cnt; ++i) {
      std::uint32_t n = n0 + i;
      unsigned char* r = buf.data() + std::size_t(i) * h.record_length;
      if (r[0] & kStDeleted) {
        ++sc.deleted;
        continue;
      }
      bool changed = false;
      if (r[0] & kStHeld) r[0] &= ~kStHeld, changed = true;
      if (!sc.first) sc.first = n;
      sc.last = n;
      // Keep the memo only when its chain is intact (store/memo_chains.h); any other is cut off. A read the
      // disk refuses decides nothing: the repair stops.
      if (has_memo(f)) {
        const MemoChains::Verdict v = sc.memos.claim(n, get32(r + 1));
        if (v.refused) return err::kSystem;
        if (v.fault != MemoChains::Fault::None) {
          put32(r + 1, 0);
          changed = true;
        }
      }
      const unsigned char* rec = r + kRecordHeader;
      for (std::size_t k = 0; k < f.def.keys.size(); ++k) {
        const auto& kd = f.def.keys[k];
        if (blank_key(f, kd, rec)) continue;
        auto& e = sc.entries[k];
        std::size_t at = e.size();
        e.resize(at + 4 + key_length(f.def, kd));
        put32(e.data() + at, n);
        encode_key(f, kd, rec, e.data() + at + 4);
      }
      if (changed && !write_raw(f, n, r)) return err::kSystem;
    }
  }
  return 0;
}

// The free chain through every deleted slot, lowest slot first, so that the lowest slots are reused first.
int relink_free_slots(FileState& f, std::uint32_t& head) {
  const Header& h = f.header_;
  unsigned char hdr[kRecordHeader];
  std::uint32_t next = 0;
  for (std::uint32_t n = h.slots; n >= 1; --n) {
    if (!read_at(f.fd_, hdr, sizeof hdr, record_offset(h, n))) return err::kSystem;
    if (!(hdr[0] & kStDeleted)) continue;
    put32(hdr + 1, next);
    if (!write_at(f.fd_, hdr, sizeof hdr, record_offset(h, n))) return err::kSystem;
    next = n;
  }
  head = next;
  return 0;
}

// The memo free chain: every block no live record uses, lowest first.
int relink_free_memo(FileState& f, const Scan& sc) {
  std::uint32_t next = 0;
  unsigned char nx[4];
  for (std::uint32_t b = sc.memos.blocks(); b >= 1; --b) {
    if (sc.memos.owner(b)) continue;
    put32(nx, next);
    if (!write_at(f.memo_file_.fd, nx, 4, memo_block_offset(b))) return err::kSystem;
    next = b;
  }
  unsigned char mh[kMemoHeader] = {0x4D, 0x33};
  put32(mh + 2, next);
  return write_at(f.memo_file_.fd, mh, sizeof mh, 0) ? 0 : err::kSystem;
}

// The key files, made anew and built bottom-up, stamped with the counter the repair ends on. 0, or 40
// when a unique key's records hold one value twice.
int build_keys(FileState& f, Scan& sc) {
  int result = 0;
  for (std::size_t k = 0; k < f.def.keys.size(); ++k) {
    const auto& kd = f.def.keys[k];
    std::string path = key_path(f, k);
    KeyFile* kf = f.keys_[k].get();
    kf->close();
    // Made anew over the old file: a repair on a full disk needs no room for it.
    if (!KeyFile::create(path, key_length(f.def, kd), kd.attr, std::uint8_t(kd.fields.size()), true))
      return err::kSystem;
    configure_key(f, *kf, k);
    int r = kf->open(path, key_length(f.def, kd), kd.attr, 0, true);
    if (r) return r;
    if (kf->build(sc.entries[k]) != 0) {
      // A unique key whose records hold one value twice: the key keeps the lowest record of each value, so
      // the others stay reachable through it, and BUILD reports 40.
      result = err::kDuplicate;
      keep_first_of_each(sc.entries[k], 4 + key_length(f.def, kd));
      kf->build(sc.entries[k]);
    }
    kf->set_stamp(f.header_.counter + 1);
  }
  return result;
}

// Repairs the header from the record statuses (counts, first and last live record, the free chain), the memo
// free chain from the blocks no live record uses, and rebuilds every key file. Needs the structural write lock
// (or the file alone). Returns 0, 40 when a unique key holds a value twice, or another code.
int rebuild_all(FileState& f) {
  Header& h = f.header_;
  if (!read_header(f)) return err::kSystem;
  std::uint64_t length = 0;
  if (!file_length(f.fd_, length)) return err::kSystem;
  std::uint64_t room = length > h.data_offset ? (length - h.data_offset) / h.record_length : 0;
  // On a share a length may be older than the header another machine wrote: the count is never cut to it
  // there; the repair stops with a file system error and the next try reads the file afresh.
  if (h.slots > room && f.network_) return err::kSystem;
  if (h.slots > room) h.slots = std::uint32_t(room);
  if ((h.counter & 1) && !undo_cut_off_rewrite(f)) return err::kSystem;
  h.counter |= 1;
  if (!begin_change(f)) return err::kSystem;
  f.undo_.active = false;  // a rebuild is repeated, never taken back
  // The key file objects are opened again in place, so that a reference to one stays good over a repair;
  // one that is not opened again below stays closed, and its use reports 46.
  f.keys_.resize(f.def.keys.size());
  for (auto& k : f.keys_)
    if (!k) k = std::make_unique<KeyFile>();
  if (!cut_to_count(f, length)) return err::kSystem;
  const bool memo_header_bad = has_memo(f) && f.memo_file_.fd >= 0 && f.memo_file_.check() != 0;
  Scan sc(f.memo_file_);
  if (int r = scan_records(f, sc)) return r;
  std::uint32_t free_head = 0;
  if (sc.deleted)
    if (int r = relink_free_slots(f, free_head)) return r;
  h.deleted = sc.deleted;
  h.first_live = sc.first;
  h.last_live = sc.last;
  h.first_free = free_head;
  if (has_memo(f) && f.memo_file_.fd >= 0) {
    if (int r = relink_free_memo(f, sc)) return r;
    f.memo_rebuild_.header_remade = memo_header_bad;
    f.memo_rebuild_.kept = sc.memos.kept();
    f.memo_rebuild_.lost = sc.memos.lost();
  }
  const int result = build_keys(f, sc);
  if (result && result != err::kDuplicate) return result;
  if (!end_change(f)) return err::kSystem;
  return result;
}
}  // namespace

namespace detail {
// Repairs the file (rebuild_all); a key file that fails to write gives 90, one that shows damage 46.
int rebuild(FileState& f) {
  try {
    return rebuild_all(f);
  } catch (const KeyFileError& e) {
    return e.code() < 0 ? err::kSystem : err::kRebuild;
  }
}
}  // namespace detail
}  // namespace store
