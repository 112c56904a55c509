#include "store/backup.h"

#include <algorithm>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "store/datafile.h"
#include "store/lock.h"

namespace store {
namespace fs = std::filesystem;
namespace {

struct Fd {
  int fd = -1;
  explicit Fd(int d = -1) : fd(d) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

bool failed(std::string* error, const std::string& what) {
  if (error) *error = what;
  return false;
}
std::string reason(const std::string& what, int e) { return what + ": " + std::strerror(e); }

bool sync_dir(const fs::path& dir) {
  Fd d(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return d.fd >= 0 && ::fsync(d.fd) == 0;
}

// Copies every byte of src to dir/name through dir/name.TMP, flushed before the rename.
bool copy_fd(int src, const fs::path& dir, const std::string& name, std::string* error) {
  const fs::path tmp = dir / (name + ".TMP"), dst = dir / name;
  Fd out(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (out.fd < 0) {
    int e = errno;
    return failed(error, reason("cannot create " + tmp.string(), e));
  }
  std::vector<char> buf(1 << 16);
  off_t off = 0;
  int e = 0;
  for (;;) {
    ssize_t n = ::pread(src, buf.data(), buf.size(), off);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      e = errno;
      break;
    }
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(out.fd, buf.data() + done, std::size_t(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        e = w < 0 ? errno : ENOSPC;
        break;
      }
      done += w;
    }
    if (e) break;
    off += n;
  }
  if (!e && ::fsync(out.fd) != 0) e = errno;
  int fd = out.fd;
  out.fd = -1;
  if (::close(fd) != 0 && !e) e = errno;
  if (!e && ::rename(tmp.c_str(), dst.c_str()) != 0) e = errno;
  if (e) {
    ::unlink(tmp.c_str());
    return failed(error, reason("cannot copy " + name + " to " + dir.string(), e));
  }
  return true;
}

// Copies the file by name when it exists; a missing file is nothing to copy.
bool copy_named(const std::string& name, const fs::path& dir, std::string* error,
                std::vector<std::string>* copied) {
  Fd src(::open(name.c_str(), O_RDONLY | O_CLOEXEC));
  if (src.fd < 0) {
    int e = errno;
    return e == ENOENT || failed(error, reason("cannot read " + name, e));
  }
  if (!copy_fd(src.fd, dir, name, error)) return false;
  if (copied) copied->push_back(name);
  return true;
}

// Whether name is the data, a key or the memo file of one of files.
bool in_set(const std::string& name, std::span<File* const> files) {
  for (const File* f : files) {
    const std::string base = f->base();
    if (name == f->path() || name == base + ".MEM") return true;
    if (name.size() == base.size() + 4 && name.compare(0, base.size() + 2, base + ".K") == 0) return true;
  }
  return false;
}

}  // namespace

bool copy_file_set(File& f, const fs::path& dir, std::string* error, std::vector<std::string>* copied) {
  const std::string name = f.path();
  Fd own;
  int fd = f.fd();
  if (f.mode() == OpenMode::Closed || fd < 0) {
    own.fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (own.fd < 0) {
      int e = errno;
      return e == ENOENT || failed(error, reason("cannot read " + name, e));
    }
    // As a shared open does: no station can have the file alone (pack it) while this lock is held.
    if (!lock::try_lock(own.fd, lock::kModeByte, lock::Kind::Read))
      return failed(error, name + " is open for another station alone");
    fd = own.fd;
  }
  lock::Structural s(fd, lock::Kind::Read);
  if (!s.ok()) {
    int e = errno;
    return failed(error, reason("cannot lock " + name, e));
  }
  if (!copy_fd(fd, dir, name, error)) return false;
  if (copied) copied->push_back(name);
  for (std::size_t i = 0; i < f.def.keys.size(); ++i)
    if (!copy_named(sibling(f.def.name, key_extension(int(i) + 1)), dir, error, copied)) return false;
  if (f.def.attributes & kAttrMemo)
    if (!copy_named(sibling(f.def.name, ".MEM"), dir, error, copied)) return false;
  return true;
}

bool backup_set(std::span<File* const> files, const fs::path& dir, std::string* error) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return failed(error, dir.string() + " is not a directory");
  if (fs::equivalent(dir, fs::current_path(), ec)) return failed(error, dir.string() + " is the data directory");
  const fs::path stage = dir / kBackupStaging;
  fs::remove_all(stage, ec);  // left over from a copy that was cut off
  if (!fs::create_directory(stage, ec)) return failed(error, "cannot create " + stage.string() + ": " + ec.message());
  std::vector<std::string> names;
  for (File* f : files)
    if (!copy_file_set(*f, stage, error, &names)) {
      fs::remove_all(stage, ec);
      return false;
    }
  // Every copy is complete: the new set moves in over the previous one, each file replaced whole, and only
  // then do files of the previous set that the new one lacks go.
  for (const std::string& n : names)
    if (::rename((stage / n).c_str(), (dir / n).c_str()) != 0) {
      int e = errno;
      std::string why = reason("cannot move " + n + " into " + dir.string(), e);
      fs::remove_all(stage, ec);
      return failed(error, why);
    }
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    const std::string n = e.path().filename().string();
    if (e.is_regular_file(ec) && in_set(n, files) && std::find(names.begin(), names.end(), n) == names.end())
      fs::remove(e.path(), ec);
  }
  fs::remove_all(stage, ec);
  if (!sync_dir(dir)) {
    int e = errno;
    return failed(error, reason("cannot flush " + dir.string(), e));
  }
  return true;
}

}  // namespace store
