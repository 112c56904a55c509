#pragma once
// Two mounts of one network share for the tests that run there: scripts/network_share.sh sets
// TAMARIND_SHARE_DIRS=DIR1:DIR2 (and TAMARIND_SHARE_SECONDS). A test gets a folder of its own on the share, as
// seen through each mount; without the variable it skips.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "store/dict.h"

namespace testing_support {

struct ShareDirs {
  std::string a, b;  // the folder through the first mount and through the second
};

inline std::optional<ShareDirs> share_dirs(const std::string& name) {
  const char* env = std::getenv("TAMARIND_SHARE_DIRS");
  if (!env) return std::nullopt;
  const std::string dirs = env;
  const std::size_t colon = dirs.find(':');
  if (colon == std::string::npos) return std::nullopt;
  const std::string sub = "/" + name + "-" + std::to_string(getpid());
  ShareDirs d{dirs.substr(0, colon) + sub, dirs.substr(colon + 1) + sub};
  if (mkdir(d.a.c_str(), 0755) != 0) return std::nullopt;
  for (int i = 0; i < 100 && !std::filesystem::is_directory(d.b); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return d;
}

inline int share_seconds(int otherwise) {
  const char* env = std::getenv("TAMARIND_SHARE_SECONDS");
  return env ? std::max(1, std::atoi(env)) : otherwise;
}

// Closes every file and makes `dir` the current directory (a station's first step on its mount).
inline void work_in(const std::string& dir) {
  for (auto* f : store::all_files())
    if (f->mode() != store::OpenMode::Closed) store::CLOSE(*f);
  if (chdir(dir.c_str()) != 0) std::abort();
}

}  // namespace testing_support
