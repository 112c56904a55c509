#pragma once
// What a data directory is on. Stations on one machine share its page cache, so what one wrote the next
// reads, locks or not. Stations on several machines share a directory through a network or FUSE file
// system (NFS, SMB, GlusterFS, ...), where each machine keeps caches of its own; there nothing read before a
// lock may be trusted after it, and the share's own settings must turn off the caches that outlive a lock
// (`tamarind share-check` tells whether they do).
#include <string>

namespace store {

enum class ShareKind { Local, Network };

struct ShareInfo {
  ShareKind kind = ShareKind::Local;
  std::string fs;  // the file system's type as the kernel names it: "ext4", "nfs4", "fuse.glusterfs", ...
};

// The file system the open file `fd`, or the file or directory `path`, is on (statfs, with the type's name from
// the mount table). A file system that cannot be told counts as local.
ShareInfo share_of_fd(int fd);
ShareInfo share_of(const std::string& path);
// Only whether the open file is on a network or FUSE file system: one fstatfs, for the store's opens.
bool network_fd(int fd);

}  // namespace store
