// Reading beside other stations on one machine: reads that do not wait for the structural lock, the key
// blocks kept over other stations' changes through the side file (NAME.S00), and the side file's life: made
// anew when damaged or another file's, removed by CREATE, left out of a backup.
#include <poll.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <gtest/gtest.h>

#include "store/backup.h"
#include "store/dict.h"
#include "store/file_detail.h"
#include "tests/support/station.h"
#include "tests/support/tempdir.h"

using namespace store;
using testing_support::read_file;
using testing_support::Station;
using testing_support::tell;
using testing_support::TempDataDir;
using testing_support::write_file;
namespace fs = std::filesystem;

namespace {
using clock_type = std::chrono::steady_clock;

std::string code_of(char prefix, int i) {
  char b[16];
  std::snprintf(b, sizeof b, "%c%04d", prefix, i);
  return b;
}

// A customer whose name, first address line, shipping name and contact all carry one stamp: a record read
// while it was being written shows two stamps.
void put_fields(const std::string& code, const std::string& stamp) {
  CUS::CODE = code;
  CUS::NAME = stamp;
  CUS::ADR1 = stamp;
  CUS::SHPNAME = stamp;
  CUS::CONTACT = stamp;
}
bool whole() {
  const std::string s = CUS::NAME.trimmed();
  return !s.empty() && CUS::ADR1.trimmed() == s && CUS::SHPNAME.trimmed() == s && CUS::CONTACT.trimmed() == s;
}

void make_customers(int n) {
  CREATE(CUSTOMER);
  for (int i = 0; i < n; ++i) {
    CLEAR_RECORD(CUSTOMER);
    put_fields(code_of('C', i), "s0-" + std::to_string(i));
    CUS::TAXSTATE = i % 2 ? "NY" : "CA";
    ADD(CUSTOMER);
  }
  CLOSE(CUSTOMER);
}

std::uint64_t misses(int key) { return detail::state(CUSTOMER).keys_[std::size_t(key)]->stats().misses; }

// A station's body: holds record 4 and says so, then waits to be killed.
void hold_record_4(int in, int out) {
  SHARE(CUSTOMER);
  HOLD(CUSTOMER);
  GET(CUSTOMER, 4);
  tell(out, ERROR_CODE() == 0 ? 'h' : 'x');
  testing_support::hear(in);
}

// Waits up to `ms` for a byte from the station; 0 when none came.
char receive_within(Station& s, int ms) {
  pollfd p{s.from_child, POLLIN, 0};
  return ::poll(&p, 1, ms) == 1 ? s.receive() : 0;
}
}  // namespace

// One station rewrites records over and over (moving them between the key values Cnnnn and Dnnnn, each with a
// fresh stamp in four fields) and adds new ones, splitting leaves; this one reads by key, by record number
// and in sequences meanwhile. A torn record shows two stamps; a stale key block finds a record by a value it
// no longer has, or puts a sequence out of order.
TEST(ReadingBesideWriters, NoTornRecordAndNoStaleKey) {
  TempDataDir dir;
  constexpr int kN = 300;
  make_customers(kN);
  const auto until = clock_type::now() + std::chrono::milliseconds(1500);
  Station writer([until](int, int out) {
    SHARE(CUSTOMER);
    std::mt19937 rng(7);
    for (int round = 1; clock_type::now() < until; ++round) {
      const int n = int(rng() % kN) + 1;
      GET(CUSTOMER, n);
      if (ERROR_CODE()) return tell(out, 'g');
      const char prefix = CUS::CODE.trimmed()[0] == 'C' ? 'D' : 'C';
      put_fields(code_of(prefix, n - 1), "s" + std::to_string(round) + "-" + std::to_string(n));
      PUT(CUSTOMER);
      if (ERROR_CODE()) return tell(out, 'p');
      if (round % 5 == 0) {
        CLEAR_RECORD(CUSTOMER);
        put_fields(code_of('E', round), "a" + std::to_string(round));
        ADD(CUSTOMER);
        if (ERROR_CODE()) return tell(out, 'a');
      }
    }
    tell(out, 'd');
  });
  SHARE(CUSTOMER);
  ASSERT_EQ(ERROR_CODE(), 0);
  std::mt19937 rng(11);
  int found = 0, sequences = 0;
  while (clock_type::now() < until) {
    const int i = int(rng() % kN);
    CLEAR_RECORD(CUSTOMER);
    CUS::CODE = code_of('C', i);
    GET(CUSTOMER, CUS::KEY1);
    ASSERT_TRUE(ERROR_CODE() == 0 || ERROR_CODE() == 35) << ERROR_CODE();
    if (ERROR_CODE() == 0) {
      ++found;
      ASSERT_EQ(CUS::CODE.trimmed(), code_of('C', i)) << "found by a value the record no longer has";
      ASSERT_TRUE(whole()) << CUS::NAME.trimmed() << " / " << CUS::CONTACT.trimmed();
    }
    GET(CUSTOMER, i + 1);
    ASSERT_EQ(ERROR_CODE(), 0);
    ASSERT_TRUE(whole()) << CUS::NAME.trimmed() << " / " << CUS::CONTACT.trimmed();
    CUS::CODE = code_of('C', i);
    SET(CUS::KEY1, CUS::KEY1);
    std::string prev;
    for (int k = 0; k < 60; ++k) {
      NEXT(CUSTOMER);
      if (ERROR_CODE() == 33) break;
      ASSERT_EQ(ERROR_CODE(), 0);
      const std::string c = CUS::CODE.trimmed();
      ASSERT_LT(prev, c) << "a sequence out of order";
      ASSERT_TRUE(whole()) << c;
      prev = c;
    }
    ++sequences;
  }
  ASSERT_EQ(writer.receive(), 'd');
  EXPECT_GT(found, 0);
  EXPECT_GT(sequences, 0);
  for (auto& k : detail::state(CUSTOMER).keys_) EXPECT_EQ(k->check(), "");
}

