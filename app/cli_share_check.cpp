// `tamarind share-check DIR1 DIR2`: whether a network share is safe for several stations. DIR1 and DIR2 are two
// mounts of one share (on one machine, mounted twice with the options the stations use; or a second machine's
// view of it reachable as a mount). In a scratch folder of its own on the share it checks what the stations
// rely on, through both mounts in turn:
//   - a lock taken through one mount conflicts with a lock through the other, and is free again at unlock;
//   - what was written under a lock through one is read under the lock through the other: small files and
//     large, through fresh opens and through descriptors kept open;
//   - a size changed through one is seen through the other;
//   - a file renamed over another through one is the file the other opens next.
// Exit 0 only when all of them hold; 1 when one does not (with the settings that fix the usual shares); 2 for
// bad usage.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/cli.h"
#include "store/share.h"

namespace tamarind::cli {
namespace {

constexpr std::string_view kUsage =
    "usage: tamarind share-check DIR1 DIR2\n"
    "  DIR1 and DIR2 are two mounts of one network share (the same share mounted twice with the options the\n"
    "  stations use, or its mounts on two machines); tells whether several stations can share a data\n"
    "  directory there safely, and exits 0 only when they can\n";

constexpr off_t kLockByte = off_t(1) << 40;
constexpr int kRounds = 100;

bool lock(int fd, short type, bool wait) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = kLockByte;
  fl.l_len = 1;
  while (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) != 0)
    if (errno != EINTR) return false;
  return true;
}
void unlock(int fd) { lock(fd, F_UNLCK, false); }

// An open that a stale handle after a rename on the other mount may fail once: opened again, as the store does.
int open_retry(const std::string& path, int flags) {
  for (int i = 0; i < 5; ++i) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
    if (fd >= 0 || errno != ESTALE) return fd;
  }
  return -1;
}

bool pwrite_all(int fd, const void* p, std::size_t n, off_t at) {
  return ::pwrite(fd, p, n, at) == ssize_t(n);
}

struct Check {
  explicit Check(std::string w) : what(std::move(w)) {}
  std::string what;
  int tried = 0, failed = 0;
  std::string first_fault;
  void fault(const std::string& why) {
    if (failed++ == 0) first_fault = why;
  }
  bool ok() const { return tried > 0 && failed == 0; }
};

// The scratch folder, seen through both mounts.
struct Scratch {
  std::string a, b;
  std::string pa(const std::string& name) const { return a + "/" + name; }
  std::string pb(const std::string& name) const { return b + "/" + name; }
};

// Locks: a write lock through one mount refuses a lock through the other; unlocked, it is granted.
Check check_locks(const Scratch& s) {
  Check c{"a lock through one mount is refused through the other, and free at unlock"};
  const int fa = open_retry(s.pa("lock"), O_RDWR | O_CREAT), fb = open_retry(s.pb("lock"), O_RDWR);
  if (fa < 0 || fb < 0) {
    c.tried = 1;
    c.fault(std::string("cannot open the lock file: ") + std::strerror(errno));
  }
  for (int i = 0; fa >= 0 && fb >= 0 && i < 20; ++i) {
    const int holder = i % 2 ? fa : fb, other = i % 2 ? fb : fa;
    ++c.tried;
    if (!lock(holder, F_WRLCK, true)) {
      c.fault(std::string("a lock was not granted: ") + std::strerror(errno));
      continue;
    }
    if (lock(other, F_RDLCK, false)) {
      c.fault("both mounts were granted the lock at once");
      unlock(other);
    }
    unlock(holder);
    bool granted = false;
    for (int t = 0; t < 200 && !granted; ++t) {
      granted = lock(other, F_WRLCK, false);
      if (!granted) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!granted) c.fault("an unlocked lock was still refused through the other mount after 2 s");
    unlock(other);
  }
  if (fa >= 0) ::close(fa);
  if (fb >= 0) ::close(fb);
  return c;
}

