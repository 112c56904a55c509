// Output devices and files, and the settings file that maps the devices.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "output/pdf_render.h"
#include "ui/device.h"
#include "ui/settings.h"

namespace {

namespace fs = std::filesystem;

class OutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::install_pdf_renderer();  // as the program does at start, for the pdf: devices
    dir_ = fs::temp_directory_path() / ("tamarind-device-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A file that cannot be opened also gives "", so an empty result does not prove that the file
  // exists. An absolute path replaces dir_ in the join, which lets the PDF test pass in whole
  // paths.
  std::string slurp(const fs::path& p) {
    std::ifstream in(dir_ / p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The temporary stream closes at the end of the statement, so the bytes can be read back at
  // once. It replaces an existing file but creates no directory.
  void spit(const fs::path& p, std::string_view text) { std::ofstream(dir_ / p, std::ios::binary) << text; }

  // Opens, writes and closes; returns the error text ("" on success).
  std::string print(std::string_view name, std::string_view bytes) {
    std::string error;
    auto out = ui::Output::open(name, settings_, dir_, &error);
    if (!out) return error.empty() ? "no error text" : error;
    if (!out->write(bytes)) {
      out->close(nullptr);
      return out->error().empty() ? "no error text" : out->error();
    }
    if (!out->close(&error)) return error.empty() ? "no error text" : error;
    return "";
  }

  fs::path dir_;
  ui::Settings settings_;
};

TEST_F(OutputTest, UnmappedDevicesAppendToTheirPrnFile) {
  const std::pair<const char*, const char*> names[] = {
      {"LPT1:", "LPT1.PRN"}, {"lpt2", "LPT2.PRN"}, {"PRN", "PRN.PRN"}, {"prn:", "PRN.PRN"},
      {"COM1", "COM1.PRN"},  {"com4:", "COM4.PRN"}, {"LPT1:                         ", "LPT1.PRN"}};
  // LPT1 and PRN each occur twice in the table, so their files collect two rounds of "A\r\nB\f",
  // while COM4 gets one. Each print opens the device anew, so a truncating open would leave only
  // the last "B\f".
  for (auto [name, file] : names) {
    ASSERT_EQ(print(name, "A\r\n"), "") << name;
    ASSERT_EQ(print(name, "B\f"), "") << name;
  }
  EXPECT_EQ(slurp("LPT1.PRN"), "A\r\nB\fA\r\nB\f");
  EXPECT_EQ(slurp("PRN.PRN"), "A\r\nB\fA\r\nB\f");
  EXPECT_EQ(slurp("COM4.PRN"), "A\r\nB\f");
}

TEST_F(OutputTest, FilesAreTruncatedUnlessNamedWithPlus) {
  spit("TEMP.TXT", "old report");
  ASSERT_EQ(print("TEMP.TXT", "new"), "");
  EXPECT_EQ(slurp("TEMP.TXT"), "new");
  ASSERT_EQ(print("+TEMP.TXT", " more"), "");
  EXPECT_EQ(slurp("TEMP.TXT"), "new more");
  ASSERT_EQ(print("+FRESH.TXT", "x"), "");  // "+" creates a missing file
  EXPECT_EQ(slurp("FRESH.TXT"), "x");
  // The extension makes this an ordinary file name, although it begins like a device.
  ASSERT_EQ(print("LPT1.TXT", "not a device"), "");
  EXPECT_EQ(slurp("LPT1.TXT"), "not a device");
}

// A file of the data directory is never written, however the output reaches it: by its name in any case, a
// symbolic or hard link in another directory, or a device mapped to it. It is refused before anything is
// written (a printer job on it would also wait for ever for the lock of the program's own open file).
TEST_F(OutputTest, NoOutputReachesAFileOfTheDataDirectory) {
  const fs::path elsewhere = dir_.string() + "-elsewhere";
  fs::create_directories(dir_ / "backup");
  fs::create_directories(elsewhere);
  const char* files[] = {"CUSTOMER.DAT", "CUSTOMER.K01", "INVHEAD.MEM", "INVHEAD.U00", "TAMARIND.INI"};
  for (const char* f : files) spit(f, std::string("the records of ") + f);
  fs::create_hard_link(dir_ / "CUSTOMER.DAT", dir_ / "backup" / "customers.txt");
  fs::create_hard_link(dir_ / "INVHEAD.MEM", elsewhere / "memo.txt");
  fs::create_symlink(dir_ / "CUSTOMER.K01", dir_ / "keys.txt");
  const std::string names[] = {"CUSTOMER.DAT", "customer.k01",          "+INVHEAD.MEM",
                               "INVHEAD.U00",  "tamarind.ini",          "backup/../CUSTOMER.DAT",
                               "keys.txt",     "backup/customers.txt", "+backup/customers.txt",
                               (elsewhere / "memo.txt").string()};
  for (const std::string& name : names)
    EXPECT_NE(print(name, "a report").find("is a file of the data directory"), std::string::npos) << name;

  settings_ = ui::Settings::parse("LPT1 = CUSTOMER.DAT\nLPT2 = backup/customers.txt\nPRN = LPT1\nCOM1 = " +
                                  (elsewhere / "memo.txt").string() + "\nCOM2 = inventory.k0a\n");
  for (const char* device : {"LPT1:", "LPT2:", "PRN", "COM1", "COM2"}) {
    std::string name = ui::setting_name(device);
    EXPECT_EQ(print(device, "a report"), name + " is mapped to a data file") << device;
  }
  for (const char* f : files) EXPECT_EQ(slurp(f), std::string("the records of ") + f);
  EXPECT_FALSE(fs::exists(dir_ / "inventory.k0a"));
  // Other files beside them, and a hard link of a file that is not the program's, are written as ever.
  spit("CUSTOMER.CSV", "old");
  fs::create_hard_link(dir_ / "CUSTOMER.CSV", elsewhere / "export.csv");
  ASSERT_EQ(print((elsewhere / "export.csv").string(), "new"), "");
  EXPECT_EQ(slurp("CUSTOMER.CSV"), "new");
  fs::remove_all(elsewhere);
}

TEST_F(OutputTest, MappedPathsAndAliases) {
  // PRN names another device instead of a path, so its output follows LPT1's mapping into the same
  // file. A mapped file is appended to like an unmapped one: the earlier job stays in front.
  settings_ = ui::Settings::parse("LPT1 = " + (dir_ / "printer.out").string() + "\nPRN = LPT1\nCOM2 = modem.log\n");
  spit("printer.out", "earlier job\f");
  ASSERT_EQ(print("LPT1:", "job 2\f"), "");
  ASSERT_EQ(print("PRN", "invoice\f"), "");
  EXPECT_EQ(slurp("printer.out"), "earlier job\fjob 2\finvoice\f");
  ASSERT_EQ(print("COM2", "ATDT5551234\r"), "");  // a relative path is in the data directory
  EXPECT_EQ(slurp("modem.log"), "ATDT5551234\r");
  EXPECT_FALSE(fs::exists(dir_ / "LPT1.PRN"));
}

TEST_F(OutputTest, PrintCommandReceivesOneJobPerOutput) {
  // The quotes keep the path, which has a blank in it, as one argument. tee truncates its file
  // when it starts, so a command started per write would leave only the final "\f".
  settings_ = ui::Settings::parse("LPT2 = |tee '" + (dir_ / "job one.txt").string() + "'\n");
  std::string error;
  auto out = ui::Output::open("LPT2:", settings_, dir_, &error);
  ASSERT_TRUE(out) << error;
  std::string report;
  for (int i = 0; i < 2000; ++i) report += "line " + std::to_string(i) + "\r\n";  // more than a pipe holds
  ASSERT_TRUE(out->write(report));
  ASSERT_TRUE(out->write("\f"));
  // close has to wait for the command to end, because its file is read back on the next line.
  ASSERT_TRUE(out->close(&error)) << error;
  EXPECT_EQ(slurp("job one.txt"), report + "\f");
}

TEST_F(OutputTest, APrinterJobArrivesWholeAtCloseAfterAnotherStationsJob) {
  settings_ = ui::Settings::parse("COM1 = modem.log\n");
  std::string error;
  // Another station's job holds LPT1.PRN (a lock of another open file description, as another process has).
  const int other = ::open((dir_ / "LPT1.PRN").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0666);
  // The braces zero l_start and l_len; a length of 0 locks through to the end of the file, however
  // far it grows.
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  // An ordinary F_SETLK lock belongs to the process and would not conflict with the job opened
  // below in this same process; a lock on the open file description does.
  ASSERT_EQ(::fcntl(other, F_OFD_SETLK, &whole), 0);

  auto job = ui::Output::open("LPT1:", settings_, dir_, &error);
  ASSERT_TRUE(job) << error;
  EXPECT_TRUE(job->is_job());
  ASSERT_TRUE(job->write("\rmine "));
  ASSERT_TRUE(job->write("whole\f"));
  EXPECT_EQ(slurp("LPT1.PRN"), "");  // kept aside until the job ends
  ASSERT_EQ(::write(other, "theirs\f", 7), 7);
  int asked = 0;
  // close calls this function while the file is locked, and true means keep waiting. The first
  // call changes nothing, the second closes the descriptor and so frees the lock, and the next
  // attempt succeeds, which leaves asked at 2.
  ASSERT_TRUE(job->close(&error, [&](const std::string& label) {
    EXPECT_EQ(label, "LPT1: (LPT1.PRN)");
    if (++asked == 2) ::close(other);  // their job ends
    return true;
  })) << error;
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(slurp("LPT1.PRN"), "theirs\f\rmine whole\f");

  // A wait given up prints nothing and says so; a job never closed prints nothing either.
  const int again = ::open((dir_ / "LPT1.PRN").c_str(), O_WRONLY | O_APPEND);
  ASSERT_EQ(::fcntl(again, F_OFD_SETLK, &whole), 0);
  job = ui::Output::open("LPT1:", settings_, dir_, &error);
  ASSERT_TRUE(job && job->write("lost"));
  // Returning false ends the wait at the first call, while the lock is still held.
  EXPECT_FALSE(job->close(&error, [](const std::string&) { return false; }));
  EXPECT_NE(error.find("nothing was printed"), std::string::npos) << error;
  ::close(again);
  job = ui::Output::open("LPT1:", settings_, dir_, &error);
  ASSERT_TRUE(job && job->write("cut off"));
  // The lock is gone by now, so it is the missing close alone that keeps this text out of the
  // file.
  job.reset();
  EXPECT_EQ(slurp("LPT1.PRN"), "theirs\f\rmine whole\f");

  // A serial port is a conversation: every write goes out at once.
  auto modem = ui::Output::open("COM1", settings_, dir_, &error);
  ASSERT_TRUE(modem && modem->write("ATDT5551234\r"));
  EXPECT_FALSE(modem->is_job());
  EXPECT_EQ(slurp("modem.log"), "ATDT5551234\r");
}

TEST_F(OutputTest, FailuresGiveErrorTexts) {
  settings_ = ui::Settings::parse(
      "LPT1 = /dev/no-such-printer\n"
      "LPT2 = |no-such-print-command-xyz -o raw\n"
      "COM1 = |sh -c 'cat >/dev/null; echo printer on fire >&2; exit 3'\n"
      "COM2 = |true\n"
      "COM3 = LPT1\n"
      "COM4 = |\n");
  std::string e = print("LPT1:", "x");
  EXPECT_NE(e.find("/dev/no-such-printer"), std::string::npos) << e;
  EXPECT_NE(e.find("No such file"), std::string::npos) << e;
  EXPECT_FALSE(fs::exists("/dev/no-such-printer"));  // never created
  e = print("COM3", "x");
  EXPECT_NE(e.find("/dev/no-such-printer"), std::string::npos) << e;

  e = print("LPT2:", "x");
  EXPECT_NE(e.find("no-such-print-command-xyz"), std::string::npos) << e;

  e = print("COM1", "x");
  // The shell command reads all its input before it fails, so the trouble shows only in its exit
  // status and in what it wrote to stderr; both must reach the error text.
  EXPECT_NE(e.find("exit status 3"), std::string::npos) << e;
  EXPECT_NE(e.find("printer on fire"), std::string::npos) << e;

  // A command that reads nothing: the lost bytes are reported, and the program is not killed by SIGPIPE.
  e = print("COM2", std::string(1 << 20, 'x'));
  // A short text could vanish into the pipe's buffer unnoticed; 1 << 20 bytes are more than a
  // default pipe takes. The failure may surface in write or in close, and print returns the text
  // of either.
  EXPECT_NE(e, "");
  EXPECT_NE(print("COM4", "x"), "");

  e = print("NO_DIR/REPORT.TXT", "x");
  EXPECT_NE(e.find("NO_DIR/REPORT.TXT"), std::string::npos) << e;
  EXPECT_NE(print("   ", "x"), "");
}

TEST_F(OutputTest, OutputNamesNeverRunCommands) {
  // A leading | starts a command only in a settings value, not in a name the program prints to.
  ASSERT_EQ(print("|touch pwned", "x"), "");  // just a file with an odd name
  EXPECT_EQ(slurp("|touch pwned"), "x");
  EXPECT_FALSE(fs::exists(dir_ / "pwned"));
  EXPECT_FALSE(fs::exists("pwned"));
}

TEST_F(OutputTest, OpenByNameUsesTheCurrentDirectoryAndItsSettings) {
  spit("TAMARIND.INI", "; printers\n[devices]\nlpt1: = lp1.out\n");
  fs::path before = fs::current_path();
  fs::current_path(dir_);
  std::string error;
  auto out = ui::Output::open("LPT1:", &error);
  // The outcome is gathered in ok and asserted only after the old directory is restored. The
  // current directory belongs to the whole process, and an assertion returning early would leave
  // it inside a directory that TearDown removes.
  bool ok = out && out->write("hello") && out->close(&error);
  fs::current_path(before);
  ASSERT_TRUE(ok) << error;
  EXPECT_EQ(slurp("lp1.out"), "hello");
}

TEST(Settings, ParsesNamesValuesAndReportsBadLines) {
  std::vector<std::string> problems;
  // The comment line and the section heading are skipped without complaint, and both kinds of line
  // end are accepted. A semicolon after blanks starts a comment, as in the LPT1 line, but one
  // inside a value stays, as in /mnt/usb;x.
  ui::Settings s = ui::Settings::parse(
      "# Tamarind settings\r\n"
      "[printers]\r\n"
      "LPT1 = /dev/usb/lp0   ; the USB printer\r\n"
      "  lpt2:=|lp -d counter -o raw  \r\n"
      "A = /mnt/usb;x\n"
      "b: = /media/floppy\n"
      "this line is wrong\n"
      "= no name\n",
      &problems);
  EXPECT_EQ(s.get("LPT1:"), "/dev/usb/lp0");
  EXPECT_EQ(s.get("Lpt2"), "|lp -d counter -o raw");
  EXPECT_EQ(s.backup_drive('A'), fs::path("/mnt/usb;x"));
  EXPECT_EQ(s.backup_drive('b'), fs::path("/media/floppy"));
  EXPECT_EQ(s.backup_drive('C'), std::nullopt);
  EXPECT_EQ(s.get("COM1"), std::nullopt);
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_NE(problems[0].find("line 7"), std::string::npos) << problems[0];

  // A missing settings file simply means that nothing is mapped.
  EXPECT_EQ(ui::Settings::load("/nonexistent-dir-for-tamarind").get("LPT1"), std::nullopt);
  // a byte-order mark written by some editors does not hide the first setting
  EXPECT_EQ(ui::Settings::parse("\xEF\xBB\xBFLPT1 = /dev/usb/lp0\n").get("LPT1"), "/dev/usb/lp0");
}

TEST(Settings, SectionsHaveTheirOwnSettingsAndDeviceLinesKeepTheirMeaning) {
  const ui::Settings s = ui::Settings::parse(
      "LPT1 = before.out\n"
      "[ Ledger ]\n"
      "Sales Tax: = Liabilities:Tax   ; per state\n"
      "CASH = Assets:Bank\n"
      "[printers\n"  // no closing bracket: skipped, as it always was
      "LPT2 = lp2.out\n"
      "[Devices]\n"
      "LPT1 = after.out\n");
  EXPECT_EQ(s.get("ledger", "SALES TAX"), "Liabilities:Tax");
  EXPECT_EQ(s.get("LEDGER", "cash:"), "Assets:Bank");
  EXPECT_EQ(s.get("Ledger", "LPT2"), "lp2.out");  // the broken line started no section
  EXPECT_EQ(s.get("Ledger", "LPT1"), std::nullopt);
  EXPECT_EQ(s.get("Devices", "LPT1"), "after.out");
  EXPECT_EQ(s.get("Other", "CASH"), std::nullopt);
  // Every setting is still a setting of the whole file, a device line under any section included.
  EXPECT_EQ(s.get("LPT1"), "after.out");
  EXPECT_EQ(s.get("LPT2"), "lp2.out");
  EXPECT_EQ(s.get("cash"), "Assets:Bank");
}

TEST(Settings, SplitsCommandsWithoutAShell) {
  using V = std::vector<std::string>;
  EXPECT_EQ(ui::split_command("lp -d counter -o raw"), (V{"lp", "-d", "counter", "-o", "raw"}));
  // Quotes and backslashes group words as in a shell, but nothing is expanded or run: $HOME;rm
  // stays one literal argument.
  EXPECT_EQ(ui::split_command(R"(lp  -d "back office" -t 'a "b"' c\ d "x\"y" $HOME;rm)"),
            (V{"lp", "-d", "back office", "-t", "a \"b\"", "c d", "x\"y", "$HOME;rm"}));
  EXPECT_EQ(ui::split_command("   "), V{});
  // Empty quotes still make an argument, whereas blanks alone make none.
  EXPECT_EQ(ui::split_command("lp ''"), (V{"lp", ""}));
}

TEST(Settings, DeviceNames) {
  for (const char* n : {"LPT1:", "lpt1", "LPT2", "PRN", "prn:", "COM1", "com2:", "COM3", "COM4:", " LPT1: "})
    EXPECT_TRUE(ui::is_device_name(n)) << n;
  // The + belongs to output names and is not part of the device name, yet Output::open accepts
  // "+PRN" in the PDF test below. One colon is allowed, two are not.
  for (const char* n : {"LPT3", "COM5", "TEMP.TXT", "LPT1.PRN", "+LPT1:", "PRN::", ""})
    EXPECT_FALSE(ui::is_device_name(n)) << n;
}

TEST(Settings, PdfMappings) {
  struct Case {
    const char* value;
    const char* dir;  // null: refused
    int lines;
    const char* error;
    bool labels = false;
  };
  const Case cases[] = {
      {"pdf:invoices", "invoices", 66, ""},
      {"pdf:labels labels", "labels", 6, "", true},  // label stock: a page a label long
      {"pdf:labels LABELS lines=9", "labels", 9, "", true},
      {"pdf:labels lines=9 labels", "labels", 9, "", true},
      {" PDF:out lines=42 ", "out", 42, ""},
      {R"(pdf:"my pdfs" lines=6)", "my pdfs", 6, ""},
      {"pdf:/srv/pdf LINES=127", "/srv/pdf", 127, ""},
      {"pdf:", nullptr, 0, "pdf: names no directory"},
      {"pdf:out lines=5", nullptr, 0, "pdf: lines= takes a number from 6 to 127, not '5'"},
      {"pdf:out lines=128", nullptr, 0, "pdf: lines= takes a number from 6 to 127, not '128'"},
      {"pdf:out lines=4x", nullptr, 0, "pdf: lines= takes a number from 6 to 127, not '4x'"},
      {"pdf:out colour", nullptr, 0, "pdf: does not know 'colour' (only lines=N and labels)"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(ui::is_pdf_mapping(c.value)) << c.value;
    std::string error;
    const auto m = ui::parse_pdf_mapping(c.value, &error);
    ASSERT_EQ(m.has_value(), c.dir != nullptr) << c.value;
    if (m) {
      EXPECT_EQ(m->dir, c.dir);
      EXPECT_EQ(m->lines, c.lines);
      EXPECT_EQ(m->labels, c.labels) << c.value;
    } else {
      EXPECT_EQ(error, c.error);
    }
  }
  for (const char* v : {"/dev/usb/lp0", "pdf", "|lp", "xpdf:out", "pd:f"}) EXPECT_FALSE(ui::is_pdf_mapping(v)) << v;

  std::tm t{};
  t.tm_year = 2024 - 1900, t.tm_mon = 2, t.tm_mday = 5, t.tm_hour = 9, t.tm_min = 7, t.tm_sec = 1, t.tm_isdst = -1;
  EXPECT_EQ(ui::pdf_file_name("LPT1", std::mktime(&t), 3), "LPT1-20240305-090701-003.pdf");
}

TEST_F(OutputTest, PdfDevicesWriteOneNewFilePerOutputThatPrints) {
  settings_ = ui::Settings::parse("PRN = pdf:out\nLPT1 = PRN\nLPT2 = pdf:forms lines=42\nCOM1 = pdf:out\n");
  // Returns the path of the finished PDF, or an empty path when nothing was printed. The checks
  // are EXPECT because ASSERT cannot be used in a function that returns a value.
  auto job = [&](std::string_view name, std::string_view bytes) {
    std::string error;
    auto out = ui::Output::open(name, settings_, dir_, &error);
    EXPECT_TRUE(out) << error;
    if (!out) return fs::path();
    EXPECT_TRUE(out->write(bytes));
    EXPECT_TRUE(out->close(&error)) << error;
    return out->pdf_file();
  };
  // The single CR a report run starts with prints nothing and leaves no file; the report proper does.
  EXPECT_EQ(job("PRN", "\r"), fs::path());
  // The + appends nothing here: this run gets a new file like the others.
  const fs::path first = job("+PRN", "\rInvoice 1\r\n\f");
  const fs::path second = job("PRN", "Invoice 2\r\n\f");
  const fs::path aliased = job("LPT1:", "Listing\r\n\f");
  const fs::path form = job("LPT2", "Form\r\n");
  for (const fs::path& p : {first, second, aliased, form}) {
    ASSERT_FALSE(p.empty());
    EXPECT_EQ(slurp(p).substr(0, 5), "%PDF-") << p;
  }
  EXPECT_EQ(first.parent_path(), dir_ / "out");
  EXPECT_EQ(form.parent_path(), dir_ / "forms");
  // Named by the device the program printed to, then the time of opening and a number: sorted by time and
  // never the same name twice.
  EXPECT_TRUE(first.filename().string().starts_with("PRN-")) << first;
  EXPECT_TRUE(aliased.filename().string().starts_with("LPT1-")) << aliased;
  EXPECT_LT(first.filename(), second.filename());
  // 42 lines at six to the inch make 7 inches, and 7 * 72 = 504 points; the width is 8.5 * 72 =
  // 612.
  EXPECT_NE(slurp(form).find("/MediaBox [ 0 0 612 504 ]"), std::string::npos);  // 7 inches high
  int files = 0;
  for (const auto& e : fs::directory_iterator(dir_ / "out")) {
    ++files;
    EXPECT_EQ(e.path().extension(), ".pdf") << e.path();  // no hidden work file left
  }
  // The two PRN jobs and the LPT1 alias wrote here; the lone CR left no file, and LPT2 prints to
  // forms.
  EXPECT_EQ(files, 3);

  // A file already holding the name a run would take stays as it was; the run takes the next number.
  const std::time_t now = std::time(nullptr);
  // Names for three seconds in a row are taken, since the clock may move on before the job opens
  // its output. The directory already exists from the jobs above, which spit relies on.
  for (std::time_t t = now; t < now + 3; ++t) spit(fs::path("out") / ui::pdf_file_name("COM1", t, 1), "mine");
  const fs::path next = job("COM1", "Invoice 3\r\n");
  EXPECT_TRUE(next.filename().string().ends_with("-002.pdf")) << next;
  for (std::time_t t = now; t < now + 3; ++t)
    EXPECT_EQ(slurp(fs::path("out") / ui::pdf_file_name("COM1", t, 1)), "mine");
}

TEST_F(OutputTest, APdfIsNamedByTheDocumentItHoldsAndNeverReplacesAFile) {
  settings_ = ui::Settings::parse("PRN = pdf:out\nLPT1 = /dev/null\n");
  auto job = [&](std::string_view bytes) {
    std::string error;
    auto out = ui::Output::open("PRN", settings_, dir_, &error);
    EXPECT_TRUE(out) << error;
    if (!out) return std::string();
    EXPECT_TRUE(out->write(bytes));
    EXPECT_TRUE(out->close(&error)) << error;
    return out->pdf_file().filename().string();
  };
  fs::create_directories(dir_ / "out");
  spit(fs::path("out") / "INVOICE-001061-ALDER-2.pdf", "mine");
  {
    const ui::DocumentName invoice("INVOICE-001061-ALDER");
    EXPECT_EQ(job("\r"), "");  // nothing printed: no file, and no name used up
    EXPECT_EQ(job("copy 1\r\n\f"), "INVOICE-001061-ALDER.pdf");
    EXPECT_EQ(job("copy 2\r\n\f"), "INVOICE-001061-ALDER-3.pdf");  // -2 is somebody else's
    {
      const ui::DocumentName statement("STATEMENT-A/B .-2027-01-02");  // the innermost names
      EXPECT_EQ(job("statement\r\n\f"), "STATEMENT-A_B__-2027-01-02.pdf");
    }
    EXPECT_EQ(job("copy 3\r\n\f"), "INVOICE-001061-ALDER-4.pdf");
  }
  EXPECT_TRUE(job("after\r\n\f").starts_with("PRN-"));  // no document: the device and the time
  EXPECT_EQ(slurp(fs::path("out") / "INVOICE-001061-ALDER-2.pdf"), "mine");
  EXPECT_EQ(ui::safe_file_name("..\x82/\\*?:\t"), "_________");
}

TEST_F(OutputTest, PdfDeviceFailuresAreReported) {
  // A plain file in the path makes creating the directory below it fail with "Not a directory".
  spit("plain", "a file where a directory should be");
  struct Case {
    std::string mapping, error;
  };
  // The first mapping is well formed and fails when the output is opened, so the text names the
  // device and its mapping. The second is refused as a setting, so the text points to the settings
  // file.
  const Case cases[] = {
      {"pdf:plain/sub", "Cannot open PRN (pdf:plain/sub): Not a directory"},
      {"pdf:out lines=2", "The settings for PRN in TAMARIND.INI: pdf: lines= takes a number from 6 to 127, not '2'"},
  };
  for (const Case& c : cases) {
    settings_ = ui::Settings::parse("PRN = " + c.mapping + "\n");
    EXPECT_EQ(print("PRN", "text\r\n"), c.error) << c.mapping;
  }
}

}  // namespace
