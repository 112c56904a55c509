// The integrity check of one file: sound files have no findings; each kind of damage, made by hand in the
// bytes on disk, gives its finding (and says whether rebuilding the keys mends it).
#include "store/check.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "store/datafile.h"
#include "store/dict.h"
#include "store/keyfile.h"
#include "tests/support/tempdir.h"

namespace {

using testing_support::TempDataDir;

// Overwrites bytes in place at an absolute offset, leaving the rest of the file alone. The open
// does not create a file, so a wrong name fails the test instead of making a stray file. A failed
// ASSERT leaves only this helper: the caller goes on, with the failure recorded.
void patch(const std::string& file, std::uint64_t offset, std::vector<unsigned char> bytes) {
  const int fd = ::open(file.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0) << file;
  ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), off_t(offset)), ssize_t(bytes.size()));
  ::close(fd);
}
// Low byte first, the order in which the tests write numbers to disk: 12345 is 0x3039 and becomes
// 39 30 00 00.
std::vector<unsigned char> le32(std::uint32_t v) {
  return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
}

// Changes a customer key file by hand: f gets it open for writing.
void edit_key(const char* file, std::size_t klen, std::uint8_t attr, const std::function<void(store::KeyFile&)>& f) {
  // The number at offset 71 of the data file is handed to open, so the key is opened with the data
  // file's own change counter. The data file must therefore exist before a key is edited.
  store::KeyFile kf;
  ASSERT_EQ(kf.open(file, klen, attr, testing_support::u32(testing_support::read_file("CUSTOMER.DAT"), 71), true), 0);
  f(kf);
}
// A view without the closing zero and without a copy, so the text must outlive the call, as a
// literal does. Key values have to be given at full key length, blanks included: "C9    " is the 6
// bytes of a CUSTOMER.K01 value.
std::span<const unsigned char> bytes(const char* t) {
  return {reinterpret_cast<const unsigned char*>(t), std::strlen(t)};
}

// Record numbers start at 1, so record 1 lies at 666 and record 3 at 666 + 2 * 297 = 1260. The
// offset is that of the status byte; the fields follow 5 bytes later.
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
  // Fetched by record number: the records were added in order to an empty file, so 2 is C2. Its
  // slot stays in the file, which therefore still holds 4 slots.
  store::GET(CUSTOMER, 2);
  store::DELETE(CUSTOMER);
  // The tests change and check the bytes on disk, so the file is closed before they start.
  store::CLOSE(CUSTOMER);
}

// Looks for a part of a finding, so a case may quote only the words that matter. An empty text
// would match the first finding there is, so callers must not use it to mean "no findings".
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
  std::vector<std::uint32_t> seen;  // the live records handed on, in record order
  const store::FileCheck fc =
      store::check_file(CUSTOMER.def, [&](const store::LiveRecord& r) { seen.push_back(r.recno); });
  EXPECT_TRUE(fc.findings.empty()) << all(fc);
  EXPECT_TRUE(fc.readable);
  EXPECT_FALSE(fc.keys_damaged);
  EXPECT_EQ(fc.live, 3u);
  // The numbers handed on are 1, 3 and 4. The second being 3 shows that deleted record 2 was
  // passed over and not merely left out of the count.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1], 3u);

  // This directory never had a PRODUCTS file created in it, so the check must report the absence
  // as a finding. The call also shows that the callback may be left out.
  const store::FileCheck missing = store::check_file(PRODUCTS.def);
  EXPECT_FALSE(missing.present);
  EXPECT_TRUE(has(missing, "PRODUCTS.DAT: missing"));
}

