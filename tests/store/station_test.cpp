// Several stations: processes sharing one data directory. Holds, open modes, a station killed while holding,
// concurrent adders, and packing beside starting stations. The kill -9 trials are in crash_trials_test.cpp.
#include <chrono>
#include <csignal>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sys/wait.h>
#include <gtest/gtest.h>

#include "store/dict.h"
#include "store/file_detail.h"
#include "store/keyfile.h"
#include "store/open_all.h"
#include "tests/support/share_dirs.h"
#include "tests/support/station.h"
#include "tests/support/tempdir.h"

using namespace store;
using testing_support::hear;
using testing_support::Station;
using testing_support::tell;
using testing_support::TempDataDir;

namespace {

void make_files() {
  for (File* f : {&CUSTOMER, &SUPPLIER, &INVHEAD}) {
    CREATE(*f);
    CLOSE(*f);
  }
}
void add_supplier(const char* code) {
  CLEAR_RECORD(SUPPLIER);
  SUP::CODE = code;
  SUP::NAME = code;
  ADD(SUPPLIER);
}
}  // namespace


TEST(Stations, HeldRecordIsRefusedAfterTheWaitAndFreedWhenTheHolderDies) {
  TempDataDir dir;
  make_files();
  SHARE(SUPPLIER);
  add_supplier("ACME");
  Station other([](int in, int out) {
    SHARE(SUPPLIER);
    CLEAR_RECORD(SUPPLIER);
    SUP::CODE = "ACME";
    HOLD(SUPPLIER);
    GET(SUPPLIER, SUP::SUP_KEY);
    tell(out, ERROR_CODE() == 0 ? 'h' : 'x');
    if (hear(in) != 'r') return;
    RELEASE(SUPPLIER);
    tell(out, 'R');
    if (hear(in) != 'g') return;
    HOLD(SUPPLIER);
    GET(SUPPLIER, SUP::SUP_KEY);
    tell(out, ERROR_CODE() == 0 ? 'h' : 'x');
    hear(in);  // until killed
  });
  ASSERT_EQ(other.receive(), 'h');
  set_hold_wait(3);
  CLEAR_RECORD(SUPPLIER);
  SUP::CODE = "ACME";
  GET(SUPPLIER, SUP::SUP_KEY);
  EXPECT_EQ(ERROR_CODE(), 43);
  EXPECT_EQ(ERROR_TEXT(), "RECORD IS ALREADY HELD");
  GET(SUPPLIER, 1);
  EXPECT_EQ(ERROR_CODE(), 43);
  SET(SUP::SUP_KEY);
  NEXT(SUPPLIER);  // a sequence does not read past a held record either
  EXPECT_EQ(ERROR_CODE(), 43);
  other.send('r');
  ASSERT_EQ(other.receive(), 'R');
  GET(SUPPLIER, SUP::SUP_KEY);
  EXPECT_EQ(ERROR_CODE(), 0);
  other.send('g');
  ASSERT_EQ(other.receive(), 'h');
  other.kill9();
  set_hold_wait(600);  // a dead station's hold is gone at once: no wait
  HOLD(SUPPLIER);
  GET(SUPPLIER, SUP::SUP_KEY);
  EXPECT_EQ(ERROR_CODE(), 0);
  SUP::NAME = "Acme Ltd";
  PUT(SUPPLIER);
  EXPECT_EQ(ERROR_CODE(), 0);
}

