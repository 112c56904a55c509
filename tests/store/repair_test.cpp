// Repairs made while working or while opening: a damaged key block or a change cut off met in the middle of a
// sequence, a missing memo file, and the order in which opening reports a damaged file.
#include <filesystem>
#include <gtest/gtest.h>

#include "store/dict.h"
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
  EXPECT_EQ(CUSTOMER.keys_[0]->check(), "");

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
