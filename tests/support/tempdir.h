#pragma once
// A fresh data directory for one test: created, made current, and removed afterwards with every file closed.
#include <filesystem>
#include <string>
#include <unistd.h>

#include "store/dict.h"

namespace testing_support {

class TempDataDir {
 public:
  TempDataDir() {
    char tmpl[] = "/tmp/tamarind-test-XXXXXX";
    dir_ = mkdtemp(tmpl);
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  ~TempDataDir() {
    for (auto* f : store::all_files())
      if (f->mode() != store::OpenMode::Closed) store::CLOSE(*f);
    std::filesystem::current_path(old_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  const std::string& path() const { return dir_; }

 private:
  std::string dir_;
  std::filesystem::path old_;
};

inline std::string read_file(const std::string& name) {
  FILE* fp = std::fopen(name.c_str(), "rb");
  if (!fp) return {};
  std::string s;
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0) s.append(buf, n);
  std::fclose(fp);
  return s;
}

// A little-endian 32-bit value at `off` of a file image.
inline std::uint32_t u32(const std::string& s, std::size_t off) {
  return std::uint32_t(std::uint8_t(s[off])) | std::uint32_t(std::uint8_t(s[off + 1])) << 8 |
         std::uint32_t(std::uint8_t(s[off + 2])) << 16 | std::uint32_t(std::uint8_t(s[off + 3])) << 24;
}

inline void write_file(const std::string& name, const std::string& bytes) {
  FILE* fp = std::fopen(name.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), fp);
  std::fclose(fp);
}

}  // namespace testing_support
