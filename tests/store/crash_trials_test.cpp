// Kill -9 trials: a station changing a file (ADD, PUT and DELETE, with memos where the file has them) is killed
// at random moments while a second, live station goes on reading (sequences both ways, GETs) and writing the
// same file. After each kill:
//   - every change either station reported as done is in the file, every field and the memo byte for byte;
//   - the change in flight at the kill is all or nothing: the record is exactly as before it or as after it;
//   - the file holds no other record, and every key agrees with a scan of the data file;
//   - the live station saw no error and no record that is not exactly as some change wrote it.
// Each record carries, in a tag field, the change that wrote it, so any reader can make its whole image again.
// TAMARIND_CRASH_TRIALS sets the number of trials per file (default 200).
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstring>
#include <csignal>
#include <cstdio>
#include <map>
#include <optional>
#include <random>
#include <gtest/gtest.h>

#include "store/dict.h"
#include "store/file_detail.h"
#include "store/stop.h"
#include "tests/support/station.h"
#include "tests/support/tempdir.h"

using namespace store;
using testing_support::hear;
using testing_support::Station;
using testing_support::tell;
using testing_support::TempDataDir;

namespace {

// ---- the files the trials run on ----
struct TrialFile {
  const char* name;
  File& file;
  int unique_key;                  // the key a record is found by, on its number
  std::size_t tag_offset;          // 25 bytes of text in the record that hold the tag
  void (*set_no)(int no);          // puts a record number's key value into the buffer
  std::int64_t (*no_of)();         // reads it back
};

const TrialFile kInvoices{"Invoices", INVHEAD, INV::k_KEY3, 37,  // INV:PURORD and INV:SHPVIA
                          [](int no) {
                            INV::INVNUMB = Decimal(no);
                            INV::NEGINV = Decimal(-no);
                          },
                          [] { return INV::INVNUMB.scaled(); }};

const TrialFile kCustomers{"Customers", CUSTOMER, CUS::k_KEY1, 6,  // CUS:NAME
                           [](int no) {
                             char c[8];
                             std::snprintf(c, sizeof c, "N%05d", no % 100000);
                             CUS::CODE = c;
                           },
                           [] {
                             std::string c = CUS::CODE.trimmed();
                             return c.size() == 6 && c[0] == 'N' ? std::int64_t(std::atoi(c.c_str() + 1))
                                                                 : std::int64_t(-1);
                           }};

std::uint64_t mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// ---- changes: each is a function of (seed, index) alone ----
enum OpKind { kAdd, kPut, kDelete };
struct Op {
  OpKind kind;
  int no;
};
// A station's range of record numbers: the killed station works on 1..60, the live one on 101..140.
struct Range {
  int base, count;
};
constexpr Range kKilledRange{1, 60}, kLiveRange{101, 40};

Op op_of(std::uint64_t seed, std::uint32_t index, Range r) {
  std::uint64_t h = mix(seed * 0x100000001B3ull + index);
  return {OpKind(h % 3), r.base + int((h >> 8) % std::uint64_t(r.count))};
}

// The record and memo as stored.
struct Image {
  std::vector<unsigned char> rec;
  std::string memo;
  bool operator==(const Image&) const = default;
};

Image snapshot(const TrialFile& t) {
  const File& f = t.file;
  Image im;
  im.rec.assign(f.record, f.record + (f.def.record_length - kRecordHeader));
  if (f.memo) im.memo.assign(f.memo, f.def.memo_length);
  return im;
}

// Puts into the buffer the record that change (seed, index) writes for record number `no`: every byte from the
// change, then the key of the number and the tag.
void load_image(const TrialFile& t, std::uint64_t seed, std::uint32_t index, int no) {
  File& f = t.file;
  const std::size_t len = f.def.record_length - kRecordHeader;
  std::uint64_t h = mix(seed ^ (std::uint64_t(index) << 32));
  for (std::size_t i = 0; i < len; ++i) {
    if (i % 8 == 0) h = mix(h);
    f.record[i] = std::uint8_t(h >> (8 * (i % 8)));
  }
  t.set_no(no);
  char tag[26];
  std::snprintf(tag, sizeof tag, "%016" PRIx64 "%08" PRIx32 " ", seed, index);
  std::memcpy(f.record + t.tag_offset, tag, 25);
  if (f.memo) {
    h = mix(h);
    std::size_t n = h % 4 == 0 ? 0 : std::size_t((h >> 8) % (f.def.memo_length + 1));
    std::memset(f.memo, ' ', f.def.memo_length);
    for (std::size_t i = 0; i < n; ++i) f.memo[i] = char('A' + (mix(h + i) % 26));
  }
}

void restore(const TrialFile& t, const Image& im) {
  std::memcpy(t.file.record, im.rec.data(), im.rec.size());
  if (t.file.memo) std::memcpy(t.file.memo, im.memo.data(), im.memo.size());
}

// The image change (seed, index) writes for record `no`; the buffer is left as it was.
Image image_of(const TrialFile& t, std::uint64_t seed, std::uint32_t index, int no) {
  Image keep = snapshot(t);
  load_image(t, seed, index, no);
  Image im = snapshot(t);
  restore(t, keep);
  return im;
}

// Whether the record in the buffer is exactly as the change its tag names wrote it: "" when it is, else what
// is wrong.
std::string incomplete(const TrialFile& t, Range a, Range b) {
  const File& f = t.file;
  Image got = snapshot(t);
  std::string tag(reinterpret_cast<const char*>(f.record + t.tag_offset), 24);
  std::uint64_t seed = 0;
  std::uint32_t index = 0;
  if (std::sscanf(tag.c_str(), "%16" SCNx64 "%8" SCNx32, &seed, &index) != 2) return "no tag: " + tag;
  std::int64_t no = t.no_of();
  auto in = [no](Range r) { return no >= r.base && no < r.base + r.count; };
  if (!in(a) && !in(b)) return "record number " + std::to_string(no) + " in no range";
  Image want = image_of(t, seed, index, int(no));
  if (!(got == want)) return "record " + std::to_string(no) + " is not as change " + tag + " wrote it";
  return "";
}

// Runs change (seed, index): the result code (0 done, 40 already there, 35 not there to change).
int run_op(const TrialFile& t, std::uint64_t seed, std::uint32_t index, Range r) {
  File& f = t.file;
  Op op = op_of(seed, index, r);
  CLEAR_RECORD(f);
  t.set_no(op.no);
  if (op.kind == kAdd) {
    load_image(t, seed, index, op.no);
    ADD(f);
    return ERROR_CODE();
  }
  GET(f, Key{f, t.unique_key});
  if (ERROR_CODE()) return ERROR_CODE();
  if (op.kind == kPut) {
    load_image(t, seed, index, op.no);
    PUT(f);
  } else {
    DELETE(f);
  }
  return ERROR_CODE();
}

using Model = std::map<int, Image>;

// The code change (seed, index) must give on `model`, and the model after it when it was done.
int expected_code(const Model& m, const Op& op) {
  bool there = m.count(op.no) != 0;
  return op.kind == kAdd ? (there ? 40 : 0) : (there ? 0 : 35);
}
void apply(const TrialFile& t, Model& m, std::uint64_t seed, std::uint32_t index, Range r) {
  Op op = op_of(seed, index, r);
  if (expected_code(m, op) != 0) return;
  if (op.kind == kDelete)
    m.erase(op.no);
  else
    m[op.no] = image_of(t, seed, index, op.no);
}

// ---- messages between the stations and the test ----
// A station announces each change ('i' + 4-byte index) before it starts and reports it ('k' + code) when
// done. The live station answers 'p' (pause) with 'P' between two steps, and reports a fault with 'x' and a
// 120-byte text.
constexpr std::size_t kFaultText = 120;
int g_report_fd = -1;

void report_fault(const std::string& what) {
  char msg[1 + kFaultText] = {'x'};
  std::snprintf(msg + 1, kFaultText, "%s", what.c_str());
  (void)!write(g_report_fd, msg, sizeof msg);
}
void stop_reports_fault(const std::string& message) {
  report_fault("Program Stop: " + message);
  _exit(1);
}
void announce(int out, std::uint32_t index) {
  char m[5] = {'i'};
  std::memcpy(m + 1, &index, 4);
  (void)!write(out, m, sizeof m);
}
void done(int out, int code) {
  char m[2] = {'k', char(code)};
  (void)!write(out, m, sizeof m);
}

// Changes read from a station's pipe: the indexes and codes of those reported done, and the one announced
// but not reported (the change in flight when the station died).
struct Log {
  std::vector<std::pair<std::uint32_t, int>> done;
  std::optional<std::uint32_t> pending;
  bool paused = false;
  std::string fault;
};

// Reads messages from fd until EOF (the killed station) or until 'P' (the live one).
Log read_log(int fd, bool until_pause) {
  Log log;
  auto read_n = [fd](void* p, std::size_t n) {
    std::size_t got = 0;
    while (got < n) {
      ssize_t r = read(fd, static_cast<char*>(p) + got, n - got);
      if (r <= 0) return false;
      got += std::size_t(r);
    }
    return true;
  };
  for (;;) {
    char c;
    if (!read_n(&c, 1)) break;
    if (c == 'i') {
      std::uint32_t index;
      if (!read_n(&index, 4)) break;
      log.pending = index;
    } else if (c == 'k') {
      char code;
      if (!read_n(&code, 1)) break;
      if (log.pending) log.done.push_back({*log.pending, int(std::uint8_t(code))});
      log.pending.reset();
    } else if (c == 'P') {
      log.paused = true;
      if (until_pause) break;
    } else if (c == 'x') {
      char text[kFaultText] = {};
      read_n(text, sizeof text);
      log.fault.assign(text, strnlen(text, sizeof text));
      break;
    } else {
      log.fault = std::string("unknown message ") + c;
      break;
    }
  }
  return log;
}

// ---- the live station ----
struct Live {
  Live(const TrialFile& file, std::uint64_t s) : t(file), seed(s) {}
  const TrialFile& t;
  std::uint64_t seed;
  std::uint32_t index = 0;
  Model mine;
  std::mt19937 rng{7};