TEST(Stations, InUseMarksAreSharedNotHoldsAndGoWithUnmarkCloseAndTheProcess) {
  TempDataDir dir;
  make_files();
  SHARE(INVHEAD);
  for (int n : {1, 2}) {
    CLEAR_RECORD(INVHEAD);
    INV::INVNUMB = Decimal(n);
    ADD(INVHEAD);
    ASSERT_EQ(ERROR_CODE(), 0);
  }
  EXPECT_FALSE(mark_in_use(INVHEAD, 0));
  EXPECT_TRUE(mark_in_use(INVHEAD, 1));
  EXPECT_FALSE(in_use_elsewhere(INVHEAD, 1));  // this station's own mark
  Station other([](int in, int out) {
    SHARE(INVHEAD);
    for (;;) {
      bool ok = true;
      switch (hear(in)) {
        case 'e': ok = in_use_elsewhere(INVHEAD, 1); break;
        case 'm': ok = mark_in_use(INVHEAD, 1) && mark_in_use(INVHEAD, 2); break;
        case 'u': unmark_in_use(INVHEAD, 2); break;
        case 'c': CLOSE(INVHEAD); break;
        case 's': SHARE(INVHEAD), ok = mark_in_use(INVHEAD, 2); break;
        default: return;
      }
      tell(out, ok ? 'y' : 'n');
    }
  });
  auto ask = [&](char c) {
    other.send(c);
    return other.receive();
  };
  EXPECT_EQ(ask('e'), 'y');
  EXPECT_EQ(ask('m'), 'y');  // a record another station marked can be marked again
  EXPECT_TRUE(in_use_elsewhere(INVHEAD, 2));
  unmark_in_use(INVHEAD, 1);
  EXPECT_TRUE(in_use_elsewhere(INVHEAD, 1));  // still the other station's
  set_hold_wait(3);  // a mark is no hold: the record is read, held and written as ever
  HOLD(INVHEAD);
  GET(INVHEAD, 1);
  ASSERT_EQ(ERROR_CODE(), 0);
  INV::PURORD = "CHANGED";
  PUT(INVHEAD);
  EXPECT_EQ(ERROR_CODE(), 0);
  set_hold_wait(600);
  EXPECT_EQ(ask('u'), 'y');
  EXPECT_FALSE(in_use_elsewhere(INVHEAD, 2));
  EXPECT_TRUE(in_use_elsewhere(INVHEAD, 1));
  EXPECT_EQ(ask('c'), 'y');
  EXPECT_FALSE(in_use_elsewhere(INVHEAD, 1));
  EXPECT_EQ(ask('s'), 'y');
  EXPECT_TRUE(in_use_elsewhere(INVHEAD, 2));
  other.kill9();
  EXPECT_FALSE(in_use_elsewhere(INVHEAD, 2));
  CLOSE(INVHEAD);
  EXPECT_FALSE(mark_in_use(INVHEAD, 1));
}

namespace {
struct RecordingView : OpenAllView {
  std::vector<std::string> lines;
  int stops_left = 2;
  void sharing(const std::string& b) override { lines.push_back("SHARING FILE: " + b); }
  void rebuilding(const std::string& b) override { lines.push_back("REBUILDING KEY FILES FOR " + b); }
  void rebuilt() override { lines.push_back("rebuilt"); }
  void stop(const std::string& m) override {
    lines.push_back("STOP " + m);
    if (--stops_left == 0) throw std::runtime_error("Esc");
  }
  void done() override { lines.push_back("done"); }
};
}  // namespace

TEST(Stations, SharedAgainstAloneAndTheStartUpBox) {
  TempDataDir dir;
  make_files();
  Station other([](int in, int out) {
    OPEN(CUSTOMER);
    tell(out, ERROR_CODE() == 0 ? 'o' : 'x');
    hear(in);
    CLOSE(CUSTOMER);
    SHARE(CUSTOMER);
    tell(out, ERROR_CODE() == 0 ? 's' : 'x');
    hear(in);
  });
  ASSERT_EQ(other.receive(), 'o');
  SHARE(CUSTOMER);
  EXPECT_EQ(ERROR_CODE(), 5);
  EXPECT_EQ(ERROR_TEXT(), "ACCESS DENIED");
  RecordingView view;
  EXPECT_THROW(open_all(view), std::runtime_error);
  EXPECT_EQ(view.lines, (std::vector<std::string>{"SHARING FILE: CUSTOMER", "STOP CUSTOMER: ACCESS DENIED",
                                                  "STOP CUSTOMER: ACCESS DENIED"}));
  other.send('c');
  ASSERT_EQ(other.receive(), 's');
  SHARE(CUSTOMER);
  EXPECT_EQ(ERROR_CODE(), 0);
  CLOSE(CUSTOMER);
  OPEN(CUSTOMER);
  EXPECT_EQ(ERROR_CODE(), 5);  // alone while another station shares it
  BUILD(CUSTOMER);
  EXPECT_EQ(ERROR_CODE(), 63);
  EXPECT_EQ(ERROR_TEXT(), "EXCLUSIVE ACCESS REQUIRED");
}

