// The file utilities: the make-new-files menu over its confirmations, reindexing while another station has a
// file open, and the backup to a directory mapped as drive A: (its file set, that it opens as a data directory,
// that it waits for a station in the middle of a change, and the drives that copy nothing).
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <sys/stat.h>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/procedures.h"
#include "common/unwind.h"
#include "store/backup.h"
#include "store/lock.h"
#include "tests/support/data_files.h"
#include "tests/support/screen_fixture.h"
#include "tests/support/station.h"
#include "ui/keys.h"

namespace {

namespace fs = std::filesystem;
namespace key = ui::key;
using testing_support::header_of;
using testing_support::live_records;
using testing_support::read_file;
using testing_support::write_file;
using testing_support::Station;
using testing_support::tell;

// Blocks until a byte arrives or the other end of the pipe closes, since read returns in both
// cases and its result is ignored. The same call can therefore hold a station open until the test
// is over, or pause it until the test sends a byte to go on.
void wait_to_die(int fd) {
  char c;
  (void)!read(fd, &c, 1);
}

// Gives each test two live records in every file, so a later count of zero means that the code
// under test emptied the file. A test that needs another number calls fill_all again.
class UtilityTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    testing_support::fill_all(2);
  }
  static std::set<std::string> emptied() {
    std::set<std::string> out;
    for (store::File* f : store::all_files())
      if (live_records(*f) == 0) out.insert(std::string(f->def.name));
    return out;
  }
  // Searches one row at a time with rows counted from 1, so a text that runs over from one row to
  // the next is not found; callers pass pieces that fit on a single row.
  static bool on_screen(const std::string& s) {
    for (int r = 1; r <= ui::kRows; ++r)
      if (chars(r, 1, ui::kCols).find(s) != std::string::npos) return true;
    return false;
  }
  static std::set<std::string> names_in(const fs::path& d) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(d)) out.insert(e.path().filename().string());
    return out;
  }

  // Built with the fixture object, before SetUp runs, so the directory is there when fill_all
  // writes into it. The tests use bare names such as "CUSTOMER.DAT" for files in it, and so depend
  // on it being the current directory.
  testing_support::TempDataDir dir;
};

TEST_F(UtilityTest, MakeNewEmptiesOnlyWhatItsConfirmationsSay) {
  std::vector<int> down9(9, key::Down);
  struct Way {
    const char* name;
    std::vector<int> keys;
    std::set<std::string> emptied;
  };
  std::set<std::string> all;
  for (store::File* f : store::all_files()) all.insert(std::string(f->def.name));
  // Enter opens the confirmation on NO, and Left moves to YES. A second Enter without Left thus
  // changes nothing, and neither does Esc while YES is highlighted. Item 3 is reached by two Downs
  // and empties two files. The last Esc of a way leaves the menu itself.
  const Way ways[] = {
      {"NO", {key::Enter, key::Enter, key::Esc}, {}},
      {"Esc on YES/NO", {key::Enter, key::Left, key::Esc, key::Esc}, {}},
      {"Ctrl-Esc", {key::Enter, key::Left, key::CtrlEsc, key::CtrlEsc}, {}},
      {"3 YES", {key::Down, key::Down, key::Enter, key::Left, key::Enter, key::Esc}, {"PRODUCTS.DAT", "CATAGORY.DAT"}},
      {"Z YES, then X", {}, all},
  };
  for (const Way& w : ways) {
    SCOPED_TRACE(w.name);
    // Filled afresh for each way, because an earlier one may have emptied files and emptied()
    // would count those again.
    testing_support::fill_all(2);
    // An empty key list marks the Z way. Nine Downs lead from item 1 past 9 to Z, then Enter,
    // Left, Enter confirms; the menu stays on Z, so one more Down reaches X and Enter leaves.
    if (w.keys.empty()) {
      for (int k : down9) script.key(k);
      script.keys({key::Enter, key::Left, key::Enter, key::Down, key::Enter});
    } else {
      for (int k : w.keys) script.key(k);
    }
    tamarind::MAKE_NEW();
    EXPECT_TRUE(script.done());
    EXPECT_EQ(emptied(), w.emptied);
  }
}

