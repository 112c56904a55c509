// The block cache of one key file: a fixed arena of block slots with clock replacement, through which the
// tree (keyfile.cpp) reads and writes every node.
//
// Invariants: a block is in at most one slot, found through slot_of_; a slot used by the running operation
// (its pin is the operation's number) or dirty is never taken for another block, so the blocks an operation
// holds pointers to stay put until it ends (at most 2 * kMaxDepth + 2 of them, fewer than kMinSlots); dirty
// slots are written by end_op, in the order they were dirtied; every block read from disk is checked (range,
// checksum, kind, level, count) before the tree sees it.
#include <algorithm>
#include <memory>

#include "store/io.h"
#include "store/keyfile.h"
#include "store/keyfile_layout.h"

namespace store {
using namespace key_layout;

// ---- Block cache: clock replacement over a fixed arena; a block used by the running operation stays ----

void KeyFile::init_cache() {
  nslots_ = std::max(kMinSlots, budget_ / B);
  arena_ = std::make_unique_for_overwrite<unsigned char[]>(nslots_ * B);
  meta_.clear();
  meta_.reserve(nslots_);
  dirty_.clear();
  dirty_.reserve(nslots_);
  hand_ = 0;
}

void KeyFile::set_cache_budget(std::size_t bytes) {
  budget_ = bytes;
  if (fd_ >= 0) {
    drop_cache();
    init_cache();
  }
}

void KeyFile::drop_cache() {
  for (const SlotMeta& m : meta_)
    if (m.block < slot_of_.size()) slot_of_[m.block] = kNone;
  meta_.clear();
  dirty_.clear();
  hand_ = 0;
  ++gen_;
}

std::size_t KeyFile::take_slot() {
  if (meta_.size() < nslots_) {
    meta_.push_back({0, false, false, 0, 0});
    return meta_.size() - 1;
  }
  for (std::size_t tries = 0; tries <= 2 * nslots_; ++tries) {
    std::size_t s = hand_;
    hand_ = (hand_ + 1) % nslots_;
    SlotMeta& m = meta_[s];
    if (m.pin == op_ || m.dirty) continue;
    if (m.ref) {
      m.ref = false;
      continue;
    }
    if (m.block < slot_of_.size()) slot_of_[m.block] = kNone;
    m = {0, false, false, 0, 0};
    return s;
  }
  throw std::logic_error("key file cache exhausted");
}

unsigned char* KeyFile::get_block(std::uint32_t b) {
  if (b == 0 || b > blocks_) damaged("block number out of range");
  std::uint32_t s = slot_of_[b];
  // The version goes first: a write the block's read misses has not bumped it yet.
  const std::uint64_t ver = versions_ ? versions_->version(b) : 0;
  std::size_t ns;
  if (s != kNone) {
    SlotMeta& m = meta_[s];
    if (!versions_ || m.dirty || m.ver == ver) {
      ++stats_.hits;
      m.ref = true;
      m.pin = op_;
      return arena_.get() + std::size_t(s) * B;
    }
    ns = s;  // another process rewrote it: read again into the same slot
  } else {
    ns = take_slot();
  }
  ++stats_.misses;
  unsigned char* p = arena_.get() + ns * B;
  meta_[ns] = {b, true, false, op_, ver};
  slot_of_[b] = std::uint32_t(ns);
  if (!read_bytes(p, B, block_offset(b))) {
    evict(ns);
    if (errno != 0) io_failure("read");
    damaged("block beyond the end of the file");
  }
  bool ok = get32(p + 8) == key_node_checksum(b, p);
  int n = cnt(p);
  ok = ok && ((p[0] == kLeaf && p[1] == 0 && n <= leaf_cap_) ||
              (p[0] == kInner && p[1] >= 1 && p[1] < kMaxDepth && n <= inner_cap_) || (p[0] == kFree && n == 0));
  if (!ok) {
    evict(ns);
    damaged(get32(p + 8) != key_node_checksum(b, p) ? "checksum" : "node header");
  }
  return p;
}

void KeyFile::evict(std::size_t s) {
  SlotMeta& m = meta_[s];
  if (m.block < slot_of_.size() && slot_of_[m.block] == s) slot_of_[m.block] = kNone;
  m = {kNone, false, false, 0, 0};
}

unsigned char* KeyFile::node(std::uint32_t b, std::uint32_t level) {
  unsigned char* p = get_block(b);
  // A binary search touches several of the block's cache lines one after another; ask for all at once.
  for (std::size_t off = 0; off < B; off += 64) __builtin_prefetch(p + off);
  if (p[1] != level || p[0] != (level ? kInner : kLeaf)) damaged("node at the wrong level");
  return p;
}

void KeyFile::mark_dirty(std::uint32_t b) {
  std::uint32_t s = slot_of_[b];
  if (!meta_[s].dirty) {
    meta_[s].dirty = true;
    dirty_.push_back(s);
  }
}

std::uint32_t KeyFile::new_block(unsigned char kind, std::uint32_t level, unsigned char*& p) {
  std::uint32_t b;
  if (free_head_ != 0) {
    b = free_head_;
    p = get_block(b);
    if (p[0] != kFree) damaged("free chain");
    free_head_ = get32(p + 4);
  } else {
    if (blocks_ >= kMaxBlocks) throw KeyFileError(err::kRebuild, "key file full");
    b = ++blocks_;
    if (slot_of_.size() <= b) slot_of_.resize(std::size_t(b) + 1, kNone);
    std::size_t s = take_slot();
    meta_[s] = {b, true, false, op_, 0};
    slot_of_[b] = std::uint32_t(s);
    p = arena_.get() + s * B;
  }
  std::memset(p, 0, B);
  p[0] = kind;
  p[1] = std::uint8_t(level);
  mark_dirty(b);
  header_dirty_ = true;
  return b;
}

void KeyFile::free_block(std::uint32_t b, unsigned char* p) {
  std::memset(p, 0, B);
  p[0] = kFree;
  put32(p + 4, free_head_);
  free_head_ = b;
  mark_dirty(b);
  header_dirty_ = true;
}

}  // namespace store