TEST(Stations, StartUpCreatesRebuildsAndStopsOnAShortKeyFile) {
  TempDataDir dir;
  RecordingView view;
  open_all(view);
  EXPECT_EQ(view.lines.size(), 14u);
  EXPECT_EQ(view.lines.front(), "SHARING FILE: CUSTOMER");
  EXPECT_EQ(view.lines[12], "SHARING FILE: AR_DET");
  for (auto* f : all_files()) EXPECT_EQ(f->mode(), OpenMode::Shared) << f->path();
  CLEAR_RECORD(PRODUCTS);
  PRO::CODE = "P1";
  PRO::CATAGORY = "TOOLS";
  ADD(PRODUCTS);
  for (auto* f : all_files()) CLOSE(*f);
  std::filesystem::remove("PRODUCTS.K02");
  RecordingView again;
  open_all(again);
  EXPECT_EQ(again.lines[1], "SHARING FILE: PRODUCTS");
  EXPECT_EQ(again.lines[2], "REBUILDING KEY FILES FOR PRODUCTS");
  EXPECT_EQ(again.lines[3], "rebuilt");
  CLEAR_RECORD(PRODUCTS);
  PRO::CATAGORY = "tools";
  GET(PRODUCTS, PRO::CATAGORY_KEY);
  EXPECT_EQ(ERROR_CODE(), 0);
  EXPECT_EQ(PRO::CODE.trimmed(), "P1");
  for (auto* f : all_files()) CLOSE(*f);
  testing_support::write_file("TAXRATE.K01", std::string(30, '\0'));
  RecordingView third;
  EXPECT_THROW(open_all(third), std::runtime_error);
  EXPECT_EQ(third.lines.back(), "STOP TAXRATE: INVALID KEY FILE");
}

// CREATE by a station that found a file missing never cuts a file another station has just created and
// uses; a station starting after another died mid-change repairs the file although others have it open.
TEST(Stations, CreateRaceAndRepairWhileOthersShare) {
  TempDataDir dir;
  make_files();
  SHARE(SUPPLIER);
  add_supplier("KEEP");
  Station late([](int, int out) {
    CREATE(SUPPLIER);
    tell(out, ERROR_CODE() == 5 ? 'r' : 'x');
  });
  ASSERT_EQ(late.receive(), 'r');
  CLEAR_RECORD(SUPPLIER);
  SUP::CODE = "KEEP";
  GET(SUPPLIER, SUP::SUP_KEY);
  EXPECT_EQ(ERROR_CODE(), 0);

  std::string h = testing_support::read_file("SUPPLIER.DAT");
  h[71] = char(std::uint8_t(h[71]) | 1);  // as left by a station that died in the middle of a change
  testing_support::write_file("SUPPLIER.DAT", h);
  Station restarted([](int, int out) {
    SHARE(SUPPLIER);
    if (ERROR_CODE()) return tell(out, 'x');
    CLEAR_RECORD(SUPPLIER);
    SUP::CODE = "KEEP";
    GET(SUPPLIER, SUP::SUP_KEY);
    tell(out, ERROR_CODE() == 0 ? 'k' : 'x');
  });
  EXPECT_EQ(restarted.receive(), 'k');
}

TEST(Stations, ConcurrentAddersLeaveOneConsistentFile) {
  TempDataDir dir;
  make_files();
  constexpr int kEach = 300;
  auto adder = [](char tag) {
    return [tag](int, int out) {
      SHARE(SUPPLIER);
      for (int i = 0; i < kEach; ++i) {
        std::string code = std::string(1, tag) + std::to_string(i);
        add_supplier(code.c_str());
        if (ERROR_CODE()) return tell(out, 'x');
        if (i % 7 == 0) {  // delete some again so that slots get reused across stations
          DELETE(SUPPLIER);
          if (ERROR_CODE()) return tell(out, 'x');
          add_supplier(code.c_str());
        }
      }
      tell(out, 'd');
    };
  };
  Station a(adder('A')), b(adder('B'));
  ASSERT_EQ(a.receive(), 'd');
  ASSERT_EQ(b.receive(), 'd');
  SHARE(SUPPLIER);
  std::set<std::string> seen;
  std::set<std::int32_t> recs;
  SET(SUP::SUP_KEY);
  std::string prev;
  for (NEXT(SUPPLIER); ERROR_CODE() == 0; NEXT(SUPPLIER)) {
    std::string c = SUP::CODE.trimmed();
    EXPECT_LT(prev, c);
    prev = c;
    seen.insert(c);
    recs.insert(POINTER(SUPPLIER));
  }
  EXPECT_EQ(seen.size(), 2u * kEach);
  EXPECT_EQ(recs.size(), 2u * kEach);
  std::string h = testing_support::read_file("SUPPLIER.DAT");
  auto u32 = [&](std::size_t o) { return std::uint32_t(std::uint8_t(h[o])) | std::uint32_t(std::uint8_t(h[o + 1])) << 8; };
  EXPECT_EQ(u32(5) - u32(9), 2u * kEach);
  EXPECT_EQ(detail::state(SUPPLIER).keys_[0]->check(), "");
}

