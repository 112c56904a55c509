// Reading without the lock when another process spoils what is mapped or shared: a side file this station
// may not write, a side file or data file cut short underneath an open. Each case runs in a second station,
// so that a fault there (a signal) shows as the case failing instead of ending the whole test program.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <gtest/gtest.h>

#include "store/dict.h"
#include "store/file_detail.h"
#include "tests/support/station.h"
#include "tests/support/tempdir.h"

using namespace store;
using testing_support::Station;
using testing_support::tell;
using testing_support::TempDataDir;

namespace {
void make_customers(int n) {
  CREATE(CUSTOMER);
  for (int i = 0; i < n; ++i) {
    CLEAR_RECORD(CUSTOMER);
    CUS::CODE = "C" + std::to_string(1000 + i);
    CUS::NAME = "name " + std::to_string(i);
    CUS::TAXSTATE = std::to_string(10 + i % 80);
    ADD(CUSTOMER);
  }
  CLOSE(CUSTOMER);
}

// The side file made unwritable even for root (immutable), so that an open gets it read-only; put back on
// every way out so that the directory can go.
struct Immutable {
  std::string path;
  bool ok;
  explicit Immutable(std::string p) : path(std::move(p)) {
    ok = std::system(("chattr +i " + path + " 2>/dev/null").c_str()) == 0;
  }
  ~Immutable() { lift(); }
  void lift() {
    if (ok) (void)!std::system(("chattr -i " + path).c_str());
    ok = false;
  }
};

// Runs body in a second station; its byte, or '!' with the signal's number when a signal ended it.
std::string in_station(const std::function<char()>& body) {
  Station s([&](int, int out) { tell(out, body()); });
  pollfd p{s.from_child, POLLIN, 0};
  char c = ::poll(&p, 1, 20000) == 1 ? s.receive() : 0;
  int status = 0;
  ::waitpid(s.pid, &status, 0);
  s.pid = -1;
  if (WIFSIGNALED(status)) return "!" + std::to_string(WTERMSIG(status));
  return std::string(1, c);
}

char code_char() { return ERROR_CODE() == 0 ? 'd' : 'e'; }

// A station that opens the file shared ('o'), then at 'g' holds record 4 ('h') until killed.
void hold_record_4(int in, int out) {
  SHARE(CUSTOMER);
  tell(out, ERROR_CODE() == 0 ? 'o' : 'x');
  testing_support::hear(in);
  HOLD(CUSTOMER);
  GET(CUSTOMER, 4);
  tell(out, ERROR_CODE() == 0 ? 'h' : 'x');
  testing_support::hear(in);
}

// Lets the holder hold record 4; a read of it here then waits, and gives 43.
void expect_hold_seen(Station& holder) {
  ASSERT_EQ(holder.go(), 'h');
  set_hold_wait(2);
  GET(CUSTOMER, 4);
  EXPECT_EQ(ERROR_CODE(), 43) << "read a record another station holds";
  set_hold_wait(600);
}
}  // namespace

// A station whose side file is read-only (another user made it) cannot count anything there, and a station
// on a share has no side file at all: a reader sees their holds only by looking at the record's hold byte at
// each read. Both orders: the holder open before the reader's first read, and only after it.
TEST(SideFileSpoilt, AHoldByAStationWithoutTheSideFileIsSeen) {
  for (bool holder_first : {true, false}) {
    SCOPED_TRACE(holder_first ? "holder open first" : "reader read first");
    TempDataDir dir;
    make_customers(20);
    Immutable lock_side("CUSTOMER.S00");
    if (!lock_side.ok) GTEST_SKIP() << "chattr unavailable here";
    if (!holder_first) {
      SHARE(CUSTOMER);
      GET(CUSTOMER, 4);
      ASSERT_EQ(ERROR_CODE(), 0);
    }
    Station holder(hold_record_4);
    ASSERT_EQ(holder.receive(), 'o');
    if (holder_first) {
      SHARE(CUSTOMER);
      GET(CUSTOMER, 4);
      ASSERT_EQ(ERROR_CODE(), 0);
    }
    expect_hold_seen(holder);
    CLOSE(CUSTOMER);
  }
}