// Writes under the lock through one mount, reads under the lock through the other, in turn both ways. Each
// round writes a stamp at a place of its own and reads it back; `fresh` opens the file for every step,
// otherwise both keep their descriptors open throughout. With `guard` the lock is taken on another file, as
// the stations lock a data file while they write its key and memo files.
Check check_writes(const Scratch& s, const std::string& name, off_t size, bool fresh, bool guard = false) {
  Check c{std::string("a write under a lock is read through the other mount (") +
          (size > 65536 ? "large file, " : "small file, ") + (fresh ? "fresh opens" : "open descriptors") +
          (guard ? ", the lock on another file)" : ")")};
  int guards[2] = {-1, -1};
  if (guard) {
    guards[0] = open_retry(s.pa(name + ".lock"), O_RDWR | O_CREAT);
    guards[1] = open_retry(s.pb(name + ".lock"), O_RDWR);
  }
  auto locker = [&](int side, int fd) { return guard ? guards[side] : fd; };
  {
    const int fd = open_retry(s.pa(name), O_RDWR | O_CREAT | O_TRUNC);
    if (fd < 0 || ftruncate(fd, size) != 0) {
      c.tried = 1;
      c.fault(std::string("cannot make the file: ") + std::strerror(errno));
      if (fd >= 0) ::close(fd);
      return c;
    }
    ::close(fd);
  }
  int keep[2] = {-1, -1};
  if (!fresh) {
    keep[0] = open_retry(s.pa(name), O_RDWR);
    keep[1] = open_retry(s.pb(name), O_RDWR);
  }
  std::mt19937_64 rng(std::uint64_t(size) * 31 + fresh);
  for (int round = 0; round < kRounds; ++round) {
    ++c.tried;
    const int w = round % 2, r = 1 - w;
    const std::string path[2] = {s.pa(name), s.pb(name)};
    const off_t at = off_t(rng() % std::uint64_t(size / 8)) * 8;
    const std::uint64_t stamp = rng() | 1;
    int fd = fresh ? open_retry(path[w], O_RDWR) : keep[w];
    // Read first through the writer's own mount, so that a mount that keeps pages has this one cached.
    std::uint64_t before = 0;
    if (fd < 0 || !lock(locker(w, fd), F_WRLCK, true) || ::pread(fd, &before, 8, at) != 8 ||
        !pwrite_all(fd, &stamp, 8, at)) {
      c.fault(std::string("a locked write failed: ") + std::strerror(errno));
      if (fd >= 0) unlock(locker(w, fd));
      if (fresh && fd >= 0) ::close(fd);
      continue;
    }
    unlock(locker(w, fd));
    if (fresh) ::close(fd);
    fd = fresh ? open_retry(path[r], O_RDWR) : keep[r];
    std::uint64_t got = 0;
    if (fd < 0 || !lock(locker(r, fd), F_RDLCK, true) || ::pread(fd, &got, 8, at) != 8) {
      c.fault(std::string("a locked read failed: ") + std::strerror(errno));
    } else if (got != stamp) {
      c.fault("a read under the lock came back with what was there before the other mount's write");
    }
    if (fd >= 0) unlock(locker(r, fd));
    if (fresh && fd >= 0) ::close(fd);
    // The next round reads this place again through the other mount's cache too.
    if (!fresh && keep[w] >= 0) {
      std::uint64_t again = 0;
      (void)!::pread(keep[w], &again, 8, at);
    }
  }
  for (int fd : {keep[0], keep[1], guards[0], guards[1]})
    if (fd >= 0) ::close(fd);
  return c;
}

// A file grown through one mount has its new size through the other: on a descriptor kept open (fstat), and by
// its name (stat).
Check check_sizes(const Scratch& s) {
  Check c{"a size changed through one mount is seen through the other"};
  const int fa = open_retry(s.pa("size"), O_RDWR | O_CREAT | O_TRUNC), fb = open_retry(s.pb("size"), O_RDWR);
  for (int round = 0; fa >= 0 && fb >= 0 && round < kRounds; ++round) {
    ++c.tried;
    const int w = round % 2 ? fb : fa, r = round % 2 ? fa : fb;
    const std::string rpath = round % 2 ? s.pa("size") : s.pb("size");
    struct stat st {};
    (void)fstat(r, &st);  // the reader has seen the size before the change
    char block[512] = {};
    if (!lock(w, F_WRLCK, true) || !pwrite_all(w, block, sizeof block, off_t(round) * 512)) {
      c.fault(std::string("a locked write failed: ") + std::strerror(errno));
      continue;
    }
    unlock(w);
    const off_t want = off_t(round + 1) * 512;
    struct stat by_fd {}, by_name {};
    lock(r, F_RDLCK, true);
    const bool ok_fd = fstat(r, &by_fd) == 0, ok_name = stat(rpath.c_str(), &by_name) == 0;
    unlock(r);
    if (!ok_fd || !ok_name)
      c.fault(std::string("stat failed: ") + std::strerror(errno));
    else if (by_fd.st_size != want || by_name.st_size != want)
      c.fault("the other mount still gave the size before the change (" + std::to_string(by_fd.st_size) +
              " for " + std::to_string(want) + " bytes)");
  }
  if (fa < 0 || fb < 0) {
    c.tried = 1;
    c.fault(std::string("cannot open the file: ") + std::strerror(errno));
  }
  if (fa >= 0) ::close(fa);
  if (fb >= 0) ::close(fb);
  return c;
}

// A file renamed over another through one mount is what the other opens next by that name.
Check check_renames(const Scratch& s) {
  Check c{"a file renamed over another through one mount is the one the other opens"};
  for (int round = 0; round < kRounds; ++round) {
    ++c.tried;
    const bool a_writes = round % 2 == 0;
    const std::string wdir = a_writes ? s.a : s.b, rdir = a_writes ? s.b : s.a;
    // The reader has the old file open and cached.
    const int old = open_retry(rdir + "/renamed", O_RDONLY);
    std::uint32_t seen = 0;
    if (old >= 0) (void)!::pread(old, &seen, 4, 0);
    const std::uint32_t stamp = std::uint32_t(round + 1);
    const int fd = open_retry(wdir + "/renamed.new", O_RDWR | O_CREAT | O_TRUNC);
    const bool written = fd >= 0 && pwrite_all(fd, &stamp, 4, 0) && ::close(fd) == 0;
    if (!written || std::rename((wdir + "/renamed.new").c_str(), (wdir + "/renamed").c_str()) != 0) {
      c.fault(std::string("the rename failed: ") + std::strerror(errno));
      if (old >= 0) ::close(old);
      continue;
    }
    const int now = open_retry(rdir + "/renamed", O_RDONLY);
    std::uint32_t got = 0;
    if (now < 0 || ::pread(now, &got, 4, 0) != 4)
      c.fault(std::string("the renamed file could not be read: ") + std::strerror(errno));
    else if (got != stamp)
      c.fault("the other mount opened the file that was there before the rename");
    if (now >= 0) ::close(now);
    if (old >= 0) ::close(old);
  }
  return c;
}

