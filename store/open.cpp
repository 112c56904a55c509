// Open modes: opening a file shared or alone (the mode lock), the checks opening makes, the repair of a
// change cut off found when opening, creating and closing, and the key files' objects.
//
// Invariants: an open file has its data descriptor, which holds every lock of this open (mode, structural,
// holds, claims, marks), so closing it drops them all; the descriptor names the file at the path when the
// mode lock was granted (an open that raced with a pack is made again); key files are opened only when the
// change counter is even, so that their stamps can be checked against it.
#include "store/file_detail.h"
#include "store/mapguard.h"
#include "store/io.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace store {
using namespace detail;

namespace detail {
// Closes the key files, keeping their objects. A key file that cannot write its header now is out of step,
// and the next open finds it so.
void close_keys(FileState& f) {
  for (auto& k : f.keys_) {
    try {
      if (k) k->close();
    } catch (const KeyFileError&) {
    }
  }
}

void close_fds(FileState& f) {
  close_keys(f);
  f.keys_.clear();
  f.side_.close();
  unmap_head(f);
  if (f.memo_file_.fd >= 0) ::close(f.memo_file_.fd);
  f.memo_file_.fd = -1;
  if (f.fd_ >= 0) ::close(f.fd_);  // drops every lock of this open: mode, holds
  f.fd_ = -1;
  f.mode_ = OpenMode::Closed;
  f.held_ = 0;
  f.hold_next_ = false;
  f.ahead_.valid = false;
}

// ---- opening ----
// The data header's change counter marks every change as under way before any key block is touched, so
// the key files need no marks of their own. Done before a key file is opened, so that its cache is made once.
void configure_key(FileState& f, KeyFile& kf, std::size_t index) {
  kf.set_marks_elsewhere(true);
  kf.set_versions(f.side_.key(index));
  kf.set_mapped(!f.network_);
  if (f.key_cache_bytes_) kf.set_cache_budget(f.key_cache_bytes_);
}

void open_side(FileState& f) {
  f.side_.close();
  if (!f.network_) f.side_.open(side_path(f), f.fd_, !f.read_only_, f.def.keys.size());
  f.epoch_seen_ = f.side_.epoch();
  map_head(f);
}

void side_again(FileState& f) {
  f.side_.open(side_path(f), f.fd_, !f.read_only_, f.def.keys.size());
  for (std::size_t i = 0; i < f.keys_.size(); ++i)
    if (f.keys_[i]) f.keys_[i]->set_versions(f.side_.key(i));
}

void map_head(FileState& f) {
  unmap_head(f);
  if (f.network_ || f.fd_ < 0) return;
  if (mapped::map(f.fd_, f.map_) && f.map_.size < kHeaderSize) mapped::unmap(f.map_);
}

void unmap_head(FileState& f) { mapped::unmap(f.map_); }

bool read_mapped(FileState& f, unsigned char* out, std::size_t len, std::uint64_t at) {
  return mapped::copy(f.fd_, f.map_, out, len, at) || read_at(f.fd_, out, len, at);
}
}  // namespace detail

namespace {
int open_keys(FileState& f, bool writable) {
  f.keys_.clear();
  for (std::size_t i = 0; i < f.def.keys.size(); ++i) {
    const auto& k = f.def.keys[i];
    auto kf = std::make_unique<KeyFile>();
    configure_key(f, *kf, i);
    int r = kf->open(key_path(f, i), key_length(f.def, k), k.attr, f.header_.counter, writable);
    if (r) return r;
    f.keys_.push_back(std::move(kf));
  }
  return 0;
}

// Whether the open descriptor still names the file at `path`: a pack replaces the data file by renaming a new
// one over it, so an open made just before the rename holds the old file, whose locks the packing station
// drops when it lets go of it. The old file has no name left (no links) as well as another inode.
bool names_path(int fd, const std::string& path) {
  struct stat a {}, b {};
  return fstat(fd, &a) == 0 && a.st_nlink > 0 && ::stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

// Opens `path` with `flags` (falling back to read-only when `read_only` is asked for and the file cannot be
// opened for writing) and takes the mode lock in `kind`. The lock is taken on the file that is at the path
// once it is granted: an open that raced with a pack is made again on the new file. Returns 0 or 2, 5, 90.
int open_locked(const std::string& path, int flags, Kind kind, int& out, bool* read_only) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    int fd = open_path(path, flags | O_RDWR, 0666);
    if (read_only) *read_only = false;
    if (fd < 0 && read_only && errno != ENOENT) {
      fd = open_path(path, O_RDONLY);  // a failed open tries read-only
      *read_only = fd >= 0;
    }
    if (fd < 0) return errno == ENOENT ? err::kNotFound : errno == EACCES ? err::kAccessDenied : err::kSystem;
    if (!lock::try_lock(fd, lock::kModeByte, kind)) {
      ::close(fd);
      return err::kAccessDenied;
    }
    if (names_path(fd, path)) {
      out = fd;
      return 0;
    }
    ::close(fd);  // replaced meanwhile: never write into the old file
  }
  return err::kSystem;
}
}  // namespace

