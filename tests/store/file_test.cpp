// The file services on real files: records, memos, keys, sequences, and a model-checked random run.
#include <map>
#include <random>
#include <gtest/gtest.h>

#include "store/dict.h"
#include "store/file_detail.h"
#include "tests/support/tempdir.h"

using namespace store;
using testing_support::read_file;
using testing_support::u32;
using testing_support::TempDataDir;

namespace {
void open_new(File& f) {
  CREATE(f);
  ASSERT_EQ(ERROR_CODE(), 0);
  CLOSE(f);
  SHARE(f);
  ASSERT_EQ(ERROR_CODE(), 0);
}
void add_customer(const char* code, const char* name, const char* state = "") {
  CLEAR_RECORD(CUSTOMER);
  CUS::CODE = code;
  CUS::NAME = name;
  CUS::TAXSTATE = state;
  ADD(CUSTOMER);
}
std::vector<std::string> codes_in_order(const Key& k, bool backwards = false) {
  std::vector<std::string> out;
  SET(k);
  for (;;) {
    if (backwards)
      PREVIOUS(k.file);
    else
      NEXT(k.file);
    if (ERROR_CODE()) break;
    out.push_back(CUS::CODE.trimmed());
  }
  return out;
}
}  // namespace

TEST(Records, DeletingTheOnlyRecordThenAddingReusesItsSlot) {
  TempDataDir dir;
  open_new(CUSTOMER);
  add_customer("C1", "First");
  ASSERT_EQ(ERROR_CODE(), 0);
  EXPECT_EQ(POINTER(CUSTOMER), 1);
  std::string h = read_file("CUSTOMER.DAT");
  EXPECT_EQ(h.size(), 666u + 297u);
  EXPECT_EQ(u32(h, 5), 1u);
  EXPECT_EQ(u32(h, 25), 1u);
  EXPECT_EQ(u32(h, 29), 1u);
  EXPECT_EQ(h[666], 0x01);
  DELETE(CUSTOMER);
  ASSERT_EQ(ERROR_CODE(), 0);
  h = read_file("CUSTOMER.DAT");
  EXPECT_EQ(u32(h, 9), 1u);   // deleted count
  EXPECT_EQ(u32(h, 25), 0u);  // last live
  EXPECT_EQ(u32(h, 29), 0u);  // first live
  EXPECT_EQ(u32(h, 33), 1u);  // chain head
  EXPECT_EQ(h[666], 0x11);
  add_customer("C2", "Second");
  EXPECT_EQ(POINTER(CUSTOMER), 1);
  h = read_file("CUSTOMER.DAT");
  EXPECT_EQ(u32(h, 5), 1u);
  EXPECT_EQ(u32(h, 9), 0u);
  EXPECT_EQ(u32(h, 33), 0u);
  CUS::NAME = "Changed";
  PUT(CUSTOMER);
  EXPECT_EQ(read_file("CUSTOMER.DAT")[666], 0x05);
  CLEAR_RECORD(CUSTOMER);
  CUS::CODE = "C2";
  GET(CUSTOMER, CUS::KEY1);
  ASSERT_EQ(ERROR_CODE(), 0);
  EXPECT_EQ(CUS::NAME.trimmed(), "Changed");
  GET(CUSTOMER, 7);
  EXPECT_EQ(ERROR_CODE(), 35);
  EXPECT_EQ(ERROR_TEXT(), "RECORD NOT FOUND");
}