// A side file removed while stations have it open is made anew by the next station to open the file: a
// hold is seen whichever of the holder and the reader kept the removed one, also once a change has been
// made with the new one.
TEST(SideFileSpoilt, AHoldAfterTheSideFileWasRemovedIsSeen) {
  for (const bool holder_first : {true, false}) {
    SCOPED_TRACE(holder_first ? "the holder kept the removed side file" : "the reader kept it");
    TempDataDir dir;
    make_customers(20);
    auto reader_changes = [] {
      SHARE(CUSTOMER);
      GET(CUSTOMER, 10);
      CUS::NAME = "changed";
      PUT(CUSTOMER);
      return ERROR_CODE();
    };
    if (!holder_first) {
      ASSERT_EQ(reader_changes(), 0);
      ASSERT_EQ(::unlink("CUSTOMER.S00"), 0);
    }
    Station holder(hold_record_4);
    ASSERT_EQ(holder.receive(), 'o');
    if (holder_first) {
      ASSERT_EQ(::unlink("CUSTOMER.S00"), 0);
      ASSERT_EQ(reader_changes(), 0);
    }
    expect_hold_seen(holder);
    CLOSE(CUSTOMER);
  }
}

// Such a station that packs the file it has open shared holds on the new file: its hold is seen there too,
// also after a station that may write the side file has made it anew and changed the file.
TEST(SideFileSpoilt, AHoldByAStationWithoutTheSideFileIsSeenAfterItsPack) {
  TempDataDir dir;
  make_customers(20);
  Immutable lock_side("CUSTOMER.S00");
  if (!lock_side.ok) GTEST_SKIP() << "chattr unavailable here";
  Station packer([](int in, int out) {
    SHARE(CUSTOMER);
    tell(out, ERROR_CODE() == 0 && !detail::state(CUSTOMER).side_.writable() ? 'o' : 'x');
    testing_support::hear(in);
    PACK(CUSTOMER);
    tell(out, code_char());
    testing_support::hear(in);
    HOLD(CUSTOMER);
    GET(CUSTOMER, 4);
    tell(out, code_char() == 'd' ? 'h' : 'x');
    testing_support::hear(in);
  });
  ASSERT_EQ(packer.receive(), 'o');
  lock_side.lift();  // from here the other stations may write the side file, and the pack may remove it
  ASSERT_EQ(packer.go(), 'd');
  SHARE(CUSTOMER);
  GET(CUSTOMER, 10);
  CUS::NAME = "changed";
  PUT(CUSTOMER);
  ASSERT_EQ(ERROR_CODE(), 0);
  ASSERT_TRUE(detail::state(CUSTOMER).side_.writable());
  expect_hold_seen(packer);
}

// The same station changing the file: the versions it cannot write are not written.
TEST(SideFileSpoilt, AStationWithAReadOnlySideFileCanChange) {
  TempDataDir dir;
  make_customers(20);
  Immutable lock_side("CUSTOMER.S00");
  if (!lock_side.ok) GTEST_SKIP() << "chattr unavailable here";
  EXPECT_EQ(in_station([] {
              SHARE(CUSTOMER);
              GET(CUSTOMER, 3);
              CUS::CODE = "X1";
              PUT(CUSTOMER);
              return code_char();
            }),
            "d");
}

// A file cut short by another process while this station has it open: a clear error or a stop, never a
// signal. The side file may be cut to nothing, the data file and a key file to nothing or to their header.
TEST(SideFileSpoilt, AFileCutShortUnderAnOpenGivesNoSignal) {
  struct Case {
    const char* file;
    off_t length;
  };
  for (const Case c : {Case{"CUSTOMER.S00", 0}, Case{"CUSTOMER.DAT", 0}, Case{"CUSTOMER.DAT", 200},
                       Case{"CUSTOMER.K01", 0}, Case{"CUSTOMER.K01", off_t(kKeyBlockSize)}}) {
    TempDataDir dir;
    make_customers(20);
    const std::string got = in_station([&] {
      SHARE(CUSTOMER);
      GET(CUSTOMER, 3);
      if (::truncate(c.file, c.length) != 0) return 'x';
      CLEAR_RECORD(CUSTOMER);
      CUS::CODE = "C1005";
      GET(CUSTOMER, CUS::KEY1);
      GET(CUSTOMER, 7);
      return code_char();
    });
    EXPECT_NE(got[0], '!') << c.file << " cut to " << c.length << ": ended by signal " << got.substr(1);
  }
}