TEST(Check, EachDamageGivesItsFinding) {
  struct Case {
    const char* what;
    std::function<void()> damage;
    std::string finding;
    // Only true is tested: the loop then demands keys_damaged. With false nothing is asserted
    // about that flag.
    bool mended_by_rebuild;
  };
  // The patches rest on fixed places in the data file: slot count at 5, deleted count at 9, head
  // of the free chain at 33, change counter at 71. A head of 0 leaves deleted record 2 off the
  // chain, and a head of 3 leads it into a live record. The bytes 2A 01 are 0x012A, a record
  // length of 298 where 297 is declared. A counter of 7 is odd, which marks a change that was not
  // finished.
  const Case cases[] = {
      {"an entry taken out of a key file",
       [] {
         store::KeyFile kf;
         ASSERT_EQ(kf.open("CUSTOMER.K01", 6, 0x00, testing_support::u32(testing_support::read_file("CUSTOMER.DAT"), 71),
                           true),
                   0);
         // The key is in order of code, so its last entry is C4, record 4, the one the finding
         // names. Entries are erased by value and record number together.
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
      {"an entry for a record beyond the file",
       [] { edit_key("CUSTOMER.K01", 6, 0x00, [](store::KeyFile& kf) { kf.insert(bytes("C9    "), 9); }); },
       "CUSTOMER.K01: an entry names record 9, beyond the file", true},
      {"an entry for a deleted record",
       [] { edit_key("CUSTOMER.K02", 2, 0x30, [](store::KeyFile& kf) { kf.insert(bytes("NY"), 2); }); },
       "CUSTOMER.K02: an entry names record 2, which is deleted", true},
      {"an entry with another value",
       [] {
         // One entry out and one in, both for record 3: the number of entries and the record
         // numbers stay right, and only comparing the value with the record can show the damage.
         edit_key("CUSTOMER.K01", 6, 0x00, [](store::KeyFile& kf) {
           ASSERT_TRUE(kf.erase(bytes("C3    "), 3));
           kf.insert(bytes("C7    "), 3);
         });
       },
       "CUSTOMER.K01: the entry of record 3 does not carry the record's value", true},
      {"an entry for a record whose value is blank", [] { patch("CUSTOMER.DAT", cus_record(3) + 5 + 234, {' ', ' '}); },
       "CUSTOMER.K02: an entry names record 3, which has no entry in this key", true},
  };
  for (const Case& c : cases) {
    // A new directory for each case keeps damages from adding up. It must come before customers()
    // and damage(), which use bare file names.
    TempDataDir dir;
    customers();
    c.damage();
    const store::FileCheck fc = store::check_file(CUSTOMER.def);
    // One damage may bring further findings with it, so the expected one need only be among them.
    EXPECT_TRUE(has(fc, c.finding)) << c.what << ":\n" << all(fc);
    if (c.mended_by_rebuild) {
      EXPECT_TRUE(fc.keys_damaged) << c.what;
    }
  }
}

// Many records of one value: the key orders them by record number, beyond one byte's worth too.
TEST(Check, AKeyOfManyRecordsOfOneValueIsSound) {
  TempDataDir dir;
  store::CREATE(CUSTOMER);
  // Going past 255 makes the record number need a second byte. Compared low byte first, 256 (00
  // 01) would come before 1 (01 00), and a sound key would look out of order.
  for (int i = 1; i <= 700; ++i) {
    store::CLEAR_RECORD(CUSTOMER);
    // The codes differ because CUS:KEY1 is unique; the shared value is the tax state, the value
    // CUSTOMER.K02 holds.
    CUS::CODE = "C" + std::to_string(i);
    CUS::TAXSTATE = "NY";
    store::ADD(CUSTOMER);
    ASSERT_EQ(store::ERROR_CODE(), 0);
  }
  store::CLOSE(CUSTOMER);
  const store::FileCheck fc = store::check_file(CUSTOMER.def);
  EXPECT_TRUE(fc.findings.empty()) << all(fc);
}

TEST(Check, MemoChainsAndTheirBlocks) {
  TempDataDir dir;
  store::CREATE(INVHEAD);
  for (int n = 1; n <= 2; ++n) {
    store::CLEAR_RECORD(INVHEAD);
    INV::INVNUMB = store::Decimal(1000 + n);
    // A block takes 256 bytes, so 300 characters need two: record 1 has blocks 1 and 2, record 2
    // has blocks 3 and 4.
    INV::MEMO = std::string(300, char('a' + n));  // two blocks each
    store::ADD(INVHEAD);
  }
  store::CLOSE(INVHEAD);
  // Checked before the damage too, so that the findings below can only come from the patch.
  EXPECT_TRUE(store::check_file(INVHEAD.def).findings.empty()) << all(store::check_file(INVHEAD.def));

  // Record 2's memo pointer made record 1's: its own blocks are lost and record 1's are shared.
  const std::uint64_t rec2 = 887 + 128;
  // The memo pointer follows the status byte, hence the + 1. Changing it from 3 to 1 makes both
  // records claim block 1, while blocks 3 and 4 are left with no owner: the 2 blocks of the second
  // finding.
  patch("INVHEAD.DAT", rec2 + 1, le32(1));
  const store::FileCheck fc = store::check_file(INVHEAD.def);
  EXPECT_TRUE(has(fc, "INVHEAD.MEM: memo block 1 belongs to records 1 and 2")) << all(fc);
  EXPECT_TRUE(has(fc, "INVHEAD.MEM: 2 blocks belong to no record")) << all(fc);
  EXPECT_TRUE(fc.keys_damaged);
}

// Damage to the memo file itself: check names it, says which memos a repair keeps, and asks for the rebuild.
TEST(Check, MemoFileDamageIsNamedWithWhatARepairKeeps) {
  auto three_memos = [] {
    store::CREATE(INVHEAD);
    for (int n = 1; n <= 3; ++n) {
      store::CLEAR_RECORD(INVHEAD);
      INV::INVNUMB = store::Decimal(1000 + n);
      INV::MEMO = std::string(300, char('a' + n));  // blocks 1-2, 3-4, 5-6
      store::ADD(INVHEAD);
    }
    store::CLOSE(INVHEAD);
  };
  struct Case {
    const char* what;
    std::function<void()> damage;
    std::vector<std::string> findings;
  };
  // Block n starts at 6 + (n - 1) * 256, so block 4 is at 774. Zeroing the first 512 bytes takes
  // the header, block 1 and nearly all of block 2, which costs record 1 its memo and leaves the
  // chains of records 2 and 3 whole: 2 kept, 1 lost. Zeroing block 4 breaks only record 2's chain.
  const Case cases[] = {
      {"the first 512 bytes zeroed", [] { patch("INVHEAD.MEM", 0, std::vector<unsigned char>(512, 0)); },
       {"INVHEAD.MEM: header damaged: no memo file signature (INVALID MEMO FILE)",
        "INVHEAD.MEM: record 1: memo block 1 holds no text",
        "INVHEAD.MEM: memos the records name: 3; a rebuild keeps the 2 whose chains are intact and loses 1"}},
      {"a block zeroed behind a sound header",
       [] { patch("INVHEAD.MEM", 6 + 3 * 256, std::vector<unsigned char>(256, 0)); },
       {"INVHEAD.MEM: record 2: memo block 4 holds no text (zeroed or overwritten)",
        "INVHEAD.MEM: 2 blocks belong to no record and are not free"}},
      {"the memo file cut to nothing", [] { ASSERT_EQ(::truncate("INVHEAD.MEM", 0), 0); },
       {"INVHEAD.MEM: header damaged", "memos the records name: 3; a rebuild keeps the 0 whose chains"}},
      {"the memo file removed", [] { ::unlink("INVHEAD.MEM"); },
       {"INVHEAD.MEM: missing; rebuilding (start-up, check --repair) makes it anew, empty; memos the records "
        "name, lost with it: 3"}},
  };
  for (const Case& c : cases) {
    TempDataDir dir;
    three_memos();
    c.damage();
    const store::FileCheck fc = store::check_file(INVHEAD.def);
    for (const std::string& f : c.findings) EXPECT_TRUE(has(fc, f)) << c.what << ": " << f << "\n" << all(fc);
    // Asserted for every case here: the flag asks for a rebuild when the memo file is damaged,
    // even though no key file was touched.
    EXPECT_TRUE(fc.keys_damaged) << c.what;
  }
}

// Every field's bytes against its type: packed decimals, day numbers, the fixed characters of a pattern
// picture. Each finding names the record and the field.
TEST(Check, FieldBytesThatAreNotTheirTypeAreNamed) {
  auto journal_and_customers = [] {
    store::CREATE(AR_DET);
    // Stored in 5 bytes, a sign nibble and nine digits: 12.50 is 00 00 00 12 50 and -999999.99 is
    // 80 99 99 99 99. Day number 0 in the second entry must count as sound.
    const std::pair<std::int32_t, store::Decimal> entries[] = {
        {store::day_number(2024, 5, 1), store::Decimal::scaled(1250, 2)}, {0, store::Decimal::scaled(-99999999, 2)}};
    for (const auto& [day, amount] : entries) {
      store::CLEAR_RECORD(AR_DET);
      AR_::CODE = "C1";
      AR_::DATE = day;
      AR_::AMOUNT = amount;
      store::ADD(AR_DET);
    }
    store::CLOSE(AR_DET);
    store::CREATE(CUSTOMER);
    // A full number, a blank field and the picture's fixed characters with no digits: all three
    // must pass as sound.
    for (const char* phone : {"(555)010-0001", "", "(555)   -    "}) {
      store::CLEAR_RECORD(CUSTOMER);
      // The code is made from the record pointer, since the unique CUS:KEY1 needs a different code
      // for each record.
      CUS::CODE = std::string("C") + std::to_string(store::POINTER(CUSTOMER) + 1);
      CUS::PHONE = phone;
      store::ADD(CUSTOMER);
    }
    store::CLOSE(CUSTOMER);
  };
  constexpr std::uint64_t kArData = 224, kArLength = 36;
  // Absolute offsets in record 1: start of the data, 5 bytes of record header, then the place of
  // the field within the record. Adding kArLength to amount gives the same field of record 2.
  const std::uint64_t amount = kArData + 5 + 10, date = kArData + 5 + 6, phone = cus_record(1) + 5 + 206;
  struct Case {
    const char* what;
    std::string file;
    std::uint64_t at;
    std::vector<unsigned char> bytes;
    std::string finding;  // empty: still sound
  };
  // Leaves out the closing zero, which would otherwise overwrite the byte after the text.
  auto text = [](const char* t) { return std::vector<unsigned char>(t, t + std::strlen(t)); };
  // Short patches mix with what is stored: 80 0A over record 2's amount leaves 80 0A 99 99 99. Day
  // numbers are stored low byte first, so 00 00 00 01 is 0x01000000, or 16777216.
  const Case cases[] = {
      {"an amount of all ones", "AR_DET.DAT", amount, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
       "AR_DET.DAT: record 1: AR_:AMOUNT holds FF FF FF FF FF, not a packed decimal"},
      {"a sign nibble that is no sign", "AR_DET.DAT", amount, {0x10, 0x00, 0x00, 0x12, 0x50},
       "AR_DET.DAT: record 1: AR_:AMOUNT holds 10 00 00 12 50, not a packed decimal"},
      {"a digit nibble past 9", "AR_DET.DAT", amount + kArLength, {0x80, 0x0A},
       "AR_DET.DAT: record 2: AR_:AMOUNT holds 80 0A 99 99 99, not a packed decimal"},
      {"a negative amount", "AR_DET.DAT", amount, {0x80, 0x00, 0x00, 0x12, 0x50}, ""},
      {"a negative day number", "AR_DET.DAT", date, {0xFF, 0xFF, 0xFF, 0xFF},
       "AR_DET.DAT: record 1: AR_:DATE holds FF FF FF FF, day number -1, not a date"},
      {"a day number past the year 9999", "AR_DET.DAT", date, {0x00, 0x00, 0x00, 0x01},
       "AR_DET.DAT: record 1: AR_:DATE holds 00 00 00 01, day number 16777216, not a date"},
      {"a fixed character of the picture", "CUSTOMER.DAT", phone, text("(555)010=0001"),
       "CUSTOMER.DAT: record 1: CUS:PHONE holds \"(555)010=0001\", not laid out as its picture P(###)###-####P"},
      {"a letter in a digit position", "CUSTOMER.DAT", phone + 2, text("X"),
       "CUSTOMER.DAT: record 1: CUS:PHONE holds \"(5X5)010-0001\", not laid out"},
      {"a telephone half typed", "CUSTOMER.DAT", phone, text("(555)0  -    "), ""},
  };
  for (const Case& c : cases) {
    TempDataDir dir;
    journal_and_customers();
    // Both files must be sound before the patch, or a finding already there could pass for the
    // result of the damage.
    ASSERT_TRUE(store::check_file(AR_DET.def).findings.empty()) << all(store::check_file(AR_DET.def));
    ASSERT_TRUE(store::check_file(CUSTOMER.def).findings.empty()) << all(store::check_file(CUSTOMER.def));
    patch(c.file, c.at, c.bytes);
    const store::FileCheck fc = store::check_file(c.file == "AR_DET.DAT" ? AR_DET.def : CUSTOMER.def);
    // Sound cases need a branch of their own: they demand that there is no finding at all, which a
    // search for an empty text could not show.
    if (c.finding.empty()) {
      EXPECT_TRUE(fc.findings.empty()) << c.what << ":\n" << all(fc);
    } else {
      EXPECT_TRUE(has(fc, c.finding)) << c.what << ":\n" << all(fc);
    }
  }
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
  // Emptying the key makes all 30 records missing from it, one finding of the same kind for each.
  kf.clear();
  // Closed by hand because kf lives to the end of the test, and the check has to read the emptied
  // file first.
  kf.close();
  const store::FileCheck fc = store::check_file(CUSTOMER.def);
  // The count takes in findings that are not listed, but not the summary line. With 30 found and
  // 10 summed up, 20 are listed in full, and the summary makes the list one longer than the limit.
  EXPECT_EQ(fc.count, 30u);
  ASSERT_EQ(fc.findings.size(), store::kFindingsListed + 1);
  EXPECT_EQ(fc.findings.back(), "CUSTOMER.K01: ... and 10 more like the last");
}

}  // namespace