TEST(Records, MemoBlocksAndTheirFreeChain) {
  TempDataDir dir;
  open_new(INVHEAD);
  auto add_inv = [](int no, const std::string& memo) {
    CLEAR_RECORD(INVHEAD);
    INV::INVNUMB = no;
    INV::MEMO = memo;
    ADD(INVHEAD);
    ASSERT_EQ(ERROR_CODE(), 0);
  };
  std::string long_memo(253, 'x');
  long_memo[252] = 'y';
  add_inv(1, long_memo + "   ");
  EXPECT_EQ(read_file("INVHEAD.MEM").size(), 6u + 2 * 256u);
  add_inv(2, "");
  EXPECT_EQ(read_file("INVHEAD.MEM").size(), 6u + 2 * 256u);  // a blank memo takes no block
  EXPECT_EQ(u32(read_file("INVHEAD.DAT"), 887 + 128 + 1), 0u);
  CLEAR_RECORD(INVHEAD);
  INV::INVNUMB = 1;
  GET(INVHEAD, INV::KEY3);
  ASSERT_EQ(ERROR_CODE(), 0);
  EXPECT_EQ(INV::MEMO.trimmed(), long_memo);
  DELETE(INVHEAD);
  std::string m = read_file("INVHEAD.MEM");
  EXPECT_NE(u32(m, 2), 0u);  // both blocks on the free chain
  add_inv(3, "short");
  EXPECT_EQ(read_file("INVHEAD.MEM").size(), 6u + 2 * 256u);  // reused, not appended
  CLEAR_RECORD(INVHEAD);
  INV::INVNUMB = 3;
  GET(INVHEAD, INV::KEY3);
  EXPECT_EQ(INV::MEMO.trimmed(), "short");
}

TEST(Keys, CaseBlanksAndUniqueness) {
  TempDataDir dir;
  open_new(CUSTOMER);
  open_new(PRODUCTS);
  open_new(INVHEAD);
  open_new(TAXRATE);
  // case-sensitive unique key: both codes go in
  add_customer("abc", "lower", "ca");
  EXPECT_EQ(ERROR_CODE(), 0);
  add_customer("ABC", "upper", "");
  EXPECT_EQ(ERROR_CODE(), 0);
  add_customer("ABC", "again");
  EXPECT_EQ(ERROR_CODE(), 40);
  EXPECT_EQ(ERROR_TEXT(), "CREATES DUPLICATE KEY");
  CUS::CODE = "ABC";
  EXPECT_TRUE(DUPLICATE(CUS::KEY1));
  CUS::CODE = "ABD";
  EXPECT_FALSE(DUPLICATE(CUS::KEY1));
  EXPECT_EQ(codes_in_order(CUS::KEY1), (std::vector<std::string>{"ABC", "abc"}));
  // a blank tax state has no entry in CUS:KEY12; the other is found case-insensitively
  EXPECT_EQ(codes_in_order(CUS::KEY12), (std::vector<std::string>{"abc"}));
  CLEAR_RECORD(CUSTOMER);
  CUS::TAXSTATE = "CA";
  GET(CUSTOMER, CUS::KEY12);
  EXPECT_EQ(ERROR_CODE(), 0);
  EXPECT_EQ(CUS::CODE.trimmed(), "abc");
  // a blank customer code cannot be read through CUS:KEY1
  add_customer("", "nameless");
  EXPECT_EQ(ERROR_CODE(), 0);
  add_customer("", "nameless too");
  EXPECT_EQ(ERROR_CODE(), 0);
  CLEAR_RECORD(CUSTOMER);
  GET(CUSTOMER, CUS::KEY1);
  EXPECT_EQ(ERROR_CODE(), 35);
  // case-insensitive unique key: codes differing in case collide
  CLEAR_RECORD(PRODUCTS);
  PRO::CODE = "widget";
  ADD(PRODUCTS);
  EXPECT_EQ(ERROR_CODE(), 0);
  PRO::CODE = "WIDGET";
  EXPECT_TRUE(DUPLICATE(PRO::KEY2));
  ADD(PRODUCTS);
  EXPECT_EQ(ERROR_CODE(), 40);
  // a PUT onto another record's unique value is refused and changes nothing
  PRO::CODE = "other";
  ADD(PRODUCTS);
  PRO::CODE = "Widget";
  PUT(PRODUCTS);
  EXPECT_EQ(ERROR_CODE(), 40);
  PRO::CODE = "OTHER";
  PUT(PRODUCTS);
  EXPECT_EQ(ERROR_CODE(), 0);  // its own value in another case
  // INV:KEY32 holds nothing, so it never refuses an invoice
  for (int i = 1; i <= 30; ++i) {
    CLEAR_RECORD(INVHEAD);
    INV::INVNUMB = i;
    ADD(INVHEAD);
    ASSERT_EQ(ERROR_CODE(), 0) << i;
  }
  // the same state at two rates is two tax records
  CLEAR_RECORD(TAXRATE);
  TAX::STATE = "CA";
  TAX::RATE = 0.0625_dec;
  ADD(TAXRATE);
  TAX::RATE = 0.0725_dec;
  ADD(TAXRATE);
  EXPECT_EQ(ERROR_CODE(), 0);
}

