/*
 * A walk writes the record's number into owner_ for each sound block, and that one table shows
 * both a loop (own number met again) and a block taken by an earlier chain. Results therefore
 * depend on the order of the claims.
 */
#include "store/memo_chains.h"

#include <cerrno>

#include "store/bytes.h"

namespace store {

bool memo_text_sound(const unsigned char* text, std::size_t n) {
  // What can be typed into a memo: code page characters from the blank up, DEL excepted.
  for (std::size_t i = 0; i < n; ++i)
    if (text[i] < 0x20 || text[i] == 0x7F) return false;
  return true;
}

// Without a file only the unused entry 0 exists, so blocks() is 0 and any nonzero first block is
// BeyondFile.
MemoChains::MemoChains(const MemoFile& memo)
    : memo_(memo), owner_(std::size_t(memo.fd >= 0 ? memo.blocks() : 0) + 1, 0) {}

MemoChains::Verdict MemoChains::claim(std::uint32_t recno, std::uint32_t first) {
  Verdict v;
  if (first == 0) return v;
  std::vector<std::uint32_t> chain;
  for (std::uint32_t b = first; b != 0;) {
    if (b > blocks()) {
      v.fault = Fault::BeyondFile;
    } else if (owner_[b] == recno) {
      v.fault = Fault::Loop;
    } else if (owner_[b] != 0) {
      v.fault = Fault::Taken;
      v.owner = owner_[b];
    } else {
      unsigned char blk[kMemoBlock];
      if (!read_at(memo_.fd, blk, sizeof blk, memo_block_offset(b))) {
        v.fault = Fault::Unreadable;
        v.refused = errno != 0;
      } else if (!memo_text_sound(blk + 4, kMemoText))
        v.fault = Fault::NotText;
      if (v.fault == Fault::None) {
        owner_[b] = recno;
        chain.push_back(b);
        b = get32(blk);
        continue;
      }
    }
    v.block = b;
    // If 5 leads to 9 and 9 fails, owner_[5] returns to 0 and a later record may claim it.
    for (std::uint32_t c : chain) owner_[c] = 0;
    ++lost_;
    return v;
  }
  v.length = std::uint32_t(chain.size());
  ++kept_;
  return v;
}

}  // namespace store
