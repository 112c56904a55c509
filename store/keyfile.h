#pragma once
// One key file: a B+tree of (key value, record number) entries in 512-byte blocks, with a block cache.
// The tree is keyfile.cpp, the cache keycache.cpp, the block layout they share keyfile_layout.h.
// The on-disk layout and every invariant the code relies on are described at the top of keyfile.cpp.
//
// Keys are already-encoded key values (memcmp order, see encode_key_component); this file compares bytes only.
// Entries are ordered by key value, then by record number. Record number 0 sorts before and 0xFFFFFFFF after
// every real record of a key value, so (key, 0) and (key, kLastRecno) make the usual bounds.
//
// Writes go to the file at the end of each operation (pwrite, no fsync), or of an update that defers them. The caller serialises changes between
// processes with its own lock and calls invalidate() when another process may have changed the file.
// Damage found while working (a node that fails its checks) throws KeyFileError with code 46; a failed read or
// write throws it with code -errno. After either, operations throw until the file is opened (or invalidated) again.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "store/errors.h"
#include "store/mapped.h"

namespace store {

inline constexpr std::size_t kKeyBlockSize = 512;
inline constexpr std::size_t kMaxKeyLength = 240;
inline constexpr std::uint32_t kLastRecno = 0xFFFFFFFFu;
inline constexpr std::size_t kDefaultKeyCacheBytes = 4u << 20;

class KeyFileError : public std::runtime_error {
 public:
  KeyFileError(int code, const std::string& what) : std::runtime_error(what), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

// An entry as returned by the lookups. The position hint lets next()/prev() step within a cached leaf when the
// file has not changed since the entry was read; without it (assign()) they search from the key value.
struct KeyEntry {
  std::uint32_t recno = 0;
  std::uint16_t len = 0;
  std::array<unsigned char, kMaxKeyLength> bytes{};
  std::uint32_t hint_block = 0;
  std::uint16_t hint_index = 0;
  std::uint64_t hint_gen = 0;

  std::span<const unsigned char> key() const { return {bytes.data(), len}; }
  void assign(std::span<const unsigned char> k, std::uint32_t r);
};

enum class InsertResult {
  inserted,
  duplicate,  // a unique key already holds this key value, or this exact entry is present
};

// Versions of a key file's blocks shared by the processes using it (store/sidefile.h), by which a cached
// block that another process did not rewrite stays in the cache across that process's changes.
class BlockVersions {
 public:
  virtual ~BlockVersions() = default;
  virtual std::uint64_t version(std::uint32_t block) const = 0;  // block 0 is the header
  virtual std::uint64_t bump(std::uint32_t block) = 0;           // after a write of the block: the new version
  virtual void bump_all() = 0;  // after writes that the blocks' versions do not tell (build, clear)
};

struct KeyCacheStats {
  std::uint64_t hits = 0, misses = 0, block_writes = 0, header_writes = 0;
};

class KeyFile {
 public:
  KeyFile();
  ~KeyFile();
  KeyFile(KeyFile&&) noexcept;
  KeyFile& operator=(KeyFile&&) noexcept;
  KeyFile(const KeyFile&) = delete;
  KeyFile& operator=(const KeyFile&) = delete;

  // Writes a new empty key file (header with stamp 0 and an empty root), replacing any file of that name.
  // False on failure, with errno set; also false when the key length is 0 or above kMaxKeyLength. `in_place`
  // writes over the old file and keeps its length (the blocks beyond the root unused), so that a build()
  // that follows needs no room on the disk where the old tree had as many blocks.
  static bool create(const std::string& path, std::size_t key_length, std::uint8_t attributes,
                     std::uint8_t components, bool in_place = false);