TEST(Sequences, SetNextPreviousSkipAndTheEnds) {
  TempDataDir dir;
  open_new(CUSTOMER);
  SET(CUS::KEY1);
  EXPECT_TRUE(EOF_(CUSTOMER));
  NEXT(CUSTOMER);
  EXPECT_EQ(ERROR_CODE(), 33);
  for (const char* c : {"D", "B", "A", "C", "E"}) add_customer(c, c, "NY");
  EXPECT_EQ(codes_in_order(CUS::KEY1), (std::vector<std::string>{"A", "B", "C", "D", "E"}));
  EXPECT_EQ(codes_in_order(CUS::KEY1, true), (std::vector<std::string>{"E", "D", "C", "B", "A"}));
  CUS::CODE = "BB";
  SET(CUS::KEY1, CUS::KEY1);
  NEXT(CUSTOMER);
  EXPECT_EQ(CUS::CODE.trimmed(), "C");
  PREVIOUS(CUSTOMER);
  EXPECT_EQ(CUS::CODE.trimmed(), "C");  // the point sits between records
  PREVIOUS(CUSTOMER);
  EXPECT_EQ(CUS::CODE.trimmed(), "B");
  SKIP(CUSTOMER, 2);
  NEXT(CUSTOMER);
  EXPECT_EQ(CUS::CODE.trimmed(), "D");
  EXPECT_FALSE(EOF_(CUSTOMER));
  NEXT(CUSTOMER);
  EXPECT_TRUE(EOF_(CUSTOMER));
  // cleared high: after every key, so PREVIOUS reads the last
  CLEAR_RECORD(CUSTOMER, 1);
  SET(CUS::KEY1, CUS::KEY1);
  EXPECT_TRUE(EOF_(CUSTOMER));
  PREVIOUS(CUSTOMER);
  EXPECT_EQ(CUS::CODE.trimmed(), "E");
  CLEAR_RECORD(CUSTOMER, -1);
  SET(CUS::KEY1, CUS::KEY1);
  EXPECT_TRUE(BOF_(CUSTOMER));
  // among equal keys (all "NY"), SET(key, key, n) starts at record n; records are in number order
  CUS::TAXSTATE = "ny";
  SET(CUS::KEY12, CUS::KEY12, 3);
  NEXT(CUSTOMER);
  EXPECT_EQ(POINTER(CUSTOMER), 3);
  NEXT(CUSTOMER);
  EXPECT_EQ(POINTER(CUSTOMER), 4);
  // a sequence continues from its key position after records are added and deleted
  CUS::CODE = "B";
  SET(CUS::KEY1, CUS::KEY1);
  NEXT(CUSTOMER);
  add_customer("BA", "inserted");
  CUS::CODE = "C";
  GET(CUSTOMER, CUS::KEY1);
  DELETE(CUSTOMER);
  NEXT(CUSTOMER);
  EXPECT_EQ(CUS::CODE.trimmed(), "BA");
  NEXT(CUSTOMER);
  EXPECT_EQ(CUS::CODE.trimmed(), "D");
}