// A station that holds the structural write lock (as a writer does from its look for duplicates to its last
// write) keeps no reader waiting while no change is under way; a change then made by that station is seen.
TEST(ReadingBesideWriters, ReadsDoNotWaitForTheStructuralLock) {
  TempDataDir dir;
  make_customers(40);
  SHARE(CUSTOMER);
  Station reader([](int in, int out) {
    SHARE(CUSTOMER);
    tell(out, 'r');
    testing_support::hear(in);
    CLEAR_RECORD(CUSTOMER);
    CUS::CODE = code_of('C', 7);
    GET(CUSTOMER, CUS::KEY1);
    if (ERROR_CODE() || !whole()) return tell(out, 'g');
    SET(CUS::KEY1);
    int n = 0;
    for (NEXT(CUSTOMER); ERROR_CODE() == 0; NEXT(CUSTOMER)) ++n;
    tell(out, n == 40 ? 'd' : 'n');
  });
  ASSERT_EQ(reader.receive(), 'r');
  lock::Structural held(CUSTOMER.fd(), lock::Kind::Write);
  ASSERT_TRUE(held.ok());
  reader.send('g');
  EXPECT_EQ(receive_within(reader, 10000), 'd');
}

// A station that found no record held, and has records read ahead, sees a hold another station takes
// afterwards: the sequence stops at the held record after the wait, and a GET of it does too.
TEST(ReadingBesideWriters, AHoldTakenAfterAReadIsSeen) {
  TempDataDir dir;
  make_customers(20);
  SHARE(CUSTOMER);
  SET(CUS::KEY1);
  NEXT(CUSTOMER);
  ASSERT_EQ(CUS::CODE.trimmed(), code_of('C', 0));
  Station holder(hold_record_4);
  ASSERT_EQ(holder.receive(), 'h');
  set_hold_wait(2);
  NEXT(CUSTOMER);
  NEXT(CUSTOMER);
  ASSERT_EQ(CUS::CODE.trimmed(), code_of('C', 2));
  NEXT(CUSTOMER);
  EXPECT_EQ(ERROR_CODE(), 43);
  GET(CUSTOMER, 4);
  EXPECT_EQ(ERROR_CODE(), 43);
  holder.kill9();
  GET(CUSTOMER, 4);
  EXPECT_EQ(ERROR_CODE(), 0);
  set_hold_wait(600);
}

