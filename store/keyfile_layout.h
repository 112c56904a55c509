#pragma once
// The key file's block layout as its tree (keyfile.cpp) and its block cache (keycache.cpp) share it: block
// and node header sizes, node kinds, the comparisons of entries, and the failure of a read or write. The
// layout itself is described at the top of keyfile.cpp. For those two files alone.
#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "store/bytes.h"
#include "store/keyfile.h"

namespace store::key_layout {


constexpr std::size_t B = kKeyBlockSize;
constexpr std::size_t kNodeHeader = 13;
constexpr std::size_t kNodeSpace = B - kNodeHeader;  // 499
constexpr unsigned char kLeaf = 'L', kInner = 'I', kFree = 'F';
constexpr std::uint32_t kNone = 0xFFFFFFFFu;
constexpr std::uint16_t kLayoutVersion = 1;
constexpr std::size_t kMinSlots = 200;  // > 2 * kMaxDepth + 2 blocks one operation may pin
constexpr std::size_t kHeaderKnown = 35;
constexpr std::size_t kHeaderUsed = 39;
constexpr std::uint32_t kMaxBlocks = 0x7FFFFFFFu;

inline off_t block_offset(std::uint32_t b) { return off_t(b) * off_t(B); }

// Order of an entry against (key, recno).
inline int cmp_entry(const unsigned char* e, const unsigned char* key, std::uint32_t recno, std::size_t klen) {
  if (int c = std::memcmp(e + 4, key, klen)) return c;
  std::uint32_t r = get32(e);
  return (r > recno) - (r < recno);
}
inline int cmp_entries(const unsigned char* a, const unsigned char* b, std::size_t klen) {
  return cmp_entry(a, b + 4, get32(b), klen);
}

// First index whose entry is >= (key, recno), or > it when `upper`.
inline int search(const unsigned char* base, std::size_t stride, int n, const unsigned char* key,
                  std::uint32_t recno, std::size_t klen, bool upper) {
  int lo = 0, hi = n;
  while (lo < hi) {
    int mid = (lo + hi) >> 1;
    int c = cmp_entry(base + std::size_t(mid) * stride, key, recno, klen);
    if (c < 0 || (upper && c == 0))
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

inline int cnt(const unsigned char* p) { return get16(p + 2); }
inline void set_cnt(unsigned char* p, int n) { put16(p + 2, std::uint32_t(n)); }

[[noreturn]] inline void io_failure(const char* what) {
  throw KeyFileError(-errno, std::string("key file: ") + what + ": " + std::strerror(errno));
}

}  // namespace store::key_layout
