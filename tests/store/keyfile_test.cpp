#include "store/keyfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

using store::InsertResult;
using store::KeyEntry;
using store::KeyFile;
using Model = std::set<std::pair<std::string, std::uint32_t>>;  // (key bytes, record number), memcmp order

// Gives each test a directory of its own and deletes it with its contents at scope end. Declare it
// before the KeyFile objects that use it: destruction runs in reverse order, so the handles go
// first.
struct TempDir {
  std::filesystem::path path;
  TempDir() {
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/keyfile_test.XXXXXX";
    path = ::mkdtemp(tmpl);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
  std::string file(const char* name) const { return (path / name).string(); }
};

// The span borrows the string's memory. Passing a temporary, as in bytes(make_key(...)), works
// only because the temporary lives until the end of the full call expression; do not store the
// result.
std::span<const unsigned char> bytes(const std::string& s) {
  return {reinterpret_cast<const unsigned char*>(s.data()), s.size()};
}
// Takes len bytes and not the whole buffer, so that bytes beyond the key do not enter the
// comparison.
std::string str(const KeyEntry& e) { return {reinterpret_cast<const char*>(e.bytes.data()), e.len}; }

std::vector<unsigned char> read_all(const std::string& path) {
  std::vector<unsigned char> v(std::filesystem::file_size(path));
  int fd = ::open(path.c_str(), O_RDONLY);
  EXPECT_EQ(::pread(fd, v.data(), v.size(), 0), ssize_t(v.size()));
  ::close(fd);
  return v;
}
// Overwrites bytes in place without truncating or creating the file. It returns void because
// ASSERT_EQ leaves the function with a plain return.
void write_at(const std::string& path, std::size_t off, const void* p, std::size_t n) {
  int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_EQ(::pwrite(fd, p, n, off_t(off)), ssize_t(n));
  ::close(fd);
}
// Reads low byte first. The top byte is widened to unsigned before the shift, as 0x80 or more
// shifted by 24 would not fit in a signed int.
std::uint32_t u32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24; }
// The inverse of u32: 0x1234 is stored as 34 12 00 00.
void put32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}

// A key of `len` bytes from a small number: many entries then share values, and bytes >= 0x80 occur.
std::string make_key(std::size_t len, std::uint32_t v) {
  std::string k(len, ' ');
  // Multiplying by 37 scatters neighbouring numbers, so that ascending input does not give
  // ascending keys: 5 gives first byte 0xE9, while 6 gives 0x46.
  k[0] = char(0x30 + (v * 37) % 200);
  k[len - 1] = char(v & 0xFF);
  // For v below 65536 the second and last bytes together identify v, so different numbers give
  // different keys. In a two-byte key these are the same position, and writing here would destroy
  // the low byte.
  if (len > 2) k[1] = char(v >> 8);
  return k;
}

// Forward and backward scans equal the model; next/prev from keys not in the file land where the model does.
void expect_same(KeyFile& kf, const Model& m) {
  ASSERT_EQ(kf.count(), m.size());
  KeyEntry e;
  auto it = m.begin();
  // The same entry serves as input position and output, so next and prev must cope with both
  // arguments being one object. The end check inside the loop stops a file that yields too many
  // entries before the iterator is dereferenced; the check after the loop catches one that stops
  // early.
  for (bool ok = kf.first(e); ok; ok = kf.next(e, e), ++it) {
    ASSERT_NE(it, m.end());
    ASSERT_EQ(std::make_pair(str(e), e.recno), *it);
  }
  ASSERT_EQ(it, m.end());
  auto rit = m.rbegin();
  for (bool ok = kf.last(e); ok; ok = kf.prev(e, e), ++rit) {
    ASSERT_NE(rit, m.rend());
    ASSERT_EQ(std::make_pair(str(e), e.recno), *rit);
  }
  ASSERT_EQ(rit, m.rend());
}

struct PropertyCase {
  const char* name;
  std::size_t key_len;
  std::uint8_t attr;
  std::uint32_t values;  // distinct key values drawn from
  std::uint32_t recnos;  // record numbers drawn from
  int ops;
};

class KeyFileProperty : public ::testing::TestWithParam<PropertyCase> {};

