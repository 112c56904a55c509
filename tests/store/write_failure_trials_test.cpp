// Write-failure trials: each change of a file (ADD into a free slot and at the end, add_all, PUT, PUT of a
// longer memo, change_each, DELETE, BUILD, PACK) is run once to count its writes and reads, then once for every write it makes with that
// write failing (ENOSPC, EIO, or written part way and then ENOSPC). After each failure:
//   - the operation reports the file system error, never success;
//   - the station goes on (the file reads as before, a further ADD is done) or closes at once;
//   - opened again, the file holds exactly the records it held before the operation, every field and memo
//     byte for byte, and the integrity check finds nothing.
// Two variants: the disk fills up at each write (every write needing room fails from there on), and each
// read fails; there the operation may also get through, and then leaves the file exactly as after it.
// The trials run on a file with a memo (INVHEAD) and one without (CUSTOMER). TAMARIND_WRITE_TRIALS=short
// tries one kind of failure per write position (and every third position of the variants) instead of all.
#include <cinttypes>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <gtest/gtest.h>

#include "store/check.h"
#include "store/dict.h"
#include "store/io.h"
#include "store/stop.h"
#include "tests/support/tempdir.h"

using namespace store;
using testing_support::read_file;
using testing_support::TempDataDir;
using testing_support::write_file;