TEST_F(UtilityTest, MakeNewScreenAndBackOnTheSameItem) {
  script.keys({key::Down, key::Down, key::Enter});
  script.check([&] { EXPECT_TRUE(on_screen("Are You Absolutely Sure!")); });
  script.key(key::Enter);
  script.check([&] {
    EXPECT_FALSE(on_screen("Are You Absolutely Sure!"));
    for (const char* s : {"Make New Data Files", "* * * WARNING * * *", "This Function Will Wipe out All Data",
                          "in The Data File That You Select!", "Please Use Caution With Making Your", "Selection.",
                          "Keys to Select or Press The", "ESCAPE", "Key To Bring You Back", "1)..Erase Customer File",
                          "9)..Erase A/R File", "Z)..Erase ALL Files", "X).. Return to Main Menu"})
      EXPECT_TRUE(on_screen(s)) << s;
    // the highlight is back on "3)..Erase Product File"
    for (int r = 1; r <= ui::kRows; ++r) {
      // find counts columns from 0 while attr counts from 1, hence the + 1 below.
      auto c = chars(r, 1, ui::kCols).find("3)..Erase Product File");
      if (c != std::string::npos) {
        EXPECT_EQ(attr(r, int(c) + 1), 0x0F);
      }
    }
  });
  script.key(key::Esc);
  tamarind::MAKE_NEW();
  EXPECT_TRUE(script.done());
  EXPECT_TRUE(emptied().empty());
}

TEST_F(UtilityTest, PakPacksEveryFileButTheOneAnotherStationHasOpen) {
  testing_support::fill_all(3);
  // Deletes the middle one of three records everywhere, which leaves 3 slots, 1 deleted and slot 2
  // as the first free one. Each file is closed again so that this station's own open does not
  // stand in the way of packing.
  for (store::File* f : store::all_files()) {
    store::GET(*f, 2);
    store::DELETE(*f);
    ASSERT_EQ(store::ERROR_CODE(), 0) << f->def.name;
    store::CLOSE(*f);
  }
  Station other([](int in, int out) {
    store::SHARE(SUPPLIER);
    tell(out, store::ERROR_CODE() == 0 ? 'o' : 'x');
    wait_to_die(in);
  });
  // Waits until the other station really has SUPPLIER open; if PAK ran earlier, it could pack that
  // file too and the test would depend on timing.
  ASSERT_EQ(other.receive(), 'o');
  tamarind::PAK();
  for (store::File* f : store::all_files()) {
    SCOPED_TRACE(f->def.name);
    store::Header h = header_of(*f);
    // The file in use keeps its header as the deletion left it. A packed file drops the deleted
    // slot, 3 - 1 = 2, and has no free slot left to point to.
    if (f == &SUPPLIER) {
      EXPECT_EQ(h.slots, 3u);
      EXPECT_EQ(h.deleted, 1u);
      EXPECT_EQ(h.first_free, 2u);
    } else {
      EXPECT_EQ(h.slots, 2u);
      EXPECT_EQ(h.deleted, 0u);
      EXPECT_EQ(h.first_free, 0u);
    }
    EXPECT_EQ(f->mode(), store::OpenMode::Shared);  // shared again afterwards
  }
  // Keys follow the renumbered records: the third customer is record 2 now.
  store::CLEAR_RECORD(CUSTOMER);
  CUS::CODE = std::string(6, 'C');
  store::GET(CUSTOMER, CUS::KEY1);
  EXPECT_EQ(store::ERROR_CODE(), 0);
  EXPECT_EQ(store::POINTER(CUSTOMER), 2);
}

// The files of a data directory that make up a backup set.
std::set<std::string> set_files(const fs::path& d) {
  // Takes regular files ending in .DAT or .MEM, or whose extension begins with .K, such as .K01.
  // The usb directory inside the data directory and TAMARIND.INI are thereby left out.
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(d)) {
    std::string ext = e.path().extension().string();
    if (e.is_regular_file() && (ext == ".DAT" || ext == ".MEM" || ext.rfind(".K", 0) == 0))
      out.insert(e.path().filename().string());
  }
  return out;
}