// Random inserts, erases, lookups and key-position sequences against an ordered set, with reopening, a small
// cache (evictions) and the structural check along the way.
TEST_P(KeyFileProperty, MatchesModel) {
  const PropertyCase& c = GetParam();
  TempDir dir;
  std::string path = dir.file("T.K01");
  ASSERT_TRUE(KeyFile::create(path, c.key_len, c.attr, 1));
  KeyFile kf;
  ASSERT_EQ(kf.open(path, c.key_len, c.attr, 0), 0);
  kf.set_cache_budget(0);
  // With bit 0x10 clear a key value may occur once, whatever its record number. With it set, only
  // an identical pair of key and record number is refused.
  bool unique = (c.attr & 0x10) == 0;
  Model m;
  // The fixed seed makes a failing operation number reproducible.
  std::mt19937 rng(12345);
  // Draws from 0 to n - 1. n must be at least 1, because 0 - 1 wraps to the largest unsigned
  // value.
  auto rnd = [&](std::uint32_t n) { return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(rng); };
  KeyEntry cursor;
  bool have_cursor = false;
  std::uint32_t max_blocks = 0;
  for (int op = 1; op <= c.ops; ++op) {
    std::string k = make_key(c.key_len, rnd(c.values));
    // Stored record numbers start at 1, which leaves 0 free as a search position before all
    // entries of a key value.
    std::uint32_t r = 1 + rnd(c.recnos);
    // grow in the first half, shrink in the second so that merges and the free chain get their turn
    bool grow = op < c.ops / 2 ? rnd(10) < 7 : rnd(10) < 3;
    if (grow) {
      bool refused = m.count({k, r}) > 0;
      if (unique) {
        // Searching from record 0 lands on the first entry with this key, or on the next larger
        // key. If K is stored with record 7, inserting K with record 9 must be refused in a unique
        // file.
        auto it = m.lower_bound({k, 0});
        refused = it != m.end() && it->first == k;
      }
      ASSERT_EQ(kf.insert(bytes(k), r), refused ? InsertResult::duplicate : InsertResult::inserted) << op;
      if (!refused) m.insert({k, r});
    } else {
      // About one erase in four keeps the random pair, which is often absent, so the false return
      // of erase is tested too.
      if (!m.empty() && rnd(4) != 0) {  // mostly an existing entry
        auto it = m.lower_bound({k, r});
        if (it == m.end()) it = m.begin();
        k = it->first;
        r = it->second;
      }
      // Both sides erase within this one statement, so file and model stay in step.
      ASSERT_EQ(kf.erase(bytes(k), r), m.erase({k, r}) == 1) << op;
    }
    // lookups at a random position
    std::string q = make_key(c.key_len, rnd(c.values));
    // Ranges from 0 to recnos + 1 and so reaches one step outside the stored numbers on both
    // sides.
    std::uint32_t qr = rnd(c.recnos + 2);
    auto lb = m.lower_bound({q, 0});
    auto found = kf.find(bytes(q));
    ASSERT_EQ(found.has_value(), lb != m.end() && lb->first == q);
    if (found) {
      ASSERT_EQ(*found, lb->second);
    }
    ASSERT_EQ(kf.contains(bytes(q), qr), m.count({q, qr}) == 1);
    KeyEntry e;
    // seek must return the first entry at or after the position, and prev the last one strictly
    // before it. One lower bound therefore gives the expected result for both.
    auto sit = m.lower_bound({q, qr});
    ASSERT_EQ(kf.seek(bytes(q), qr, e), sit != m.end());
    if (sit != m.end()) {
      ASSERT_EQ(std::make_pair(str(e), e.recno), *sit);
    }
    KeyEntry from;
    from.assign(bytes(q), qr);
    ASSERT_EQ(kf.prev(from, e), sit != m.begin());
    if (sit != m.begin()) {
      ASSERT_EQ(std::make_pair(str(e), e.recno), *std::prev(sit));
    }
    // a sequence continues from its last key position whatever changed in between
    if (have_cursor) {
      // The expected successor has to be looked up before next overwrites the cursor. The cursor's
      // own entry may have been erased meanwhile; the answer is still the first entry greater than
      // it.
      auto nit = m.upper_bound({str(cursor), cursor.recno});
      have_cursor = kf.next(cursor, cursor);
      ASSERT_EQ(have_cursor, nit != m.end()) << op;
      if (have_cursor) {
        ASSERT_EQ(std::make_pair(str(cursor), cursor.recno), *nit);
      }
    } else {
      // Restarts after the end was passed. On an empty file first returns false, and the next
      // round tries again.
      have_cursor = kf.first(cursor);
    }
    // Recorded after every operation, because the block count is compared with this peak once all
    // entries are gone.
    max_blocks = std::max(max_blocks, kf.blocks());
    // Eight checkpoints per run, every 750 operations for 6000. A case with fewer than 8
    // operations would divide by zero here.
    if (op % (c.ops / 8) == 0) {
      ASSERT_EQ(kf.check(), "") << op;
      expect_same(kf, m);
      kf.close();
      ASSERT_EQ(kf.open(path, c.key_len, c.attr, 0, true, true), 0);
      kf.set_cache_budget(0);
      // Each reopened handle begins a new sequence instead of continuing from the old position.
      have_cursor = false;
    }
  }
  // emptying entry by entry leaves one root leaf and every other block on the free chain
  for (const auto& [k, r] : m) ASSERT_TRUE(kf.erase(bytes(k), r));
  m.clear();
  EXPECT_EQ(kf.depth(), 1u);
  EXPECT_EQ(kf.check(), "");
  // Erasing does not shorten the file: emptied blocks stay in it for reuse, so the count remains
  // at its peak.
  EXPECT_EQ(kf.blocks(), max_blocks);
  expect_same(kf, m);
}

