// add_all: many records as one change, found through every key afterwards; a duplicate refuses the whole
// batch before anything is written; a change of the batch cut off leaves the file as it was.
#include <gtest/gtest.h>

#include "store/dict.h"
#include "tests/support/tempdir.h"

using namespace store;
using testing_support::read_file;
using testing_support::TempDataDir;
using testing_support::u32;
using testing_support::write_file;

namespace {
std::vector<unsigned char> customer(const std::string& code) {
  CLEAR_RECORD(CUSTOMER);
  CUS::CODE = code;
  CUS::NAME = "name of " + code;
  return {CUSTOMER.record, CUSTOMER.record + CUSTOMER.def.record_length - kRecordHeader};
}

class AddAll : public ::testing::Test {
 protected:
  void SetUp() override {
    CREATE(CUSTOMER);
    CLOSE(CUSTOMER);
    SHARE(CUSTOMER);
    CLEAR_RECORD(CUSTOMER);
    CUS::CODE = "B";
    ADD(CUSTOMER);
    ASSERT_EQ(ERROR_CODE(), 0);
    CUS::CODE = "GONE";
    ADD(CUSTOMER);
    DELETE(CUSTOMER);  // a deleted slot, which the batch leaves alone
    ASSERT_EQ(ERROR_CODE(), 0);
  }
  TempDataDir dir;
};

TEST_F(AddAll, AddsEveryRecordAfterTheLastSlot) {
  add_all(CUSTOMER, {customer("C"), customer("A"), customer("D")});
  ASSERT_EQ(ERROR_CODE(), 0);
  std::vector<std::pair<std::string, std::int32_t>> seen;
  SET(CUS::KEY1);
  for (NEXT(CUSTOMER); ERROR_CODE() == 0; NEXT(CUSTOMER)) seen.push_back({CUS::CODE.trimmed(), POINTER(CUSTOMER)});
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::int32_t>>{{"A", 4}, {"B", 1}, {"C", 3}, {"D", 5}}));
  CUS::CODE = "D";
  GET(CUSTOMER, CUS::KEY1);
  EXPECT_EQ(CUS::NAME.trimmed(), "name of D");
  const std::string h = read_file("CUSTOMER.DAT");
  EXPECT_EQ(u32(h, 5), 5u);  // slots
  EXPECT_EQ(u32(h, 9), 1u);  // deleted
}

TEST_F(AddAll, ADuplicateRefusesTheWholeBatch) {
  const std::string before = read_file("CUSTOMER.DAT");
  struct Case {
    std::vector<std::vector<unsigned char>> batch;
    std::size_t refused;
  };
  const Case cases[] = {{{customer("A"), customer("B"), customer("C")}, 1},  // in the file already
                        {{customer("A"), customer("C"), customer("C")}, 2}};  // twice in the batch
  for (const Case& c : cases) {
    std::size_t refused = 99;
    add_all(CUSTOMER, c.batch, &refused);
    EXPECT_EQ(ERROR_CODE(), 40);
    EXPECT_EQ(refused, c.refused);
    EXPECT_EQ(read_file("CUSTOMER.DAT"), before);
  }
}

// A station killed while writing a batch: the records are in the file beyond the header's count and the
// counter is odd. The next open repairs the file to what it was.
TEST_F(AddAll, ABatchCutOffIsAsIfNeverAdded) {
  CLOSE(CUSTOMER);
  const std::string before = read_file("CUSTOMER.DAT");
  SHARE(CUSTOMER);
  add_all(CUSTOMER, {customer("C"), customer("A")});
  CLOSE(CUSTOMER);
  std::string cut = before;
  cut[71] = char(std::uint8_t(cut[71]) | 1);
  write_file("CUSTOMER.DAT", cut + read_file("CUSTOMER.DAT").substr(before.size()));
  SHARE(CUSTOMER);
  ASSERT_EQ(ERROR_CODE(), 0);
  EXPECT_EQ(read_file("CUSTOMER.DAT").size(), before.size());
  CUS::CODE = "A";
  GET(CUSTOMER, CUS::KEY1);
  EXPECT_EQ(ERROR_CODE(), 35);
  CUS::CODE = "B";
  GET(CUSTOMER, CUS::KEY1);
  EXPECT_EQ(ERROR_CODE(), 0);
}
}  // namespace