namespace detail {
// Opens the data file and takes the mode lock; leaves keys and memo alone.
int open_data(FileState& f, OpenMode mode) {
  int fd = -1;
  int r = open_locked(f.path(), 0, mode == OpenMode::Shared ? Kind::Read : Kind::Write, fd, &f.read_only_);
  if (r) return r;
  f.fd_ = fd;
  f.network_ = on_network(fd);
  return 0;
}

void drop_cached_pages(const FileState& f) {
  drop_cached(f.fd_);
  drop_cached(f.memo_file_.fd);
  for (const auto& k : f.keys_)
    if (k) drop_cached(k->fd());
}
}  // namespace detail

namespace {
// The data file's header against the declaration (47), with the descriptor area it is followed by.
int check_data(FileState& f, std::vector<unsigned char>& desc) {
  std::uint64_t length = 0;
  if (!file_length(f.fd_, length)) return err::kSystem;
  if (length < kHeaderSize || !read_header(f)) return err::kRecordDeclaration;
  if (int r = check_header(f.def, f.header_)) return r;
  if (length < f.header_.data_offset) return err::kRecordDeclaration;
  desc.resize(f.header_.data_offset - kDescriptorsAt);
  if (!desc.empty() && !read_at(f.fd_, desc.data(), desc.size(), kDescriptorsAt)) return err::kRecordDeclaration;
  std::uint64_t room = (length - f.header_.data_offset) / f.header_.record_length;
  // Counts beyond the end of the file are damage, unless a change was cut off: the repair puts them right.
  if (f.header_.slots > room && !(f.header_.counter & 1)) return err::kRecordDeclaration;
  return 0;
}

// Opens the memo file beside the data file: 0, or 60 when it cannot be opened. A missing memo file, or one too
// short for its header or without its signature, is not an error here: `repair` is set, and opening reports
// the file as needing a rebuild, which makes the memo file (or its header) anew and keeps the memos whose
// chains are intact.
int open_memo(FileState& f, bool& repair) {
  repair = false;
  if (!has_memo(f)) return 0;
  int fd = open_path(memo_path(f), f.read_only_ ? O_RDONLY : O_RDWR);
  if (fd < 0) {
    repair = errno == ENOENT;
    return repair ? 0 : err::kMemoFile;
  }
  f.memo_file_.fd = fd;
  repair = f.memo_file_.check() != 0;
  return 0;
}
}  // namespace

namespace detail {
// The checks of opening in the order their errors are reported: the header (47), the memo file (60), the key
// descriptors (42), then a missing or damaged memo file (46).
int check_all(FileState& f) {
  std::vector<unsigned char> desc;
  int r = check_data(f, desc);
  bool memo_repair = false;
  if (!r && f.memo_file_.fd < 0) r = open_memo(f, memo_repair);
  if (!r) r = check_key_descriptors(f.def, f.header_, desc);
  if (!r && memo_repair) r = err::kRebuild;
  return r;
}
}  // namespace detail

namespace {
// A station that may hold records of a file on a local file system without marking them in the side file
// (it could not have the side file for writing) says so to the others: its read lock on kBlindByte for as
// long as it has the file open, and an empty change, which leaves the side file's counter field behind so
// that no reader trusts the marks until a station with the side file has seen the lock (store/sidefile.h).
// A side file no change has been made with since it was made may have been made anew beside stations that
// still have the one it replaced mapped (they have the data file open): the empty change leaves that one's
// counter field behind too, so that those stations look at each hold byte until they move to the new one
// (side_again).
int announce_unmarked_holds(FileState& f) {
  const bool unmarked = holds_unmarked(f);
  const bool fresh = f.side_.writable() && f.side_.counter() == ~std::uint64_t(0) &&
                     lock::locked_elsewhere(f.fd_, lock::kModeByte, Kind::Write);
  if (!unmarked && !fresh) return 0;
  if (unmarked && !lock::try_lock(f.fd_, lock::kBlindByte, Kind::Read)) return err::kSystem;
  const int r = locked(f, Kind::Write, [&]() -> int {
    if (!begin_change(f)) return err::kSystem;
    return end_change(f) ? 0 : err::kSystem;
  });
  if (r) close_fds(f);
  return r;
}

int open_file(FileState& f, OpenMode mode) {
  if (f.mode_ != OpenMode::Closed) return err::kAlreadyOpen;
  int r = open_data(f, mode);
  if (r) return r;
  f.mode_ = mode;
  if (!f.read_only_ && !finish_pack(f)) {
    close_fds(f);
    return err::kSystem;
  }
  bool interrupted = false;
  {
    Structural s(f.fd_, Kind::Read);
    open_side(f);
    r = check_all(f);
    interrupted = !r && (f.header_.counter & 1);
    if (!r && !interrupted) r = open_keys(f, !f.read_only_);
  }
  if (interrupted) {
    // A station died in the middle of a change: repair now, as a running station would, so that the file
    // can be used even while other stations have it open. Read-only, start-up has to rebuild.
    if (f.read_only_) {
      r = err::kRebuild;
    } else {
      Structural s(f.fd_, Kind::Write);
      r = s.ok() ? check_all(f) : err::kSystem;
      if (!r && (f.header_.counter & 1)) {
        r = rebuild(f);
        if (r == err::kDuplicate) r = 0;  // that key stays empty; the records are all there
      } else if (!r) {
        r = open_keys(f, true);  // another station repaired it meanwhile
      }
    }
  }
  if (r) {
    close_fds(f);
    return r;
  }
  f.counter_seen_ = f.header_.counter;
  f.current_ = 0;
  f.seq_ = {};
  f.last_mode_ = mode;
  return mode == OpenMode::Shared ? announce_unmarked_holds(f) : 0;
}
}  // namespace