// A unique case can hold at most as many entries as it has values, 900 for UniqueDeep, while the
// duplicate cases are bounded by values times record numbers. Three two-byte values give long runs
// of equal keys that span many nodes.
INSTANTIATE_TEST_SUITE_P(Keys, KeyFileProperty,
                         ::testing::Values(
                             // 104-byte entries: four to a node, so a few thousand entries make a deep tree
                             PropertyCase{"DuplicatesDeep", 100, 0x30, 40, 100000, 6000},
                             PropertyCase{"UniqueDeep", 100, 0x00, 900, 100000, 6000},
                             PropertyCase{"DuplicatesFewValues", 2, 0x10, 3, 5000, 8000},
                             PropertyCase{"UniqueShort", 6, 0x00, 3000, 100000, 8000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KeyFile, CreatedFileHasTheHeaderAndAnEmptyRoot) {
  TempDir dir;
  std::string path = dir.file("CUSTOMER.K01");
  ASSERT_TRUE(KeyFile::create(path, 6, 0x00, 1));
  auto v = read_all(path);
  ASSERT_EQ(v.size(), 1024u);
  // The last seven bytes start at offset 28 with the attribute. 49 is the number of entries per
  // node, 499 / 10, where 10 is the 6-byte key plus the 4-byte record number.
  unsigned char want[35] = {1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                            0x00, 49, 1, 10, 0, 1, 0};
  EXPECT_EQ(std::vector<unsigned char>(v.begin(), v.begin() + 35), std::vector<unsigned char>(want, want + 35));
  EXPECT_TRUE(std::all_of(v.begin() + 35, v.begin() + 512, [](unsigned char b) { return b == 0; }));
  EXPECT_EQ(v[512], 'L');
  EXPECT_EQ(v[512 + 2], 0);  // no entries
  KeyFile kf;
  ASSERT_EQ(kf.open(path, 6, 0x00, 0, true, true), 0);
  KeyEntry e;
  EXPECT_FALSE(kf.first(e));
  EXPECT_FALSE(kf.find(bytes("ABC123")));
}

TEST(KeyFile, DuplicatesAreOrderedByRecordNumber) {
  TempDir dir;
  std::string path = dir.file("T.K02");
  ASSERT_TRUE(KeyFile::create(path, 2, 0x30, 1));
  KeyFile kf;
  ASSERT_EQ(kf.open(path, 2, 0x30, 0), 0);
  for (std::uint32_t r : {9u, 3u, 7u}) ASSERT_EQ(kf.insert(bytes("CA"), r), InsertResult::inserted);
  ASSERT_EQ(kf.insert(bytes("AZ"), 1), InsertResult::inserted);
  EXPECT_EQ(kf.insert(bytes("CA"), 7), InsertResult::duplicate);
  // find answers with the lowest record number of equal keys, here 3 although 9 was inserted
  // first.
  EXPECT_EQ(kf.find(bytes("CA")), 3u);
  KeyEntry e;
  ASSERT_TRUE(kf.seek(bytes("CA"), 4, e));  // at record 4 among equal keys: the next one, 7
  EXPECT_EQ(e.recno, 7u);
  // This position lies behind every CA entry, and CA is the largest key, so nothing follows.
  ASSERT_TRUE(kf.seek(bytes("CA"), store::kLastRecno, e) == false);
  KeyEntry before;
  // Record 0 sorts before the real CA entries, so stepping back leaves that key value altogether.
  before.assign(bytes("CA"), 0);
  ASSERT_TRUE(kf.prev(before, e));
  EXPECT_EQ(str(e) + std::to_string(e.recno), "AZ1");
  EXPECT_TRUE(kf.erase(bytes("CA"), 7));
  EXPECT_FALSE(kf.erase(bytes("CA"), 7));
  // Four inserts succeeded and one erase did; the refused insert and the repeated erase must leave
  // the count alone.
  EXPECT_EQ(kf.count(), 3u);
}

TEST(KeyFile, BuildSortsFillsAndRefusesRepeatedUniqueValues) {
  TempDir dir;
  std::string path = dir.file("T.K01");
  ASSERT_TRUE(KeyFile::create(path, 6, 0x00, 1));
  KeyFile kf;
  ASSERT_EQ(kf.open(path, 6, 0x00, 0), 0);
  // This entry is there to show that a refused build keeps the previous contents.
  ASSERT_EQ(kf.insert(bytes("OLD000"), 1), InsertResult::inserted);
  std::mt19937 rng(7);
  Model m;
  std::vector<unsigned char> entries;
  std::vector<std::uint32_t> recnos(20000);
  for (std::uint32_t i = 0; i < recnos.size(); ++i) recnos[i] = i + 1;
  std::shuffle(recnos.begin(), recnos.end(), rng);
  for (std::uint32_t r : recnos) {
    // 7919 shares no factor with 900000, so the remainders do not repeat for these record numbers.
    // Adding 100000 keeps each key at six digits: record 1 gives 107919.
    std::string k = std::to_string(100000 + (r * 7919u) % 900000);  // distinct, unrelated to r
    m.insert({k, r});
    // An input entry for build is the record number, low byte first, followed by the key bytes.
    // The entries are handed over unsorted.
    unsigned char e[10];
    put32(e, r);
    std::memcpy(e + 4, k.data(), 6);
    entries.insert(entries.end(), e, e + 10);
  }
  std::vector<unsigned char> clash = entries;
  std::memcpy(clash.data() + 4, clash.data() + 14, 6);  // first two entries share a value
  // The reported record is the higher of the two that clash, whatever their order in the input; 0
  // means success.
  std::uint32_t second = std::max(u32(clash.data()), u32(clash.data() + 10));
  EXPECT_EQ(kf.build(clash), second);
  EXPECT_EQ(kf.count(), 1u);  // unchanged
  EXPECT_EQ(kf.find(bytes("OLD000")), 1u);

  ASSERT_EQ(kf.build(entries), 0u);
  EXPECT_EQ(kf.check(), "");
  expect_same(kf, m);
  // 408 full leaves hold 19992 entries and one more takes the last 8. An inner node has one child
  // plus 35 pairs of 14 bytes, so 36 children, and 409 leaves need 12 such nodes. With the root
  // that makes 422; the header block is not counted.
  EXPECT_EQ(kf.blocks(), 20000u / 49 + 1 + 12 + 1);  // full leaves, full inner nodes, one root
  // the built tree takes ordinary changes
  ASSERT_EQ(kf.insert(bytes("000000"), 99999), InsertResult::inserted);
  // The model has not received 000000 yet, so its first element is still the smallest key of the
  // built tree.
  ASSERT_TRUE(kf.erase(bytes(m.begin()->first), m.begin()->second));
  m.erase(m.begin());
  m.insert({"000000", 99999});
  EXPECT_EQ(kf.check(), "");
  expect_same(kf, m);

  ASSERT_EQ(kf.build({}), 0u);
  EXPECT_EQ(kf.count(), 0u);
  EXPECT_EQ(std::filesystem::file_size(path), 1024u);
  EXPECT_EQ(kf.check(), "");
}

TEST(KeyFile, ClearEmptiesToHeaderAndRoot) {
  TempDir dir;
  std::string path = dir.file("T.K01");
  ASSERT_TRUE(KeyFile::create(path, 100, 0x10, 1));
  KeyFile kf;
  ASSERT_EQ(kf.open(path, 100, 0x10, 0), 0);
  for (std::uint32_t r = 1; r <= 200; ++r) kf.insert(bytes(make_key(100, r % 7)), r);
  // With four entries per leaf and five children per inner node, two levels hold at most 20
  // entries, so 200 force a deeper tree.
  ASSERT_GT(kf.depth(), 2u);
  kf.clear();
  EXPECT_EQ(std::filesystem::file_size(path), 1024u);
  EXPECT_EQ(kf.count(), 0u);
  EXPECT_EQ(kf.check(), "");
  // The same handle must remain usable after clear, without reopening.
  ASSERT_EQ(kf.insert(bytes(make_key(100, 1)), 5), InsertResult::inserted);
  EXPECT_EQ(kf.find(bytes(make_key(100, 1))), 5u);
}

TEST(KeyFile, StampAndUpdateMarkTellWhenTheFileIsOutOfStep) {
  TempDir dir;
  std::string path = dir.file("T.K01");
  ASSERT_TRUE(KeyFile::create(path, 6, 0x00, 1));
  KeyFile kf;
  ASSERT_EQ(kf.open(path, 6, 0x00, 0), 0);
  kf.set_stamp(0x1122334455667788ull);
  KeyFile other;
  EXPECT_EQ(other.open(path, 6, 0x00, 0x1122334455667788ull), 0);
  EXPECT_EQ(other.invalidate(0x1122334455667789ull), 46);
  EXPECT_EQ(other.open(path, 6, 0x00, 5), 46);

  // A process that dies inside an update leaves the mark on disk: copy the file at that moment.
  kf.begin_update();
  ASSERT_EQ(kf.insert(bytes("AAAAAA"), 1), InsertResult::inserted);
  // Both opens below ask for stamp 2. The finished file accepts it, while the copy taken before
  // end_update is refused.
  kf.set_stamp(2);
  std::string crashed = dir.file("CRASHED.K01");
  std::filesystem::copy_file(path, crashed);
  kf.end_update();
  EXPECT_EQ(other.open(crashed, 6, 0x00, 2), 46);
  EXPECT_EQ(other.open(path, 6, 0x00, 2), 0);
  EXPECT_EQ(other.find(bytes("AAAAAA")), 1u);
}

TEST(KeyFile, SingleBlockChangesMaySkipTheMark) {
  TempDir dir;
  std::string path = dir.file("T.K01");
  ASSERT_TRUE(KeyFile::create(path, 100, 0x00, 1));
  KeyFile kf;
  ASSERT_EQ(kf.open(path, 100, 0x00, 0), 0);
  auto header_writes = [&] { return kf.stats().header_writes; };
  auto before = header_writes();
  kf.insert(bytes(make_key(100, 1)), 1);
  EXPECT_EQ(header_writes() - before, 2u);  // mark, then the cleared header
  kf.set_single_block_without_mark(true);
  before = header_writes();
  kf.insert(bytes(make_key(100, 2)), 2);
  EXPECT_EQ(header_writes() - before, 1u);
  // A leaf holds 499 / 104 = 4 entries, so these two fill the root leaf and the next insert has to
  // split it.
  kf.insert(bytes(make_key(100, 3)), 3);
  kf.insert(bytes(make_key(100, 4)), 4);
  before = header_writes();
  kf.insert(bytes(make_key(100, 5)), 5);  // splits the root leaf: three blocks, so the mark again
  EXPECT_EQ(header_writes() - before, 2u);
  EXPECT_EQ(kf.depth(), 2u);
  EXPECT_EQ(kf.check(), "");
}

// An update that defers its block writes writes each block it changed once, at its end, and what another
// handle reads then is the whole update: small (every change in one leaf) and large (more blocks changed than
// half of the smallest cache, so that some go out before the end).
TEST(KeyFile, DeferredBlocksGoOutOnceAtTheEndOfTheUpdate) {
  struct Case {
    std::uint32_t entries, key_len;
    bool one_leaf;
  };
  for (const Case c : {Case{20, 6, true}, Case{3000, 100, false}}) {
    SCOPED_TRACE(c.entries);
    TempDir dir;
    Model m;
    // the same inserts in one update, with the writes deferred (into T.K01) and without (into PLAIN.K01)
    auto fill = [&](KeyFile& kf, const char* name, bool defer) {
      const std::string path = dir.file(name);
      ASSERT_TRUE(KeyFile::create(path, c.key_len, 0x10, 1));
      ASSERT_EQ(kf.open(path, c.key_len, 0x10, 0), 0);
      kf.set_cache_budget(0);
      kf.begin_update();
      if (defer) kf.defer_block_writes();
      for (std::uint32_t r = 1; r <= c.entries; ++r) {
        const std::string k = make_key(c.key_len, (r * 7919) % 401);
        ASSERT_EQ(kf.insert(bytes(k), r), InsertResult::inserted);
        m.emplace(k, r);
      }
      if (defer && c.one_leaf) EXPECT_EQ(kf.stats().block_writes, 0u);
      kf.end_update();
    };
    KeyFile plain, kf;
    fill(plain, "PLAIN.K01", false);
    fill(kf, "T.K01", true);
    const std::string path = dir.file("T.K01");
    if (c.one_leaf) EXPECT_EQ(kf.stats().block_writes, 1u);
    EXPECT_LT(kf.stats().block_writes, plain.stats().block_writes);
    KeyFile other;
    ASSERT_EQ(other.open(path, c.key_len, 0x10, 0), 0);
    EXPECT_EQ(other.check(), "");
    expect_same(other, m);
    // the next update writes at once again
    const auto now = kf.stats().block_writes;
    kf.insert(bytes(make_key(c.key_len, 1)), c.entries + 1);
    EXPECT_GT(kf.stats().block_writes, now);
  }
}

TEST(KeyFile, InvalidateSeesAnotherHandlesChanges) {
  TempDir dir;
  std::string path = dir.file("T.K01");
  ASSERT_TRUE(KeyFile::create(path, 100, 0x00, 1));
  KeyFile a, b;
  ASSERT_EQ(a.open(path, 100, 0x00, 0), 0);
  ASSERT_EQ(b.open(path, 100, 0x00, 0), 0);
  for (std::uint32_t r = 1; r <= 50; ++r) a.insert(bytes(make_key(100, r)), r);
  KeyEntry e;
  // The stamp was never set on this file, so 0 still matches and b may continue with the current
  // contents.
  ASSERT_EQ(b.invalidate(0), 0);
  ASSERT_TRUE(b.first(e));  // b now caches the whole path
  for (std::uint32_t r = 1; r <= 50; r += 2) a.erase(bytes(make_key(100, r)), r);
  a.insert(bytes(make_key(100, 1000)), 1000);
  ASSERT_EQ(b.invalidate(0), 0);
  // Of 50 entries the 25 with odd record numbers are gone and one was added.
  EXPECT_EQ(b.count(), 26u);
  EXPECT_FALSE(b.find(bytes(make_key(100, 1))));
  EXPECT_EQ(b.find(bytes(make_key(100, 1000))), 1000u);
  EXPECT_EQ(b.check(), "");
}

// ---- Damaged files: reported, never followed into a crash or a loop ----

struct Damage {
  const char* name;
  // Receives the path of an intact fixture that no handle has open any more.
  std::function<void(const std::string& path)> apply;
  bool full_check;  // found by the full walk at open (otherwise by the header checks)
  int code;
};

// The vector from read_all lives until the end of this full expression, so the pointer stays valid
// while u32 reads it.
std::uint32_t header_u32(const std::string& path, std::size_t off) { return u32(read_all(path).data() + off); }

// A three-level fixture with 104-byte entries: blocks 1.. hold leaves and inner nodes.
void make_fixture(const std::string& path) {
  ASSERT_TRUE(KeyFile::create(path, 100, 0x10, 1));
  KeyFile kf;
  ASSERT_EQ(kf.open(path, 100, 0x10, 0), 0);
  for (std::uint32_t r = 1; r <= 60; ++r) kf.insert(bytes(make_key(100, r % 5)), r);
  for (std::uint32_t r = 1; r <= 60; r += 2) kf.erase(bytes(make_key(100, r % 5)), r);  // some free blocks
  // Three levels guarantee that the root is an inner node, which the cases that redirect its
  // children need.
  ASSERT_EQ(kf.depth(), 3u);
  // Offset 35 holds the first block of the free chain. It must not be empty, or the looping chain
  // could not be built.
  ASSERT_NE(header_u32(path, 35), 0u);
  ASSERT_EQ(kf.check(), "");
}

// Rewrites block b through f and gives it a valid checksum again, so that only the structure is wrong.
void edit_block(const std::string& path, std::uint32_t b, const std::function<void(unsigned char*)>& f) {
  auto v = read_all(path);
  unsigned char* p = v.data() + std::size_t(b) * 512;
  f(p);
  // The sum must be taken after f has made its change. Otherwise the block would be refused for
  // its checksum and the structural check under test would not be reached.
  put32(p + 8, store::key_node_checksum(b, p));
  write_at(path, std::size_t(b) * 512, p, 512);
}

TEST(KeyFile, DamagedFilesAreReported) {
  auto header_byte = [](std::size_t off, unsigned char v) {
    // Captures by copy, because the returned function runs long after the parameters of
    // header_byte are gone.
    return [=](const std::string& p) { write_at(p, off, &v, 1); };
  };
  auto root_child = [](int i, std::function<std::uint32_t(std::uint32_t root, unsigned char* p)> to) {
    return [=](const std::string& path) {
      std::uint32_t root = header_u32(path, 0);
      edit_block(path, root, [&](unsigned char* p) {
        // Child 0 stands at offset 4. Each later child follows its 104-byte entry in a 108-byte
        // step from offset 13, so child 1 is at 13 + 104 = 117.
        unsigned char* at = i == 0 ? p + 4 : p + 13 + std::size_t(i - 1) * 108 + 104;
        put32(at, to(root, p));
      });
    };
  };
  // Setting header byte 1 to 0x10 adds 4096 to the root number, far beyond the few blocks here.
  // The garbled leaf is written without renewing its checksum, unlike the cases that go through
  // edit_block.
  std::vector<Damage> cases = {
      {"missing", [](const std::string& p) { std::filesystem::remove(p); }, false, 46},
      {"cut to 34 bytes", [](const std::string& p) { std::filesystem::resize_file(p, 34); }, false, 38},
      {"cut to nothing", [](const std::string& p) { std::filesystem::resize_file(p, 0); }, false, 38},
      {"cut to 35 bytes", [](const std::string& p) { std::filesystem::resize_file(p, 35); }, false, 46},
      {"entry size", header_byte(31, 10), false, 27},
      {"update mark", header_byte(24, 1), false, 46},
      {"root out of range", header_byte(1, 0x10), false, 46},
      {"cut inside the nodes", [](const std::string& p) { std::filesystem::resize_file(p, 5 * 512 + 100); },
       false, 46},
      {"garbled leaf", [](const std::string& p) { unsigned char x = 0x5A; write_at(p, 512 + 40, &x, 1); },
       true, 46},
      {"child points at its parent",
       root_child(0, [](std::uint32_t root, unsigned char*) { return root; }), true, 46},
      {"two children share a node",
       root_child(1, [](std::uint32_t, unsigned char* p) { return u32(p + 4); }), true, 46},
      {"child out of range", root_child(1, [](std::uint32_t, unsigned char*) { return 0xFFFFFFF0u; }), true, 46},
      {"free chain loops",
       [](const std::string& path) {
         std::uint32_t f = header_u32(path, 35);
         ASSERT_NE(f, 0u);
         // A free block keeps the number of the next free one at offset 4; storing its own number
         // there makes the chain endless.
         edit_block(path, f, [&](unsigned char* p) { put32(p + 4, f); });
       },
       true, 46},
      {"entries out of order",
       [](const std::string& path) {
         edit_block(path, 1, [](unsigned char* p) {
           ASSERT_EQ(p[0], 'L');
           // Swaps the first two entries of the leaf, 104 bytes each. The entries are distinct, so
           // any swap breaks the order.
           std::swap_ranges(p + 13, p + 13 + 104, p + 13 + 104);
         });
       },
       true, 46},
  };
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.name);
    TempDir dir;
    std::string path = dir.file("T.K01");
    make_fixture(path);
    d.apply(path);
    KeyFile kf;
    EXPECT_EQ(kf.open(path, 100, 0x10, 0, true, true), d.code);
    EXPECT_FALSE(kf.is_open());
    // Damage seen by the header checks already prevents a plain open, so there is nothing more to
    // try on those files.
    if (!d.full_check) continue;
    // Opened without the full walk, the damage surfaces as 46 from the operations that meet it.
    ASSERT_EQ(kf.open(path, 100, 0x10, 0), 0);
    EXPECT_NE(kf.check(), "");
    KeyEntry e;
    // The scan reads the tree but does not need free blocks. The 40 inserts split leaves and so
    // draw on the free chain, which is how its loop gets noticed.
    auto work = [&] {
      for (bool ok = kf.first(e); ok; ok = kf.next(e, e)) {
      }
      for (std::uint32_t r = 100; r < 140; ++r) kf.insert(bytes(make_key(100, r % 5)), r);
      for (std::uint32_t r = 1; r <= 60; ++r) kf.erase(bytes(make_key(100, r % 5)), r);
    };
    try {
      work();
      ADD_FAILURE() << "damage not noticed";
    } catch (const store::KeyFileError& ex) {
      EXPECT_EQ(ex.code(), 46);
    }
    // In the free chain case the scan itself had worked before, so this shows that the handle
    // remembers the failure.
    EXPECT_THROW(kf.first(e), store::KeyFileError);  // refused until opened again
  }
}

}  // namespace