// A hold taken before the side file was made anew is not in its marks: readers look at the hold byte until
// a change finds no such hold left, also after another station's change has brought the counter field back.
TEST(ReadingBesideWriters, AHoldFromBeforeTheSideFileWasMadeAnewIsSeen) {
  TempDataDir dir;
  make_customers(20);
  Station holder(hold_record_4);
  ASSERT_EQ(holder.receive(), 'h');
  write_file("CUSTOMER.S00", std::string(SideFile::kBytes, 'x'));  // spoilt in place, under the holder too
  auto change_record_10 = [](const char* code) {
    Station writer([code](int, int out) {
      SHARE(CUSTOMER);
      GET(CUSTOMER, 10);
      CUS::CODE = code;
      PUT(CUSTOMER);
      tell(out, ERROR_CODE() == 0 ? 'd' : 'x');
    });
    return writer.receive();
  };
  ASSERT_EQ(change_record_10("Z0001"), 'd');  // makes the side file anew, then changes the file
  SHARE(CUSTOMER);
  ASSERT_TRUE(detail::state(CUSTOMER).side_.holds_unknown());
  set_hold_wait(2);
  GET(CUSTOMER, 4);
  EXPECT_EQ(ERROR_CODE(), 43);
  holder.kill9();
  ASSERT_EQ(change_record_10("Z0002"), 'd');
  EXPECT_FALSE(detail::state(CUSTOMER).side_.holds_unknown());
  GET(CUSTOMER, 4);
  EXPECT_EQ(ERROR_CODE(), 0);
  set_hold_wait(600);
}

// Records another station adds after this one mapped the data file are read, also once the file has grown
// past the mapping's reach (made again further), by key, by number and in sequence.
TEST(ReadingBesideWriters, RecordsAddedPastTheMappingAreRead) {
  TempDataDir dir;
  make_customers(2);
  SHARE(CUSTOMER);
  GET(CUSTOMER, 1);
  const std::size_t reach = detail::state(CUSTOMER).map_.reach;
  ASSERT_GT(reach, 0u);
  const int n = int(reach / CUSTOMER.def.record_length) + 100;
  ASSERT_LT(n, 100000);
  Station adder([n](int, int out) {
    SHARE(CUSTOMER);
    std::vector<std::vector<unsigned char>> rows;
    for (int i = 0; i < n; ++i) {
      CLEAR_RECORD(CUSTOMER);
      put_fields(code_of('N', i), "n" + std::to_string(i));
      rows.emplace_back(CUSTOMER.record, CUSTOMER.record + CUSTOMER.def.record_length - kRecordHeader);
    }
    add_all(CUSTOMER, rows);
    tell(out, ERROR_CODE() == 0 ? 'd' : 'x');
  });
  ASSERT_EQ(adder.receive(), 'd');
  CLEAR_RECORD(CUSTOMER);
  CUS::CODE = code_of('N', n - 1);
  GET(CUSTOMER, CUS::KEY1);
  ASSERT_EQ(ERROR_CODE(), 0);
  EXPECT_EQ(CUS::NAME.trimmed(), "n" + std::to_string(n - 1));
  EXPECT_GT(detail::state(CUSTOMER).map_.reach, reach);
  GET(CUSTOMER, n + 2);
  EXPECT_EQ(ERROR_CODE(), 0);
  EXPECT_TRUE(whole());
  CUS::CODE = code_of('N', n - 40);
  SET(CUS::KEY1, CUS::KEY1);
  int seen = 0;
  for (int i = 0; i < 40; ++i) {
    NEXT(CUSTOMER);
    seen += ERROR_CODE() == 0 && whole();
  }
  EXPECT_EQ(seen, 40);
}

// Another station's change keeps the key blocks it did not write: a lookup elsewhere in the file reads no
// block again, and the leaf it rewrote is read again when used.
TEST(ReadingBesideWriters, UnchangedKeyBlocksStayCached) {
  TempDataDir dir;
  make_customers(600);
  SHARE(CUSTOMER);
  ASSERT_TRUE(detail::state(CUSTOMER).side_.mapped());
  auto get = [](const std::string& code) {
    CLEAR_RECORD(CUSTOMER);
    CUS::CODE = code;
    GET(CUSTOMER, CUS::KEY1);
    return ERROR_CODE();
  };
  ASSERT_EQ(get(code_of('C', 590)), 0);
  ASSERT_EQ(get(code_of('C', 3)), 0);
  Station writer([](int, int out) {
    SHARE(CUSTOMER);
    GET(CUSTOMER, 4);  // C0003
    CUS::CODE = "C0003X";
    CUS::NAME = "moved";
    PUT(CUSTOMER);
    tell(out, ERROR_CODE() == 0 ? 'd' : 'x');
  });
  ASSERT_EQ(writer.receive(), 'd');
  const std::uint64_t before = misses(0);
  ASSERT_EQ(get(code_of('C', 590)), 0);
  EXPECT_EQ(misses(0), before) << "a block no one rewrote was read again";
  EXPECT_EQ(get(code_of('C', 3)), 35);
  EXPECT_EQ(get("C0003X"), 0);
  EXPECT_EQ(CUS::NAME.trimmed(), "moved");
  EXPECT_GT(misses(0), before);
}

