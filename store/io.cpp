#include "store/io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

#include "store/share.h"

namespace store {
namespace {

struct Plan {
  std::uint64_t at = 0;  // the count of the call that fails, 0 for none
  io::Fault kind = io::Fault::NoSpace;
};
std::uint64_t g_writes = 0, g_reads = 0;
Plan g_write_fault, g_read_fault;
std::uint64_t g_full_from = 0;  // the count of the first write call without room, 0 for none

// The file's length, or 0 when it cannot be had.
std::uint64_t length_of(int fd) {
  std::uint64_t n = 0;
  return file_length(fd, n) ? n : 0;
}

// Whether call number `count` is the one planned to fail; `partial` then tells whether to move some bytes.
bool planned(Plan& p, std::uint64_t count, bool& partial) {
  if (p.at == 0 || count != p.at) return false;
  partial = p.kind == io::Fault::Short;
  p.at = 0;
  return true;
}

// pread/pwrite until all n bytes are through; the count moved goes to `moved`.
template <typename Buf, typename Op>
bool transfer_all(Op op, int fd, Buf* p, std::size_t n, std::uint64_t off, std::size_t& moved) {
  moved = 0;
  while (n > 0) {
    ssize_t r = op(fd, p, n, off_t(off));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return false;
    if (r == 0) {
      errno = 0;
      return false;
    }
    p += r;
    n -= std::size_t(r);
    off += std::uint64_t(r);
    moved += std::size_t(r);
  }
  return true;
}

}  // namespace

bool read_at(int fd, void* buf, std::size_t n, std::uint64_t off, std::size_t* got) {
  std::size_t moved = 0;
  bool partial = false;
  bool ok;
  if (planned(g_read_fault, ++g_reads, partial)) {
    if (partial) transfer_all(::pread, fd, static_cast<char*>(buf), n / 2, off, moved);
    errno = EIO;
    ok = false;
  } else {
    ok = transfer_all(::pread, fd, static_cast<char*>(buf), n, off, moved);
    // A read that ends short of a length just read: on a share the client's idea of the length may be older
    // than another machine's write. Asked afresh, and read again while the length says the bytes are there.
    for (int again = 0; !ok && errno == 0 && again < 3 && on_network(fd); ++again) {
      std::uint64_t length = 0;
      if (!file_length(fd, length) || length < off + n) break;
      if (again) std::this_thread::sleep_for(std::chrono::milliseconds(2 * again));
      ok = transfer_all(::pread, fd, static_cast<char*>(buf), n, off, moved);
    }
  }
  if (got) *got = moved;
  return ok;
}

bool file_length(int fd, std::uint64_t& length) {
  struct statx sx {};
  if (statx(fd, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_SIZE, &sx) == 0 && (sx.stx_mask & STATX_SIZE)) {
    length = sx.stx_size;
    return true;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0) return false;
  length = std::uint64_t(st.st_size);
  return true;
}

int open_path(const std::string& path, int flags, unsigned mode) {
  int fd = -1;
  for (int attempt = 0; attempt < 5; ++attempt) {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode_t(mode));
    if (fd >= 0 || errno != ESTALE) return fd;
    std::this_thread::sleep_for(std::chrono::milliseconds(attempt));
  }
  return fd;
}

bool on_network(int fd) { return network_fd(fd); }

void drop_cached(int fd) {
  if (fd >= 0) (void)posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
}

bool write_at(int fd, const void* buf, std::size_t n, std::uint64_t off) {
  std::size_t moved = 0;
  bool partial = false;
  if (planned(g_write_fault, ++g_writes, partial)) {
    const io::Fault kind = partial ? io::Fault::Short : g_write_fault.kind;
    if (partial) transfer_all(::pwrite, fd, static_cast<const char*>(buf), n / 2, off, moved);
    errno = kind == io::Fault::IoError ? EIO : ENOSPC;
    return false;
  }
  if (g_full_from && g_writes >= g_full_from && off + n > length_of(fd)) {
    const std::uint64_t room = length_of(fd);
    if (off < room) transfer_all(::pwrite, fd, static_cast<const char*>(buf), std::size_t(room - off), off, moved);
    errno = ENOSPC;
    return false;
  }
  if (transfer_all(::pwrite, fd, static_cast<const char*>(buf), n, off, moved)) return true;
  if (errno == 0) errno = ENOSPC;  // pwrite moved nothing without saying why
  return false;
}

bool truncate_to(int fd, std::uint64_t length) {
  bool partial = false;
  if (planned(g_write_fault, ++g_writes, partial)) {
    errno = g_write_fault.kind == io::Fault::IoError ? EIO : ENOSPC;
    return false;
  }
  if (g_full_from && g_writes >= g_full_from && length > length_of(fd)) {
    errno = ENOSPC;
    return false;
  }
  return ::ftruncate(fd, off_t(length)) == 0;
}

bool rename_file(const std::string& from, const std::string& to) {
  bool partial = false;
  if (planned(g_write_fault, ++g_writes, partial)) {
    errno = g_write_fault.kind == io::Fault::IoError ? EIO : ENOSPC;
    return false;
  }
  return std::rename(from.c_str(), to.c_str()) == 0;
}

namespace io {
void fail_write(std::uint64_t nth, Fault kind) { g_write_fault = {nth ? g_writes + nth : 0, kind}; }
void fail_read(std::uint64_t nth, Fault kind) { g_read_fault = {nth ? g_reads + nth : 0, kind}; }
void fill_disk(std::uint64_t nth) { g_full_from = nth ? g_writes + nth : 0; }
void clear_faults() { g_write_fault = {}, g_read_fault = {}, g_full_from = 0; }
std::uint64_t writes() { return g_writes; }
std::uint64_t reads() { return g_reads; }
}  // namespace io

}  // namespace store
