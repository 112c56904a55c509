// The integrity check of one file: sound files have no findings; each kind of damage, made by hand in the
// bytes on disk, gives its finding (and says whether rebuilding the keys mends it).
#include "store/check.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "store/datafile.h"
#include "store/dict.h"
#include "store/keyfile.h"
#include "tests/support/tempdir.h"

namespace {

using testing_support::TempDataDir;

void patch(const std::string& file, std::uint64_t offset, std::vector<unsigned char> bytes) {
  const int fd = ::open(file.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0) << file;
  ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), off_t(offset)), ssize_t(bytes.size()));
  ::close(fd);
}
std::vector<unsigned char> le32(std::uint32_t v) {
  return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
}

constexpr std::uint64_t kCusData = 666, kCusLength = 297;
std::uint64_t cus_record(int n) { return kCusData + std::uint64_t(n - 1) * kCusLength; }

// Four customers C1..C4, C2 deleted: three live records and a free chain of one.
void customers() {
  store::CREATE(CUSTOMER);
  for (const char* code : {"C1", "C2", "C3", "C4"}) {
    store::CLEAR_RECORD(CUSTOMER);
    CUS::CODE = code;
    CUS::TAXSTATE = "NY";
    store::ADD(CUSTOMER);
    ASSERT_EQ(store::ERROR_CODE(), 0);
  }
  store::GET(CUSTOMER, 2);
  store::DELETE(CUSTOMER);
  store::CLOSE(CUSTOMER);
}

bool has(const store::FileCheck& fc, const std::string& text) {
  for (const auto& f : fc.findings)
    if (f.find(text) != std::string::npos) return true;
  return false;
}
std::string all(const store::FileCheck& fc) {
  std::string s;
  for (const auto& f : fc.findings) s += f + "\n";
  return s;
}

TEST(Check, SoundFileHasNoFindings) {
  TempDataDir dir;
  customers();
  const store::FileCheck fc = store::check_file(CUSTOMER.def);
  EXPECT_TRUE(fc.findings.empty()) << all(fc);
  EXPECT_TRUE(fc.readable);
  EXPECT_FALSE(fc.keys_damaged);
  ASSERT_EQ(fc.live.size(), 3u);
  EXPECT_EQ(fc.live[1].recno, 3u);

  const store::FileCheck missing = store::check_file(PRODUCTS.def);
  EXPECT_FALSE(missing.present);
  EXPECT_TRUE(has(missing, "PRODUCTS.DAT: missing"));
}

