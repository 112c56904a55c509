#pragma once
// The side file of a data file (NAME.S00): a map of key-block versions in memory shared by every station on
// this machine, so that a station keeps the cached key blocks another station's change did not touch, and
// marks of the records held, so that a reader asks the kernel about a record's hold only when it may be. Derived
// data like the key files: made when missing, made anew when damaged or when it belongs to another data file
// (a file put back from a copy, a pack), never backed up, removed by CREATE and PACK. Only for files on a
// local file system: on a network share each machine has memory of its own.
//
// Layout (native byte order: it never leaves the machine), mapped shared:
//   0  "TSID"                4  u16 layout version (2)    6  u16 0       8  u32 slots     12 u32 0
//   16 u64 device and 24 u64 inode of the data file it belongs to
//   32 u64 epoch: moves when every cached key block must go (a rebuild, EMPTY, the side file made anew)
//   40 u64 the data file's change counter after the last change that kept the versions
//   48 u64 holds unknown: not 0 while the hold marks below may miss a hold (from the file's making, and
//      while a station without a writable side file may have the data file open)
//   56 u64 0 (kept for a later use)
//   64 u64 versions[slots]: a block (key number, block number) hashes into one; a writer bumps it after each
//      write of that block (block 0 is the key file's header), before the change counter goes even
//   then u64 made: a number drawn when the file is made (a hold marked before it was made is marked again)
//   and u32 holds[kHoldSlots]: a record number hashes into one; a station adds 1 before it takes a hold
//      and takes 1 off after it dropped it
//
// A reader may skip the look at the kernel's lock of a record when the marks are known and its slot is 0:
// known means "holds unknown" is 0 and the counter field equals the data header's counter, so that every
// change since the file was made came from a station that marks its holds. A station without a writable
// side file takes a read lock on lock::kBlindByte while open and makes an empty change at opening, which
// leaves the counter field behind; the next station that changes the file finds it so and sets "holds
// unknown", which a later change clears once no such station and no unmarked hold is left. A station that
// dies holding leaves its mark: that slot then costs its readers the look.
//
// A cached block is good while its slot still holds the version read before the block was read. Two blocks
// sharing a slot only cost a read again. A writer that finds the counter field not matching the counter it
// starts from (a change made by a station without the side file) moves the epoch, and so does every repair.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "store/keyfile.h"

namespace store {

// A pause inside a busy wait on memory another process writes.
inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

class SideFile {
 public:
  static constexpr std::size_t kSlots = 8192;
  static constexpr std::size_t kHead = 64;
  static constexpr std::size_t kHoldSlots = 8192;
  static constexpr std::size_t kMadeAt = kHead + kSlots * 8;
  static constexpr std::size_t kHoldsAt = kMadeAt + 8;
  static constexpr std::size_t kBytes = kHoldsAt + kHoldSlots * 4;

  SideFile() = default;
  ~SideFile();
  SideFile(const SideFile&) = delete;
  SideFile& operator=(const SideFile&) = delete;

  // Maps the side file at `path` for the data file open as `data_fd`, making it (or making it anew) when
  // `writable`; `keys` key files use it. False when it cannot be had: the file then runs without it.
  bool open(const std::string& path, int data_fd, bool writable, std::size_t keys);
  void close();
  bool mapped() const { return base_ != nullptr; }
  // Whether the last open made the file anew (missing, damaged or another data file's).
  bool remade() const { return remade_; }
  // Whether the file at the path is no longer the one mapped (it was removed, or another put in its place,
  // while this station had it open): the other stations look at that one.
  bool replaced() const;

  std::uint64_t epoch() const;
  void new_epoch();
  std::uint64_t counter() const;
  void set_counter(std::uint64_t c);
  bool writable() const { return base_ && writable_; }
  // Makes the file anew in place for the data file open as `data_fd` (after a pack replaced it).
  bool remake(int data_fd);

  // Hold marks. mark_hold is called before the hold's lock is taken and returns the `made` it marked in;
  // unmark_hold after the lock is dropped, with that number (a mark made before the file was made anew is
  // gone already). Both do nothing unless the file is writable.
  std::uint64_t made() const;
  std::uint64_t mark_hold(std::uint32_t recno);
  void unmark_hold(std::uint32_t recno, std::uint64_t made);
  // Whether record `recno` may be held by a station, as far as the marks tell with the data file's counter
  // at `counter`: false only when the marks are known and its slot is 0.
  bool may_be_held(std::uint32_t recno, std::uint32_t counter) const;
  bool holds_unknown() const;
  void set_holds_unknown(bool unknown);

  // The versions of key file `index`' blocks, or null when not mapped.
  BlockVersions* key(std::size_t index);

 private:
  struct Key;
  bool valid(int data_fd) const;
  void init(int data_fd);
  std::uint64_t* word(std::size_t at) const;
  std::uint32_t* hold_slot(std::uint32_t recno) const;

  int fd_ = -1;
  std::string path_;
  std::uint64_t dev_ = 0, ino_ = 0;  // of the file mapped
  unsigned char* base_ = nullptr;
  bool writable_ = false;
  bool remade_ = false;
  std::vector<std::unique_ptr<BlockVersions>> keys_;
};

}  // namespace store