namespace detail {
// GET, SET and ADD open a closed file shared; PUT does so for a file that was open shared.
bool ensure_open(FileState& f, const char* op) {
  if (f.mode_ != OpenMode::Closed) return true;
  int r = open_file(f, OpenMode::Shared);
  if (r) {
    fail(op, f, r);
    return false;
  }
  return true;
}
}  // namespace detail

namespace {
// What SHARE and OPEN report as codes; any other failure of opening is a stop.
constexpr std::initializer_list<int> kOpenCodes = {err::kNotFound,    err::kAccessDenied, err::kInvalidKeyFile,
                                                   err::kKeyMismatch, err::kRebuild,      err::kAlreadyOpen};
}  // namespace

void SHARE(File& file) {
  FileState& f = state(file);
  report("ERROR IN SHARE", f, open_file(f, OpenMode::Shared), kOpenCodes);
}

void OPEN(File& file) {
  FileState& f = state(file);
  report("ERROR IN OPEN", f, open_file(f, OpenMode::Alone), kOpenCodes);
}

void CREATE(File& file) {
  FileState& f = state(file);
  set_error(0);
  if (!(f.def.attributes & kAttrCreate)) return set_error(err::kNoCreate);
  if (f.mode_ != OpenMode::Closed) close_fds(f);
  auto img = file_image(f.def);
  // Nothing is cut before this station has the file alone: another station may be using it.
  int fd = -1;
  if (int r = open_locked(f.path(), O_CREAT, Kind::Write, fd, nullptr)) return fail("ERROR IN CREATE", f, r);
  ::unlink(undo_path(f).c_str());  // a new file counts its changes from 0 again
  ::unlink(side_path(f).c_str());  // and its key blocks' versions are made anew
  if (!truncate_to(fd, 0)) {
    ::close(fd);
    return fail("ERROR IN CREATE", f, err::kSystem);
  }
  f.fd_ = fd;
  f.mode_ = OpenMode::Alone;
  bool ok = write_at(fd, img.data(), img.size(), 0) && read_header(f);
  for (std::size_t i = 0; ok && i < f.def.keys.size(); ++i) {
    const auto& k = f.def.keys[i];
    ok = KeyFile::create(key_path(f, i), key_length(f.def, k), k.attr, std::uint8_t(k.fields.size()));
  }
  if (ok && has_memo(f)) {
    f.memo_file_.fd = ::open(memo_path(f).c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    ok = f.memo_file_.fd >= 0 && f.memo_file_.create();
  }
  if (ok) {
    open_side(f);
    ok = open_keys(f, true) == 0;
  }
  if (!ok) {
    close_fds(f);
    return fail("ERROR IN CREATE", f, err::kSystem);
  }
  f.counter_seen_ = f.header_.counter;
}

void CLOSE(File& file) {
  FileState& f = state(file);
  if (f.mode_ == OpenMode::Closed) return set_error(err::kNotOpen);
  close_fds(f);
  set_error(0);
}

namespace detail {
int exclusively(FileState& f, const std::function<int()>& body) {
  f.memo_rebuild_ = {};
  bool was_closed = f.mode_ == OpenMode::Closed;
  if (was_closed) {
    int r = open_data(f, OpenMode::Alone);
    if (r == err::kAccessDenied) return err::kExclusive;
    if (r) return r;
    f.mode_ = OpenMode::Alone;
    r = finish_pack(f) ? check_all(f) : err::kSystem;
    if (r == err::kRebuild && f.memo_file_.fd >= 0) {
      r = 0;  // the memo file's header is damaged: the rebuild makes it anew
    } else if (r == err::kRebuild) {
      // The memo file is missing: an empty one is made, and the rebuild clears the records' memo pointers.
      int mfd = ::open(memo_path(f).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      f.memo_file_.fd = mfd;
      r = mfd >= 0 && f.memo_file_.create() ? 0 : err::kSystem;
      f.memo_rebuild_.created = r == 0;
    }
    if (r) {
      close_fds(f);
      return r;
    }
  } else if (f.mode_ == OpenMode::Shared) {
    if (!lock::try_lock(f.fd_, lock::kModeByte, Kind::Write)) return err::kExclusive;
  }
  int r;
  {
    Structural s(f.fd_, Kind::Write);
    r = body();
  }
  if (was_closed)
    close_fds(f);
  else if (f.mode_ == OpenMode::Shared && f.fd_ >= 0)
    lock::try_lock(f.fd_, lock::kModeByte, Kind::Read);
  return r;
}
}  // namespace detail
}  // namespace store
