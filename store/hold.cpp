// Holds and the program's own locks on a file: HOLD and RELEASE, the wait for a record another station holds
// (fetch, store/file_detail.h), claims and in-use marks.
//
// Invariants: a station holds at most one record of a file (FileState::held_), by a write lock on the record's
// hold byte; a HOLD asked for is pending until the next read that finds a record, and RELEASE drops it too.
// Every such lock is on the data descriptor, so the kernel drops it when the station dies.
#include "store/file_detail.h"

namespace store {
using namespace detail;

namespace {
int g_wait_tenths = 600;
}  // namespace

void set_hold_wait(int tenths) { g_wait_tenths = tenths; }

int hold_wait() { return g_wait_tenths; }

namespace detail {
void release_hold(FileState& f) {
  if (f.held_) drop_hold(f, f.held_, f.held_made_);
  f.held_ = 0;
}
}  // namespace detail

bool claim(File& file, int slot) {
  FileState& f = state(file);
  if (f.fd_ < 0 || slot < 0 || slot >= lock::kClaimSlots) return false;
  return lock::try_lock(f.fd_, lock::kClaimBase + slot, Kind::Write);
}

void unclaim(File& file, int slot) {
  FileState& f = state(file);
  if (f.fd_ >= 0 && slot >= 0 && slot < lock::kClaimSlots) lock::unlock(f.fd_, lock::kClaimBase + slot);
}

bool mark_in_use(File& file, std::int32_t recno) {
  FileState& f = state(file);
  if (f.fd_ < 0 || recno < 1) return false;
  return lock::try_lock(f.fd_, lock::kInUseBase + recno, Kind::Read);
}

void unmark_in_use(File& file, std::int32_t recno) {
  FileState& f = state(file);
  if (f.fd_ >= 0 && recno >= 1) lock::unlock(f.fd_, lock::kInUseBase + recno);
}

bool in_use_elsewhere(File& file, std::int32_t recno) {
  FileState& f = state(file);
  if (f.fd_ < 0 || recno < 1) return false;
  return lock::locked_elsewhere(f.fd_, lock::kInUseBase + recno, Kind::Write);
}

void HOLD(File& file) {
  FileState& f = state(file);
  set_error(0);
  f.hold_next_ = true;
}

void RELEASE(File& file) {
  FileState& f = state(file);
  set_error(0);
  f.hold_next_ = false;  // a HOLD whose read found nothing must not hold the next record read
  if (!f.held_) return set_error(err::kEof);
  release_hold(f);
}
}  // namespace store
