#pragma once
// The memo chains of a file's live records as a rebuild keeps them, shared by the rebuild (store/file.cpp)
// and the integrity check (store/check.cpp) so that what the check calls lost is what a repair loses.
//
// The records claim their chains in record-number order. A chain is intact when every block lies inside
// the file, belongs to no chain claimed before, the chain does not loop, and every block holds text (bytes a
// memo can hold: no control characters, so a zeroed or overwritten block is not text). An intact chain is
// kept; any other memo is lost: the rebuild clears its record's pointer and its blocks go free.
#include <cstdint>
#include <vector>

#include "store/datafile.h"

namespace store {

// True when the 252 text bytes of a memo block hold text as the program stores it.
bool memo_text_sound(const unsigned char* text, std::size_t n);

class MemoChains {
 public:
  // `memo` is the open memo file (its descriptor may be -1: a file without blocks).
  explicit MemoChains(const MemoFile& memo);

  enum class Fault { None, BeyondFile, Taken, Loop, NotText, Unreadable };
  struct Verdict {
    Fault fault = Fault::None;
    std::uint32_t block = 0;   // the block the chain failed at
    std::uint32_t owner = 0;   // Taken: the record that claimed that block before
    std::uint32_t length = 0;  // the blocks of an intact chain
    bool refused = false;      // Unreadable because the disk refused the read (not the end of the file)
  };
  // Walks the chain of record `recno` from block `first` (0: no memo) and, when it is intact, makes its
  // blocks the record's. Counts the memo as kept or lost.
  Verdict claim(std::uint32_t recno, std::uint32_t first);

  std::uint32_t blocks() const { return std::uint32_t(owner_.size() - 1); }
  // The record whose intact chain holds block b, or 0.
  std::uint32_t owner(std::uint32_t b) const { return owner_[b]; }
  std::uint32_t kept() const { return kept_; }
  std::uint32_t lost() const { return lost_; }

 private:
  const MemoFile& memo_;
  std::vector<std::uint32_t> owner_;  // index = block number (0 unused)
  std::uint32_t kept_ = 0, lost_ = 0;
};

}  // namespace store