// A key file read through a mapping holds one mapping at most while open and none once it is closed, also
// when an open failed after reading the header, and one moved to another object takes its mapping along.
TEST(KeyFile, AMappedKeyFileHoldsOneMappingAtMostAndNoneClosed) {
  TempDir dir;
  const std::string path = dir.file("T.K01");
  const auto mappings = [&] {
    int fd = ::open("/proc/self/maps", O_RDONLY);
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) text.append(buf, std::size_t(n));
    ::close(fd);
    int count = 0;
    for (std::size_t at = 0; (at = text.find(path + "\n", at)) != std::string::npos; at += path.size()) ++count;
    return count;
  };
  ASSERT_TRUE(KeyFile::create(path, 8, 0x10, 1));
  KeyFile kf;
  kf.set_mapped(true);
  ASSERT_EQ(kf.open(path, 8, 0x10, 0), 0);
  for (std::uint32_t r = 1; r <= 300; ++r) kf.insert(bytes(make_key(8, r)), r);
  kf.set_stamp(7);
  EXPECT_EQ(kf.find(bytes(make_key(8, 5))), 5u);
  EXPECT_EQ(mappings(), 1);
  kf.close();
  EXPECT_EQ(mappings(), 0);
  EXPECT_NE(kf.open(path, 8, 0x10, 8), 0) << "a stamp it does not have";
  EXPECT_EQ(mappings(), 0) << "after a failed open";
  ASSERT_EQ(kf.open(path, 8, 0x10, 7), 0);
  kf.clear();
  EXPECT_EQ(kf.insert(bytes(make_key(8, 1)), 9), InsertResult::inserted);
  KeyFile moved(std::move(kf));
  EXPECT_EQ(moved.find(bytes(make_key(8, 1))), 9u);
  EXPECT_EQ(mappings(), 1);
  moved.close();
  EXPECT_EQ(mappings(), 0);
}