void advise(const std::string& fs) {
  std::puts("");
  if (fs.find("gluster") != std::string::npos) {
    std::puts(
        "For GlusterFS, turn off the caches that outlive a lock, on the volume:\n"
        "  gluster volume set VOLUME performance.quick-read off\n"
        "  gluster volume set VOLUME performance.stat-prefetch off\n"
        "  gluster volume set VOLUME performance.write-behind off\n"
        "and mount it on every station with\n"
        "  mount -t glusterfs -o direct-io-mode=enable,attribute-timeout=0,entry-timeout=0,negative-timeout=0 "
        "HOST:/VOLUME DIR");
  } else if (fs.rfind("nfs", 0) == 0) {
    std::puts(
        "For NFS, mount version 4 with no attribute or lookup cache on every station:\n"
        "  mount -t nfs4 -o hard,noac,lookupcache=none HOST:/EXPORT DIR\n"
        "(noac is actimeo=0 with synchronous writes)");
  } else if (fs == "cifs" || fs.rfind("smb", 0) == 0) {
    std::puts(
        "For SMB, turn off oplocks and make locks strict on the server (oplocks = no, strict locking = yes) and\n"
        "mount with cache=none on every station.");
  } else {
    std::puts("Turn off every client cache of the share that outlives a lock (data, attributes, names).");
  }
  std::puts("The README's section \"Several machines\" says more.");
}

}  // namespace

int share_check_command(int argc, char** argv) {
  Args args(argc, argv, {}, {"--help"});
  if (args.has("--help")) {
    std::fputs(kUsage.data(), stdout);
    return 0;
  }
  if (!args.error.empty()) return usage_error("share-check", args.error);
  if (args.operands.size() != 2) return usage_error("share-check", "two directories are needed");
  const std::string d1 = args.operands[0], d2 = args.operands[1];
  for (const std::string& d : {d1, d2})
    if (!std::filesystem::is_directory(d)) return fail("share-check", "'" + d + "' is not a directory");

  const store::ShareInfo info = store::share_of(d1);
  char name[64];
  std::snprintf(name, sizeof name, ".tamarind-share-check-%ld", long(getpid()));
  Scratch s{d1 + "/" + name, d2 + "/" + name};
  std::error_code ec;
  if (!std::filesystem::create_directory(s.a, ec))
    return fail("share-check", "cannot make a scratch folder in '" + d1 + "': " + ec.message());
  bool seen = false;
  for (int i = 0; i < 50 && !seen; ++i) {
    seen = std::filesystem::is_directory(s.b, ec);
    if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (!seen) {
    std::filesystem::remove_all(s.a, ec);
    return fail("share-check", "'" + d1 + "' and '" + d2 + "' are not two mounts of one share (a folder made "
                "through the first is not seen through the second)");
  }

  std::printf("share-check: %s and %s (%s, %s)\n", d1.c_str(), d2.c_str(), info.fs.empty() ? "?" : info.fs.c_str(),
              info.kind == store::ShareKind::Network ? "a network or FUSE file system" : "a local file system");
  std::vector<Check> checks;
  checks.push_back(check_locks(s));
  checks.push_back(check_writes(s, "small", 4096, true));
  checks.push_back(check_writes(s, "small", 4096, false));
  checks.push_back(check_writes(s, "large", off_t(8) << 20, true));
  checks.push_back(check_writes(s, "large", off_t(8) << 20, false));
  checks.push_back(check_writes(s, "guarded", 4096, false, true));
  checks.push_back(check_writes(s, "guarded", off_t(8) << 20, true, true));
  checks.push_back(check_sizes(s));
  checks.push_back(check_renames(s));
  std::filesystem::remove_all(s.a, ec);

  bool safe = true;
  for (const Check& c : checks) {
    if (c.ok()) {
      std::printf("  holds      %s (%d of %d)\n", c.what.c_str(), c.tried, c.tried);
    } else {
      safe = false;
      std::printf("  DOES NOT   %s: %d of %d failed; first: %s\n", c.what.c_str(), c.failed, c.tried,
                  c.first_fault.c_str());
    }
  }
  if (safe) {
    std::puts("The share is safe for several stations.");
    return 0;
  }
  std::puts("The share is NOT safe for several stations: acknowledged writes can be lost on it.");
  advise(info.fs);
  return 1;
}

}  // namespace tamarind::cli
