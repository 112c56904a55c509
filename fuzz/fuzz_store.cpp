// A libFuzzer target for the readers of the three file kinds: the input is a data file, key files and a memo
// file of one of the thirteen record files (any of them may be given, the others are taken from a sound set the
// program made), which are opened and read through every key forwards and backwards, by key and by record
// number, with the memos. A file that opens as needing its keys rebuilt is rebuilt first, as start-up does.
//
// Input: one byte choosing the record file, then chunks of [tag][2-byte little-endian length][bytes], tag 'D'
// the data file, 'M' the memo file, '1'..'9' key file n. A chunk of length 0xFFFF stands for a file that is
// missing.
//
// With TAMARIND_FUZZ_SEEDS=DIR set, the program writes its seed inputs into DIR and ends: for each record file
// the whole set the program makes, and each of its files alone.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "store/dict.h"
#include "store/file_detail.h"
#include "store/stop.h"

namespace {

using namespace store;

constexpr std::uint16_t kMissing = 0xFFFF;
constexpr int kStepLimit = 20000;  // more NEXTs than any input this size can hold records

// The files of one record file as the program makes them: name -> contents.
using FileSet = std::map<std::string, std::string>;
std::vector<FileSet> g_sound;  // per record file, in all_files() order

std::string slurp(const std::string& name) {
  std::string s;
  FILE* fp = std::fopen(name.c_str(), "rb");
  if (!fp) return s;
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0) s.append(buf, n);
  std::fclose(fp);
  return s;
}

void spill(const std::string& name, const std::string& bytes) {
  int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) std::abort();
  if (!bytes.empty() && ::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) std::abort();
  ::close(fd);
}

std::vector<std::string> names_of(const File& f) {
  std::vector<std::string> n{std::string(f.def.name)};
  for (std::size_t k = 0; k < f.def.keys.size(); ++k) n.push_back(sibling(f.def.name, key_extension(int(k) + 1)));
  if (f.def.memo_length) n.push_back(sibling(f.def.name, ".MEM"));
  return n;
}

void remove_all_files() {
  for (File* f : all_files())
    for (const auto& n : names_of(*f)) ::unlink(n.c_str());
}

// Records with every byte set, a deleted one (a free chain), memos of none, one and three blocks.
void make_records(File& f, int count) {
  std::uint32_t h = 2166136261u;
  for (int i = 0; i < count; ++i) {
    CLEAR_RECORD(f);
    for (std::size_t b = 0; b < f.def.record_length - kRecordHeader; ++b) {
      h = (h ^ std::uint32_t(i * 131 + int(b))) * 16777619u;
      f.record[b] = std::uint8_t('0' + h % 43);  // digits, letters and some punctuation
    }
    if (f.memo) {
      std::size_t n = i % 3 == 0 ? 0 : i % 3 == 1 ? 40 : f.def.memo_length;
      std::memset(f.memo, ' ', f.def.memo_length);
      for (std::size_t c = 0; c < n; ++c) f.memo[c] = char('a' + (c + std::size_t(i)) % 26);
    }
    ADD(f);
    if (ERROR_CODE() == 0 && i % 4 == 2) DELETE(f);
  }
}

FileSet make_set(File& f, int count) {
  remove_all_files();
  CREATE(f);
  CLOSE(f);
  SHARE(f);
  make_records(f, count);
  CLOSE(f);
  FileSet s;
  for (const auto& n : names_of(f)) s[n] = slurp(n);
  return s;
}

std::string chunk(char tag, const std::string& bytes) {
  std::string c(1, tag);
  c += char(bytes.size() & 0xFF);
  c += char(bytes.size() >> 8);
  return c + bytes;
}

char tag_of(const File& f, const std::string& name) {
  if (name == f.def.name) return 'D';
  if (name.size() > 4 && name.substr(name.size() - 4) == ".MEM") return 'M';
  return char('0' + std::atoi(name.c_str() + name.size() - 2));
}

void write_seeds(const char* dir) {
  std::filesystem::create_directories(dir);
  int n = 0;
  auto put = [&](const std::string& input) { spill(std::string(dir) + "/seed-" + std::to_string(n++), input); };
  for (std::size_t i = 0; i < all_files().size(); ++i) {
    File& f = *all_files()[i];
    for (int count : {6, 120}) {
      FileSet s = make_set(f, count);
      std::string whole(1, char(i));
      for (const auto& [name, bytes] : s) {
        if (bytes.size() >= kMissing) continue;  // too large for a chunk: taken from the sound set instead
        whole += chunk(tag_of(f, name), bytes);
        put(std::string(1, char(i)) + chunk(tag_of(f, name), bytes));
      }
      put(whole);
    }
  }
}

