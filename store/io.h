#pragma once
// The store's reads and writes of its files: every byte the file services, the key files and the check
// read from or write to the data, memo and key files passes through read_at and write_at, and every change
// of such a file's length or name through truncate_to and rename_file. (A backup copies whole files with
// calls of its own.)
//
// These calls are also the seam a test uses to make the disk fail: fail_write(n, kind) makes the n-th write
// call from now (write_at, truncate_to or rename_file) fail with ENOSPC or EIO, or write only part of its
// bytes and then fail with ENOSPC as a full disk does; fail_read does the same for the n-th read_at. A
// failure is used once; counts are of calls, however many system calls each takes. fill_disk makes every
// write that needs room fail from then on.
#include <cstddef>
#include <cstdint>
#include <string>

namespace store {

// Reads n bytes at off: true when all came. False on an error (errno set) or at the end of the file (errno
// 0); `got`, when given, receives the number of bytes read either way.
bool read_at(int fd, void* buf, std::size_t n, std::uint64_t off, std::size_t* got = nullptr);
// Writes n bytes at off: true when all went, false on an error or a short transfer (errno set).
bool write_at(int fd, const void* buf, std::size_t n, std::uint64_t off);
// Sets the file's length (ftruncate); renames a file (rename). False on failure, errno set.
bool truncate_to(int fd, std::uint64_t length);
bool rename_file(const std::string& from, const std::string& to);

// ---- files on a network share ----
// On a local file system these are the plain calls; on a network or FUSE file system (store/share.h) they do
// not trust what the client may have cached across a lock.
//
// The file's length as the file system has it now: the attributes are fetched afresh (statx with
// AT_STATX_FORCE_SYNC, which a local file system answers as fstat does). False when it cannot be had.
bool file_length(int fd, std::uint64_t& length);
// ::open, made again when a share answers with a stale handle (a file renamed over by another client).
int open_path(const std::string& path, int flags, unsigned mode = 0666);
// Whether the open file is on a network or FUSE file system (statfs of the descriptor).
bool on_network(int fd);
// Lets go of the pages of the file the kernel keeps cached, so that what is read next comes from the share.
void drop_cached(int fd);

namespace io {
enum class Fault {
  NoSpace,  // ENOSPC, nothing written
  IoError,  // EIO, nothing written (or read)
  Short,    // part of the bytes written (or read), then ENOSPC (EIO for a read)
};
void fail_write(std::uint64_t nth, Fault kind);
void fail_read(std::uint64_t nth, Fault kind);
// From the nth write call from now on the disk has no room: a write that would end beyond its file's
// length writes what lies within it and fails with ENOSPC, and a file cannot be made longer; writes within
// a file go through. 0 gives the room back.
void fill_disk(std::uint64_t nth);
void clear_faults();  // also frees the disk
// Calls made since the program started, for a test to count the write positions of an operation.
std::uint64_t writes();
std::uint64_t reads();
}  // namespace io

}  // namespace store
