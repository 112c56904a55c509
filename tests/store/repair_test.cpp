// Repairs made while working or while opening: a damaged key block or a change cut off met in the middle of a
// sequence, a missing memo file or a damaged memo header, and the order in which opening reports a damaged file.
#include <filesystem>
#include <gtest/gtest.h>

#include "store/check.h"
#include "store/dict.h"
#include "store/file_detail.h"
#include "store/open_all.h"
#include "tests/support/tempdir.h"

using namespace store;
using testing_support::read_file;
using testing_support::TempDataDir;
using testing_support::u32;
using testing_support::write_file;

namespace {
std::string code(int i) { return "C" + std::to_string(1000 + i); }

void customers(int n) {
  CREATE(CUSTOMER);
  CLOSE(CUSTOMER);
  SHARE(CUSTOMER);
  for (int i = 0; i < n; ++i) {
    CLEAR_RECORD(CUSTOMER);
    CUS::CODE = code(i);
    CUS::NAME = "name " + std::to_string(i);
    ADD(CUSTOMER);
    ASSERT_EQ(ERROR_CODE(), 0);
  }
}

void poke(const std::string& name, std::size_t off, unsigned char mask) {
  std::string s = read_file(name);
  ASSERT_LT(off, s.size());
  s[off] = char(std::uint8_t(s[off]) ^ mask);
  write_file(name, s);
}

// Reads the rest of the CUS:KEY1 sequence forwards, checking each record against its code.
void expect_sequence_from(int from, int n) {
  for (int i = from; i < n; ++i) {
    NEXT(CUSTOMER);
    ASSERT_EQ(ERROR_CODE(), 0) << i;
    ASSERT_EQ(CUS::CODE.trimmed(), code(i));
    ASSERT_EQ(CUS::NAME.trimmed(), "name " + std::to_string(i));
  }
  NEXT(CUSTOMER);
  EXPECT_EQ(ERROR_CODE(), 33);
}
}  // namespace

// A sequence that meets damage repairs it (the key files are rebuilt under it) and reads on with the new key
// files: a damaged key block found by the first NEXT, a change cut off found between two NEXTs, forwards and
// backwards.
TEST(Repairs, SequenceGoesOnOverARebuildOfItsKeyFiles) {
  TempDataDir dir;
  customers(100);
  CLOSE(CUSTOMER);
  poke("CUSTOMER.K01", 1124, 0x01);  // inside block 2, a leaf
  SHARE(CUSTOMER);
  ASSERT_EQ(ERROR_CODE(), 0);
  SET(CUS::KEY1);
  expect_sequence_from(0, 100);
  EXPECT_EQ(detail::state(CUSTOMER).keys_[0]->check(), "");

  SET(CUS::KEY1);
  for (int i = 0; i < 10; ++i) NEXT(CUSTOMER);
  ASSERT_EQ(CUS::CODE.trimmed(), code(9));
  poke("CUSTOMER.DAT", 71, 0x01);  // as a station killed in the middle of a change leaves it
  expect_sequence_from(10, 100);
  EXPECT_EQ(read_file("CUSTOMER.DAT")[71] & 1, 0);

  CLEAR_RECORD(CUSTOMER, 1);
  SET(CUS::KEY1, CUS::KEY1);
  for (int i = 99; i >= 90; --i) PREVIOUS(CUSTOMER);
  ASSERT_EQ(CUS::CODE.trimmed(), code(90));
  poke("CUSTOMER.DAT", 71, 0x01);
  for (int i = 89; i >= 0; --i) {
    PREVIOUS(CUSTOMER);
    ASSERT_EQ(ERROR_CODE(), 0) << i;
    ASSERT_EQ(CUS::CODE.trimmed(), code(i));
  }
  PREVIOUS(CUSTOMER);
  EXPECT_EQ(ERROR_CODE(), 33);
}

namespace {
struct Lines : OpenAllView {
  std::vector<std::string> lines;
  void sharing(const std::string&) override {}
  void rebuilding(const std::string& b) override { lines.push_back("REBUILDING KEY FILES FOR " + b); }
  void rebuilt() override { lines.push_back("rebuilt"); }
  void memos_repaired(const std::string& b, std::uint32_t kept, std::uint32_t lost) override {
    lines.push_back(b + ": " + std::to_string(kept) + " memos kept, " + std::to_string(lost) + " lost");
  }
  void stop(const std::string& m) override { throw std::runtime_error(m); }
  void done() override {}
};

void invoices_with_memos() {
  CREATE(INVHEAD);
  CLOSE(INVHEAD);
  SHARE(INVHEAD);
  for (int i = 1; i <= 3; ++i) {
    CLEAR_RECORD(INVHEAD);
    INV::INVNUMB = i;
    INV::CODE = "CUS" + std::to_string(i);
    INV::MEMO = std::string(300, char('a' + i));
    ADD(INVHEAD);
    ASSERT_EQ(ERROR_CODE(), 0);
  }
  CLOSE(INVHEAD);
}
}  // namespace

