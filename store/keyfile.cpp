// Key file: a B+tree of (key value, record number) entries.
//
// FILE LAYOUT. 512-byte blocks, block b at offset b * 512. All integers little-endian.
//
// Block 0, header (bytes 39..511 are 0):
//   0  u32  root block                              (1 when created)
//   4  u32  number of entries                        (0)
//   8  u32  depth: levels from root to leaves        (1)
//  12  u32  highest block number: the file holds blocks 0..this (1)
//  16  u64  change stamp, supplied by the caller     (0)
//  24  u32  update mark: 1 while blocks are being written, else 0 (0)
//  28  u8   the key's attribute byte (0x10 duplicates allowed)
//  29  u8   entries per node: 499 div (key length + 4)
//  30  u8   number of key components
//  31  u16  entry size: key length + 4
//  33  u16  layout version (1)
//  35  u32  head of the free-block chain, 0 if none (0)
//
// An entry is a 4-byte record number followed by the key value (entry size E = key length + 4). Entries are
// ordered by key value (memcmp), then by record number.
//
// Node blocks (1..highest), 13-byte node header:
//   0  u8   kind: 'L' leaf, 'I' inner node, 'F' free block
//   1  u8   level: 0 for a leaf, height above the leaves for an inner node; the root is at depth - 1
//   2  u16  count: entries (leaf) or separators (inner)
//   4  u32  inner: child 0; free block: next free block (0 ends the chain); leaf: 0
//   8  u32  checksum of the block (key_node_checksum: the block number and every byte but these four)
//  12  u8   0
// Leaf: count entries at 13 + i * E, at most 499 div E ("entries per node").
// Inner: count slots at 13 + i * (E + 4), at most 499 div (E + 4); slot i holds separator s(i) (an entry)
//   followed by the u32 child c(i + 1). Child c(i) holds exactly the entries e with s(i-1) <= e < s(i),
//   taking s(-1) as minus and s(count) as plus infinity within the node's own range. A separator need not be
//   an entry that still exists. Bytes after the last entry or slot are 0.
//
// INVARIANTS (check() verifies all of them; the operations rely on them):
// - Every leaf is at level 0 and depth - 1 levels below the root; each child sits one level below its parent,
//   so every descent ends after `depth` steps and no pointer chain can loop (depth <= 40).
// - Entries are strictly increasing within a leaf and across leaves from left to right; separators are
//   strictly increasing within a node. A unique key (attribute without 0x10) holds each key value once.
// - Fill: a leaf holds at least L = (499 div E) div 2 entries and an inner node at least I = (499 div (E + 4))
//   div 2 separators, except the root (a root leaf may be empty, a root inner node has >= 1 separator) and
//   the last node of each level (on the rightmost path), which holds at least 1. Appending beyond the last
//   entry therefore leaves full nodes behind, and every other split is even.
// - Every block 1..highest is either reachable from the root exactly once or on the free chain exactly once.
// - The entry count equals the number of leaf entries.
// - The update mark is set (written) before the first node block of a change and cleared after the last one;
//   a file found with the mark set may be out of step and must be rebuilt, as must one whose stamp differs
//   from what the caller expects.
//
// Every block read from disk is checked (range, checksum, kind, level, count) before use, and every entry a
// lookup returns must lie beyond (or before) the position asked for; anything wrong throws KeyFileError(46).
#include "store/keyfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "store/io.h"
#include "store/keyfile_layout.h"