TEST_F(UtilityTest, BackupToAMappedDirectoryHoldsTheSetAndOpensAsADataDirectory) {
  const fs::path usb = fs::path(dir.path()) / "usb";
  fs::create_directory(usb);
  // Three files with different fates: NOTES.TXT has to survive, the leftover key file CUSTOMER.K09
  // has to go because the current set has no such file, and CUSTOMER.DAT has to be overwritten.
  write_file((usb / "NOTES.TXT").string(), "not ours");
  write_file((usb / "CUSTOMER.K09").string(), "from an older set");
  write_file((usb / "CUSTOMER.DAT").string(), "the previous set");
  write_file("TAMARIND.INI", "A = " + usb.string() + "\nB = /nonexistent\n");
  store::SHARE(CUSTOMER);  // open files are copied through their own open
  store::SHARE(INVHEAD);
  script.key(key::f(8));
  EXPECT_THROW(tamarind::BACKIT(), tamarind::RestartMain);
  EXPECT_TRUE(script.done());

  const std::set<std::string> expected = set_files(dir.path());
  // Makes sure the expected set holds a memo, a key and a data file, so the comparisons below
  // cannot pass on a set that lacks one of these kinds.
  ASSERT_EQ(expected.count("INVHEAD.MEM"), 1u);
  ASSERT_EQ(expected.count("CUSTOMER.K01"), 1u);
  ASSERT_EQ(expected.count("AR_DET.DAT"), 1u);
  std::set<std::string> want = expected;
  want.insert("NOTES.TXT");
  EXPECT_EQ(names_in(usb), want);
  for (const std::string& n : expected) EXPECT_EQ(read_file((usb / n).string()), read_file(n)) << n;

  // Files still open would refer to the originals. They are closed before the directory changes,
  // so that SHARE opens the copies by the same bare names.
  for (store::File* f : store::all_files())
    if (f->mode() != store::OpenMode::Closed) store::CLOSE(*f);
  fs::current_path(usb);
  for (store::File* f : store::all_files()) {
    store::SHARE(*f);
    EXPECT_EQ(store::ERROR_CODE(), 0) << f->def.name;
    EXPECT_EQ(live_records(*f), 2u) << f->def.name;
  }
  // A lookup by key shows that the copied key file fits the copied records, which the record
  // counts above do not show; the memo read after it does the same for INVHEAD.MEM.
  store::CLEAR_RECORD(CUSTOMER);
  CUS::CODE = std::string(6, 'B');
  store::GET(CUSTOMER, CUS::KEY1);
  EXPECT_EQ(store::ERROR_CODE(), 0);
  store::GET(INVHEAD, 1);
  EXPECT_EQ(std::string(INV::MEMO.str()).substr(0, 20), std::string(20, 'M'));
  for (store::File* f : store::all_files()) store::CLOSE(*f);
  fs::current_path(dir.path());
}

// Whether some process waits in the kernel for a lock on `byte` of the file with inode `ino` (/proc/locks
// lists waiting requests with "->").
bool lock_waited_for(ino_t ino, std::int64_t byte) {
  std::ifstream in("/proc/locks");
  // For inode 123 and byte 500 this looks for ":123 500 ". The colon and the spaces keep it from
  // matching inside longer numbers, such as inode 9123 or byte 5001.
  const std::string want = ":" + std::to_string(ino) + " " + std::to_string(byte) + " ";
  for (std::string line; std::getline(in, line);)
    if (line.find("->") != std::string::npos && line.find(want) != std::string::npos) return true;
  return false;
}