// Start-up after damage to the memo file: opening asks for the rebuild (an expected outcome, not a stop), and
// start-up makes it and says how many memos were kept and lost.
void start_up_repairs_memos(const std::string& counts) {
  SHARE(INVHEAD);
  EXPECT_EQ(ERROR_CODE(), 46);
  EXPECT_EQ(INVHEAD.mode(), OpenMode::Closed);
  Lines view;
  open_all(view);
  EXPECT_EQ(view.lines,
            (std::vector<std::string>{"REBUILDING KEY FILES FOR INVHEAD", "rebuilt", "INVHEAD: " + counts}));
  ASSERT_EQ(INVHEAD.mode(), OpenMode::Shared);
}

// Invoices 1 to 3 are all there, with their customers and these memos; the buffer is left at invoice 3.
void expect_memos(const std::vector<std::string>& memos) {
  for (int i = 1; i <= 3; ++i) {
    CLEAR_RECORD(INVHEAD);
    INV::INVNUMB = i;
    GET(INVHEAD, INV::KEY3);
    ASSERT_EQ(ERROR_CODE(), 0);
    EXPECT_EQ(INV::CODE.trimmed(), "CUS" + std::to_string(i));
    EXPECT_EQ(INV::MEMO.trimmed(), memos[std::size_t(i - 1)]) << i;
  }
}

// A memo file that has gone missing is repaired at start-up as damaged key files are: an empty memo file, the
// records kept with their memo pointers cleared, and memos can be written again.
TEST(Repairs, MissingMemoFileIsRecreatedAtStartUp) {
  TempDataDir dir;
  invoices_with_memos();
  std::filesystem::remove("INVHEAD.MEM");
  start_up_repairs_memos("0 memos kept, 3 lost");
  EXPECT_EQ(read_file("INVHEAD.MEM"), std::string("\x4D\x33\0\0\0\0", 6));
  std::string d = read_file("INVHEAD.DAT");
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(u32(d, 887 + std::size_t(n - 1) * 128 + 1), 0u) << n;
  expect_memos({"", "", ""});
  INV::MEMO = "written after the repair";
  PUT(INVHEAD);
  ASSERT_EQ(ERROR_CODE(), 0);
  CLOSE(INVHEAD);
  SHARE(INVHEAD);
  expect_memos({"", "", "written after the repair"});
}

// A memo file whose first 512 bytes are zeroed (its header and the first two blocks) is repaired at start-up:
// the header is made anew, the memos whose chains are intact are kept, the one whose blocks were zeroed is
// lost (its invoice kept without it), and its blocks are free again.
TEST(Repairs, DamagedMemoHeaderIsRebuiltKeepingTheIntactMemos) {
  TempDataDir dir;
  invoices_with_memos();  // two blocks each: 1-2, 3-4, 5-6
  std::string m = read_file("INVHEAD.MEM");
  ASSERT_EQ(m.size(), 6u + 6 * 256);
  std::fill(m.begin(), m.begin() + 512, '\0');
  write_file("INVHEAD.MEM", m);
  start_up_repairs_memos("2 memos kept, 1 lost");
  const std::string c(300, 'c'), d(300, 'd');
  expect_memos({"", c, d});
  // The blocks of the memo lost are free: a new memo takes them and the file does not grow.
  CLEAR_RECORD(INVHEAD);
  INV::INVNUMB = 1;
  GET(INVHEAD, INV::KEY3);
  INV::MEMO = std::string(400, 'z');
  PUT(INVHEAD);
  ASSERT_EQ(ERROR_CODE(), 0);
  EXPECT_EQ(read_file("INVHEAD.MEM").size(), 6u + 6 * 256);
  CLOSE(INVHEAD);
  expect_memos({std::string(400, 'z'), c, d});
}

// Opening reports the header (47) before the memo file, and the key descriptors (42) before a memo file that is
// missing or damaged (46), which start-up repairs.
TEST(Repairs, OpeningReportsTheKeyDescriptorsBeforeTheMemoFile) {
  TempDataDir dir;
  invoices_with_memos();
  const std::size_t key_attr = 85 + 27 * INVHEAD.def.fields.size() + 17;
  poke("INVHEAD.MEM", 0, 0xFF);
  SHARE(INVHEAD);
  EXPECT_EQ(ERROR_CODE(), 46);
  poke("INVHEAD.DAT", key_attr, 0x10);
  SHARE(INVHEAD);
  EXPECT_EQ(ERROR_CODE(), 42);  // a damaged memo file is repairable; the key declaration is not
  std::filesystem::remove("INVHEAD.MEM");
  SHARE(INVHEAD);
  EXPECT_EQ(ERROR_CODE(), 42);
  poke("INVHEAD.DAT", 19, 0x01);  // record length
  SHARE(INVHEAD);
  EXPECT_EQ(ERROR_CODE(), 47);
  EXPECT_EQ(INVHEAD.mode(), OpenMode::Closed);
}