// One station packs over and over (OPEN alone, PACK, CLOSE) while another starts over and over (SHARE, ADD,
// sometimes DELETE, CLOSE). A station that opened the file just before the pack replaced it must not write
// into the replaced file: every acknowledged change is in the file at the end, and neither station ever sees
// anything but the refusal of an open (5) while the other has the file.
// The packing station works in `pack_in`, the starting one in `add_in` (the test's own directory when blank).
void pack_beside_starting_stations(const std::string& pack_in, const std::string& add_in, int ms) {
  using clock = std::chrono::steady_clock;
  const auto until = clock::now() + std::chrono::milliseconds(ms);
  auto enter = [](const std::string& d) {
    if (!d.empty()) testing_support::work_in(d);
  };
  Station packer([until, &pack_in, &enter](int, int out) {
    enter(pack_in);
    int packs = 0;
    while (clock::now() < until) {
      OPEN(SUPPLIER);
      if (ERROR_CODE() == 5) continue;
      if (ERROR_CODE()) return tell(out, 'o');
      PACK(SUPPLIER);
      if (ERROR_CODE()) return tell(out, 'p');
      CLOSE(SUPPLIER);
      ++packs;
    }
    tell(out, packs > 0 ? 'd' : 'n');
    (void)!write(out, &packs, sizeof packs);
  });
  Station adder([until, &add_in, &enter](int, int out) {
    enter(add_in);
    for (int i = 0; clock::now() < until; ++i) {
      SHARE(SUPPLIER);
      if (ERROR_CODE() == 5) {
        --i;
        continue;
      }
      if (ERROR_CODE()) return tell(out, 's');
      add_supplier(("S" + std::to_string(i)).c_str());
      if (ERROR_CODE()) return tell(out, 'a');
      if (i % 4 == 3) {
        DELETE(SUPPLIER);
        if (ERROR_CODE()) return tell(out, 'x');
      }
      tell(out, i % 4 == 3 ? '-' : '+');
      CLOSE(SUPPLIER);
    }
    tell(out, 'd');
  });
  std::set<std::string> expect;
  int acks = 0;
  for (char c; (c = adder.receive()) != 'd';) {
    ASSERT_TRUE(c == '+' || c == '-') << "the adding station failed: " << c;
    if (c == '+') expect.insert("S" + std::to_string(acks));
    ++acks;
  }
  ASSERT_EQ(packer.receive(), 'd');
  int packs = 0;
  ASSERT_EQ(read(packer.from_child, &packs, sizeof packs), ssize_t(sizeof packs));
  std::printf("%d packs beside %d acknowledged changes\n", packs, acks);
  SHARE(SUPPLIER);
  ASSERT_EQ(ERROR_CODE(), 0);
  std::set<std::string> seen;
  SET(SUP::SUP_KEY);
  for (NEXT(SUPPLIER); ERROR_CODE() == 0; NEXT(SUPPLIER)) seen.insert(SUP::CODE.trimmed());
  EXPECT_EQ(seen, expect) << acks << " changes acknowledged";
  std::string h = testing_support::read_file("SUPPLIER.DAT");
  EXPECT_EQ(testing_support::u32(h, 5) - testing_support::u32(h, 9), expect.size());
  EXPECT_EQ(detail::state(SUPPLIER).keys_[0]->check(), "");
}

TEST(Stations, PackBesideStartingStationsLosesNothing) {
  TempDataDir dir;
  make_files();
  pack_beside_starting_stations("", "", 1500);
}

// The same with the packing station on one mount of a network share and the starting one on the other.
TEST(ShareStations, PackOnOneMountBesideStartingStationsOnTheOtherLosesNothing) {
  TempDataDir dir;
  std::optional<testing_support::ShareDirs> share = testing_support::share_dirs("pack");
  if (!share) GTEST_SKIP() << "TAMARIND_SHARE_DIRS names no two mounts of a share";
  testing_support::work_in(share->b);
  make_files();
  pack_beside_starting_stations(share->a, share->b, 1000 * testing_support::share_seconds(20) / 3);
}
