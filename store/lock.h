#pragma once
// Locks between stations: Linux open-file-description locks (F_OFD_SETLK) on single bytes of the data file
// far beyond any data, so data bytes are never locked. They belong to one open of the file (two opens in one
// process conflict like two stations) and the kernel drops them when the process dies, so a crashed station
// never leaves anything locked.
//
//   kModeByte            read lock = the file is open shared, write lock = open for this station alone
//   kPendingByte         a writer waiting for the structural lock; new readers wait while it is taken
//   kStructByte          the structural lock: read lock while reading header and index blocks, write lock
//                        while changing header counters, the free chains, records or index nodes
//   kBlindByte           read lock while a station has the file open for writing without a writable side
//                        file: its holds are not marked there (store/sidefile.h)
//   kClaimBase + slot    a claim of the program's own on the file (slots 0 to 7, see store::claim)
//   kHoldBase + recno    a record held by a station
//   kInUseBase + recno   a record open on a station's screens: a read lock, so several stations may have
//                        one record open; another station asks F_OFD_GETLK whether anyone does
#include <cstdint>

namespace store::lock {

inline constexpr std::int64_t kBase = std::int64_t(1) << 40;
inline constexpr std::int64_t kModeByte = kBase;
inline constexpr std::int64_t kPendingByte = kBase + 1;
inline constexpr std::int64_t kStructByte = kBase + 2;
inline constexpr std::int64_t kBlindByte = kBase + 3;
inline constexpr std::int64_t kClaimBase = kBase + 8;
inline constexpr int kClaimSlots = 8;
inline constexpr std::int64_t kHoldBase = kBase + 16;
// Beyond kHoldBase + any 32-bit record number.
inline constexpr std::int64_t kInUseBase = kBase + (std::int64_t(1) << 33);
inline constexpr std::int64_t kHoldBytes = kInUseBase - kHoldBase;

enum class Kind { Read, Write };

// One non-blocking try; false when another open of the file has a conflicting lock.
bool try_lock(int fd, std::int64_t byte, Kind kind);
// Waits (in the kernel) until the lock is granted; false only on a system error.
bool wait_lock(int fd, std::int64_t byte, Kind kind);
void unlock(int fd, std::int64_t byte);
// The same for every byte of [start, start + len) at once: all of them are locked, or none.
bool try_lock_range(int fd, std::int64_t start, std::int64_t len, Kind kind);
void unlock_range(int fd, std::int64_t start, std::int64_t len);
// True when another open of the file holds a lock on the byte that conflicts with a lock of `against`
// (Read: a write lock is there; Write: any lock is there).
bool locked_elsewhere(int fd, std::int64_t byte, Kind against = Kind::Read);
// The same for any byte of [start, start + len).
bool range_locked_elsewhere(int fd, std::int64_t start, std::int64_t len, Kind against = Kind::Read);

// The structural lock for the length of a scope.
class Structural {
 public:
  Structural(int fd, Kind kind);
  ~Structural();
  Structural(const Structural&) = delete;
  Structural& operator=(const Structural&) = delete;
  bool ok() const { return ok_; }
  Kind kind() const { return kind_; }

 private:
  int fd_;
  Kind kind_;
  bool ok_ = false;
};

}  // namespace store::lock
