// Read-only mappings with room to grow: store/mapped.h.
#include "store/mapped.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>

#include "store/io.h"

namespace store::mapped {
namespace {
constexpr std::uint64_t kStep = std::uint64_t(1) << 24;  // 16 MiB

std::size_t reach_for(std::uint64_t size) {
  const std::uint64_t want = std::max(size * 2, kStep);
  return std::size_t((want + kStep - 1) / kStep * kStep);
}
}  // namespace

bool map(int fd, Map& m) {
  unmap(m);
  std::uint64_t size = 0;
  if (fd < 0 || !file_length(fd, size)) return false;
  const std::size_t reach = reach_for(size);
  m.losses = mapguard::losses();
  void* p = ::mmap(nullptr, reach, PROT_READ, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) return false;
  m.base = static_cast<const unsigned char*>(p);
  m.reach = reach;
  m.size = size;
  mapguard::watch(p, reach);
  return true;
}

void unmap(Map& m) {
  if (m.base) {
    mapguard::unwatch(m.base);
    ::munmap(const_cast<unsigned char*>(m.base), m.reach);
  }
  m = Map{};
}

bool copy(int fd, Map& m, unsigned char* out, std::size_t len, std::uint64_t at) {
  if (m.base && at + len > m.size) {
    std::uint64_t size = 0;
    if (file_length(fd, size) && size > m.size) {
      if (size <= m.reach) {
        m.size = size;
      } else {
        map(fd, m);
      }
    }
  }
  if (!m.base || at + len > m.size) return false;
  const std::uint64_t seen = mapguard::losses();
  std::memcpy(out, m.base + at, len);
  if (mapguard::losses() == seen) return true;
  // The file was cut short under the copy, or the disk refused one of its pages: nothing copied is used,
  // the mapping goes, and the caller reads the bytes, which tells which (a short read, or the error).
  unmap(m);
  return false;
}

}  // namespace store::mapped
