// PACK: the file written anew without its deleted records, under temporary names (NAME.T00, NAME.M00) that
// take the real names by rename, and the finishing of a pack cut off between the two renames.
//
// Invariants: until the data file's rename the old files are untouched, so a pack that fails before it
// leaves the file as it was; after it, the new data file reads as a change cut off (counter odd) until its
// key files are built, and the station's open moves to it on the same descriptor, so that nothing is
// written to the old file again.
#include "store/file_detail.h"

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

#include "store/bytes.h"

namespace store {
using namespace detail;

namespace detail {
// A pack that was cut off: before its renames the temporary files are dropped; between the data file's
// rename and the memo file's, the memo file's is finished. Called with the mode lock held, so no station is
// packing now. False when the memo file could not be named: the data file must then not be used with the
// old one.
bool finish_pack(const FileState& f) {
  const std::string tmp = sibling(f.def.name, ".T00"), mtmp = sibling(f.def.name, ".M00");
  if (::access(tmp.c_str(), F_OK) == 0) {
    ::unlink(tmp.c_str());
    ::unlink(mtmp.c_str());
  } else if (has_memo(f) && ::access(mtmp.c_str(), F_OK) == 0) {
    return rename_file(mtmp, memo_path(f));
  }
  return true;
}
}  // namespace detail

namespace {
// Writes the live records of f (f.header_) in record-number order to the new data file tfd from the data
// offset on, each with its memo copied to tm: read and written in large runs. `out` counts them. False on a
// failed read or write.
bool copy_live(FileState& f, int tfd, const MemoFile& tm, std::uint32_t& out) {
  const Header& h = f.header_;
  bool ok = true;
  std::vector<char> text(f.def.memo_length);
  const std::uint32_t run = std::max<std::uint32_t>(1, (1u << 20) / h.record_length);
  std::vector<unsigned char> in, packed;
  for (std::uint32_t n0 = 1; ok && n0 <= h.slots; n0 += run) {
    std::uint32_t cnt = std::min(run, h.slots - n0 + 1);
    in.resize(std::size_t(cnt) * h.record_length);
    if (!read_at(f.fd_, in.data(), in.size(), record_offset(h, n0))) {
      ok = false;
      break;
    }
    packed.clear();
    for (std::uint32_t i = 0; ok && i < cnt; ++i) {
      unsigned char* raw = in.data() + std::size_t(i) * h.record_length;
      if (raw[0] & kStDeleted) continue;
      raw[0] &= ~kStHeld;
      std::uint32_t first = 0;
      if (has_memo(f)) {
        // A chain that loops or leaves the file goes as a blank memo; a read the disk refuses stops the pack.
        const int m = f.memo_file_.read(get32(raw + 1), text.data(), text.size());
        if (m == err::kSystem) ok = false;
        if (m) std::fill(text.begin(), text.end(), ' ');
        if (tm.write(text.data(), text.size(), first)) ok = false;
      }
      put32(raw + 1, first);
      packed.insert(packed.end(), raw, raw + h.record_length);
    }
    ok = ok && write_at(tfd, packed.data(), packed.size(), h.data_offset + std::uint64_t(out) * h.record_length);
    out += std::uint32_t(packed.size() / h.record_length);
  }
  return ok;
}

// Points this station's open at the new data file tfd, on the same descriptor number (the caller's
// structural lock is released through it), and at the memo file at memo_name. That lets go of the old file
// and its locks, and a station waiting for them finds the old file replaced and opens the new one. The
// key files are closed, for the rebuild to open anew.
bool move_open(FileState& f, int tfd, const std::string& memo_name) {
  close_keys(f);
  if (f.memo_file_.fd >= 0) ::close(f.memo_file_.fd);
  f.memo_file_.fd = -1;
  if (::dup3(tfd, f.fd_, O_CLOEXEC) < 0) {
    ::close(tfd);
    return false;
  }
  ::close(tfd);
  if (has_memo(f)) {
    f.memo_file_.fd = ::open(memo_name.c_str(), O_RDWR | O_CLOEXEC);
    if (f.memo_file_.fd < 0) return false;
  }
  f.held_ = 0;
  f.current_ = 0;
  return true;
}
}  // namespace

void PACK(File& file) {
  FileState& f = state(file);
  set_error(0);
  int r = exclusively(f, [&]() -> int {
    if (!read_header(f)) return err::kSystem;
    Header h = f.header_;
    std::string tmp = sibling(f.def.name, ".T00"), mtmp = sibling(f.def.name, ".M00");
    int tfd = ::open(tmp.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (tfd < 0) return err::kSystem;
    // The new file is this station's alone before it takes the data file's name: a station that opens the
    // name after the rename finds it taken, as it found the old one.
    if (!lock::try_lock(tfd, lock::kModeByte, Kind::Write) || !lock::try_lock(tfd, lock::kStructByte, Kind::Write)) {
      ::close(tfd);
      ::unlink(tmp.c_str());
      return err::kSystem;
    }
    MemoFile tm;
    if (has_memo(f)) {
      tm.fd = ::open(mtmp.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
      if (tm.fd < 0 || !tm.create()) {
        ::close(tfd);
        if (tm.fd >= 0) ::close(tm.fd);
        ::unlink(tmp.c_str());
        ::unlink(mtmp.c_str());
        return err::kSystem;
      }
    }
    std::vector<unsigned char> desc(h.data_offset);
    std::uint32_t out = 0;
    bool ok = read_at(f.fd_, desc.data(), desc.size(), 0) && copy_live(f, tfd, tm, out);
    Header nh = h;
    nh.slots = out;
    nh.deleted = 0;
    nh.first_free = 0;
    nh.first_live = out ? 1 : 0;
    nh.last_live = out;
    nh.counter = (h.counter | 1) + 2;  // odd: until the keys are rebuilt below, the file reads as cut off
    stamp_time(nh);
    nh.encode(desc.data());
    ok = ok && write_at(tfd, desc.data(), desc.size(), 0);
    if (tm.fd >= 0) ::close(tm.fd);
    // The data file first, then the memo file; opening finishes a pack cut off between the two.
    if (!ok || !rename_file(tmp, f.path())) {
      ::close(tfd);
      ::unlink(tmp.c_str());
      ::unlink(mtmp.c_str());
      return err::kSystem;
    }
    // A memo file that cannot take its name is used under its temporary one: the pack is done, and the
    // next open finishes it. It still reports the failure.
    const bool memo_named = !has_memo(f) || rename_file(mtmp, memo_path(f));
    // From here the new file is the data file, held through tfd.
    if (!move_open(f, tfd, memo_named ? memo_path(f) : mtmp)) return err::kSystem;
    // The key blocks' versions belonged to the old file: made anew for this one (no station but this one has
    // them mapped now), or gone when this station has not.
    if (!f.side_.remake(f.fd_)) ::unlink(side_path(f).c_str());
    // The lock that says this station's holds go unmarked was on the old file: it goes on the new one,
    // before the other stations can open it.
    if (f.mode_ == OpenMode::Shared && holds_unmarked(f)) lock::try_lock(f.fd_, lock::kBlindByte, Kind::Read);
    if (f.map_.base) map_head(f);  // the page mapped was the old file's
    const int r = rebuild(f);
    return r ? r : memo_named ? 0 : err::kSystem;
  });
  report("ERROR IN PACK", f, r, {});
}
}  // namespace store
