// Sequences: SET, NEXT, PREVIOUS, SKIP, EOF and BOF along a key, and the read-ahead that serves NEXT and
// PREVIOUS from records taken under one lock.
//
// A sequence's position is a point between key entries (FileState::Seq): just before an entry, or just after
// it; it survives changes to the file, which move entries but not the point. Records read ahead (with their
// memos, for a file read with its memo) are used only while the data header's change counter is the one they
// were read under, never for a HOLD, and never for a record another station holds now.
#include "store/file_detail.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "store/bytes.h"

namespace store {
using namespace detail;

namespace {
void set_point(const Key& k, std::span<const unsigned char> kv, std::uint32_t r, bool fresh) {
  FileState& f = state(k.file);
  f.seq_.key = k.index;
  f.seq_.fresh = fresh;
  f.seq_.at.assign(kv, r);
  f.seq_.after = false;
  f.ahead_.valid = false;
}

// The entry NEXT (forward) or PREVIOUS would read, without moving; false when none.
bool peek(FileState& f, bool forward, KeyEntry& out) {
  if (f.seq_.key < 0) return false;
  KeyFile& kf = *f.keys_[std::size_t(f.seq_.key)];
  const FileState::Seq& p = f.seq_;
  if (p.fresh) return forward ? kf.first(out) : kf.last(out);
  if (forward) return p.after ? kf.next(p.at, out) : kf.seek(p.at.key(), p.at.recno, out);
  if (p.after && kf.contains(p.at.key(), p.at.recno)) {
    out = p.at;
    return true;
  }
  return kf.prev(p.at, out);
}

void move_to(FileState& f, const KeyEntry& e, bool forward) {
  f.seq_.at = e;
  f.seq_.after = forward;
  f.seq_.fresh = false;
}

// ---- reading ahead ----
// A sequence read with NEXT or PREVIOUS takes the following records (and memos) at once: on a local file
// system without the structural lock, validated as every read there is (unlocked), else under the lock. Each
// further step then costs one read of the change counter, and the records are used only while it has not
// moved. A record another station holds is not taken from them: the step reads it as any read does, waiting
// for it (next_ahead_free). Not for HOLD reads.
constexpr std::size_t kAhead = 32;

bool counter_unchanged(const FileState& f, std::uint32_t counter) {
  std::uint32_t now = 0;
  return counter_now(f, now) && now == counter && !f.map_.spoilt();
}

// Whether the read-ahead records are good for a step in this direction now.
bool ahead_usable(FileState& f, bool forward) {
  FileState::Ahead& a = f.ahead_;
  if (!a.valid || a.forward != forward || f.hold_next_) return false;
  if (!counter_unchanged(f, a.counter)) a.valid = false;
  return a.valid;
}

bool refill_ahead(FileState& f, bool forward) {
  FileState::Ahead& a = f.ahead_;
  a.valid = false;
  if (f.hold_next_ || f.seq_.key < 0) return false;
  const bool memos = f.memo && has_memo(f);
  // Each try without the lock takes half as many records as the one before: beside busy writers a shorter
  // read is likelier to fall between two changes.
  std::size_t want = kAhead * 2;
  auto read = [&]() -> int {
    want = std::max<std::size_t>(want / 2, 4);
    // Taken here, not before: a repair at the start of a locked section opens the key files again.
    KeyFile& kf = *f.keys_[std::size_t(f.seq_.key)];
    a.entries.clear();
    KeyEntry e;
    bool have = peek(f, forward, e);
    while (have && a.entries.size() < want) {
      if (e.recno < 1 || e.recno > f.header_.slots) return 1;
      a.entries.push_back(e);
      KeyEntry n;
      have = forward ? kf.next(e, n) : kf.prev(e, n);
      e = n;
    }
    const std::size_t len = f.header_.record_length;
    a.raw.resize(a.entries.size() * len);
    a.memos.resize(memos ? a.entries.size() * f.def.memo_length : 0);
    // Entries whose records follow one another in the file (a file in key order) are read in one go.
    for (std::size_t i = 0, j = 0; i < a.entries.size(); i = j) {
      for (j = i + 1; j < a.entries.size() && a.entries[j].recno == a.entries[i].recno + (j - i);) ++j;
      if (!read_mapped(f, a.raw.data() + i * len, (j - i) * len, record_offset(f.header_, a.entries[i].recno)))
        return 1;
    }
    for (std::size_t i = 0; i < a.entries.size(); ++i) {
      const unsigned char* raw = a.raw.data() + i * len;
      if (raw[0] & kStDeleted) return 1;
      if (memos && f.memo_file_.read(get32(raw + 1), a.memos.data() + i * f.def.memo_length, f.def.memo_length))
        return 1;
    }
    a.exhausted = !have;
    a.counter = f.header_.counter;
    return 0;
  };
  std::optional<int> u = unlocked(f, read, [](int r) { return r == 0; }, [](int) {});
  want = kAhead * 2;
  int r = u ? *u : locked(f, Kind::Read, read);
  if (r != 0 || a.entries.empty()) return false;
  a.valid = true;
  a.forward = forward;
  a.pos = 0;
  return true;
}

// The next read-ahead record, unless another station has held it since the records were read.
bool next_ahead_free(FileState& f) {
  FileState::Ahead& a = f.ahead_;
  if (a.pos >= a.entries.size()) return false;
  if (!held_elsewhere(f, a.entries[a.pos].recno, a.counter)) return true;
  a.valid = false;
  return false;
}

void take_ahead(FileState& f) {
  FileState::Ahead& a = f.ahead_;
  fill_buffer(f, a.raw.data() + a.pos * f.header_.record_length);
  if (!a.memos.empty()) std::memcpy(f.memo, a.memos.data() + a.pos * f.def.memo_length, f.def.memo_length);
  f.current_ = a.entries[a.pos].recno;
  move_to(f, a.entries[a.pos], a.forward);
  ++a.pos;
}

void step(FileState& f, bool forward, const char* op) {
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
  report(op, f, r, {err::kEof, err::kRecordNotFound, err::kHeld});
}
}  // namespace

void SET(const Key& k) {
  set_error(0);
  if (!ensure_open(state(k.file), "ERROR IN SET")) return;
  set_point(k, std::vector<unsigned char>(key_length(k.file.def, k.def()), 0), 0, true);
}

void SET(const Key& k, const Key& by) {
  set_error(0);
  if (!ensure_open(state(k.file), "ERROR IN SET")) return;
  set_point(k, key_value(k.file, by.index, k.file.record), 0, false);
}

void SET(const Key& k, const Key& by, std::int32_t recno) {
  set_error(0);
  if (!ensure_open(state(k.file), "ERROR IN SET")) return;
  set_point(k, key_value(k.file, by.index, k.file.record), std::uint32_t(recno), false);
}

void NEXT(File& file) {
  FileState& f = state(file);
  step(f, true, "ERROR IN NEXT");
}

void PREVIOUS(File& file) {
  FileState& f = state(file);
  step(f, false, "ERROR IN PREVIOUS");
}

void SKIP(File& file, int n) {
  FileState& f = state(file);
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
bool at_end(FileState& f, bool forward, const char* op) {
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

bool EOF_(File& file) {
  FileState& f = state(file);
  return at_end(f, true, "ERROR IN EOF");
}

bool BOF_(File& file) {
  FileState& f = state(file);
  return at_end(f, false, "ERROR IN BOF");
}

std::int32_t POINTER(File& file) {
  FileState& f = state(file);
  return std::int32_t(f.current_);
}
}  // namespace store