// A read without the lock can lose the data file's mapping (the file cut short under it) in its last try,
// which leaves the rest to the locked read: that one reads the records from the file, not from the zeros
// put in the mapping's place. The loss is made here by touching the mapping while the file is cut to nothing.
TEST(SideFileSpoilt, ALockedReadAfterALostMappingReadsTheFile) {
  TempDataDir dir;
  make_customers(20);
  EXPECT_EQ(in_station([] {
              SHARE(CUSTOMER);
              GET(CUSTOMER, 3);
              detail::FileState& f = detail::state(CUSTOMER);
              if (!f.map_.base) return 'm';
              const std::string whole = testing_support::read_file("CUSTOMER.DAT");
              const std::uint64_t at = detail::record_offset(f.header_, 10);
              if (::truncate("CUSTOMER.DAT", 0) != 0) return 'x';
              const std::uint64_t lost = mapguard::losses();
              (void)*static_cast<const volatile unsigned char*>(f.map_.base + at);
              testing_support::write_file("CUSTOMER.DAT", whole);
              if (mapguard::losses() == lost) return 'l';
              std::string raw(f.header_.record_length, '\0');
              const int r = detail::locked(f, lock::Kind::Read, [&] {
                return detail::read_raw_mapped(f, 10, reinterpret_cast<unsigned char*>(raw.data())) ? 0 : 1;
              });
              return r == 0 && raw == whole.substr(at, raw.size()) ? 'd' : 'z';
            }),
            "d");
}

// The same for a key file's mapping, which a read without the lock may lose in any try: the reads after it
// take the key blocks from the file, not from the zeros, and nothing is rebuilt. The loss is made here by
// touching the mapping (found in the process's map list) while the key file is cut to nothing.
TEST(SideFileSpoilt, KeyReadsAfterALostKeyMappingReadTheFile) {
  TempDataDir dir;
  make_customers(400);
  for (const std::string name : {"CUSTOMER.K01", "CUSTOMER.K02"}) {
    EXPECT_EQ(in_station([&] {
                SHARE(CUSTOMER);
                CLEAR_RECORD(CUSTOMER);
                CUS::CODE = "C1005";
                GET(CUSTOMER, CUS::KEY1);
                CLEAR_RECORD(CUSTOMER);
                CUS::TAXSTATE = "15";
                GET(CUSTOMER, CUS::KEY12);
                const unsigned char* at = nullptr;
                std::ifstream maps("/proc/self/maps");
                for (std::string line; !at && std::getline(maps, line);)
                  if (line.ends_with("/" + name))
                    at = reinterpret_cast<const unsigned char*>(std::stoull(line, nullptr, 16));
                if (!at) return 'm';
                const std::string whole = testing_support::read_file(name);
                if (::truncate(name.c_str(), 0) != 0) return 'x';
                const std::uint64_t lost = mapguard::losses();
                (void)*static_cast<const volatile unsigned char*>(at + 4096);
                testing_support::write_file(name, whole);
                if (mapguard::losses() == lost) return 'l';
                for (int i : {5, 17, 300}) {
                  CLEAR_RECORD(CUSTOMER);
                  CUS::CODE = "C" + std::to_string(1000 + i);
                  GET(CUSTOMER, CUS::KEY1);
                  if (ERROR_CODE() != 0 || CUS::NAME.trimmed() != "name " + std::to_string(i)) return 'a';
                  CLEAR_RECORD(CUSTOMER);
                  CUS::TAXSTATE = std::to_string(10 + i % 80);
                  GET(CUSTOMER, CUS::KEY12);
                  if (ERROR_CODE() != 0 || CUS::TAXSTATE.trimmed() != std::to_string(10 + i % 80)) return 'b';
                }
                return testing_support::read_file(name) == whole ? 'd' : 'r';
              }),
              "d")
        << name;
  }
}