  // Opens and checks the header and root: 0, or 46 (missing, unreadable, damaged, update mark set, stamp not
  // `expected_stamp`, attribute byte not `attributes`), 38 (header shorter than 35 bytes), 27 (entry size not
  // key length + 4), 90 (the disk refused to read the header). `full_check` also walks the whole tree (check()). On failure the object stays closed.
  int open(const std::string& path, std::size_t key_length, std::uint8_t attributes,
           std::uint64_t expected_stamp, bool writable = true, bool full_check = false);
  void close();
  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  // Drops every cached block and reads the header again (another process changed the file): 0 or an open code.
  // With an expected stamp, a different stamp in the file gives 46. After a failure, operations throw until
  // the file is opened again.
  int invalidate(std::optional<std::uint64_t> expected_stamp = std::nullopt);
  // With versions, a cached block is used only while its version is the one read before the block was read,
  // and every write bumps its block's version; the header's version (block 0) moves only when the tree's shape
  // does (root, depth, highest block, free chain). refresh() then keeps the cache over another process's
  // change and reads the header again when its version moved, or (`exact`) when the stamp is not the one
  // expected; not `exact`, for a reader that relies on the caller's check that every change kept the
  // versions, it takes the stamp as expected and leaves the count as it was until the next exact refresh.
  // Without versions refresh() is invalidate().
  void set_versions(BlockVersions* v) { versions_ = v; }
  // Blocks are taken from the file mapped (made at the first read) rather than read: for an open on a local
  // file system, where every process sees the same pages.
  void set_mapped(bool on) { mappable_ = on; }
  int refresh(std::optional<std::uint64_t> expected_stamp = std::nullopt, bool exact = true);
  // Puts refresh() (with `all`, invalidate()) off until the next operation, which makes it not exact and throws
  // KeyFileError with its code when it fails; refresh_now() makes it at once, exact, and also reads a header
  // that a refresh not exact left unread (0 when there is nothing to do).
  void refresh_later(std::uint64_t expected_stamp, bool all);
  int refresh_now();
  void set_cache_budget(std::size_t bytes);  // drops the cache; at least ~100 KiB is used whatever is asked
  const KeyCacheStats& stats() const { return stats_; }

  // The change stamp kept in the header. Outside begin/end_update set_stamp() writes the header at once.
  std::uint64_t stamp() const { return stamp_; }
  void set_stamp(std::uint64_t stamp);
  // Groups several changes under one update mark: the mark is written before the first block and cleared by
  // the outermost end_update(). Without them every change sets and clears the mark itself.
  void begin_update();
  void end_update();
  // Within an update, keeps the blocks the changes rewrite in the cache until the outermost end_update()
  // (or until half the cache is waiting), so that a block many changes touch is written once. For a caller
  // whose readers never look at the file while the update is under way (the data file's change counter is
  // odd meanwhile); a failed write drops the cache and breaks the file, as in an operation.
  void defer_block_writes();
  // With `on`, a change that rewrites a single node block (an insert or erase without split or merge) writes
  // the block and then the header, without setting the mark first: one write fewer. Only for a caller that
  // changes the stamp with every change, since the stamp is then what tells such a crash. Off by default.
  void set_single_block_without_mark(bool on) { light_marks_ = on; }
  // With `on`, changes never set the update mark: for a caller that marks every change as under way
  // somewhere else before it touches this file (the data file's change counter) and rebuilds when it finds
  // a change cut off. Off by default.
  void set_marks_elsewhere(bool on) { marks_elsewhere_ = on; }

  std::size_t key_length() const { return klen_; }
  bool unique() const { return (attr_ & 0x10) == 0; }
  std::uint8_t attributes() const { return attr_; }
  std::uint32_t count() const { return count_; }
  std::uint32_t depth() const { return depth_; }
  std::uint32_t blocks() const { return blocks_; }

  // Lookups; a key span must hold exactly key_length() bytes. False when there is no such entry.
  std::optional<std::uint32_t> find(std::span<const unsigned char> key);  // lowest record number of the key
  bool contains(std::span<const unsigned char> key, std::uint32_t recno);
  bool first(KeyEntry& out);
  bool last(KeyEntry& out);
  bool seek(std::span<const unsigned char> key, std::uint32_t recno, KeyEntry& out);  // first entry >= (key, recno)
  bool next(const KeyEntry& after, KeyEntry& out);   // first entry > after; `out` may be `after`
  bool prev(const KeyEntry& before, KeyEntry& out);  // last entry < before; `out` may be `before`

  // Changes (need a writable file).
  InsertResult insert(std::span<const unsigned char> key, std::uint32_t recno);
  bool erase(std::span<const unsigned char> key, std::uint32_t recno);  // false when the entry is not there
  void clear();  // back to the header and an empty root
  // Replaces the whole tree with `entries`: n entries in node-entry layout (4-byte little-endian record number,
  // then the key value), in any order; they are sorted in place. Returns 0, or for a unique key with a repeated
  // key value (or any repeated entry) the record number of the later entry, leaving the file unchanged.
  std::uint32_t build(std::span<unsigned char> entries);

  // Walks the file from disk: "" when sound, else the first fault found.
  std::string check();

  static constexpr std::uint32_t kMaxDepth = 40;

 private:
  struct PathElem {
    std::uint32_t block;
    unsigned char* p;
    int idx;         // child taken (inner) or 0 (leaf)
    bool rightmost;  // last node of its level
  };
  struct SlotMeta {
    std::uint32_t block;
    bool ref, dirty;
    std::uint64_t pin;  // operation that last used the slot; such slots are not evicted
    std::uint64_t ver;  // the block's version read before the block was
  };
  struct Op;
  struct CheckState;

