// `tamarind import` and `check --repair` as the binary runs them: text that is not UTF-8 is refused by row
// and column, and the slots an append cut off left beyond a data file's header are mended by the repair.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/dict.h"
#include "tests/support/command.h"
#include "tests/support/tempdir.h"

namespace {

using testing_support::read_file;
using testing_support::tamarind;
using testing_support::write_file;

class Import : public ::testing::Test {
 protected:
  void SetUp() override {
    for (store::File* f : store::all_files()) {
      store::CREATE(*f);
      store::CLOSE(*f);
    }
  }
  std::vector<std::string> files() const {
    std::vector<std::string> all;
    for (const store::File* f : store::all_files()) all.push_back(read_file(f->path()));
    return all;
  }
  testing_support::TempDataDir dir;
};

TEST_F(Import, BytesThatAreNotUtf8AreRefusedByRowAndColumn) {
  struct Case {
    const char* name;
    std::string bytes;  // put into the NAME cell between "A" and "B"
    std::string says;   // after "row 3, NAME: "
  };
  const Case cases[] = {
      {"overlong slash", "\xC0\xAF", "is not UTF-8 text: bytes C0 AF at byte 2 of the cell"},
      {"overlong in three bytes", "\xE0\x80\xAF", "is not UTF-8 text: bytes E0 80 AF at byte 2 of the cell"},
      {"overlong in four bytes", "\xF0\x80\x80\xAF", "is not UTF-8 text: bytes F0 80 80 AF at byte 2 of the cell"},
      {"surrogate", "\xED\xA0\x80", "is not UTF-8 text: bytes ED A0 80 at byte 2 of the cell"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", "is not UTF-8 text: bytes F4 90 80 80 at byte 2 of the cell"},
      {"lone continuation byte", "\x80", "is not UTF-8 text: bytes 80 at byte 2 of the cell"},
      {"cut short", "\xE2\x82", "is not UTF-8 text: bytes E2 82 at byte 2 of the cell"},
      {"a character the files have none for", "\xF0\x9F\x98\x80", "holds U+1F600, which the files cannot hold"},
  };
  for (const Case& c : cases) {
    const auto before = files();
    write_file("c.csv", "CODE,NAME\r\nX1,Fine\r\nX2,A" + c.bytes + "B\r\n");
    const auto r = tamarind({"import", "customers", "c.csv", "--data", dir.path()});
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_NE(r.err.find("row 3, NAME: " + c.says), std::string::npos) << c.name << "\n" << r.err;
    EXPECT_EQ(files(), before) << c.name;
  }
  // A character of the PC set in two bytes is text.
  write_file("c.csv", "CODE,NAME\r\nX1,Caf\xC3\xA9\r\n");
  const auto r = tamarind({"import", "customers", "c.csv", "--data", dir.path()});
  ASSERT_EQ(r.status, 0) << r.err;
  store::SHARE(CUSTOMER);
  CUS::CODE = "X1";
  store::GET(CUSTOMER, CUS::KEY1);
  ASSERT_EQ(store::ERROR_CODE(), 0);
  EXPECT_EQ(CUS::NAME.trimmed(), "Caf\x82");
}

// Slots beyond the header's count, as an append cut off by an earlier version left them (and the bytes of a
// partial record after them): check names them, check --repair drops them and keeps every record.
TEST_F(Import, CheckRepairDropsRecordSlotsBeyondTheHeader) {
  store::SHARE(CUSTOMER);
  for (const char* code : {"C1", "C2"}) {
    store::CLEAR_RECORD(CUSTOMER);
    CUS::CODE = code;
    store::ADD(CUSTOMER);
    ASSERT_EQ(store::ERROR_CODE(), 0);
  }
  store::CLOSE(CUSTOMER);
  std::string dat = read_file("CUSTOMER.DAT");
  const std::size_t len = CUSTOMER.def.record_length;
  std::string slot = dat.substr(dat.size() - len);
  slot[1 + 4 + 1] = '3';  // CUS:CODE "C3"
  write_file("CUSTOMER.DAT", dat + slot + slot.substr(0, 7));

  auto r = tamarind({"check", "--data", dir.path()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("CUSTOMER.DAT: 1 record slots beyond the 2 the header counts"), std::string::npos) << r.out;
  r = tamarind({"check", "--repair", "--data", dir.path()});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(read_file("CUSTOMER.DAT"), dat.substr(0, 71) + read_file("CUSTOMER.DAT").substr(71, 12) +
                                           dat.substr(83));
  r = tamarind({"check", "--data", dir.path()});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("13 files, 2 records: sound"), std::string::npos) << r.out;
}

}  // namespace