TEST(Check, EachDamageGivesItsFinding) {
  struct Case {
    const char* what;
    std::function<void()> damage;
    std::string finding;
    bool mended_by_rebuild;
  };
  const Case cases[] = {
      {"an entry taken out of a key file",
       [] {
         store::KeyFile kf;
         ASSERT_EQ(kf.open("CUSTOMER.K01", 6, 0x00, testing_support::u32(testing_support::read_file("CUSTOMER.DAT"), 71),
                           true),
                   0);
         store::KeyEntry e;
         ASSERT_TRUE(kf.last(e));
         ASSERT_TRUE(kf.erase(e.key(), e.recno));
       },
       "CUSTOMER.K01: record 4 is missing from the key", true},
      {"a key file removed", [] { ::unlink("CUSTOMER.K02"); }, "CUSTOMER.K02: missing", true},
      {"a key file out of step", [] { patch("CUSTOMER.K01", 16, le32(12345)); }, "CUSTOMER.K01: out of step", true},
      {"a key block overwritten", [] { patch("CUSTOMER.K01", 512 + 20, {0xFF, 0xFF, 0xFF}); },
       "CUSTOMER.K01: damaged", true},
      {"a key header cut short", [] { ASSERT_EQ(::truncate("CUSTOMER.K02", 20), 0); },
       "CUSTOMER.K02: header shorter than 35 bytes", true},
      {"the deleted count", [] { patch("CUSTOMER.DAT", 9, le32(5)); },
       "CUSTOMER.DAT: header: deleted records 5, the records say 1", true},
      {"a deleted slot off the free chain", [] { patch("CUSTOMER.DAT", 33, le32(0)); },
       "CUSTOMER.DAT: deleted record 2 is not on the free chain", true},
      {"the free chain through a live record", [] { patch("CUSTOMER.DAT", 33, le32(3)); },
       "CUSTOMER.DAT: free chain passes live record 3", true},
      {"a status that is none", [] { patch("CUSTOMER.DAT", cus_record(3), {0x02}); },
       "CUSTOMER.DAT: record 3: status 0x02 is not a record status", false},
      {"a record length", [] { patch("CUSTOMER.DAT", 19, {0x2A, 0x01}); },
       "CUSTOMER.DAT: record length 298, declared 297", false},
      {"a field descriptor", [] { patch("CUSTOMER.DAT", 85 + 27 + 1, {'X'}); },
       "CUSTOMER.DAT: field descriptor 2 (CUS:NAME) differs from the declaration", false},
      {"a change cut off", [] { patch("CUSTOMER.DAT", 71, le32(7)); }, "CUSTOMER.DAT: a change was cut off", true},
      {"slots the file does not hold", [] { patch("CUSTOMER.DAT", 5, le32(9)); },
       "CUSTOMER.DAT: header counts 9 record slots, the file holds 4", false},
      {"two records with one code in a unique key", [] { patch("CUSTOMER.DAT", cus_record(4) + 5, {'C', '1'}); },
       "CUSTOMER.DAT: records 1 and 4 have the same CUS:KEY1 value", false},
  };
  for (const Case& c : cases) {
    TempDataDir dir;
    customers();
    c.damage();
    const store::FileCheck fc = store::check_file(CUSTOMER.def);
    EXPECT_TRUE(has(fc, c.finding)) << c.what << ":\n" << all(fc);
    if (c.mended_by_rebuild) {
      EXPECT_TRUE(fc.keys_damaged) << c.what;
    }
  }
}

TEST(Check, MemoChainsAndTheirBlocks) {
  TempDataDir dir;
  store::CREATE(INVHEAD);
  for (int n = 1; n <= 2; ++n) {
    store::CLEAR_RECORD(INVHEAD);
    INV::INVNUMB = store::Decimal(1000 + n);
    INV::MEMO = std::string(300, char('a' + n));  // two blocks each
    store::ADD(INVHEAD);
  }
  store::CLOSE(INVHEAD);
  EXPECT_TRUE(store::check_file(INVHEAD.def).findings.empty()) << all(store::check_file(INVHEAD.def));

  // Record 2's memo pointer made record 1's: its own blocks are lost and record 1's are shared.
  const std::uint64_t rec2 = 887 + 128;
  patch("INVHEAD.DAT", rec2 + 1, le32(1));
  const store::FileCheck fc = store::check_file(INVHEAD.def);
  EXPECT_TRUE(has(fc, "INVHEAD.MEM: memo block 1 belongs to records 1 and 2")) << all(fc);
  EXPECT_TRUE(has(fc, "INVHEAD.MEM: 2 blocks belong to no record")) << all(fc);
  EXPECT_TRUE(fc.keys_damaged);
}

}  // namespace

namespace {

TEST(Check, ManyFindingsOfOneKindAreListedUpToALimitAndAllCounted) {
  TempDataDir dir;
  store::CREATE(CUSTOMER);
  for (int i = 0; i < 30; ++i) {
    store::CLEAR_RECORD(CUSTOMER);
    CUS::CODE = "C" + std::to_string(i);
    store::ADD(CUSTOMER);
  }
  store::CLOSE(CUSTOMER);
  store::KeyFile kf;
  ASSERT_EQ(kf.open("CUSTOMER.K01", 6, 0x00, testing_support::u32(testing_support::read_file("CUSTOMER.DAT"), 71), true), 0);
  kf.clear();
  kf.close();
  const store::FileCheck fc = store::check_file(CUSTOMER.def);
  EXPECT_EQ(fc.count, 30u);
  ASSERT_EQ(fc.findings.size(), store::kFindingsListed + 1);
  EXPECT_EQ(fc.findings.back(), "CUSTOMER.K01: ... and 10 more like the last");
}

}  // namespace