void quiet_stop(const std::string&) {}

// Reads everything there is to read through every key and by record number.
void read_everything(File& f) {
  for (int k = 0; k < int(f.def.keys.size()); ++k) {
    Key key{f, k};
    SET(key);
    (void)EOF_(f);
    for (int s = 0; s < kStepLimit; ++s) {
      NEXT(f);
      if (ERROR_CODE()) break;
      if (s == 0) (void)EOF_(f);
      if (s % 16 == 0) GET(f, key);  // the record read is found again through its key
    }
    CLEAR_RECORD(f, 1);
    SET(key, key);
    (void)BOF_(f);
    for (int s = 0; s < kStepLimit; ++s) {
      PREVIOUS(f);
      if (ERROR_CODE()) break;
      if (s == 0) (void)BOF_(f);
      if (s % 16 == 0) {
        SET(key, key, POINTER(f));  // and the sequence starts again at it
        NEXT(f);
        if (ERROR_CODE()) break;
        PREVIOUS(f);
        if (ERROR_CODE()) break;
      }
    }
    SET(key);
    SKIP(f, 3);
    SKIP(f, -2);
    NEXT(f);
    (void)DUPLICATE(key);
  }
  for (std::int32_t n = 0; n <= std::int32_t(detail::state(f).header_.slots) + 1 && n < kStepLimit; ++n) GET(f, n);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  set_stop_handler(quiet_stop);
  // the smallest block cache: files here are small
  for (File* f : all_files()) detail::state(*f).key_cache_bytes_ = 1;
  char tmpl[] = "/dev/shm/tamarind-fuzz-XXXXXX";
  char tmpl2[] = "/tmp/tamarind-fuzz-XXXXXX";
  const char* dir = mkdtemp(tmpl);
  if (!dir) dir = mkdtemp(tmpl2);
  if (!dir) std::abort();
  const std::string where = std::filesystem::current_path();
  const char* seeds = std::getenv("TAMARIND_FUZZ_SEEDS");
  std::string seed_dir = seeds ? (seeds[0] == '/' ? std::string(seeds) : where + "/" + seeds) : "";
  if (chdir(dir) != 0) std::abort();
  if (!seed_dir.empty()) {
    write_seeds(seed_dir.c_str());
    std::filesystem::current_path(where);
    std::filesystem::remove_all(dir);
    std::exit(0);
  }
  for (File* f : all_files()) g_sound.push_back(make_set(*f, 6));
  remove_all_files();
  // The directory goes when the fuzzer ends (libFuzzer leaves through exit).
  static std::string to_remove = dir;
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(to_remove, ec);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t which = data[0] % all_files().size();
  File& f = *all_files()[which];
  FileSet files = g_sound[which];
  std::map<char, std::string> by_tag;
  for (const auto& [name, bytes] : files) by_tag[tag_of(f, name)] = name;
  for (std::size_t p = 1; p + 3 <= size;) {
    char tag = char(data[p]);
    std::uint16_t len = std::uint16_t(data[p + 1] | data[p + 2] << 8);
    p += 3;
    auto it = by_tag.find(tag);
    if (len == kMissing) {
      if (it != by_tag.end()) files.erase(it->second);
      continue;
    }
    std::size_t n = std::min<std::size_t>(len, size - p);
    if (it != by_tag.end()) files[it->second] = std::string(reinterpret_cast<const char*>(data + p), n);
    p += n;
  }
  for (const auto& n : names_of(f)) ::unlink(n.c_str());
  ::unlink(sibling(f.def.name, ".U00").c_str());  // no before-image from an earlier input
  for (const auto& [name, bytes] : files) spill(name, bytes);

  SHARE(f);
  if (ERROR_CODE() == err::kRebuild) {
    BUILD(f);
    if (f.mode() != OpenMode::Closed) CLOSE(f);
    SHARE(f);
  }
  if (ERROR_CODE() == 0) read_everything(f);
  if (f.mode() != OpenMode::Closed) CLOSE(f);
  return 0;
}
