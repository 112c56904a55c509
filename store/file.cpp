// The file services: the record operations of store/file.h over one open file, with the error code they
// leave. What each operation relies on lives beside it: opening and closing in open.cpp, holds in hold.cpp,
// sequences in sequence.cpp, the change bracket every change runs in (and taking a failed change back) in
// change.cpp, the repair in rebuild.cpp, PACK in pack.cpp; the state they share is store/file_detail.h.
//
// Invariants of a change (ADD, PUT, DELETE, EMPTY): it runs under the structural write lock inside the change
// bracket; it looks for duplicates and reads what it replaces before the bracket opens, so that a refusal
// (40, 33) writes nothing; a slot it rewrites in place is kept first (keep_slot) so that a failed write can
// be taken back; and it reports success only when the data header has been written with the counter even.
// (An EMPTY that fails once the data file is cut leaves it empty: what is cut cannot be taken back.)
#include "store/file_detail.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <unistd.h>

#include "store/bytes.h"
#include "store/stop.h"

namespace store {
using namespace detail;

namespace {
int g_error = 0;
}  // namespace

namespace detail {
void set_error(int code) { g_error = code; }

// A failure the procedures do not handle: the "Program Stop" box with the operation's words.
void fail(const char* op, const FileState& f, int code) {
  g_error = code;
  program_stop(std::string(op) + " " + f.base() + ": " + error_text(code));
}

void report(const char* op, FileState& f, int r, std::initializer_list<int> expected) {
  if (r == 0) return set_error(0);
  for (int e : expected)
    if (r == e) return set_error(r);
  fail(op, f, r);
}

bool blank_key(const FileState& f, const KeyDef& k, const unsigned char* rec) {
  for (auto fno : k.fields) {
    const auto& fd = f.def.fields[fno - 1];
    if (!component_blank(fd.type, rec + fd.offset, fd.length)) return false;
  }
  return true;
}

void encode_key(const FileState& f, const KeyDef& k, const unsigned char* rec, unsigned char* out) {
  for (auto fno : k.fields) {
    const auto& fd = f.def.fields[fno - 1];
    encode_key_component(fd.type, rec + fd.offset, fd.length, k.attr & kKeyNoCase, out);
    out += fd.length;
  }
}

// ---- reading ----
void fill_buffer(FileState& f, const unsigned char* raw) {
  std::memcpy(f.record, raw + kRecordHeader, f.def.record_length - kRecordHeader);
}

// Reads record n into the buffer (and its memo). Returns 0, 35 when the slot is not a live record.
int load(FileState& f, std::uint32_t n) {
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
}  // namespace detail

// ---- File ----
File::File(const FileDef& d, void* rec, char* m)
    : def(d), record(static_cast<unsigned char*>(rec)), memo(m), state_(std::make_unique<FileState>(d, record, m)) {}

File::~File() {
  try {
    close_fds(*state_);
  } catch (const std::exception&) {
  }
}

OpenMode File::mode() const { return state_->mode_; }
int File::fd() const { return state_->fd_; }
const MemoRebuild& memo_rebuild(const File& f) { return state(f).memo_rebuild_; }

namespace detail {
FileState& state(File& f) { return *f.state_; }
const FileState& state(const File& f) { return *f.state_; }

std::vector<unsigned char> key_value(const FileState& f, int key, const unsigned char* rec) {
  const auto& kd = f.def.keys[std::size_t(key)];
  std::vector<unsigned char> out(key_length(f.def, kd));
  encode_key(f, kd, rec, out.data());
  return out;
}
}  // namespace detail

std::vector<unsigned char> key_value(const File& f, int key, const unsigned char* rec) {
  return detail::key_value(state(f), key, rec);
}

bool key_blank(const File& f, int key, const unsigned char* rec) {
  return blank_key(state(f), f.def.keys[std::size_t(key)], rec);
}

int ERROR_CODE() { return g_error; }

std::string ERROR_TEXT() { return error_text(g_error); }

void GET(File& file, const Key& k) {
  FileState& f = state(file);
  set_error(0);
  if (!ensure_open(f, "ERROR FROM GET")) return;
  if (blank_key(f, k.def(), f.record)) return set_error(err::kRecordNotFound);
  auto kv = key_value(f, k.index, f.record);
  int r = fetch(f, err::kRecordNotFound, true, [&]() -> std::uint32_t {
    auto n = f.keys_[std::size_t(k.index)]->find(kv);
    return n ? *n : 0;
  });
  report("ERROR FROM GET", f, r, {err::kEof, err::kRecordNotFound, err::kHeld});
}

void GET(File& file, std::int32_t recno) {
  FileState& f = state(file);
  set_error(0);
  if (!ensure_open(f, "ERROR FROM GET")) return;
  int r = fetch(f, err::kRecordNotFound, false, [&]() -> std::uint32_t {
    return recno >= 1 && std::uint32_t(recno) <= f.header_.slots ? std::uint32_t(recno) : 0;
  });
  report("ERROR FROM GET", f, r, {err::kEof, err::kRecordNotFound, err::kHeld});
}

std::uint32_t change_stamp(const File& file) {
  const FileState& f = state(file);
  unsigned char c[4];
  if (f.fd_ < 0 || !read_at(f.fd_, c, 4, kCounterAt)) return 0;
  return get32(c);
}

namespace detail {
int duplicate_in(FileState& f, const unsigned char* rec, std::uint32_t self, int only_key) {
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

bool writable(FileState& f, const char* op) {
  if (f.read_only_) {
    fail(op, f, err::kAccessDenied);
    return false;
  }
  return true;
}
}  // namespace detail

namespace {
std::uint32_t scan_live(FileState& f, std::uint32_t from, int dir) {
  unsigned char st;
  for (std::int64_t n = from; n >= 1 && n <= std::int64_t(f.header_.slots); n += dir) {
    if (!read_at(f.fd_, &st, 1, record_offset(f.header_, std::uint32_t(n)))) return 0;
    if (!(st & kStDeleted)) return std::uint32_t(n);
  }
  return 0;
}

// The current record as stored (header included): 0, or 33 when it is no longer a live record.
int read_current(FileState& f, std::vector<unsigned char>& raw) {
  if (f.current_ == 0 || f.current_ > f.header_.slots) return err::kEof;
  raw.resize(f.header_.record_length);
  if (!read_raw(f, f.current_, raw.data())) return err::kSystem;
  return (raw[0] & kStDeleted) ? err::kEof : 0;
}

}  // namespace

namespace detail {
void move_keys(FileState& f, std::uint32_t n, const unsigned char* old_rec, const unsigned char* new_rec) {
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
}  // namespace detail

void ADD(File& file) {
  FileState& f = state(file);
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
      if (!read_raw(f, h.first_free, raw.data())) return err::kSystem;
      if (raw[0] & kStDeleted) {
        n = h.first_free;
        keep_slot(f, n, raw.data());
        h.first_free = get32(raw.data() + 1);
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
  report("ERROR IN ADD", f, r, {err::kDuplicate});
}

void add_all(File& file, const std::vector<std::vector<unsigned char>>& records, std::size_t* refused) {
  FileState& f = state(file);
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
    for (auto& k : f.keys_)  // a key block many of the records go into is written once
      if (k && k->is_open()) k->defer_block_writes();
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
  report("ERROR IN ADD", f, r, {err::kDuplicate});
}

void PUT(File& file) {
  FileState& f = state(file);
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
    keep_slot(f, n, old.data());
    if (!rewrite_raw(f, n, raw.data())) return err::kSystem;
    if (f.memo && has_memo(f) && old_memo)
      if (int m = f.memo_file_.release(old_memo, &f.undo_.memo_last)) return m;
    move_keys(f, n, old.data() + kRecordHeader, f.record);
    if (!end_change(f)) return err::kSystem;
    return 0;
  });
  if (r == 0 || r == err::kDuplicate || r == err::kEof) release_hold(f);
  report("ERROR IN PUT", f, r, {err::kEof, err::kDuplicate});
}

void DELETE(File& file) {
  FileState& f = state(file);
  set_error(0);
  if (f.mode_ == OpenMode::Closed || f.current_ == 0) return set_error(err::kEof);
  if (!writable(f, "ERROR IN DELETE")) return;
  int r = locked(f, Kind::Write, [&]() -> int {
    Header& h = f.header_;
    std::uint32_t n = f.current_;
    std::vector<unsigned char> old;
    if (int e = read_current(f, old)) return e;
    if (!begin_change(f)) return err::kSystem;
    keep_slot(f, n, old.data());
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
      if (int m = f.memo_file_.release(memo_first, &f.undo_.memo_last)) return m;
    if (!end_change(f)) return err::kSystem;
    return 0;
  });
  if (r == 0 || r == err::kEof) {
    release_hold(f);
    if (r == 0) f.current_ = 0;
  }
  report("ERROR IN DELETE", f, r, {err::kEof});
}

bool DUPLICATE(const Key& k) {
  set_error(0);
  FileState& f = state(k.file);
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

void CLEAR_RECORD(File& file, int n) {
  FileState& f = state(file);
  for (const auto& fd : f.def.fields) clear_field(fd.type, f.record + fd.offset, fd.length, n);
  if (f.memo) std::memset(f.memo, n == 0 ? ' ' : n > 0 ? 0xFF : 0x00, f.def.memo_length);
}

void EMPTY(File& file) {
  FileState& f = state(file);
  set_error(0);
  if (!ensure_open(f, "ERROR IN EMPTY") || !writable(f, "ERROR IN EMPTY")) return;
  int r = locked(f, Kind::Write, [&]() -> int {
    Header& h = f.header_;
    if (!begin_change(f)) return err::kSystem;
    // The counts go first, so that a cut-off empty leaves a header that fits its file.
    h.slots = h.deleted = h.first_live = h.last_live = h.first_free = 0;
    if (!write_header(f) || !truncate_to(f.fd_, h.data_offset)) return err::kSystem;
    for (auto& k : f.keys_) k->clear();
    if (has_memo(f) && !f.memo_file_.truncate()) return err::kSystem;
    return end_change(f) ? 0 : err::kSystem;
  });
  f.current_ = 0;
  report("ERROR IN EMPTY", f, r, {});
}

void BUILD(File& file) {
  FileState& f = state(file);
  set_error(0);
  if (f.read_only_ && f.mode_ != OpenMode::Closed) return fail("ERROR IN BUILD", f, err::kAccessDenied);
  int r = exclusively(f, [&] { return rebuild(f); });
  report("ERROR IN BUILD", f, r, {err::kDuplicate, err::kExclusive});
}
}  // namespace store