// A side file that is damaged, belongs to another data file, or is overwritten while a station has it
// mapped is made anew by the next station to open the file, and reads stay right.
TEST(SideFile, DamagedOrAnotherFilesIsMadeAnew) {
  struct Case {
    const char* what;
    bool while_open;
    std::function<void()> spoil;
  };
  const Case cases[] = {
      {"garbage", false, [] { write_file("CUSTOMER.S00", std::string(SideFile::kBytes, 'x')); }},
      {"too short", false, [] { write_file("CUSTOMER.S00", "TSID"); }},
      {"another data file's", false, [] { fs::copy_file("SUPPLIER.S00", "CUSTOMER.S00", fs::copy_options::overwrite_existing); }},
      {"garbage while open", true,
       [] {
         std::string g(SideFile::kBytes, '\0');
         for (std::size_t i = 0; i < g.size(); ++i) g[i] = char(i * 7);
         FILE* fp = std::fopen("CUSTOMER.S00", "r+b");  // in place: the open station's map sees it
         std::fwrite(g.data(), 1, g.size(), fp);
         std::fclose(fp);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDataDir dir;
    make_customers(50);
    CREATE(SUPPLIER);
    CLOSE(SUPPLIER);
    SHARE(CUSTOMER);
    CLEAR_RECORD(CUSTOMER);
    CUS::CODE = code_of('C', 9);
    GET(CUSTOMER, CUS::KEY1);
    ASSERT_EQ(ERROR_CODE(), 0);
    if (!c.while_open) CLOSE(CUSTOMER);
    c.spoil();
    Station other([](int, int out) {
      SHARE(CUSTOMER);
      const bool remade = detail::state(CUSTOMER).side_.remade();
      GET(CUSTOMER, 10);
      CUS::CODE = "Z0009";
      PUT(CUSTOMER);
      tell(out, ERROR_CODE() == 0 && remade ? 'd' : 'x');
    });
    ASSERT_EQ(other.receive(), 'd');
    if (!c.while_open) SHARE(CUSTOMER);
    EXPECT_EQ(read_file("CUSTOMER.S00").substr(0, 4), "TSID");
    CLEAR_RECORD(CUSTOMER);
    CUS::CODE = code_of('C', 9);
    GET(CUSTOMER, CUS::KEY1);
    EXPECT_EQ(ERROR_CODE(), 35);
    CUS::CODE = "Z0009";
    GET(CUSTOMER, CUS::KEY1);
    EXPECT_EQ(ERROR_CODE(), 0);
    EXPECT_EQ(POINTER(CUSTOMER), 10);
  }
}

// CREATE makes the side file anew (a new file, not the old one cleared), and a backup copies the data, key and
// memo files but never the side file.
TEST(SideFile, CreateRemovesItAndABackupLeavesItOut) {
  TempDataDir dir;
  make_customers(5);
  SHARE(CUSTOMER);
  fs::create_hard_link("CUSTOMER.S00", "OLD.S00");  // keeps the old file (and its inode) alive
  struct stat a {}, b {};
  ASSERT_EQ(::stat("CUSTOMER.S00", &a), 0);
  EXPECT_TRUE(is_store_file_name("customer.s00"));

  const fs::path usb = fs::path(dir.path()) / "usb";
  fs::create_directory(usb);
  File* files[] = {&CUSTOMER};
  std::string error;
  ASSERT_TRUE(backup_set(files, usb, &error)) << error;
  EXPECT_TRUE(fs::exists(usb / "CUSTOMER.DAT"));
  EXPECT_TRUE(fs::exists(usb / "CUSTOMER.K01"));
  EXPECT_FALSE(fs::exists(usb / "CUSTOMER.S00"));

  CLOSE(CUSTOMER);
  CREATE(CUSTOMER);
  ASSERT_EQ(ERROR_CODE(), 0);
  ASSERT_EQ(::stat("CUSTOMER.S00", &b), 0);
  EXPECT_NE(a.st_ino, b.st_ino);
  EXPECT_EQ(fs::hard_link_count("OLD.S00"), 1u);
  EXPECT_TRUE(detail::state(CUSTOMER).side_.remade());
}