namespace {

struct TrialFile {
  const char* name;
  File& file;
  int unique_key;
  void (*set_no)(int no);
  int (*no_of)();
};

const TrialFile kInvoices{"Invoices", INVHEAD, INV::k_KEY3,
                          [](int no) {
                            INV::INVNUMB = Decimal(no);
                            INV::NEGINV = Decimal(-no);
                          },
                          [] { return int(INV::INVNUMB.scaled()); }};
const TrialFile kCustomers{"Customers", CUSTOMER, CUS::k_KEY1,
                           [](int no) { CUS::CODE = "W" + std::to_string(no); },
                           [] { return std::atoi(CUS::CODE.trimmed().c_str() + 1); }};

struct Image {
  std::vector<unsigned char> rec;
  std::string memo;
  bool operator==(const Image&) const = default;
};
using Model = std::map<int, Image>;

// Record `no` as version `v` writes it: letters from (no, v) in every text field, the other fields clear,
// then the key fields; a memo of a length that varies with both (blank for some), `memo_blocks` blocks long
// when given.
Image image(const TrialFile& t, int no, int v, int memo_blocks = -1) {
  File& f = t.file;
  std::uint32_t h = std::uint32_t(no) * 2654435761u ^ std::uint32_t(v) * 40503u;
  CLEAR_RECORD(f);
  for (const auto& fd : f.def.fields)
    if (fd.type == FieldType::String)
      for (std::size_t i = 0; i < fd.length; ++i) {
        h = h * 1103515245u + 12345u;
        f.record[fd.offset + i] = std::uint8_t('A' + (h >> 16) % 26);
      }
  t.set_no(no);
  Image im{{f.record, f.record + (f.def.record_length - kRecordHeader)}, {}};
  if (f.memo) {
    std::size_t len = memo_blocks >= 0 ? std::size_t(memo_blocks) * 252 : (no + v) % 5 == 0 ? 0 : (h >> 8) % 740;
    im.memo.assign(f.def.memo_length, ' ');
    for (std::size_t i = 0; i < std::min<std::size_t>(len, f.def.memo_length); ++i) im.memo[i] = char('a' + (no + v + i) % 26);
    std::memcpy(f.memo, im.memo.data(), im.memo.size());
  }
  return im;
}

Image buffer(const TrialFile& t) {
  const File& f = t.file;
  Image im{{f.record, f.record + (f.def.record_length - kRecordHeader)}, {}};
  if (f.memo) im.memo.assign(f.memo, f.def.memo_length);
  return im;
}

// The file's records as this station reads them now: a scan by record number, each record found again by
// its unique key; "" when they are exactly `model`.
std::string differs(const TrialFile& t, const Model& model) {
  File& f = t.file;
  Model seen;
  for (std::int32_t n = 1; n <= 64; ++n) {
    GET(f, n);
    if (ERROR_CODE() == 35) continue;
    if (ERROR_CODE()) return "GET " + std::to_string(n) + " gave " + std::to_string(ERROR_CODE());
    if (!seen.emplace(t.no_of(), buffer(t)).second) return "record " + std::to_string(t.no_of()) + " twice";
  }
  if (seen.size() != model.size()) return std::to_string(seen.size()) + " records, not " + std::to_string(model.size());
  for (const auto& [no, im] : model) {
    auto it = seen.find(no);
    if (it == seen.end()) return "record " + std::to_string(no) + " lost";
    if (!(it->second == im))
      return "record " + std::to_string(no) + (it->second.rec == im.rec ? ": memo differs" : ": record differs");
    CLEAR_RECORD(f);
    t.set_no(no);
    GET(f, Key{f, t.unique_key});
    if (ERROR_CODE() || !(buffer(t) == im)) return "record " + std::to_string(no) + " not found by its key";
  }
  return "";
}

std::string findings(const File& f) {
  std::string all;
  for (const auto& s : check_file(f.def).findings) all += s + "\n";
  return all;
}

// ---- the fixture: 24 records with their memos; with holes, records 4, 9 and 17 deleted ----
using Files = std::map<std::string, std::string>;

Files fixture(const TrialFile& t, bool holes, Model& model) {
  File& f = t.file;
  CREATE(f);
  CLOSE(f);
  SHARE(f);
  model.clear();
  for (int no = 1; no <= 24; ++no) {
    Image im = image(t, no, 0);
    ADD(f);
    EXPECT_EQ(ERROR_CODE(), 0);
    model[no] = im;
  }
  if (holes)
    for (int no : {4, 17, 9}) {
      CLEAR_RECORD(f);
      t.set_no(no);
      GET(f, Key{f, t.unique_key});
      DELETE(f);
      EXPECT_EQ(ERROR_CODE(), 0);
      model.erase(no);
    }
  CLOSE(f);
  Files files;
  for (const auto& e : std::filesystem::directory_iterator("."))
    files[e.path().filename().string()] = read_file(e.path().filename().string());
  return files;
}

void restore(const Files& files) {
  for (const auto& e : std::filesystem::directory_iterator(".")) std::filesystem::remove(e.path());
  for (const auto& [name, bytes] : files) write_file(name, bytes);
}

// ---- the operations tried ----
struct Operation {
  const char* name;
  bool holes;       // runs on the fixture with deleted records
  bool memo_only;   // only for a file with a memo
  // Readies the buffer (or the file) and returns the change to make; the model after it is set in `after`.
  std::function<void()> (*prepare)(const TrialFile& t, Model& after);
};

void find(const TrialFile& t, int no) {
  CLEAR_RECORD(t.file);
  t.set_no(no);
  GET(t.file, Key{t.file, t.unique_key});
  ASSERT_EQ(ERROR_CODE(), 0);
}

const Operation kOperations[] = {
    {"ADD into a free slot", true, false,
     [](const TrialFile& t, Model& after) -> std::function<void()> {
       after[100] = image(t, 100, 1);
       return [&t] { ADD(t.file); };
     }},
    {"ADD at the end", false, false,
     [](const TrialFile& t, Model& after) -> std::function<void()> {
       after[100] = image(t, 100, 1);
       return [&t] { ADD(t.file); };
     }},
    {"add_all of three records", false, false,
     [](const TrialFile& t, Model& after) -> std::function<void()> {
       std::vector<std::vector<unsigned char>> batch;
       for (int no = 100; no < 103; ++no) {
         Image im = image(t, no, 1);
         if (t.file.memo) im.memo.assign(im.memo.size(), ' ');  // add_all writes no memo
         batch.push_back(im.rec);
         after[no] = im;
       }
       return [&t, batch] { add_all(t.file, batch); };
     }},
    {"PUT", true, false,
     [](const TrialFile& t, Model& after) -> std::function<void()> {
       find(t, 5);
       after[5] = image(t, 5, 1);
       return [&t] { PUT(t.file); };
     }},
    {"PUT of a longer memo", true, true,
     [](const TrialFile& t, Model& after) -> std::function<void()> {
       find(t, 6);
       after[6] = image(t, 6, 0, 3);
       return [&t] { PUT(t.file); };
     }},
    {"change_each of three records", true, false,
     [](const TrialFile& t, Model& after) -> std::function<void()> {
       std::vector<std::int32_t> recnos;
       std::map<std::int32_t, std::vector<unsigned char>> images;
       for (int no : {5, 8, 11}) {
         find(t, no);
         recnos.push_back(POINTER(t.file));
         Image im = image(t, no, 1);
         im.memo = after[no].memo;  // change_each leaves the memo as it is
         images[recnos.back()] = im.rec;
         after[no] = im;
       }
       return [&t, recnos, images] {
         change_each(t.file, recnos, 0, std::chrono::hours(1), true, [&](std::int32_t n) {
           std::memcpy(t.file.record, images.at(n).data(), images.at(n).size());
           return true;
         });
       };
     }},
    {"DELETE", true, false,
     [](const TrialFile& t, Model& after) -> std::function<void()> {
       find(t, 7);
       after.erase(7);
       return [&t] { DELETE(t.file); };
     }},
    {"BUILD", true, false, [](const TrialFile& t, Model&) -> std::function<void()> { return [&t] { BUILD(t.file); }; }},
    {"PACK", true, false, [](const TrialFile& t, Model&) -> std::function<void()> { return [&t] { PACK(t.file); }; }},
};

std::vector<std::string> g_stops;
void record_stop(const std::string& m) { g_stops.push_back(m); }

bool short_run() {
  const char* env = std::getenv("TAMARIND_WRITE_TRIALS");
  return env && std::string(env) == "short";
}

// One trial: the operation run on a fresh copy of the fixture with `arm` making the disk fail first. When
// `may_succeed`, an operation that gets through reports 0 and leaves `after`; else, and whenever it fails,
// it reports 90 and the file is as `before`, read by the station going on (`go_on`) or opened again.
void trial(const TrialFile& t, const Operation& op, const Files& files, const Model& before, const Model& after,
           const std::function<void()>& arm, bool may_succeed, bool go_on, const std::string& where,
           bool* succeeded = nullptr, bool read_on = false) {
  File& f = t.file;
  restore(files);
  SHARE(f);
  ASSERT_EQ(ERROR_CODE(), 0) << where;
  Model unused = before;
  auto run = op.prepare(t, unused);
  g_stops.clear();
  arm();
  run();
  const int code = ERROR_CODE();
  if (succeeded) *succeeded = code == 0;
  Model now = code == 0 && may_succeed ? after : before;
  if (code != 0 || !may_succeed) {
    EXPECT_EQ(code, err::kSystem) << where;
    ASSERT_EQ(g_stops.size(), 1u) << where;
    EXPECT_NE(g_stops[0].find("FILE SYSTEM ERROR"), std::string::npos) << where << ": " << g_stops[0];
  }
  if (read_on) {
    // The disk as it is still: the station reads the file.
    ASSERT_EQ(differs(t, now), "") << where << ", read by the station before there is room again";
  }
  if (go_on) {
    // The station goes on: the file reads as before, and the next change is done.
    io::clear_faults();
    if (f.mode() == OpenMode::Closed) SHARE(f);
    ASSERT_EQ(differs(t, now), "") << where << ", read by the station";
    now[200] = image(t, 200, 2);
    ADD(f);
    ASSERT_EQ(ERROR_CODE(), 0) << where << ", the next ADD";
  }
  g_stops.clear();
  if (f.mode() != OpenMode::Closed) CLOSE(f);
  io::clear_faults();
  EXPECT_TRUE(g_stops.empty()) << where << ": " << g_stops[0];
  SHARE(f);
  ASSERT_EQ(ERROR_CODE(), 0) << where << ", opened again";
  ASSERT_EQ(differs(t, now), "") << where << ", opened again";
  CLOSE(f);
  ASSERT_EQ(findings(f), "") << where;
}

// Runs `each(op, files, before, after, positions)` for every operation on `t`, after a run without failure
// that counts the operation's writes.
template <typename Each>
void for_each_operation(const TrialFile& t, Each&& each) {
  File& f = t.file;
  for (bool holes : {false, true}) {
    Model before;
    const Files files = fixture(t, holes, before);
    for (const Operation& op : kOperations) {
      if (op.holes != holes || (op.memo_only && !f.memo)) continue;
      restore(files);
      SHARE(f);
      Model after = before;
      auto change = op.prepare(t, after);
      const std::uint64_t w0 = io::writes(), r0 = io::reads();
      change();
      const std::uint64_t positions = io::writes() - w0, reads = io::reads() - r0;
      ASSERT_EQ(ERROR_CODE(), 0) << op.name;
      ASSERT_EQ(differs(t, after), "") << op.name;
      CLOSE(f);
      ASSERT_GT(positions, 0u) << op.name;
      each(op, files, before, after, positions, reads);
      if (testing::Test::HasFatalFailure()) return;
    }
  }
}

class WriteFails : public testing::TestWithParam<const TrialFile*> {
 protected:
  void SetUp() override { set_stop_handler(record_stop); }
  void TearDown() override {
    io::clear_faults();
    set_stop_handler(nullptr);
  }
  TempDataDir dir;
};

TEST_P(WriteFails, AtEveryWriteTheOperationReportsItAndTheFileIsAsBefore) {
  const TrialFile& t = *GetParam();
  constexpr io::Fault kKinds[] = {io::Fault::NoSpace, io::Fault::IoError, io::Fault::Short};
  const char* kKindNames[] = {"ENOSPC", "EIO", "short"};
  std::size_t trials = 0;
  for_each_operation(t, [&](const Operation& op, const Files& files, const Model& before, const Model& after,
                            std::uint64_t positions, std::uint64_t) {
    for (std::uint64_t at = 1; at <= positions; ++at)
      for (int k = 0; k < 3; ++k) {
        if (short_run() && k != int(at % 3)) continue;
        ++trials;
        const std::string where = std::string(op.name) + ", write " + std::to_string(at) + " of " +
                                  std::to_string(positions) + ", " + kKindNames[k];
        trial(t, op, files, before, after, [&] { io::fail_write(at, kKinds[k]); }, false, (at + std::uint64_t(k)) % 2 == 0,
              where);
        if (HasFatalFailure()) return;
      }
  });
  std::printf("%s: %zu write failures tried\n", t.name, trials);
}

// The disk fills up at each write of the operation: every write from there on that needs room fails. The
// operation either needs none (and is done) or reports the failure and takes itself back: the station reads
// the file as before while the disk is still full, and so does the next open once there is room again.
TEST_P(WriteFails, WhenTheDiskFillsUpTheOperationIsDoneOrTakenBack) {
  const TrialFile& t = *GetParam();
  std::size_t trials = 0, done = 0;
  for_each_operation(t, [&](const Operation& op, const Files& files, const Model& before, const Model& after,
                            std::uint64_t positions, std::uint64_t) {
    for (std::uint64_t at = 1; at <= positions; ++at) {
      if (short_run() && at % 3 != 1) continue;
      ++trials;
      const std::string where = std::string(op.name) + ", disk full from write " + std::to_string(at);
      bool ok = false;
      trial(t, op, files, before, after, [&] { io::fill_disk(at); }, true, false, where, &ok, true);
      done += ok;
      if (HasFatalFailure()) return;
    }
  });
  std::printf("%s: %zu full disks tried, %zu operations done in spite of them\n", t.name, trials, done);
}

// A read that fails (EIO, or part of it read) in the middle of an operation: the operation is done (a read
// of the key files that failed is made again after rebuilding them) or reports the failure and leaves the
// file as before.
TEST_P(WriteFails, WhenAReadFailsTheOperationIsDoneOrReportsIt) {
  const TrialFile& t = *GetParam();
  std::size_t trials = 0;
  for_each_operation(t, [&](const Operation& op, const Files& files, const Model& before, const Model& after,
                            std::uint64_t, std::uint64_t reads) {
    for (std::uint64_t at = 1; at <= reads; ++at) {
      if (short_run() && at % 3 != 1) continue;
      ++trials;
      const io::Fault kind = at % 2 ? io::Fault::IoError : io::Fault::Short;
      const std::string where = std::string(op.name) + ", read " + std::to_string(at) + " of " + std::to_string(reads);
      trial(t, op, files, before, after, [&] { io::fail_read(at, kind); }, true, at % 4 == 0, where);
      if (HasFatalFailure()) return;
    }
  });
  std::printf("%s: %zu read failures tried\n", t.name, trials);
}

INSTANTIATE_TEST_SUITE_P(WriteFailureTrials, WriteFails, testing::Values(&kInvoices, &kCustomers),
                         [](const testing::TestParamInfo<const TrialFile*>& p) { return std::string(p.param->name); });

}  // namespace
