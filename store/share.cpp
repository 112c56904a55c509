// Telling a local file system from a network or FUSE one: the magic number statfs gives, and for the name the
// longest mount point of /proc/self/mountinfo that holds the path.
#include "store/share.h"

#include <fcntl.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace store {
namespace {

// File systems whose clients on different machines keep caches of their own.
constexpr std::uint64_t kNetworkMagic[] = {
    0x6969,      // NFS
    0x517B,      // SMB
    0xFF534D42,  // CIFS
    0xFE534D42,  // SMB2
    0x65735546,  // FUSE (GlusterFS, sshfs, ...)
    0x00C36400,  // Ceph
    0x01021997,  // 9P
    0x5346414F,  // AFS
    0x6B414653,  // kAFS
    0x73757245,  // Coda
    0x564C,      // NCP
    0x7461636F,  // OCFS2
    0x01161970,  // GFS2
    0x0BD00BD0,  // Lustre
};

// Undoes the octal escapes (\040 for a blank) of a mountinfo field.
std::string unescape(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size()) {
      out += char((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::string fs_name(const std::string& real) {
  std::ifstream in("/proc/self/mountinfo");
  std::string line, best_type;
  std::size_t best = 0;
  while (std::getline(in, line)) {
    // id parent major:minor root mount-point options [optional...] - type source super-options
    std::istringstream ls(line);
    std::string id, parent, dev, root, point, field;
    ls >> id >> parent >> dev >> root >> point;
    while (ls >> field && field != "-") {
    }
    std::string type;
    ls >> type;
    point = unescape(point);
    const bool holds = real == point || point == "/" ||
                       (real.size() > point.size() && real.compare(0, point.size(), point) == 0 &&
                        real[point.size()] == '/');
    if (holds && point.size() >= best) {
      best = point.size();
      best_type = type;
    }
  }
  return best_type;
}

ShareInfo info(std::uint64_t magic, const std::string& real) {
  ShareInfo s;
  for (std::uint64_t m : kNetworkMagic)
    if (magic == m) s.kind = ShareKind::Network;
  s.fs = real.empty() ? "" : fs_name(real);
  if (s.fs.rfind("fuse", 0) == 0 || s.fs.rfind("nfs", 0) == 0 || s.fs == "cifs" || s.fs == "smb3")
    s.kind = ShareKind::Network;
  return s;
}

}  // namespace

bool network_fd(int fd) {
  struct statfs st {};
  if (fstatfs(fd, &st) != 0) return false;
  for (std::uint64_t m : kNetworkMagic)
    if (std::uint64_t(st.f_type) == m) return true;
  return false;
}

ShareInfo share_of_fd(int fd) {
  struct statfs st {};
  if (fstatfs(fd, &st) != 0) return {};
  char link[64], real[PATH_MAX];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, real, sizeof real - 1);
  return info(std::uint64_t(st.f_type), n > 0 ? std::string(real, std::size_t(n)) : std::string());
}

ShareInfo share_of(const std::string& path) {
  struct statfs st {};
  if (statfs(path.c_str(), &st) != 0) return {};
  char* real = realpath(path.c_str(), nullptr);
  std::string r = real ? real : "";
  std::free(real);
  return info(std::uint64_t(st.f_type), r);
}

}  // namespace store