namespace store {
using namespace key_layout;

namespace {

// Sorts entries (record number LE, key) into (key, record number) order: least significant byte first radix
// sort, stable, skipping byte positions where all entries agree and the record-number positions when the
// input is already in record-number order.
void sort_entries(std::span<unsigned char> a, std::size_t es, std::size_t klen) {
  std::size_t n = a.size() / es;
  if (n < 2) return;
  bool sorted = true, recno_rising = true;
  for (std::size_t i = 1; i < n; ++i) {
    const unsigned char* p = a.data() + (i - 1) * es;
    const unsigned char* q = p + es;
    if (sorted && cmp_entries(p, q, klen) > 0) sorted = false;
    if (get32(q) < get32(p)) recno_rising = false;
  }
  if (sorted) return;
  std::vector<unsigned char> buf(a.size());
  unsigned char* src = a.data();
  unsigned char* dst = buf.data();
  std::vector<std::size_t> positions;
  if (!recno_rising)
    for (std::size_t i = 0; i < 4; ++i) positions.push_back(i);
  for (std::size_t i = 0; i < klen; ++i) positions.push_back(4 + klen - 1 - i);
  for (std::size_t pos : positions) {
    std::size_t count[256] = {};
    for (std::size_t i = 0; i < n; ++i) ++count[src[i * es + pos]];
    if (std::any_of(std::begin(count), std::end(count), [n](std::size_t c) { return c == n; })) continue;
    std::size_t off[256];
    std::size_t sum = 0;
    for (int b = 0; b < 256; ++b) {
      off[b] = sum;
      sum += count[b];
    }
    for (std::size_t i = 0; i < n; ++i) {
      const unsigned char* e = src + i * es;
      std::memcpy(dst + (off[e[pos]]++) * es, e, es);
    }
    std::swap(src, dst);
  }
  if (src != a.data()) std::memcpy(a.data(), src, a.size());
}

}  // namespace

std::uint32_t key_node_checksum(std::uint32_t block, const unsigned char* p) {
  std::uint32_t h = 0x811C9DC5u ^ block;
  for (std::size_t i = 0; i < B; i += 4) {
    if (i == 8) continue;
    h = (h ^ get32(p + i)) * 0x01000193u;
    h ^= h >> 15;
  }
  return h;
}

void KeyEntry::assign(std::span<const unsigned char> k, std::uint32_t r) {
  if (k.size() > kMaxKeyLength) throw std::invalid_argument("key value too long");
  std::memcpy(bytes.data(), k.data(), k.size());
  len = std::uint16_t(k.size());
  recno = r;
  hint_block = 0;
  hint_index = 0;
  hint_gen = 0;
}

// ---- Operation bracket: pins the blocks it touches; an exception drops the cache and breaks the file ----

struct KeyFile::Op {
  KeyFile& k;
  int exceptions;
  explicit Op(KeyFile& kf) : k(kf), exceptions(std::uncaught_exceptions()) { k.begin_op(); }
  ~Op() {
    if (std::uncaught_exceptions() > exceptions) k.abort_op();
  }
};

void KeyFile::begin_op() {
  if (fd_ < 0) throw std::logic_error("key file not open");
  if (pending_stamp_)
    if (int rc = refresh(*pending_stamp_, false))
      throw KeyFileError(rc == err::kSystem ? -EIO : rc, "key file out of step");
  if (broken_) throw KeyFileError(err::kRebuild, "key file must be rebuilt");
  ++op_;
}

void KeyFile::end_op() {
  if (!dirty_.empty()) {
    if (!(defer_blocks_ && update_depth_ > 0 && dirty_.size() < nslots_ / 2)) write_dirty();
    header_dirty_ = true;
  }
  if (header_dirty_) {
    ++gen_;
    if (update_depth_ == 0) write_header(false);
  }
}

// Writes the dirty blocks in the order they were dirtied.
void KeyFile::write_dirty() {
  // One rewritten block is a change of its own: only the header's count and stamp lag behind it, and a
  // caller that changes the stamp with every change sees a crash in between as a stamp mismatch.
  if (!mark_on_disk_ && !marks_elsewhere_ && !(light_marks_ && dirty_.size() == 1 && update_depth_ == 0))
    write_header(true);
  for (std::uint32_t s : dirty_) {
    write_block(meta_[s].block, arena_.get() + std::size_t(s) * B);
    meta_[s].dirty = false;
  }
  dirty_.clear();
}

void KeyFile::abort_op() {
  drop_cache();
  broken_ = true;
}

void KeyFile::damaged(const char* what) const {
  throw KeyFileError(err::kRebuild, std::string("key file damaged: ") + what);
}

void KeyFile::require_writable() const {
  if (fd_ >= 0 && !writable_) throw std::logic_error("key file opened read-only");
}

void KeyFile::check_key(std::span<const unsigned char> key) const {
  if (key.size() != klen_) throw std::invalid_argument("key value of the wrong length");
}

// ---- Life cycle ----

KeyFile::KeyFile() = default;
KeyFile::~KeyFile() {
  try {
    close();
  } catch (...) {
  }
}
KeyFile::KeyFile(KeyFile&& o) noexcept { *this = std::move(o); }
KeyFile& KeyFile::operator=(KeyFile&& o) noexcept {
  if (this != &o) {
    try {
      close();
    } catch (...) {
    }
    fd_ = std::exchange(o.fd_, -1);
    mappable_ = o.mappable_;
    map_ = std::exchange(o.map_, mapped::Map{});
    writable_ = o.writable_;
    broken_ = o.broken_;
    klen_ = o.klen_;
    es_ = o.es_;
    is_ = o.is_;
    leaf_cap_ = o.leaf_cap_;
    inner_cap_ = o.inner_cap_;
    leaf_min_ = o.leaf_min_;
    inner_min_ = o.inner_min_;
    attr_ = o.attr_;
    ncomp_ = o.ncomp_;
    root_ = o.root_;
    count_ = o.count_;
    depth_ = o.depth_;
    blocks_ = o.blocks_;
    free_head_ = o.free_head_;
    stamp_ = o.stamp_;
    mark_on_disk_ = o.mark_on_disk_;
    header_dirty_ = o.header_dirty_;
    update_depth_ = o.update_depth_;
    defer_blocks_ = o.defer_blocks_;
    light_marks_ = o.light_marks_;
    marks_elsewhere_ = o.marks_elsewhere_;
    versions_ = o.versions_;
    header_ver_ = o.header_ver_;
    length_checked_ = o.length_checked_;
    pending_stamp_ = o.pending_stamp_;
    pending_all_ = o.pending_all_;
    header_unread_ = o.header_unread_;
    shape_ = o.shape_;
    budget_ = o.budget_;
    arena_ = std::move(o.arena_);
    meta_ = std::move(o.meta_);
    slot_of_ = std::move(o.slot_of_);
    dirty_ = std::move(o.dirty_);
    nslots_ = o.nslots_;
    hand_ = o.hand_;
    op_ = o.op_;
    gen_ = o.gen_ + 1;
    stats_ = o.stats_;
  }
  return *this;
}

void KeyFile::set_geometry(std::size_t key_length) {
  klen_ = key_length;
  es_ = key_length + 4;
  is_ = es_ + 4;
  leaf_cap_ = int(kNodeSpace / es_);
  inner_cap_ = int(kNodeSpace / is_);
  leaf_min_ = std::max(1, leaf_cap_ / 2);
  inner_min_ = std::max(1, inner_cap_ / 2);
}

bool KeyFile::create(const std::string& path, std::size_t key_length, std::uint8_t attributes,
                     std::uint8_t components, bool in_place) {
  if (key_length == 0 || key_length > kMaxKeyLength) {
    errno = EINVAL;
    return false;
  }
  unsigned char buf[2 * B] = {};
  put32(buf + 0, 1);
  put32(buf + 8, 1);
  put32(buf + 12, 1);
  buf[28] = attributes;
  buf[29] = std::uint8_t(kNodeSpace / (key_length + 4));
  buf[30] = components;
  put16(buf + 31, std::uint32_t(key_length + 4));
  put16(buf + 33, kLayoutVersion);
  unsigned char* root = buf + B;
  root[0] = kLeaf;
  put32(root + 8, key_node_checksum(1, root));
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | (in_place ? 0 : O_TRUNC) | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = write_at(fd, buf, sizeof buf, 0);
  int err = errno;
  if (::close(fd) != 0 && ok) return false;
  errno = err;
  return ok;
}

int KeyFile::open(const std::string& path, std::size_t key_length, std::uint8_t attributes,
                  std::uint64_t expected_stamp, bool writable, bool full_check) {
  close();
  if (key_length == 0 || key_length > kMaxKeyLength) throw std::invalid_argument("key length out of range");
  int fd = open_path(path, writable ? O_RDWR : O_RDONLY);
  if (fd < 0) return err::kRebuild;
  fd_ = fd;
  writable_ = writable;
  broken_ = false;
  attr_ = attributes;
  update_depth_ = 0;
  defer_blocks_ = false;
  set_geometry(key_length);
  init_cache();
  int rc = load_header(expected_stamp);
  if (rc == 0 && full_check && !check().empty()) rc = err::kRebuild;
  if (rc != 0) {
    mapped::unmap(map_);  // made by the header's read: nothing stays mapped of a file not open
    ::close(fd_);
    fd_ = -1;
  }
  return rc;
}

void KeyFile::close() {
  pending_stamp_.reset();
  pending_all_ = false;
  mapped::unmap(map_);  // first: a header write that throws below leaves nothing mapped
  if (fd_ < 0) return;
  int fd = fd_;
  bool finish = !broken_ && writable_ && (mark_on_disk_ || header_dirty_);
  update_depth_ = 0;
  defer_blocks_ = false;
  if (finish) {
    try {
      write_header(false);
    } catch (...) {
      ::close(fd);
      fd_ = -1;
      throw;
    }
  }
  ::close(fd);
  fd_ = -1;
  drop_cache();
  arena_.reset();
  nslots_ = 0;
}

// A mapping spoilt by a file cut short (by a rebuild elsewhere, under a read without the lock) is made again
// before anything is taken from it: its zeros would read as damage.
bool KeyFile::read_bytes(unsigned char* p, std::size_t n, std::uint64_t at, std::size_t* got) {
  if (mappable_) {
    if (map_.spoilt()) mapped::unmap(map_);
    if (!map_.base) mapped::map(fd_, map_);
    if (mapped::copy(fd_, map_, p, n, at)) {
      if (got) *got = n;
      return true;
    }
  }
  return read_at(fd_, p, n, at, got);
}

int KeyFile::load_header(std::optional<std::uint64_t> expected, bool keep_cache) {
  unsigned char h[B] = {};
  std::size_t got = 0;
  const std::uint64_t ver = versions_ ? versions_->version(0) : 0;  // before the header: see get_block
  if (!read_bytes(h, B, 0, &got) && errno != 0) return err::kSystem;  // the disk refused the read
  if (got < kHeaderKnown) return err::kInvalidKeyFile;
  if (get16(h + 31) != es_) return err::kKeyMismatch;
  if (h[29] != leaf_cap_ || h[28] != attr_ || get16(h + 33) != kLayoutVersion) return err::kRebuild;
  std::uint32_t root = get32(h), count = get32(h + 4), depth = get32(h + 8), blocks = get32(h + 12);
  std::uint64_t stamp = get64(h + 16);
  std::uint32_t mark = get32(h + 24), free_head = get32(h + 35);
  if (mark != 0) return err::kRebuild;
  if (expected && stamp != *expected) return err::kRebuild;
  if (depth < 1 || depth > kMaxDepth || blocks < 1 || blocks > kMaxBlocks || root < 1 || root > blocks ||
      free_head > blocks)
    return err::kRebuild;
  // The length after the header: on a share a length read first could be older than the header. A file
  // kept in the cache over other processes' changes is only ever longer: its length is looked at when it has
  // more blocks than were seen.
  if (!keep_cache || blocks > length_checked_) {
    std::uint64_t length = 0;
    if (!file_length(fd_, length)) return err::kRebuild;
    if (length < (std::uint64_t(blocks) + 1) * B) return err::kRebuild;
    length_checked_ = blocks;
  }
  root_ = root;
  count_ = count;
  depth_ = depth;
  blocks_ = blocks;
  free_head_ = free_head;
  stamp_ = stamp;
  ncomp_ = h[30];
  mark_on_disk_ = false;
  header_dirty_ = false;
  header_unread_ = false;
  header_ver_ = ver;
  shape_ = {root_, depth_, blocks_, free_head_};
  if (!keep_cache) {
    slot_of_.assign(std::size_t(blocks_) + 1, kNone);
  } else if (slot_of_.size() <= blocks_) {
    slot_of_.resize(std::size_t(blocks_) + 1, kNone);
  }
  try {
    ++op_;
    unsigned char* p = node(root_, depth_ - 1);
    if (depth_ > 1 && cnt(p) == 0) damaged("empty inner root");
  } catch (const KeyFileError& e) {
    drop_cache();
    return e.code() < 0 ? err::kSystem : err::kRebuild;
  }
  ++gen_;
  return err::kNone;
}

int KeyFile::invalidate(std::optional<std::uint64_t> expected_stamp) {
  pending_stamp_.reset();
  pending_all_ = false;
  if (fd_ < 0) return err::kRebuild;
  drop_cache();
  broken_ = false;
  length_checked_ = 0;
  int rc = load_header(expected_stamp);
  if (rc != 0) broken_ = true;
  return rc;
}

int KeyFile::refresh(std::optional<std::uint64_t> expected_stamp, bool exact) {
  if (!versions_ || broken_ || fd_ < 0 || !dirty_.empty() || pending_all_) return invalidate(expected_stamp);
  pending_stamp_.reset();
  if (versions_->version(0) == header_ver_) {
    if (!exact) {
      if (expected_stamp) stamp_ = *expected_stamp;
      header_unread_ = true;
      return 0;
    }
    if (!header_unread_ && (!expected_stamp || *expected_stamp == stamp_)) return 0;
  }
  int rc = load_header(expected_stamp, true);
  if (rc != 0) {
    drop_cache();
    broken_ = true;
  }
  return rc;
}

void KeyFile::refresh_later(std::uint64_t expected_stamp, bool all) {
  pending_stamp_ = expected_stamp;
  pending_all_ = pending_all_ || all;
}

int KeyFile::refresh_now() {
  if (pending_stamp_) return refresh(*pending_stamp_);
  return header_unread_ ? refresh(stamp_) : 0;
}

void KeyFile::write_header(bool mark) {
  unsigned char h[kHeaderUsed] = {};
  put32(h + 0, root_);
  put32(h + 4, count_);
  put32(h + 8, depth_);
  put32(h + 12, blocks_);
  put64(h + 16, stamp_);
  put32(h + 24, mark ? 1 : 0);
  h[28] = attr_;
  h[29] = std::uint8_t(leaf_cap_);
  h[30] = ncomp_;
  put16(h + 31, std::uint32_t(es_));
  put16(h + 33, kLayoutVersion);
  put32(h + 35, free_head_);
  if (!write_at(fd_, h, sizeof h, 0)) io_failure("write");
  // Only a new shape moves the header's version: a change of the stamp and count alone leaves the readers'
  // trees as they are.
  const std::array<std::uint32_t, 4> shape{root_, depth_, blocks_, free_head_};
  if (versions_ && (shape != shape_ || mark)) header_ver_ = versions_->bump(0);
  shape_ = shape;
  ++stats_.header_writes;
  mark_on_disk_ = mark;
  if (!mark) header_dirty_ = false;
}

void KeyFile::write_block(std::uint32_t b, unsigned char* p) {
  put32(p + 8, key_node_checksum(b, p));
  if (!write_at(fd_, p, B, block_offset(b))) io_failure("write");
  if (versions_) {
    const std::uint64_t v = versions_->bump(b);
    if (b < slot_of_.size() && slot_of_[b] != kNone) meta_[slot_of_[b]].ver = v;
  }
  ++stats_.block_writes;
}

void KeyFile::set_stamp(std::uint64_t stamp) {
  if (fd_ < 0) throw std::logic_error("key file not open");
  require_writable();
  stamp_ = stamp;
  header_dirty_ = true;
  if (update_depth_ == 0 && !broken_) write_header(false);
}

void KeyFile::begin_update() { ++update_depth_; }

void KeyFile::defer_block_writes() {
  if (update_depth_ > 0) defer_blocks_ = true;
}

void KeyFile::end_update() {
  if (update_depth_ == 0 || --update_depth_ > 0) return;
  defer_blocks_ = false;
  if (fd_ < 0 || broken_) return;
  if (!dirty_.empty()) {
    try {
      write_dirty();
    } catch (...) {
      abort_op();
      throw;
    }
    header_dirty_ = true;
  }
  if (header_dirty_ || mark_on_disk_) write_header(false);
}

// ---- Navigation ----

#define LEAF_ENTRY(p, i) ((p) + kNodeHeader + std::size_t(i) * es_)
#define INNER_SLOT(p, i) ((p) + kNodeHeader + std::size_t(i) * is_)

static inline std::uint32_t child_of(const unsigned char* p, int i, std::size_t es, std::size_t is) {
  return i == 0 ? get32(p + 4) : get32(p + kNodeHeader + std::size_t(i - 1) * is + es);
}

// Fills path_ from the root to the leaf whose range holds (key, recno); in inner nodes the child taken is the
// number of separators <= target (`upper`) or < target.
void KeyFile::descend(const unsigned char* key, std::uint32_t recno, bool upper) {
  std::uint32_t b = root_;
  bool right = true;
  for (std::uint32_t d = 0; d < depth_; ++d) {
    std::uint32_t level = depth_ - 1 - d;
    unsigned char* p = node(b, level);
    PathElem& e = path_[d];
    e.block = b;
    e.p = p;
    e.rightmost = right;
    e.idx = 0;
    if (level == 0) return;
    int n = cnt(p);
    int i = search(p + kNodeHeader, is_, n, key, recno, klen_, upper);
    e.idx = i;
    right = right && i == n;
    b = child_of(p, i, es_, is_);
  }
}

// Fills path_ from level d down, always taking the first (or last) child.
void KeyFile::descend_edge(std::uint32_t d, std::uint32_t b, bool right) {
  for (; d < depth_; ++d) {
    std::uint32_t level = depth_ - 1 - d;
    unsigned char* p = node(b, level);
    PathElem& e = path_[d];
    e.block = b;
    e.p = p;
    e.rightmost = false;
    e.idx = 0;
    if (level == 0) break;
    e.idx = right ? cnt(p) : 0;
    b = child_of(p, e.idx, es_, is_);
  }
  if (depth_ > 1 && cnt(path_[depth_ - 1].p) == 0) damaged("empty leaf");
}

bool KeyFile::next_leaf() {
  for (int d = int(depth_) - 2; d >= 0; --d) {
    PathElem& e = path_[d];
    if (e.idx < cnt(e.p)) {
      ++e.idx;
      descend_edge(std::uint32_t(d) + 1, child_of(e.p, e.idx, es_, is_), false);
      return true;
    }
  }
  return false;
}

bool KeyFile::prev_leaf() {
  for (int d = int(depth_) - 2; d >= 0; --d) {
    PathElem& e = path_[d];
    if (e.idx > 0) {
      --e.idx;
      descend_edge(std::uint32_t(d) + 1, child_of(e.p, e.idx, es_, is_), true);
      return true;
    }
  }
  return false;
}

// Positions path_ at the first entry >= (or > when strict) the target; idx is its index in the leaf.
bool KeyFile::locate_after(const unsigned char* key, std::uint32_t recno, bool strict, int& idx) {
  descend(key, recno, true);
  const PathElem& L = path_[depth_ - 1];
  int n = cnt(L.p);
  idx = search(L.p + kNodeHeader, es_, n, key, recno, klen_, strict);
  if (idx >= n) {
    if (!next_leaf()) return false;
    idx = 0;
  }
  // A sound tree always moves forward; this keeps a scan over a damaged one from going round in circles.
  int c = cmp_entry(LEAF_ENTRY(path_[depth_ - 1].p, idx), key, recno, klen_);
  if (c < 0 || (strict && c == 0)) damaged("entries out of order");
  return true;
}

// Positions path_ at the last entry < the target.
bool KeyFile::locate_before(const unsigned char* key, std::uint32_t recno, int& idx) {
  descend(key, recno, false);
  const PathElem& L = path_[depth_ - 1];
  idx = search(L.p + kNodeHeader, es_, cnt(L.p), key, recno, klen_, false) - 1;
  if (idx >= 0) {
    if (cmp_entry(LEAF_ENTRY(L.p, idx), key, recno, klen_) >= 0) damaged("entries out of order");
    return true;
  }
  if (!prev_leaf()) return false;
  idx = cnt(path_[depth_ - 1].p) - 1;
  if (cmp_entry(LEAF_ENTRY(path_[depth_ - 1].p, idx), key, recno, klen_) >= 0) damaged("entries out of order");
  return true;
}

void KeyFile::emit(int idx, KeyEntry& out) const {
  const PathElem& L = path_[depth_ - 1];
  const unsigned char* e = LEAF_ENTRY(L.p, idx);
  out.recno = get32(e);
  out.len = std::uint16_t(klen_);
  std::memcpy(out.bytes.data(), e + 4, klen_);
  out.hint_block = L.block;
  out.hint_index = std::uint16_t(idx);
  out.hint_gen = gen_;
}

std::optional<std::uint32_t> KeyFile::find(std::span<const unsigned char> key) {
  check_key(key);
  Op op(*this);
  int idx;
  if (!locate_after(key.data(), 0, false, idx)) return std::nullopt;
  const unsigned char* e = LEAF_ENTRY(path_[depth_ - 1].p, idx);
  if (std::memcmp(e + 4, key.data(), klen_) != 0) return std::nullopt;
  return get32(e);
}

bool KeyFile::contains(std::span<const unsigned char> key, std::uint32_t recno) {
  check_key(key);
  Op op(*this);
  descend(key.data(), recno, true);
  const unsigned char* p = path_[depth_ - 1].p;
  int n = cnt(p);
  int i = search(p + kNodeHeader, es_, n, key.data(), recno, klen_, false);
  return i < n && cmp_entry(LEAF_ENTRY(p, i), key.data(), recno, klen_) == 0;
}

bool KeyFile::first(KeyEntry& out) {
  Op op(*this);
  descend_edge(0, root_, false);
  if (cnt(path_[depth_ - 1].p) == 0) return false;
  emit(0, out);
  return true;
}

bool KeyFile::last(KeyEntry& out) {
  Op op(*this);
  descend_edge(0, root_, true);
  int n = cnt(path_[depth_ - 1].p);
  if (n == 0) return false;
  emit(n - 1, out);
  return true;
}

bool KeyFile::seek(std::span<const unsigned char> key, std::uint32_t recno, KeyEntry& out) {
  check_key(key);
  Op op(*this);
  int idx;
  if (!locate_after(key.data(), recno, false, idx)) return false;
  emit(idx, out);
  return true;
}

bool KeyFile::next(const KeyEntry& after, KeyEntry& out) {
  check_key(after.key());
  Op op(*this);
  if (after.hint_gen == gen_ && after.hint_block != 0 && after.hint_block <= blocks_) {
    std::uint32_t s = slot_of_[after.hint_block];
    if (s != kNone && current(meta_[s])) {
      unsigned char* p = arena_.get() + std::size_t(s) * B;
      int i = after.hint_index, n = cnt(p);
      if (p[0] == kLeaf && i + 1 < n &&
          cmp_entry(LEAF_ENTRY(p, i), after.bytes.data(), after.recno, klen_) == 0) {
        meta_[s].ref = true;
        const unsigned char* e = LEAF_ENTRY(p, i + 1);
        if (cmp_entries(e, LEAF_ENTRY(p, i), klen_) <= 0) damaged("entries out of order");
        out.recno = get32(e);
        out.len = std::uint16_t(klen_);
        std::memcpy(out.bytes.data(), e + 4, klen_);
        out.hint_index = std::uint16_t(i + 1);
        out.hint_block = after.hint_block;
        out.hint_gen = gen_;
        ++stats_.hits;
        return true;
      }
    }
  }
  unsigned char key[kMaxKeyLength];
  std::memcpy(key, after.bytes.data(), klen_);
  int idx;
  if (!locate_after(key, after.recno, true, idx)) return false;
  emit(idx, out);
  return true;
}

bool KeyFile::prev(const KeyEntry& before, KeyEntry& out) {
  check_key(before.key());
  Op op(*this);
  if (before.hint_gen == gen_ && before.hint_block != 0 && before.hint_block <= blocks_) {
    std::uint32_t s = slot_of_[before.hint_block];
    if (s != kNone && current(meta_[s])) {
      unsigned char* p = arena_.get() + std::size_t(s) * B;
      int i = before.hint_index, n = cnt(p);
      if (p[0] == kLeaf && i > 0 && i < n &&
          cmp_entry(LEAF_ENTRY(p, i), before.bytes.data(), before.recno, klen_) == 0) {
        meta_[s].ref = true;
        const unsigned char* e = LEAF_ENTRY(p, i - 1);
        if (cmp_entries(e, LEAF_ENTRY(p, i), klen_) >= 0) damaged("entries out of order");
        out.recno = get32(e);
        out.len = std::uint16_t(klen_);
        std::memcpy(out.bytes.data(), e + 4, klen_);
        out.hint_index = std::uint16_t(i - 1);
        out.hint_block = before.hint_block;
        out.hint_gen = gen_;
        ++stats_.hits;
        return true;
      }
    }
  }
  unsigned char key[kMaxKeyLength];
  std::memcpy(key, before.bytes.data(), klen_);
  int idx;
  if (!locate_before(key, before.recno, idx)) return false;
  emit(idx, out);
  return true;
}

// ---- Insertion ----

bool KeyFile::key_present(const unsigned char* key) {
  int idx;
  if (!locate_after(key, 0, false, idx)) return false;
  return std::memcmp(LEAF_ENTRY(path_[depth_ - 1].p, idx) + 4, key, klen_) == 0;
}

InsertResult KeyFile::insert(std::span<const unsigned char> key, std::uint32_t recno) {
  check_key(key);
  require_writable();
  Op op(*this);
  const unsigned char* k = key.data();
  descend(k, recno, true);
  unsigned char* p = path_[depth_ - 1].p;
  int n = cnt(p);
  int i = search(p + kNodeHeader, es_, n, k, recno, klen_, false);
  if (i < n && cmp_entry(LEAF_ENTRY(p, i), k, recno, klen_) == 0) return InsertResult::duplicate;
  if (unique()) {
    // The only entry that can share the key value is a neighbour of the new one; at a leaf edge that
    // neighbour may sit in the next or previous leaf.
    bool dup = (i < n && std::memcmp(LEAF_ENTRY(p, i) + 4, k, klen_) == 0) ||
               (i > 0 && std::memcmp(LEAF_ENTRY(p, i - 1) + 4, k, klen_) == 0);
    if (!dup && (i == 0 || i == n) && depth_ > 1) {
      dup = key_present(k);
      if (!dup) {
        descend(k, recno, true);
        i = search(path_[depth_ - 1].p + kNodeHeader, es_, cnt(path_[depth_ - 1].p), k, recno, klen_, false);
      }
    }
    if (dup) return InsertResult::duplicate;
  }
  insert_in_leaf(i, k, recno);
  ++count_;
  header_dirty_ = true;
  end_op();
  return InsertResult::inserted;
}

void KeyFile::insert_in_leaf(int i, const unsigned char* key, std::uint32_t recno) {
  PathElem& L = path_[depth_ - 1];
  unsigned char* p = L.p;
  int n = cnt(p);
  mark_dirty(L.block);
  if (n < leaf_cap_) {
    std::memmove(LEAF_ENTRY(p, i + 1), LEAF_ENTRY(p, i), std::size_t(n - i) * es_);
    put32(LEAF_ENTRY(p, i), recno);
    std::memcpy(LEAF_ENTRY(p, i) + 4, key, klen_);
    set_cnt(p, n + 1);
    return;
  }
  unsigned char tmp[2 * B];
  std::memcpy(tmp, LEAF_ENTRY(p, 0), std::size_t(i) * es_);
  put32(tmp + std::size_t(i) * es_, recno);
  std::memcpy(tmp + std::size_t(i) * es_ + 4, key, klen_);
  std::memcpy(tmp + std::size_t(i + 1) * es_, LEAF_ENTRY(p, i), std::size_t(n - i) * es_);
  int total = n + 1;
  int left = (L.rightmost && i == n) ? n : total - total / 2;
  unsigned char* rp;
  std::uint32_t rb = new_block(kLeaf, 0, rp);
  std::memcpy(LEAF_ENTRY(p, 0), tmp, std::size_t(left) * es_);
  std::memset(LEAF_ENTRY(p, left), 0, B - kNodeHeader - std::size_t(left) * es_);
  set_cnt(p, left);
  std::memcpy(LEAF_ENTRY(rp, 0), tmp + std::size_t(left) * es_, std::size_t(total - left) * es_);
  set_cnt(rp, total - left);
  insert_separator(int(depth_) - 2, LEAF_ENTRY(rp, 0), rb);
}

// Inserts separator `sep` with child `right_child` after it into path_[d] at the child position taken,
// splitting upwards as needed; d < 0 grows a new root.
void KeyFile::insert_separator(int d, const unsigned char* sep_in, std::uint32_t right_child) {
  unsigned char sep[kMaxKeyLength + 4];
  std::memcpy(sep, sep_in, es_);
  for (;; --d) {
    if (d < 0) {
      if (depth_ >= kMaxDepth) damaged("tree too deep");
      unsigned char* np;
      std::uint32_t nb = new_block(kInner, depth_, np);
      put32(np + 4, root_);
      std::memcpy(INNER_SLOT(np, 0), sep, es_);
      put32(INNER_SLOT(np, 0) + es_, right_child);
      set_cnt(np, 1);
      root_ = nb;
      ++depth_;
      return;
    }
    PathElem& P = path_[d];
    unsigned char* p = P.p;
    int n = cnt(p), i = P.idx;
    mark_dirty(P.block);
    if (n < inner_cap_) {
      std::memmove(INNER_SLOT(p, i + 1), INNER_SLOT(p, i), std::size_t(n - i) * is_);
      std::memcpy(INNER_SLOT(p, i), sep, es_);
      put32(INNER_SLOT(p, i) + es_, right_child);
      set_cnt(p, n + 1);
      return;
    }
    unsigned char tmp[2 * B];
    std::memcpy(tmp, INNER_SLOT(p, 0), std::size_t(i) * is_);
    std::memcpy(tmp + std::size_t(i) * is_, sep, es_);
    put32(tmp + std::size_t(i) * is_ + es_, right_child);
    std::memcpy(tmp + std::size_t(i + 1) * is_, INNER_SLOT(p, i), std::size_t(n - i) * is_);
    int total = n + 1;
    // left keeps m separators, separator m goes up, the right node takes the rest
    int m = (P.rightmost && i == n) ? total - 2 : total / 2;
    unsigned char* rp;
    std::uint32_t rb = new_block(kInner, p[1], rp);
    const unsigned char* mid = tmp + std::size_t(m) * is_;
    put32(rp + 4, get32(mid + es_));
    std::memcpy(INNER_SLOT(rp, 0), mid + is_, std::size_t(total - m - 1) * is_);
    set_cnt(rp, total - m - 1);
    std::memcpy(INNER_SLOT(p, 0), tmp, std::size_t(m) * is_);
    std::memset(INNER_SLOT(p, m), 0, B - kNodeHeader - std::size_t(m) * is_);
    set_cnt(p, m);
    std::memcpy(sep, mid, es_);
    right_child = rb;
  }
}

// ---- Removal ----

bool KeyFile::erase(std::span<const unsigned char> key, std::uint32_t recno) {
  check_key(key);
  require_writable();
  Op op(*this);
  descend(key.data(), recno, true);
  PathElem& L = path_[depth_ - 1];
  unsigned char* p = L.p;
  int n = cnt(p);
  int i = search(p + kNodeHeader, es_, n, key.data(), recno, klen_, false);
  if (i >= n || cmp_entry(LEAF_ENTRY(p, i), key.data(), recno, klen_) != 0) return false;
  mark_dirty(L.block);
  std::memmove(LEAF_ENTRY(p, i), LEAF_ENTRY(p, i + 1), std::size_t(n - i - 1) * es_);
  std::memset(LEAF_ENTRY(p, n - 1), 0, es_);
  set_cnt(p, n - 1);
  --count_;
  header_dirty_ = true;
  rebalance();
  end_op();
  return true;
}

// After a removal from the leaf at the end of path_: an underfull node merges with or borrows from a sibling,
// upwards while parents become underfull; an inner root left with one child gives way to it.
void KeyFile::rebalance() {
  for (int d = int(depth_) - 1; d > 0; --d) {
    PathElem& X = path_[d];
    bool leaf = d == int(depth_) - 1;
    int n = cnt(X.p);
    if (n >= (leaf ? leaf_min_ : inner_min_) || (X.rightmost && n >= 1)) break;
    PathElem& P = path_[d - 1];
    int pn = cnt(P.p), ci = P.idx;
    if (pn == 0) damaged("inner node without separators");
    std::uint32_t level = depth_ - 1 - std::uint32_t(d);
    std::uint32_t lb, rb;
    unsigned char *lp, *rp;
    int si;
    if (ci < pn) {
      lb = X.block;
      lp = X.p;
      rb = child_of(P.p, ci + 1, es_, is_);
      rp = node(rb, level);
      si = ci;
    } else {
      rb = X.block;
      rp = X.p;
      lb = child_of(P.p, ci - 1, es_, is_);
      lp = node(lb, level);
      si = ci - 1;
    }
    mark_dirty(lb);
    mark_dirty(rb);
    mark_dirty(P.block);
    bool merged = leaf ? join_leaves(lp, rp, P.p, si) : join_inner(lp, rp, P.p, si);
    if (!merged) break;
    remove_separator(P.p, si);
    free_block(rb, rp);
  }
  if (depth_ > 1 && cnt(path_[0].p) == 0) {
    std::uint32_t old = path_[0].block;
    root_ = child_of(path_[0].p, 0, es_, is_);
    free_block(old, path_[0].p);
    --depth_;
    header_dirty_ = true;
  }
}

// Merges right into left when they fit in one leaf (true), else shares the entries evenly and moves the
// separator between them (false).
bool KeyFile::join_leaves(unsigned char* lp, unsigned char* rp, unsigned char* pp, int si) {
  int ln = cnt(lp), rn = cnt(rp), total = ln + rn;
  if (total <= leaf_cap_) {
    std::memcpy(LEAF_ENTRY(lp, ln), LEAF_ENTRY(rp, 0), std::size_t(rn) * es_);
    set_cnt(lp, total);
    return true;
  }
  int nl = total - total / 2;
  if (nl > ln) {
    int k = nl - ln;
    std::memcpy(LEAF_ENTRY(lp, ln), LEAF_ENTRY(rp, 0), std::size_t(k) * es_);
    std::memmove(LEAF_ENTRY(rp, 0), LEAF_ENTRY(rp, k), std::size_t(rn - k) * es_);
  } else if (nl < ln) {
    int k = ln - nl;
    std::memmove(LEAF_ENTRY(rp, k), LEAF_ENTRY(rp, 0), std::size_t(rn) * es_);
    std::memcpy(LEAF_ENTRY(rp, 0), LEAF_ENTRY(lp, nl), std::size_t(k) * es_);
  }
  set_cnt(lp, nl);
  set_cnt(rp, total - nl);
  std::memset(LEAF_ENTRY(lp, nl), 0, B - kNodeHeader - std::size_t(nl) * es_);
  std::memset(LEAF_ENTRY(rp, total - nl), 0, B - kNodeHeader - std::size_t(total - nl) * es_);
  std::memcpy(INNER_SLOT(pp, si), LEAF_ENTRY(rp, 0), es_);
  return false;
}

bool KeyFile::join_inner(unsigned char* lp, unsigned char* rp, unsigned char* pp, int si) {
  int ln = cnt(lp), rn = cnt(rp), total = ln + 1 + rn;
  if (total <= inner_cap_) {
    std::memcpy(INNER_SLOT(lp, ln), INNER_SLOT(pp, si), es_);
    put32(INNER_SLOT(lp, ln) + es_, get32(rp + 4));
    std::memcpy(INNER_SLOT(lp, ln + 1), INNER_SLOT(rp, 0), std::size_t(rn) * is_);
    set_cnt(lp, total);
    return true;
  }
  unsigned char tmp[2 * B];
  std::memcpy(tmp, INNER_SLOT(lp, 0), std::size_t(ln) * is_);
  std::memcpy(tmp + std::size_t(ln) * is_, INNER_SLOT(pp, si), es_);
  put32(tmp + std::size_t(ln) * is_ + es_, get32(rp + 4));
  std::memcpy(tmp + std::size_t(ln + 1) * is_, INNER_SLOT(rp, 0), std::size_t(rn) * is_);
  int a = (total - 1) / 2, r = total - 1 - a;
  const unsigned char* mid = tmp + std::size_t(a) * is_;
  std::memcpy(INNER_SLOT(lp, 0), tmp, std::size_t(a) * is_);
  set_cnt(lp, a);
  std::memcpy(INNER_SLOT(pp, si), mid, es_);
  put32(rp + 4, get32(mid + es_));
  std::memcpy(INNER_SLOT(rp, 0), mid + is_, std::size_t(r) * is_);
  set_cnt(rp, r);
  std::memset(INNER_SLOT(lp, a), 0, B - kNodeHeader - std::size_t(a) * is_);
  std::memset(INNER_SLOT(rp, r), 0, B - kNodeHeader - std::size_t(r) * is_);
  return false;
}

void KeyFile::remove_separator(unsigned char* pp, int si) {
  int n = cnt(pp);
  std::memmove(INNER_SLOT(pp, si), INNER_SLOT(pp, si + 1), std::size_t(n - si - 1) * is_);
  std::memset(INNER_SLOT(pp, n - 1), 0, is_);
  set_cnt(pp, n - 1);
}

// ---- Emptying and building ----

void KeyFile::clear() {
  require_writable();
  Op op(*this);
  drop_cache();
  if (!mark_on_disk_) write_header(true);
  mapped::unmap(map_);  // made again at the next read, at the file's new size
  if (!truncate_to(fd_, 2 * B)) io_failure("truncate");
  root_ = 1;
  count_ = 0;
  depth_ = 1;
  blocks_ = 1;
  free_head_ = 0;
  slot_of_.assign(2, kNone);
  unsigned char root[B] = {};
  root[0] = kLeaf;
  write_block(1, root);
  if (versions_) versions_->bump_all();
  header_dirty_ = true;
  end_op();
}

std::uint32_t KeyFile::build(std::span<unsigned char> entries) {
  require_writable();
  if (entries.size() % es_ != 0) throw std::invalid_argument("entries not a whole number of entries");
  std::size_t n = entries.size() / es_;
  if (n > 0xFFFFFFFFu) throw std::invalid_argument("too many entries");
  Op op(*this);
  sort_entries(entries, es_, klen_);
  for (std::size_t i = 1; i < n; ++i) {
    const unsigned char* a = entries.data() + (i - 1) * es_;
    const unsigned char* b = a + es_;
    if (unique() ? std::memcmp(a + 4, b + 4, klen_) == 0 : cmp_entries(a, b, klen_) == 0) return get32(b);
  }
  drop_cache();
  if (!mark_on_disk_) write_header(true);

  // Blocks are written in order: the leaves, then each inner level, the root last.
  std::vector<unsigned char> out;
  out.reserve(256 * B);
  std::uint32_t next_block = 1;
  off_t out_at = block_offset(1);
  auto flush = [&] {
    if (!out.empty() && !write_at(fd_, out.data(), out.size(), std::uint64_t(out_at))) io_failure("write");
    out_at += off_t(out.size());
    out.clear();
  };
  auto emit_block = [&](unsigned char* blk) {
    put32(blk + 8, key_node_checksum(next_block, blk));
    ++next_block;
    out.insert(out.end(), blk, blk + B);
    if (out.size() >= 256 * B) flush();
  };

  // firsts: the first entry under each node of the level just written, for the separators above it
  std::size_t nleaves = n == 0 ? 1 : (n + std::size_t(leaf_cap_) - 1) / std::size_t(leaf_cap_);
  std::vector<unsigned char> firsts(nleaves * es_);
  std::uint32_t level_start = 1;
  for (std::size_t j = 0; j < nleaves; ++j) {
    unsigned char blk[B] = {};
    std::size_t from = j * std::size_t(leaf_cap_), to = std::min(n, from + std::size_t(leaf_cap_));
    blk[0] = kLeaf;
    set_cnt(blk, int(to - from));
    if (to > from) {
      std::memcpy(blk + kNodeHeader, entries.data() + from * es_, (to - from) * es_);
      std::memcpy(firsts.data() + j * es_, blk + kNodeHeader, es_);
    }
    emit_block(blk);
  }
  std::size_t children = nleaves;
  std::uint32_t depth = 1;
  while (children > 1) {
    std::size_t per = std::size_t(inner_cap_) + 1;
    std::size_t nodes = (children + per - 1) / per;
    std::vector<unsigned char> upper(nodes * es_);
    std::uint32_t this_start = next_block;
    std::size_t c = 0;
    for (std::size_t j = 0; j < nodes; ++j) {
      std::size_t take = std::min(per, children - c);
      // the last node needs two children: take one from the node before it
      if (j + 2 == nodes && children - c - take == 1) --take;
      unsigned char blk[B] = {};
      blk[0] = kInner;
      blk[1] = std::uint8_t(depth);
      put32(blk + 4, level_start + std::uint32_t(c));
      for (std::size_t s = 1; s < take; ++s) {
        unsigned char* slot = blk + kNodeHeader + (s - 1) * is_;
        std::memcpy(slot, firsts.data() + (c + s) * es_, es_);
        put32(slot + es_, level_start + std::uint32_t(c + s));
      }
      set_cnt(blk, int(take - 1));
      std::memcpy(upper.data() + j * es_, firsts.data() + c * es_, es_);
      emit_block(blk);
      c += take;
    }
    firsts.swap(upper);
    children = nodes;
    level_start = this_start;
    ++depth;
  }
  flush();
  std::uint32_t blocks = next_block - 1;
  mapped::unmap(map_);
  if (!truncate_to(fd_, std::uint64_t(block_offset(blocks + 1)))) io_failure("truncate");
  root_ = blocks;
  depth_ = depth;
  blocks_ = blocks;
  count_ = std::uint32_t(n);
  free_head_ = 0;
  slot_of_.assign(std::size_t(blocks_) + 1, kNone);
  if (versions_) versions_->bump_all();
  header_dirty_ = true;
  end_op();
  return 0;
}

// ---- Structural check (reads the file itself, not the cache) ----

struct KeyFile::CheckState {
  std::vector<bool> seen;
  unsigned char prev[kMaxKeyLength + 4];
  bool have_prev = false;
  std::uint64_t entries = 0;
};

std::string KeyFile::check() {
  if (fd_ < 0) return "not open";
  unsigned char h[kHeaderUsed] = {};
  if (!read_at(fd_, h, sizeof h, 0)) return "short header";
  std::uint32_t root = get32(h), count = get32(h + 4), depth = get32(h + 8), blocks = get32(h + 12);
  std::uint32_t free_head = get32(h + 35);
  if (get32(h + 24) != 0 && update_depth_ == 0) return "update mark set";
  if (get16(h + 31) != es_ || h[29] != leaf_cap_) return "entry size";
  if (depth < 1 || depth > kMaxDepth || blocks < 1 || blocks > kMaxBlocks || root < 1 || root > blocks)
    return "header fields out of range";
  struct stat st;
  if (::fstat(fd_, &st) != 0 || std::uint64_t(st.st_size) < (std::uint64_t(blocks) + 1) * B)
    return "file shorter than its blocks";
  std::uint32_t saved_blocks = blocks_;
  blocks_ = blocks;  // check_node bounds block numbers by the file's own header
  CheckState cs;
  cs.seen.assign(std::size_t(blocks) + 1, false);
  std::string err = check_node(cs, root, depth - 1, true, true, nullptr, nullptr);
  blocks_ = saved_blocks;
  if (!err.empty()) return err;
  if (cs.entries != count) return "entry count " + std::to_string(count) + " but " + std::to_string(cs.entries) + " entries";
  std::uint32_t b = free_head;
  for (std::uint32_t steps = 0; b != 0; ++steps) {
    if (b > blocks || steps > blocks) return "free chain out of range";
    if (cs.seen[b]) return "block " + std::to_string(b) + " used twice";
    cs.seen[b] = true;
    unsigned char p[B];
    if (!read_at(fd_, p, B, block_offset(b))) return "short read";
    if (get32(p + 8) != key_node_checksum(b, p) || p[0] != kFree) return "bad free block " + std::to_string(b);
    b = get32(p + 4);
  }
  for (std::uint32_t i = 1; i <= blocks; ++i)
    if (!cs.seen[i]) return "block " + std::to_string(i) + " neither used nor free";
  return "";
}

std::string KeyFile::check_node(CheckState& cs, std::uint32_t b, std::uint32_t level, bool rightmost, bool is_root,
                                const unsigned char* lo, const unsigned char* hi) {
  std::string at = " in block " + std::to_string(b);
  if (b == 0 || b > blocks_) return "block number out of range" + at;
  if (cs.seen[b]) return "block used twice" + at;
  cs.seen[b] = true;
  unsigned char p[B];
  if (!read_at(fd_, p, B, block_offset(b))) return "short read" + at;
  if (get32(p + 8) != key_node_checksum(b, p)) return "checksum" + at;
  if (p[1] != level || p[0] != (level ? kInner : kLeaf)) return "kind or level" + at;
  int n = cnt(p);
  if (level == 0) {
    int min = is_root ? 0 : rightmost ? 1 : leaf_min_;
    if (n > leaf_cap_ || n < min) return "leaf count " + std::to_string(n) + at;
    for (int i = 0; i < n; ++i) {
      const unsigned char* e = LEAF_ENTRY(p, i);
      if (lo && cmp_entries(e, lo, klen_) < 0) return "entry below its range" + at;
      if (hi && cmp_entries(e, hi, klen_) >= 0) return "entry above its range" + at;
      if (cs.have_prev) {
        if (cmp_entries(cs.prev, e, klen_) >= 0) return "entries out of order" + at;
        if (unique() && std::memcmp(cs.prev + 4, e + 4, klen_) == 0) return "repeated value in a unique key" + at;
      }
      std::memcpy(cs.prev, e, es_);
      cs.have_prev = true;
      ++cs.entries;
    }
    return "";
  }
  int min = (is_root || rightmost) ? 1 : inner_min_;
  if (n > inner_cap_ || n < min) return "inner count " + std::to_string(n) + at;
  for (int i = 0; i < n; ++i) {
    const unsigned char* s = INNER_SLOT(p, i);
    if (i > 0 && cmp_entries(INNER_SLOT(p, i - 1), s, klen_) >= 0) return "separators out of order" + at;
    if ((lo && cmp_entries(s, lo, klen_) < 0) || (hi && cmp_entries(s, hi, klen_) >= 0))
      return "separator outside its range" + at;
  }
  for (int i = 0; i <= n; ++i) {
    const unsigned char* clo = i == 0 ? lo : INNER_SLOT(p, i - 1);
    const unsigned char* chi = i == n ? hi : INNER_SLOT(p, i);
    std::string err = check_node(cs, child_of(p, i, es_, is_), level - 1, rightmost && i == n, false, clo, chi);
    if (!err.empty()) return err;
  }
  return "";
}

#undef LEAF_ENTRY
#undef INNER_SLOT

}  // namespace store