TEST_F(UtilityTest, BackupWaitsForAStationInTheMiddleOfAChange) {
  const fs::path usb = fs::path(dir.path()) / "usb";
  fs::create_directory(usb);
  const std::string good = read_file("CUSTOMER.DAT");
  // Holds the structural write lock while everything after the first 85 bytes is overwritten, with
  // the file's size unchanged. On the test's byte it puts the good bytes back, and the lock ends
  // with the inner block, before 'D' is sent.
  Station other([&](int in, int out) {
    store::SHARE(CUSTOMER);
    const int fd = CUSTOMER.fd();
    {
      store::lock::Structural s(fd, store::lock::Kind::Write);
      const std::string torn(good.size() - 85, 'X');
      (void)!pwrite(fd, torn.data(), torn.size(), 85);
      tell(out, 'L');
      wait_to_die(in);  // until told to finish the change
      (void)!pwrite(fd, good.data() + 85, good.size() - 85, 85);
    }
    tell(out, 'D');
    wait_to_die(in);
  });
  ASSERT_EQ(other.receive(), 'L');
  struct stat st {};
  ASSERT_EQ(stat("CUSTOMER.DAT", &st), 0);
  bool ok = false;
  // Atomic because the loop below reads it while the backup thread runs. ok and error are plain
  // variables and may be read only after join.
  std::atomic<bool> finished{false};
  std::string error;
  // Runs in its own thread since backup_set is expected to block on the lock, and this thread must
  // meanwhile tell the station to finish.
  std::thread backup([&] {
    ok = store::backup_set(store::all_files(), usb, &error);
    finished = true;
  });
  // The change is finished once the backup waits for the lock; a backup that does not wait copies the torn
  // file. (The loop gives up after a while where /proc/locks cannot be read.)
  for (int i = 0; i < 20000 && !finished && !lock_waited_for(st.st_ino, store::lock::kStructByte); ++i) usleep(1000);
  other.send('g');
  EXPECT_EQ(other.receive(), 'D');
  backup.join();
  EXPECT_TRUE(ok) << error;
  EXPECT_EQ(read_file((usb / "CUSTOMER.DAT").string()), good);
}

TEST_F(UtilityTest, BackupKeysThatCopyNothing) {
  const fs::path usb = fs::path(dir.path()) / "usb";
  fs::create_directory(usb);
  write_file((usb / "CUSTOMER.DAT").string(), "the previous set");
  const std::set<std::string> before = names_in(usb);
  struct Way {
    const char* name;
    std::string ini;
    int key;
    const char* message;  // "" when BACKIT returns to the menu without a message
  };
  // F10 and an unassigned key both return quietly to the menu. A drive that is not mapped, does
  // not exist or is the data directory itself shows a message, and after Enter BACKIT leaves by
  // RestartMain, as it does after a successful backup.
  const Way ways[] = {
      {"F10", "A = " + usb.string(), key::f(10), ""},
      {"another key", "A = " + usb.string(), 'a', ""},
      {"A: not mapped", "B = " + usb.string(), key::f(8), "Drive A: is not set up."},
      {"B: not mapped", "A = " + usb.string(), key::f(9), "Drive B: is not set up."},
      {"A: missing", "A = " + (usb / "gone").string(), key::f(8), "Drive A: is not there:"},
      {"A: the data directory", "A = .", key::f(8), "is the data directory"},
  };
  for (const Way& w : ways) {
    SCOPED_TRACE(w.name);
    write_file("TAMARIND.INI", w.ini + "\n");
    // Taken after TAMARIND.INI is written, so that file is in the list and any other name that
    // appears comes from BACKIT.
    const std::set<std::string> data_before = names_in(dir.path());
    const std::string customers = read_file("CUSTOMER.DAT");
    script.key(w.key);
    if (*w.message) {
      script.check([&] { EXPECT_TRUE(on_screen(w.message)); });
      script.key(key::Enter);
      EXPECT_THROW(tamarind::BACKIT(), tamarind::RestartMain);
    } else {
      EXPECT_NO_THROW(tamarind::BACKIT());
    }
    EXPECT_TRUE(script.done());
    EXPECT_EQ(names_in(usb), before);
    EXPECT_EQ(read_file((usb / "CUSTOMER.DAT").string()), "the previous set");
    EXPECT_EQ(names_in(dir.path()), data_before);
    EXPECT_EQ(read_file("CUSTOMER.DAT"), customers);
  }
}

TEST_F(UtilityTest, BackitScreen) {
  // Queued ahead of F10 so that it looks at the screen while BACKIT is waiting for its key; the
  // whole script has to be in place before the call, which then runs through it.
  script.check([&] {
    for (const char* s : {"Tamarind's Velo-Backup", "This Program will Backup All Apropriate Tamarind Data Files to the",
                          "Disk Drive you choose. Make Sure the disk you use is Blank & Formated.",
                          "to BACKUP to Drive A:", "to BACKUP to Drive B:", "to ABORT Backup",
                          "Please Select From Above", " F8 ", " F9 ", " F10 "})
      EXPECT_TRUE(on_screen(s)) << s;
  });
  script.key(key::f(10));
  tamarind::BACKIT();
  EXPECT_TRUE(script.done());
}

}  // namespace
