#pragma once
// A file mapped read-only from its start for reads without system calls (the data file and the key files of
// an open on a local file system). The mapping reaches past the file's end, so that it is seldom made again as
// the file grows, but only bytes the file had when its size was last looked at are touched. A file another
// process cuts short under the mapping gives zeros, not a signal (mapguard): a caller that sees the losses
// count move gives up what it read, and the mapping is made again (`spoilt`).
#include <cstddef>
#include <cstdint>

#include "store/mapguard.h"

namespace store::mapped {

struct Map {
  const unsigned char* base = nullptr;
  std::size_t reach = 0;       // how far the mapping reaches
  std::uint64_t size = 0;      // how much of it is in the file: its size when last looked at
  std::uint64_t losses = 0;    // mapguard::losses() when it was made
  bool spoilt() const { return base && mapguard::losses() != losses; }
};

// Maps `fd` at its present size (reaching twice that, at least 16 MiB); false when it cannot be.
bool map(int fd, Map& m);
void unmap(Map& m);
// `len` bytes at `at` copied from the mapping when the file has them: its size is looked at again when they
// lie past what it had, and the mapping made again further when the file outgrew its reach. False when they
// are not there, or when the copy met a page the file no longer has or the disk refused (the mapping is let go
// then): read them from the file instead.
bool copy(int fd, Map& m, unsigned char* out, std::size_t len, std::uint64_t at);

}  // namespace store::mapped