TEST(Records, PackRenumbersAndBuildRepairsTheHeader) {
  TempDataDir dir;
  open_new(INVHEAD);
  for (int i = 1; i <= 6; ++i) {
    CLEAR_RECORD(INVHEAD);
    INV::INVNUMB = i;
    INV::MEMO = "memo " + std::to_string(i);
    ADD(INVHEAD);
  }
  for (int i : {1, 4}) {
    CLEAR_RECORD(INVHEAD);
    INV::INVNUMB = i;
    GET(INVHEAD, INV::KEY3);
    DELETE(INVHEAD);
  }
  CLOSE(INVHEAD);
  OPEN(INVHEAD);
  ASSERT_EQ(ERROR_CODE(), 0);
  PACK(INVHEAD);
  ASSERT_EQ(ERROR_CODE(), 0);
  std::string h = read_file("INVHEAD.DAT");
  EXPECT_EQ(u32(h, 5), 4u);
  EXPECT_EQ(u32(h, 9), 0u);
  EXPECT_EQ(u32(h, 33), 0u);
  EXPECT_EQ(h.size(), 887u + 4 * 128u);
  EXPECT_FALSE(std::filesystem::exists("INVHEAD.T00"));
  EXPECT_FALSE(std::filesystem::exists("INVHEAD.M00"));
  CLEAR_RECORD(INVHEAD);
  INV::INVNUMB = 5;
  GET(INVHEAD, INV::KEY3);
  ASSERT_EQ(ERROR_CODE(), 0);
  EXPECT_EQ(POINTER(INVHEAD), 3);
  EXPECT_EQ(INV::MEMO.trimmed(), "memo 5");
  CLOSE(INVHEAD);
  // BUILD puts right what a crash can leave in the header
  std::string bad = read_file("INVHEAD.DAT");
  bad[9] = 7;
  bad[25] = 0;
  testing_support::write_file("INVHEAD.DAT", bad);
  BUILD(INVHEAD);
  ASSERT_EQ(ERROR_CODE(), 0);
  h = read_file("INVHEAD.DAT");
  EXPECT_EQ(u32(h, 9), 0u);
  EXPECT_EQ(u32(h, 25), 4u);
}

// A random run of adds, changes, deletes and memo writes, with reopening, against a model of the records.
TEST(Records, RandomRunMatchesAModel) {
  TempDataDir dir;
  open_new(INVHEAD);
  std::mt19937 rng(12345);
  std::map<int, std::pair<std::string, std::string>> model;  // invoice number -> (customer, memo)
  auto rnd = [&](int n) { return int(rng() % unsigned(n)); };
  auto text = [&](int max) {
    std::string s(std::size_t(rnd(max)), ' ');
    for (auto& c : s) c = char('a' + rnd(26));
    return s;
  };
  for (int step = 0; step < 1500; ++step) {
    int op = rnd(10), no = 1 + rnd(200);
    CLEAR_RECORD(INVHEAD);
    INV::INVNUMB = no;
    if (op < 4) {
      std::string cus = text(6), memo = rnd(3) ? text(740) : "";
      INV::CODE = cus;
      INV::MEMO = memo;
      ADD(INVHEAD);
      if (model.count(no)) {
        EXPECT_EQ(ERROR_CODE(), 40);
      } else {
        ASSERT_EQ(ERROR_CODE(), 0);
        model[no] = {cus, memo};
      }
    } else if (op < 7) {
      GET(INVHEAD, INV::KEY3);
      if (!model.count(no)) {
        EXPECT_EQ(ERROR_CODE(), 35);
        continue;
      }
      ASSERT_EQ(ERROR_CODE(), 0);
      std::string memo = text(740);
      INV::MEMO = memo;
      PUT(INVHEAD);
      ASSERT_EQ(ERROR_CODE(), 0);
      model[no].second = memo;
    } else if (op < 9) {
      GET(INVHEAD, INV::KEY3);
      if (!model.count(no)) continue;
      DELETE(INVHEAD);
      ASSERT_EQ(ERROR_CODE(), 0);
      model.erase(no);
    } else {
      CLOSE(INVHEAD);
      SHARE(INVHEAD);
      ASSERT_EQ(ERROR_CODE(), 0);
    }
  }
  // every record is there, in key order, with its memo
  SET(INV::KEY3);
  auto it = model.begin();
  for (NEXT(INVHEAD); ERROR_CODE() == 0; NEXT(INVHEAD), ++it) {
    ASSERT_NE(it, model.end());
    EXPECT_EQ(INV::INVNUMB.get(), it->first);
    EXPECT_EQ(INV::CODE.trimmed(), it->second.first);
    EXPECT_EQ(INV::MEMO.trimmed(), it->second.second);
  }
  EXPECT_EQ(it, model.end());
  std::string h = read_file("INVHEAD.DAT");
  EXPECT_EQ(u32(h, 5) - u32(h, 9), model.size());
}

