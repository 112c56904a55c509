// The side file NAME.S00: layout and rules in store/sidefile.h. Every word is read and written atomically
// (sequentially consistent), so that a version read before a block and a bump after its write order the
// way the stations' reads and writes of the block do.
#include "store/sidefile.h"
#include "store/mapguard.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <random>

namespace store {

namespace {
constexpr char kMagic[4] = {'T', 'S', 'I', 'D'};
constexpr std::uint16_t kVersion = 2;
constexpr std::size_t kSlotsAt = 8, kDevAt = 16, kInoAt = 24, kEpochAt = 32, kCounterAt = 40,
                      kUnknownAt = 48;
std::uint64_t load(const std::uint64_t* p) { return __atomic_load_n(p, __ATOMIC_SEQ_CST); }
void store_word(std::uint64_t* p, std::uint64_t v) { __atomic_store_n(p, v, __ATOMIC_SEQ_CST); }

std::uint64_t fresh_epoch() {
  std::random_device rd;
  std::uint64_t e = (std::uint64_t(rd()) << 32) ^ rd();
  return e ? e : 1;
}
}  // namespace

struct SideFile::Key final : BlockVersions {
  SideFile& side;
  std::uint64_t salt;
  Key(SideFile& s, std::size_t index) : side(s), salt((std::uint64_t(index) + 1) * 0x9E3779B97F4A7C15ull) {}
  std::uint64_t* slot(std::uint32_t block) const {
    std::uint64_t h = (salt ^ block) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 29;
    return side.word(kHead + (h & (kSlots - 1)) * 8);
  }
  std::uint64_t version(std::uint32_t block) const override { return load(slot(block)); }
  // A station with the side file mapped read-only writes no version: its changes leave the counter field
  // behind, which makes every other station drop its cached blocks.
  std::uint64_t bump(std::uint32_t block) override {
    if (!side.writable_) return 0;
    return __atomic_add_fetch(slot(block), 1, __ATOMIC_SEQ_CST);
  }
  void bump_all() override { side.new_epoch(); }
};

SideFile::~SideFile() { close(); }

std::uint64_t* SideFile::word(std::size_t at) const { return reinterpret_cast<std::uint64_t*>(base_ + at); }

bool SideFile::valid(int data_fd) const {
  struct stat st {};
  if (::fstat(data_fd, &st) != 0) return false;
  std::uint16_t version = 0;
  std::uint32_t slots = 0;
  std::memcpy(&version, base_ + 4, 2);
  std::memcpy(&slots, base_ + kSlotsAt, 4);
  return std::memcmp(base_, kMagic, 4) == 0 && version == kVersion && slots == kSlots &&
         load(word(kDevAt)) == std::uint64_t(st.st_dev) && load(word(kInoAt)) == std::uint64_t(st.st_ino);
}

// The epoch moves first: a station reading without the lock checks it before and after what it read, so it
// never takes the versions being cleared for the old ones.
void SideFile::init(int data_fd) {
  struct stat st {};
  ::fstat(data_fd, &st);
  store_word(word(kEpochAt), fresh_epoch());
  store_word(word(kCounterAt), ~std::uint64_t(0));
  store_word(word(kUnknownAt), 1);
  store_word(word(kMadeAt), fresh_epoch());
  for (std::size_t i = 0; i < kSlots; ++i) store_word(word(kHead + i * 8), 0);
  for (std::size_t i = 0; i < kHoldSlots; ++i) __atomic_store_n(hold_slot(std::uint32_t(i)), 0u, __ATOMIC_SEQ_CST);
  store_word(word(kDevAt), std::uint64_t(st.st_dev));
  store_word(word(kInoAt), std::uint64_t(st.st_ino));
  const std::uint32_t slots = kSlots;
  std::memcpy(base_ + kSlotsAt, &slots, 4);
  std::memcpy(base_ + 4, &kVersion, 2);
  std::memcpy(base_, kMagic, 4);
  // And again last: a station that read a version while the slots were being cleared took its epoch after
  // the first move, and must not keep that version.
  store_word(word(kEpochAt), fresh_epoch());
  remade_ = true;
}

bool SideFile::open(const std::string& path, int data_fd, bool writable, std::size_t keys) {
  close();
  remade_ = false;
  int fd = ::open(path.c_str(), (writable ? O_RDWR | O_CREAT : O_RDONLY) | O_CLOEXEC, 0666);
  if (fd < 0 && writable) {
    writable = false;
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  }
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0;
  // Only ever made longer: another station may have it mapped.
  if (ok && std::uint64_t(st.st_size) < kBytes) ok = writable && ::ftruncate(fd, off_t(kBytes)) == 0;
  void* p = ok ? ::mmap(nullptr, kBytes, writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd, 0)
               : MAP_FAILED;
  if (p == MAP_FAILED) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  path_ = path;
  dev_ = std::uint64_t(st.st_dev);
  ino_ = std::uint64_t(st.st_ino);
  base_ = static_cast<unsigned char*>(p);
  mapguard::watch(base_, kBytes);
  writable_ = writable;
  if (!valid(data_fd)) {
    if (!writable_) {
      close();
      return false;
    }
    init(data_fd);
  }
  for (std::size_t i = 0; i < keys; ++i) keys_.push_back(std::make_unique<Key>(*this, i));
  return true;
}

void SideFile::close() {
  keys_.clear();
  if (base_) {
    mapguard::unwatch(base_);
    ::munmap(base_, kBytes);
  }
  base_ = nullptr;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool SideFile::replaced() const {
  struct stat st {};
  if (!base_) return false;
  return ::stat(path_.c_str(), &st) != 0 || std::uint64_t(st.st_dev) != dev_ || std::uint64_t(st.st_ino) != ino_;
}

bool SideFile::remake(int data_fd) {
  if (!base_ || !writable_) return false;
  init(data_fd);
  return true;
}

std::uint64_t SideFile::epoch() const { return base_ ? load(word(kEpochAt)) : 0; }
void SideFile::new_epoch() {
  if (base_ && writable_) __atomic_add_fetch(word(kEpochAt), 1, __ATOMIC_SEQ_CST);
}
std::uint64_t SideFile::counter() const { return base_ ? load(word(kCounterAt)) : ~std::uint64_t(0); }
void SideFile::set_counter(std::uint64_t c) {
  if (base_ && writable_) store_word(word(kCounterAt), c);
}


std::uint32_t* SideFile::hold_slot(std::uint32_t recno) const {
  return reinterpret_cast<std::uint32_t*>(base_ + kHoldsAt) + (recno & (kHoldSlots - 1));
}

std::uint64_t SideFile::made() const { return base_ ? load(word(kMadeAt)) : 0; }

std::uint64_t SideFile::mark_hold(std::uint32_t recno) {
  if (!base_ || !writable_) return 0;
  const std::uint64_t m = made();
  __atomic_add_fetch(hold_slot(recno), 1u, __ATOMIC_SEQ_CST);
  return m;
}

void SideFile::unmark_hold(std::uint32_t recno, std::uint64_t made_then) {
  if (!base_ || !writable_ || made_then == 0 || made_then != made()) return;
  std::uint32_t* p = hold_slot(recno);
  std::uint32_t v = __atomic_load_n(p, __ATOMIC_SEQ_CST);
  while (v != 0 && !__atomic_compare_exchange_n(p, &v, v - 1, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) {
  }
}

bool SideFile::may_be_held(std::uint32_t recno, std::uint32_t counter) const {
  if (!base_ || load(word(kUnknownAt)) != 0 || load(word(kCounterAt)) != counter) return true;
  return __atomic_load_n(hold_slot(recno), __ATOMIC_SEQ_CST) != 0;
}

bool SideFile::holds_unknown() const { return !base_ || load(word(kUnknownAt)) != 0; }
void SideFile::set_holds_unknown(bool unknown) {
  if (base_ && writable_) store_word(word(kUnknownAt), unknown ? 1 : 0);
}

BlockVersions* SideFile::key(std::size_t index) {
  return base_ && index < keys_.size() ? keys_[index].get() : nullptr;
}

}  // namespace store