// A station killed while its PUT writes a record that spans two pages can leave the record half written (the
// kernel copies page by page). The repair puts the record back as it was before the change, memo included.
TEST(Repairs, RewriteCutOffInARecordAcrossTwoPagesIsUndone) {
  TempDataDir dir;
  CREATE(INVHEAD);
  CLOSE(INVHEAD);
  SHARE(INVHEAD);
  for (int i = 1; i <= 30; ++i) {
    CLEAR_RECORD(INVHEAD);
    INV::INVNUMB = Decimal(i);
    INV::CODE = "OLD" + std::to_string(i);
    INV::MEMO = std::string(std::size_t(i * 3), 'm');
    ADD(INVHEAD);
    ASSERT_EQ(ERROR_CODE(), 0);
  }
  const std::size_t off = 887 + 25 * 128;  // record 26: bytes 4087 to 4214, across the first page boundary
  ASSERT_LT(off, 4096u);
  ASSERT_GT(off + 128, 4096u);
  CLEAR_RECORD(INVHEAD);
  INV::INVNUMB = Decimal(26);
  GET(INVHEAD, INV::KEY3);
  ASSERT_EQ(POINTER(INVHEAD), 26);
  const INV::Record before = INV::RECORD;
  const std::string before_dat = read_file("INVHEAD.DAT");
  INV::CODE = "NEW";
  INV::SALESMAN = "SOMEONE ELSE";
  INV::MEMO = std::string(500, 'n');
  PUT(INVHEAD);
  ASSERT_EQ(ERROR_CODE(), 0);
  CLOSE(INVHEAD);
  // What the kill leaves: the header as it was during the change (its counter odd), the record's first page
  // written and its second not; the memo file and the key files as far as the change got.
  std::string torn = read_file("INVHEAD.DAT");
  torn.replace(0, 85, before_dat.substr(0, 85));
  torn[71] = char(std::uint8_t(torn[71]) | 1);
  torn.replace(4096, off + 128 - 4096, before_dat.substr(4096, off + 128 - 4096));
  write_file("INVHEAD.DAT", torn);
  SHARE(INVHEAD);
  ASSERT_EQ(ERROR_CODE(), 0);
  CLEAR_RECORD(INVHEAD);
  INV::INVNUMB = Decimal(26);
  GET(INVHEAD, INV::KEY3);
  ASSERT_EQ(ERROR_CODE(), 0);
  EXPECT_TRUE(INV::RECORD == before);
  EXPECT_EQ(INV::MEMO.trimmed(), std::string(78, 'm'));
  CLEAR_RECORD(INVHEAD);
  INV::SALESMAN = "SOMEONE ELSE";
  GET(INVHEAD, INV::KEY31);
  EXPECT_EQ(ERROR_CODE(), 35);  // the keys follow the record
  for (int i = 1; i <= 30; ++i) {
    CLEAR_RECORD(INVHEAD);
    INV::INVNUMB = Decimal(i);
    GET(INVHEAD, INV::KEY3);
    ASSERT_EQ(ERROR_CODE(), 0) << i;
    EXPECT_EQ(INV::MEMO.trimmed(), std::string(std::size_t(i * 3), 'm')) << i;
  }
  INV::MEMO = "written after the repair";  // the memo free chain is sound again
  PUT(INVHEAD);
  ASSERT_EQ(ERROR_CODE(), 0);
  CLEAR_RECORD(INVHEAD);
  INV::INVNUMB = Decimal(30);
  GET(INVHEAD, INV::KEY3);
  EXPECT_EQ(INV::MEMO.trimmed(), "written after the repair");
}

// Bytes beyond the slots the header counts (left by an append whose change failed, before such a change was
// taken back) belong to no record: the check says a rebuild mends them, and BUILD drops them.
TEST(Repairs, BuildDropsSlotsBeyondTheHeaderCount) {
  TempDataDir dir;
  customers(3);
  CLOSE(CUSTOMER);
  std::string d = read_file("CUSTOMER.DAT");
  write_file("CUSTOMER.DAT", d + d.substr(d.size() - 297) + std::string(40, 'x'));
  FileCheck before = check_file(CUSTOMER.def);
  EXPECT_TRUE(before.keys_damaged);
  EXPECT_EQ(before.count, 2u);
  BUILD(CUSTOMER);
  ASSERT_EQ(ERROR_CODE(), 0);
  EXPECT_EQ(read_file("CUSTOMER.DAT").substr(kHeaderSize), d.substr(kHeaderSize));  // the counter moved
  EXPECT_EQ(check_file(CUSTOMER.def).findings, std::vector<std::string>{});
}
