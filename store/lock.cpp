/*
 * Every lock, wait and unlock goes through one fcntl wrapper, and the single-byte forms are ranges
 * of length 1. The kernel alone keeps the lock state, so an answer about another open's locks
 * holds only for the moment it was asked. The scoped structural lock is built from these same
 * calls, with kPendingByte as a gate in front of kStructByte.
 */
#include "store/lock.h"

#include <cerrno>
#include <fcntl.h>

namespace store::lock {
namespace {
int set(int fd, int cmd, std::int64_t byte, short type, std::int64_t len = 1) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = byte;
  fl.l_len = len;
  fl.l_pid = 0;  // required for OFD locks
  int r;
  // A signal can interrupt a wait, which is then started again; a try is made just once.
  do {
    r = fcntl(fd, cmd, &fl);
  } while (r < 0 && errno == EINTR && cmd == F_OFD_SETLKW);
  return r;
}
short type_of(Kind k) { return k == Kind::Read ? F_RDLCK : F_WRLCK; }
}  // namespace

bool try_lock(int fd, std::int64_t byte, Kind kind) { return set(fd, F_OFD_SETLK, byte, type_of(kind)) == 0; }
bool wait_lock(int fd, std::int64_t byte, Kind kind) { return set(fd, F_OFD_SETLKW, byte, type_of(kind)) == 0; }
void unlock(int fd, std::int64_t byte) { set(fd, F_OFD_SETLK, byte, F_UNLCK); }
bool try_lock_range(int fd, std::int64_t start, std::int64_t len, Kind kind) {
  return set(fd, F_OFD_SETLK, start, type_of(kind), len) == 0;
}
void unlock_range(int fd, std::int64_t start, std::int64_t len) { set(fd, F_OFD_SETLK, start, F_UNLCK, len); }

bool locked_elsewhere(int fd, std::int64_t byte, Kind against) { return range_locked_elsewhere(fd, byte, 1, against); }

bool range_locked_elsewhere(int fd, std::int64_t start, std::int64_t len, Kind against) {
  struct flock fl {};
  fl.l_type = type_of(against);
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = len;
  if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
  // F_OFD_GETLK overwrites fl with a conflicting lock, or sets l_type to F_UNLCK when there is
  // none.
  return fl.l_type != F_UNLCK;
}

Structural::Structural(int fd, Kind kind) : fd_(fd), kind_(kind) {
  if (kind == Kind::Write) {
    // Uncontended, one try does it. Otherwise announce the writer first, so that a stream of readers
    // cannot starve it, and wait.
    if (try_lock(fd, kStructByte, Kind::Write)) {
      ok_ = true;
      return;
    }
    if (!wait_lock(fd, kPendingByte, Kind::Write)) return;
    ok_ = wait_lock(fd, kStructByte, Kind::Write);
    // Released whether or not the wait succeeded, or new readers would stay shut out.
    unlock(fd, kPendingByte);
  } else {
    // A reader gives way to a writer that is waiting.
    if (locked_elsewhere(fd, kPendingByte)) {
      // Granted only once the writer lets go of the byte, then given back so that the next writer
      // can announce itself.
      if (!wait_lock(fd, kPendingByte, Kind::Read)) return;
      unlock(fd, kPendingByte);
    }
    ok_ = wait_lock(fd, kStructByte, Kind::Read);
  }
}

Structural::~Structural() {
  if (ok_) unlock(fd_, kStructByte);
}

}  // namespace store::lock