  // A record read: complete, and when it is one of this station's, exactly as this station last wrote it.
  std::string check_read(const char* how) {
    std::string bad = incomplete(t, kKilledRange, kLiveRange);
    if (!bad.empty()) return std::string(how) + ": " + bad;
    int no = int(t.no_of());
    if (no >= kLiveRange.base) {
      auto it = mine.find(no);
      if (it == mine.end()) return std::string(how) + ": found deleted record " + std::to_string(no);
      if (!(it->second == snapshot(t))) return std::string(how) + ": record " + std::to_string(no) + " changed";
    }
    return "";
  }

  std::string write_step(int out) {
    Op op = op_of(seed, index, kLiveRange);
    int want = expected_code(mine, op);
    announce(out, index);
    int code = run_op(t, seed, index, kLiveRange);
    done(out, code);
    if (code != want)
      return "change " + std::to_string(index) + " gave " + std::to_string(code) + ", not " + std::to_string(want);
    apply(t, mine, seed, index, kLiveRange);
    ++index;
    return "";
  }

  std::string get_step() {
    File& f = t.file;
    bool live = rng() % 2;
    Range r = live ? kLiveRange : kKilledRange;
    int no = r.base + int(rng() % unsigned(r.count));
    CLEAR_RECORD(f);
    t.set_no(no);
    GET(f, Key{f, t.unique_key});
    if (ERROR_CODE() == 35) return live && mine.count(no) ? "GET lost record " + std::to_string(no) : "";
    if (ERROR_CODE()) return "GET gave " + std::to_string(ERROR_CODE());
    if (t.no_of() != no) return "GET found the wrong record";
    return check_read("GET");
  }