  void set_geometry(std::size_t key_length);
  int load_header(std::optional<std::uint64_t> expected_stamp, bool keep_cache = false);
  bool current(const SlotMeta& m) const { return !versions_ || m.dirty || versions_->version(m.block) == m.ver; }
  void evict(std::size_t slot);
  void write_header(bool mark);
  void write_block(std::uint32_t b, unsigned char* p);
  void begin_op();
  void end_op();
  void write_dirty();
  void abort_op();
  void require_writable() const;
  void check_key(std::span<const unsigned char> key) const;
  [[noreturn]] void damaged(const char* what) const;
  // cache
  void init_cache();
  void drop_cache();
  std::size_t take_slot();
  unsigned char* get_block(std::uint32_t b);
  unsigned char* node(std::uint32_t b, std::uint32_t level);
  void mark_dirty(std::uint32_t b);
  std::uint32_t new_block(unsigned char kind, std::uint32_t level, unsigned char*& p);
  void free_block(std::uint32_t b, unsigned char* p);
  // tree
  void descend(const unsigned char* key, std::uint32_t recno, bool upper);
  void descend_edge(std::uint32_t d, std::uint32_t b, bool right);
  bool next_leaf();
  bool prev_leaf();
  bool locate_after(const unsigned char* key, std::uint32_t recno, bool strict, int& idx);
  bool locate_before(const unsigned char* key, std::uint32_t recno, int& idx);
  void emit(int idx, KeyEntry& out) const;
  bool key_present(const unsigned char* key);
  void insert_in_leaf(int i, const unsigned char* key, std::uint32_t recno);
  void insert_separator(int d, const unsigned char* sep, std::uint32_t right_child);
  void rebalance();
  bool join_leaves(unsigned char* lp, unsigned char* rp, unsigned char* pp, int si);
  bool join_inner(unsigned char* lp, unsigned char* rp, unsigned char* pp, int si);
  void remove_separator(unsigned char* pp, int si);
  std::string check_node(CheckState& st, std::uint32_t b, std::uint32_t level, bool rightmost, bool is_root,
                         const unsigned char* lo, const unsigned char* hi);

  // `n` bytes at `at`, through the mapping when set_mapped; `got` as read_at gives it.
  bool read_bytes(unsigned char* p, std::size_t n, std::uint64_t at, std::size_t* got = nullptr);

  int fd_ = -1;
  bool mappable_ = false;
  mapped::Map map_;
  bool writable_ = false;
  bool broken_ = false;
  std::size_t klen_ = 0, es_ = 4, is_ = 8;
  int leaf_cap_ = 0, inner_cap_ = 0, leaf_min_ = 0, inner_min_ = 0;
  std::uint8_t attr_ = 0;
  std::uint8_t ncomp_ = 0;
  // header fields
  std::uint32_t root_ = 1, count_ = 0, depth_ = 1, blocks_ = 1, free_head_ = 0;
  std::uint64_t stamp_ = 0;
  bool mark_on_disk_ = false;
  bool header_dirty_ = false;
  bool light_marks_ = false;
  bool marks_elsewhere_ = false;
  int update_depth_ = 0;
  bool defer_blocks_ = false;  // defer_block_writes() until the outermost end_update()
  // cache
  std::size_t budget_ = kDefaultKeyCacheBytes;
  std::unique_ptr<unsigned char[]> arena_;
  std::vector<SlotMeta> meta_;
  std::vector<std::uint32_t> slot_of_;  // block number -> slot
  std::vector<std::uint32_t> dirty_;
  std::size_t nslots_ = 0, hand_ = 0;
  std::uint64_t op_ = 0, gen_ = 1;
  BlockVersions* versions_ = nullptr;
  std::uint64_t header_ver_ = 0;     // the header's version read before the header was
  std::uint32_t length_checked_ = 0;  // the file was found long enough for this many blocks
  std::optional<std::uint64_t> pending_stamp_;  // a refresh put off (refresh_later)
  bool pending_all_ = false;                    // and whether it drops the whole cache
  bool header_unread_ = false;  // a refresh not exact kept the header: the count may be old
  std::array<std::uint32_t, 4> shape_{};  // root, depth, highest block, free head as last read or written
  KeyCacheStats stats_;
  std::array<PathElem, kMaxDepth> path_{};
};

// Checksum of a node block as stored in its bytes 8..11 (for tools and tests that build fixtures).
std::uint32_t key_node_checksum(std::uint32_t block, const unsigned char* node);

}  // namespace store
