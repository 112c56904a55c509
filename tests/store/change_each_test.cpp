// each_record and change_each, the work over many records at once. each_record: every live record once, in
// number order, across its runs. change_each: many records changed in place as one change; what it passes
// over (a record held by another station, a deleted one, one whose new value a unique key refuses), that memos
// stay as they were, that the time budget splits the work without losing a record, that a record named twice
// sees its first change, that a run writing nothing leaves the file alone, and that with the holds it tells
// which records are open on another station's screens and gives every hold back but the one held before.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "store/dict.h"
#include "tests/support/station.h"
#include "tests/support/tempdir.h"

using namespace store;
using testing_support::hear;
using testing_support::read_file;
using testing_support::Station;
using testing_support::tell;
using testing_support::TempDataDir;

namespace {

class ChangeEach : public ::testing::Test {
 protected:
  void SetUp() override {
    CREATE(INVHEAD);
    CLOSE(INVHEAD);
    SHARE(INVHEAD);
    for (int n = 1; n <= 6; ++n) {
      CLEAR_RECORD(INVHEAD);
      INV::INVNUMB = Decimal(n);
      INV::NEGINV = Decimal(-n);
      INV::MEMO = std::string(300, char('a' + n));  // two blocks each
      ADD(INVHEAD);
      ASSERT_EQ(ERROR_CODE(), 0);
    }
    GET(INVHEAD, 3);
    DELETE(INVHEAD);
    ASSERT_EQ(ERROR_CODE(), 0);
  }
  // The purchase order and memo of every record, by record number ("-" for none).
  std::vector<std::string> contents() {
    std::vector<std::string> out;
    for (std::int32_t n = 1; n <= 6; ++n) {
      GET(INVHEAD, n);
      out.push_back(ERROR_CODE() ? "-" : INV::PURORD.trimmed() + " " + std::string(1, INV::MEMO.str()[0]));
    }
    return out;
  }
  TempDataDir dir;
};

TEST_F(ChangeEach, PassesOverWhatItMayNotChangeAndKeepsTheMemos) {
  Station other([](int in, int out) {
    SHARE(INVHEAD);
    HOLD(INVHEAD);
    GET(INVHEAD, 2);
    tell(out, ERROR_CODE() == 0 ? 'h' : 'x');
    hear(in);
  });
  ASSERT_EQ(other.receive(), 'h');
  std::vector<std::int32_t> seen;
  const auto done = change_each(INVHEAD, {1, 2, 3, 4, 5, 6}, 0, std::chrono::hours(1), true, [&](std::int32_t n) {
    seen.push_back(n);
    INV::MEMO = "not written";
    INV::PURORD = "PO" + std::to_string(n);
    if (n == 4) INV::INVNUMB = Decimal(5);  // record 5 holds that number
    return n != 6;
  });
  ASSERT_EQ(ERROR_CODE(), 0);
  EXPECT_EQ(seen, (std::vector<std::int32_t>{1, 4, 5, 6}));
  EXPECT_EQ(done.next, 6u);
  EXPECT_EQ(done.written, 2u);
  EXPECT_EQ(done.held, std::vector<std::int32_t>{2});
  EXPECT_EQ(done.refused, std::vector<std::int32_t>{4});
  other.kill9();
  EXPECT_EQ(contents(), (std::vector<std::string>{"PO1 b", " c", "-", " e", "PO5 f", " g"}));
  INV::INVNUMB = Decimal(5);
  GET(INVHEAD, INV::KEY3);
  EXPECT_EQ(POINTER(INVHEAD), 5);
}

TEST_F(ChangeEach, TheBudgetSplitsTheWorkAndARunWritingNothingLeavesTheFile) {
  const std::vector<std::int32_t> all{1, 2, 4, 5, 6};
  std::vector<std::size_t> steps;
  for (std::size_t i = 0; i < all.size();) {
    const auto done = change_each(INVHEAD, all, i, std::chrono::nanoseconds(0), false, [](std::int32_t n) {
      INV::PURORD = "PO" + std::to_string(n);
      return true;
    });
    ASSERT_EQ(ERROR_CODE(), 0);
    ASSERT_EQ(done.written, 1u);  // one record at least, and no more once the time is up
    steps.push_back(i = done.next);
  }
  EXPECT_EQ(steps, (std::vector<std::size_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(contents(), (std::vector<std::string>{"PO1 b", "PO2 c", "-", "PO4 e", "PO5 f", "PO6 g"}));
  // a record named twice is changed twice, the second time as the first change left it
  change_each(INVHEAD, {4, 5, 4}, 0, std::chrono::hours(1), false, [](std::int32_t) {
    INV::PURORD = INV::PURORD.trimmed() + "+";
    return true;
  });
  ASSERT_EQ(ERROR_CODE(), 0);
  EXPECT_EQ(contents(), (std::vector<std::string>{"PO1 b", "PO2 c", "-", "PO4++ e", "PO5+ f", "PO6 g"}));
  CLOSE(INVHEAD);
  const std::string before = read_file("INVHEAD.DAT");
  SHARE(INVHEAD);
  change_each(INVHEAD, all, 0, std::chrono::hours(1), true, [](std::int32_t) { return false; });
  EXPECT_EQ(ERROR_CODE(), 0);
  CLOSE(INVHEAD);
  EXPECT_EQ(read_file("INVHEAD.DAT"), before);
}

}  // namespace

namespace {

// Every live record once, in record-number order, across the runs it reads (2,000 customers of 297 bytes
// are three runs), the buffer holding the record each time.
TEST(EachRecord, ReadsEveryLiveRecordOnceInNumberOrder) {
  TempDataDir dir;
  CREATE(CUSTOMER);
  CLOSE(CUSTOMER);
  SHARE(CUSTOMER);
  std::vector<std::vector<unsigned char>> records;
  for (int i = 1; i <= 2000; ++i) {
    CLEAR_RECORD(CUSTOMER);
    CUS::CODE = "C" + std::to_string(i);
    records.emplace_back(CUSTOMER.record, CUSTOMER.record + CUSTOMER.def.record_length - kRecordHeader);
  }
  add_all(CUSTOMER, records);
  ASSERT_EQ(ERROR_CODE(), 0);
  for (std::int32_t gone : {1, 900, 2000}) {
    GET(CUSTOMER, gone);
    DELETE(CUSTOMER);
    ASSERT_EQ(ERROR_CODE(), 0);
  }
  std::vector<std::int32_t> seen;
  bool as_stored = true;
  each_record(CUSTOMER, [&](std::int32_t n) {
    seen.push_back(n);
    as_stored = as_stored && CUS::CODE.trimmed() == "C" + std::to_string(n);
  });
  EXPECT_EQ(ERROR_CODE(), 0);
  EXPECT_TRUE(as_stored);
  std::vector<std::int32_t> want;
  for (std::int32_t n = 2; n < 2000; ++n)
    if (n != 900) want.push_back(n);
  EXPECT_EQ(seen, want);
}

TEST_F(ChangeEach, TellsWhatIsOpenElsewhereAndGivesBackEveryHoldButTheOneHeldBefore) {
  Station other([](int in, int out) {
    SHARE(INVHEAD);
    set_hold_wait(0);
    const bool marked = mark_in_use(INVHEAD, 2) && mark_in_use(INVHEAD, 5);
    tell(out, marked ? 'm' : 'x');
    hear(in);
    for (std::int32_t n : {1, 2, 4, 5, 6}) {  // which it can hold now
      HOLD(INVHEAD);
      GET(INVHEAD, n);
      tell(out, ERROR_CODE() == 0 ? 'h' : ERROR_CODE() == err::kHeld ? 'w' : 'x');
      if (ERROR_CODE() == 0) RELEASE(INVHEAD);
    }
    hear(in);
  });
  ASSERT_EQ(other.receive(), 'm');
  HOLD(INVHEAD);
  GET(INVHEAD, 5);  // held here before: its in-use mark is told all the same
  ASSERT_EQ(ERROR_CODE(), 0);
  struct Case {
    std::vector<std::int32_t> recnos;
    std::vector<std::int32_t> in_use;  // of those, the ones the change is told are open elsewhere
  };
  // numbers in runs (held with one lock) and one by one; the record held here within the others' span and
  // beyond it
  for (const Case& c : {Case{{1, 2, 4, 5, 6}, {2, 5}}, Case{{1, 2, 4}, {2}}, Case{{4, 1, 6, 2}, {2}}, Case{{6, 5}, {5}}}) {
    std::vector<std::int32_t> told;
    change_each(INVHEAD, c.recnos, 0, std::chrono::hours(1), true, [&](std::int32_t n, bool in_use) {
      if (in_use) told.push_back(n);
      INV::PURORD = "PO" + std::to_string(n);
      return true;
    });
    ASSERT_EQ(ERROR_CODE(), 0);
    std::sort(told.begin(), told.end());
    EXPECT_EQ(told, c.in_use) << testing::PrintToString(c.recnos);
  }
  EXPECT_EQ(contents(), (std::vector<std::string>{"PO1 b", "PO2 c", "-", "PO4 e", "PO5 f", "PO6 g"}));
  other.send('g');
  std::string holds;
  for (int k = 0; k < 5; ++k) holds += other.receive();
  EXPECT_EQ(holds, "hhhwh");
  RELEASE(INVHEAD);
  EXPECT_EQ(ERROR_CODE(), 0);
}

// Many records named in no order (read a stretch of the file at a time), with and without the holds: each is
// changed as asked, once, and the memos stay.
TEST_F(ChangeEach, ManyRecordsInNoOrderAreEachChangedAsAsked) {
  for (int n = 7; n <= 600; ++n) {
    CLEAR_RECORD(INVHEAD);
    INV::INVNUMB = Decimal(n);
    INV::NEGINV = Decimal(-n);
    ADD(INVHEAD);
    ASSERT_EQ(ERROR_CODE(), 0);
  }
  std::vector<std::int32_t> all;
  std::map<std::int32_t, Decimal> numbers;
  each_record(INVHEAD, [&](std::int32_t n) {
    all.push_back(n);
    numbers[n] = INV::INVNUMB.get();
  });
  ASSERT_EQ(all.size(), 599u);
  for (const bool hold : {true, false}) {
    std::vector<std::int32_t> order = all;
    std::shuffle(order.begin(), order.end(), std::mt19937(hold ? 1 : 2));
    const auto done = change_each(INVHEAD, order, 0, std::chrono::hours(1), hold, [&](std::int32_t n) {
      INV::PURORD = INV::PURORD.trimmed() + (hold ? "h" : "p") + std::to_string(n % 10);
      return n % 7 != 0;
    });
    ASSERT_EQ(ERROR_CODE(), 0);
    EXPECT_EQ(done.next, order.size());
  }
  std::size_t checked = 0;
  each_record(INVHEAD, [&](std::int32_t n) {
    const std::string d = std::to_string(n % 10);
    EXPECT_EQ(INV::PURORD.trimmed(), n % 7 ? "h" + d + "p" + d : "") << n;
    EXPECT_EQ(INV::INVNUMB.get(), numbers[n]);
    ++checked;
  });
  EXPECT_EQ(checked, all.size());
  EXPECT_EQ(contents()[0], "h1p1 b");  // the memo as it was
}

}  // namespace