  std::string sequence_step(bool forward) {
    File& f = t.file;
    Key k{f, t.unique_key};
    if (forward) {
      SET(k);
    } else {
      CLEAR_RECORD(f, 1);
      SET(k, k);
    }
    // A sequence moves along (key, record number): a record deleted and added again behind the point is met
    // again under a higher record number.
    std::pair<std::int64_t, std::int32_t> last{forward ? -1 : 1 << 30, 0};
    std::size_t mine_seen = 0;
    for (;;) {
      if (forward)
        NEXT(f);
      else
        PREVIOUS(f);
      if (ERROR_CODE() == 33) break;
      if (ERROR_CODE()) return std::string(forward ? "NEXT" : "PREVIOUS") + " gave " + std::to_string(ERROR_CODE());
      std::string bad = check_read(forward ? "NEXT" : "PREVIOUS");
      if (!bad.empty()) return bad;
      std::pair<std::int64_t, std::int32_t> at{t.no_of(), POINTER(f)};
      if (forward ? at <= last : at >= last) return "sequence out of order at " + std::to_string(at.first);
      last = at;
      mine_seen += at.first >= kLiveRange.base;
    }
    if (mine_seen != mine.size()) return "sequence passed by records of the live station";
    return "";
  }

  void run(int in, int out) {
    g_report_fd = out;
    set_stop_handler(stop_reports_fault);
    SHARE(t.file);
    if (ERROR_CODE()) return report_fault("SHARE gave " + std::to_string(ERROR_CODE()));
    for (char c; (c = hear(in)) == 'g';) {
      for (std::uint64_t step = 0;; ++step) {
        pollfd p{in, POLLIN, 0};
        if (poll(&p, 1, 0) > 0) {
          if (hear(in) != 'p') return;
          tell(out, 'P');
          break;
        }
        std::string bad = step % 4 < 2 ? write_step(out) : step % 4 == 2 ? get_step() : sequence_step(step % 8 == 3);
        if (!bad.empty()) return report_fault(bad);
      }
    }
  }
};

// ---- the test's own checks, with both stations still ----

// Every record of the model exactly, the change in flight all or nothing, nothing else in the file, and every
// key in step with a scan of the data file.
void verify(const TrialFile& t, Model& model, const std::optional<std::pair<std::uint64_t, std::uint32_t>>& pending,
            int trial) {
  File& f = t.file;
  Key unique{f, t.unique_key};
  if (pending) {
    Op op = op_of(pending->first, pending->second, kKilledRange);
    std::optional<Image> before, after;
    if (model.count(op.no)) before = model[op.no];
    Model next = model;
    apply(t, next, pending->first, pending->second, kKilledRange);
    if (next.count(op.no)) after = next[op.no];
    CLEAR_RECORD(f);
    t.set_no(op.no);
    GET(f, unique);
    std::optional<Image> now;
    if (ERROR_CODE() == 0) now = snapshot(t);
    ASSERT_TRUE(ERROR_CODE() == 0 || ERROR_CODE() == 35) << ERROR_CODE();
    auto part = [](const std::optional<Image>& a, const std::optional<Image>& b) {
      if (!a || !b) return std::string(a ? "absent only before" : b ? "absent only now" : "absent both");
      return std::string(a->rec == b->rec ? "record same" : "record differs") +
             (a->memo == b->memo ? ", memo same" : ", memo differs");
    };
    ASSERT_TRUE(now == before || now == after)
        << "trial " << trial << ": record " << op.no << " is neither as before nor as after the change cut off ("
        << "kind " << int(op.kind) << "; against before: " << part(now, before) << "; against after: "
        << part(now, after) << ")";
    if (now)
      model[op.no] = *now;
    else
      model.erase(op.no);
  }
  for (const auto& [no, img] : model) {
    CLEAR_RECORD(f);
    t.set_no(no);
    GET(f, unique);
    ASSERT_EQ(ERROR_CODE(), 0) << "trial " << trial << ": record " << no << " lost";
    ASSERT_TRUE(snapshot(t) == img) << "trial " << trial << ": record " << no << " differs";
  }
  // A scan by record number: exactly the model's records, each complete; what each key must hold.
  std::vector<std::vector<std::pair<std::vector<unsigned char>, std::uint32_t>>> expect(f.def.keys.size());
  std::size_t live = 0;
  for (std::int32_t n = 1; n <= std::int32_t(detail::state(f).header_.slots) + 5; ++n) {
    GET(f, n);
    if (ERROR_CODE() == 35) continue;
    ASSERT_EQ(ERROR_CODE(), 0);
    ASSERT_EQ(incomplete(t, kKilledRange, kLiveRange), "") << "trial " << trial << ", slot " << n;
    ASSERT_TRUE(model.count(int(t.no_of()))) << "trial " << trial << ": record " << t.no_of() << " came back";
    ++live;
    for (int k = 0; k < int(f.def.keys.size()); ++k)
      if (!key_blank(f, k, f.record)) expect[std::size_t(k)].push_back({key_value(f, k, f.record), std::uint32_t(n)});
  }
  ASSERT_EQ(live, model.size()) << "trial " << trial;
  for (int k = 0; k < int(f.def.keys.size()); ++k) {
    auto& e = expect[std::size_t(k)];
    std::sort(e.begin(), e.end());
    std::vector<std::pair<std::vector<unsigned char>, std::uint32_t>> got;
    Key key{f, k};
    SET(key);
    for (NEXT(f); ERROR_CODE() == 0; NEXT(f)) got.push_back({key_value(f, k, f.record), std::uint32_t(POINTER(f))});
    ASSERT_EQ(ERROR_CODE(), 33);
    ASSERT_EQ(got, e) << "trial " << trial << ", key " << k;
    ASSERT_EQ(detail::state(f).keys_[std::size_t(k)]->check(), "") << "trial " << trial << ", key " << k;
  }
  std::string h = testing_support::read_file(f.path());
  ASSERT_EQ(testing_support::u32(h, 5) - testing_support::u32(h, 9), model.size()) << "trial " << trial;
}

int trial_count() {
  const char* env = std::getenv("TAMARIND_CRASH_TRIALS");
  return env ? std::atoi(env) : 200;
}

// Where the stations work. On one directory by default; with TAMARIND_SHARE_DIRS=DIR1:DIR2 (two mounts of one
// network share) the killed station works through DIR1 and the live station and the checks through DIR2, each
// in a folder of the trial's own, and the trials run for TAMARIND_SHARE_SECONDS (default 60) instead of a count.
struct Places {
  std::string killed, live;  // empty: the test's own directory
  int seconds = 0;
};

std::optional<Places> share_places(const char* name) {
  const char* env = std::getenv("TAMARIND_SHARE_DIRS");
  if (!env || !std::strchr(env, ':')) return std::nullopt;
  const std::string dirs = env;
  const std::string sub = std::string("/trial-") + name + "-" + std::to_string(getpid());
  Places p{dirs.substr(0, dirs.find(':')) + sub, dirs.substr(dirs.find(':') + 1) + sub};
  const char* secs = std::getenv("TAMARIND_SHARE_SECONDS");
  p.seconds = secs ? std::atoi(secs) : 60;
  return p;
}

void enter(const std::string& dir) {
  if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(3);
}

void run_trials(const TrialFile& t, const Places& at) {
  File& f = t.file;
  std::signal(SIGPIPE, SIG_IGN);  // a station that died shows in its log, not by ending the test
  TempDataDir dir;
  if (!at.live.empty()) {
    ASSERT_EQ(mkdir(at.killed.c_str(), 0755), 0) << at.killed;
    enter(at.live);
  }
  CREATE(f);
  CLOSE(f);
  Model model;
  const std::uint64_t live_seed = 0x5EED0001;
  Station live([&t, &at, live_seed](int in, int out) {
    enter(at.live);
    Live(t, live_seed).run(in, out);
  });
  const char* seed_env = std::getenv("TAMARIND_CRASH_SEED");
  std::mt19937 rng(seed_env ? unsigned(std::atoi(seed_env)) : 777u);
  const int trials = at.seconds ? 1 << 30 : trial_count();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(at.seconds);
  int cut_off = 0, in_flight = 0, trial = 0;
  std::size_t killed_changes = 0, live_changes = 0;
  for (; trial < trials && (!at.seconds || std::chrono::steady_clock::now() < until); ++trial) {
    const std::uint64_t seed = rng();
    live.send('g');
    Station child([&t, &at, seed](int, int out) {
      enter(at.killed);
      SHARE(t.file);
      if (ERROR_CODE()) return;
      for (std::uint32_t index = 0;; ++index) {
        announce(out, index);
        done(out, run_op(t, seed, index, kKilledRange));
      }
    });
    // On a share every call is a round trip to the server: the station needs longer to get going.
    usleep(useconds_t(at.live.empty() ? 500 + rng() % 20000 : 50000 + rng() % 400000));
    kill(child.pid, SIGKILL);
    int status = 0;
    waitpid(child.pid, &status, 0);
    child.pid = -1;
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the changing station ended by itself";
    // Looked at at once, before the live station repairs it: the kill cut a change off.
    if (std::uint8_t(testing_support::read_file(f.path())[71]) & 1) ++cut_off;

    live.send('p');
    Log ll = read_log(live.from_child, true);
    ASSERT_EQ(ll.fault, "") << "live station, trial " << trial;
    ASSERT_TRUE(ll.paused) << "the live station died, trial " << trial;
    ASSERT_FALSE(ll.pending);
    Log kl = read_log(child.from_child, false);
    ASSERT_EQ(kl.fault, "");
    // The live station's changes checked their codes against its own records; the killed one's are checked
    // here, in the order they were made (the two stations work on different records).
    for (auto [index, code] : ll.done) apply(t, model, live_seed, index, kLiveRange);
    for (auto [index, code] : kl.done) {
      ASSERT_EQ(code, expected_code(model, op_of(seed, index, kKilledRange))) << "trial " << trial << ", change " << index;
      apply(t, model, seed, index, kKilledRange);
    }
    killed_changes += kl.done.size();
    live_changes += ll.done.size();

    SHARE(f);
    ASSERT_EQ(ERROR_CODE(), 0) << "trial " << trial;
    std::optional<std::pair<std::uint64_t, std::uint32_t>> pending;
    if (kl.pending) pending = {{seed, *kl.pending}}, ++in_flight;
    verify(t, model, pending, trial);
    if (testing::Test::HasFatalFailure()) return;
    CLOSE(f);
  }
  live.send('q');
  std::printf("%s%s: %d trials, %zu changes acknowledged by the killed station and %zu by the live one; a change "
              "in flight at %d kills, the change counter left odd (and repaired) by %d\n",
              t.name, at.live.empty() ? "" : " (two mounts of a share)", trial, killed_changes, live_changes,
              in_flight, cut_off);
}

class KilledAtRandomMoments : public testing::TestWithParam<const TrialFile*> {};

TEST_P(KilledAtRandomMoments, NothingAcknowledgedIsLostAndTheLiveStationSeesNoFault) {
  run_trials(*GetParam(), Places{});
}

INSTANTIATE_TEST_SUITE_P(CrashTrials, KilledAtRandomMoments, testing::Values(&kInvoices, &kCustomers),
                         [](const testing::TestParamInfo<const TrialFile*>& p) { return std::string(p.param->name); });

// The same trials with the two stations on two mounts of a network share (scripts/network_share.sh), each file
// for half of TAMARIND_SHARE_SECONDS.
TEST(ShareTrials, KilledStationsOnTwoMountsLoseNothingAndReadNothingStale) {
  for (const TrialFile* t : {&kInvoices, &kCustomers}) {
    std::optional<Places> at = share_places(t->name);
    if (!at) GTEST_SKIP() << "TAMARIND_SHARE_DIRS names no two mounts of a share";
    at->seconds = std::max(1, at->seconds / 2);
    run_trials(*t, *at);
    if (testing::Test::HasFatalFailure()) return;
  }
}

}  // namespace