// A key block damaged on disk is found while working: reads rebuild the keys and go on.
TEST(Keys, DamagedNodeFoundWhileReadingIsRebuilt) {
  TempDataDir dir;
  open_new(CUSTOMER);
  for (int i = 0; i < 400; ++i) add_customer(("C" + std::to_string(1000 + i)).c_str(), "n");
  CLOSE(CUSTOMER);
  std::string k = read_file("CUSTOMER.K01");
  ASSERT_GT(k.size(), 4u * 512u);
  for (std::size_t i = k.size() - 512 + 20; i < k.size() - 100; ++i) k[i] = char(0x5A);
  testing_support::write_file("CUSTOMER.K01", k);
  SHARE(CUSTOMER);
  ASSERT_EQ(ERROR_CODE(), 0);
  int found = 0;
  for (int i = 0; i < 400; ++i) {
    CLEAR_RECORD(CUSTOMER);
    CUS::CODE = "C" + std::to_string(1000 + i);
    GET(CUSTOMER, CUS::KEY1);
    found += ERROR_CODE() == 0;
  }
  EXPECT_EQ(found, 400);
  EXPECT_EQ(detail::state(CUSTOMER).keys_[0]->check(), "");
}

// GET, SET and ADD open a closed file; PUT only one that was open shared, still naming its record.
TEST(Records, ClosedFilesAreOpenedAgainByTheOperations) {
  TempDataDir dir;
  open_new(CUSTOMER);
  add_customer("A1", "before");
  CLOSE(CUSTOMER);
  CUS::NAME = "after";
  PUT(CUSTOMER);
  ASSERT_EQ(ERROR_CODE(), 0);
  EXPECT_EQ(CUSTOMER.mode(), OpenMode::Shared);
  CLOSE(CUSTOMER);
  CLEAR_RECORD(CUSTOMER);
  CUS::CODE = "A1";
  GET(CUSTOMER, CUS::KEY1);
  ASSERT_EQ(ERROR_CODE(), 0);
  EXPECT_EQ(CUS::NAME.trimmed(), "after");
  CLOSE(CUSTOMER);
  OPEN(CUSTOMER);
  GET(CUSTOMER, 1);
  CLOSE(CUSTOMER);
  PUT(CUSTOMER);
  EXPECT_EQ(ERROR_CODE(), 33);
  EXPECT_EQ(CUSTOMER.mode(), OpenMode::Closed);
  CLOSE(CUSTOMER);
  EXPECT_EQ(ERROR_CODE(), 37);
  EXPECT_EQ(ERROR_TEXT(), "FILE NOT OPEN");
  add_customer("A2", "added to a closed file");
  EXPECT_EQ(ERROR_CODE(), 0);
  SHARE(CUSTOMER);
  EXPECT_EQ(ERROR_CODE(), 51);
}

namespace {
// Marks the file on disk as if a station had died in the middle of a change (the change counter odd).
void cut_off_change(const std::string& name) {
  std::string h = read_file(name);
  h[71] = char(std::uint8_t(h[71]) | 1);
  testing_support::write_file(name, h);
}
}  // namespace

// What a station that dies at an awkward moment leaves behind opens again, repaired.
TEST(CrashLeftovers, CutOffEmptyPackAndChangeOpenRepaired) {
  TempDataDir dir;
  open_new(CUSTOMER);
  for (const char* c : {"A", "B", "C"}) add_customer(c, c);
  CLOSE(CUSTOMER);
  // An empty cut off after the file was cut but before its header was right: the counts point past the end.
  cut_off_change("CUSTOMER.DAT");
  std::filesystem::resize_file("CUSTOMER.DAT", 666);
  SHARE(CUSTOMER);
  ASSERT_EQ(ERROR_CODE(), 0);
  SET(CUS::KEY1);
  NEXT(CUSTOMER);
  EXPECT_EQ(ERROR_CODE(), 33);
  EXPECT_EQ(u32(read_file("CUSTOMER.DAT"), 5), 0u);
  add_customer("D", "after");
  EXPECT_EQ(ERROR_CODE(), 0);
  CLOSE(CUSTOMER);

  // A pack cut off between renaming the data file and the memo file: opening finishes it. One cut off
  // before its renames leaves temporary files that opening drops.
  open_new(INVHEAD);
  CLEAR_RECORD(INVHEAD);
  INV::INVNUMB = 1;
  INV::MEMO = "the work done";
  ADD(INVHEAD);
  CLOSE(INVHEAD);
  std::filesystem::rename("INVHEAD.MEM", "INVHEAD.M00");
  testing_support::write_file("INVHEAD.MEM", std::string("\x4D\x33\0\0\0\0", 6));
  SHARE(INVHEAD);
  ASSERT_EQ(ERROR_CODE(), 0);
  CLEAR_RECORD(INVHEAD);
  INV::INVNUMB = 1;
  GET(INVHEAD, INV::KEY3);
  EXPECT_EQ(INV::MEMO.trimmed(), "the work done");
  EXPECT_FALSE(std::filesystem::exists("INVHEAD.M00"));
  CLOSE(INVHEAD);
  testing_support::write_file("INVHEAD.T00", "half a pack");
  testing_support::write_file("INVHEAD.M00", "half a memo");
  SHARE(INVHEAD);
  ASSERT_EQ(ERROR_CODE(), 0);
  EXPECT_FALSE(std::filesystem::exists("INVHEAD.T00"));
  EXPECT_FALSE(std::filesystem::exists("INVHEAD.M00"));
  GET(INVHEAD, INV::KEY3);
  EXPECT_EQ(INV::MEMO.trimmed(), "the work done");
}

// Records edited outside the program so that a unique key holds one value twice: BUILD reports 40 and the
// key keeps the lowest record of the value, so the file stays usable through it.
TEST(Keys, BuildOverARepeatedUniqueValueKeepsTheFirst) {
  TempDataDir dir;
  open_new(CATAGORY);
  for (const char* c : {"paint", "tools", "glue"}) {
    CLEAR_RECORD(CATAGORY);
    CAT::CATAGORY = c;
    ADD(CATAGORY);
  }
  CLOSE(CATAGORY);
  std::string d = read_file("CATAGORY.DAT");
  d.replace(137 + 20 + 5, 5, "PAINT");  // record 2 now repeats record 1's value in another case
  testing_support::write_file("CATAGORY.DAT", d);
  BUILD(CATAGORY);
  EXPECT_EQ(ERROR_CODE(), 40);
  SHARE(CATAGORY);
  ASSERT_EQ(ERROR_CODE(), 0);
  std::vector<std::int32_t> seen;
  SET(CAT::CATAGORY_KEY);
  for (NEXT(CATAGORY); ERROR_CODE() == 0; NEXT(CATAGORY)) seen.push_back(POINTER(CATAGORY));
  EXPECT_EQ(seen, (std::vector<std::int32_t>{3, 1}));  // GLUE, PAINT (record 1)
}
