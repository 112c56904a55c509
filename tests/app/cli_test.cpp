// The command line, run as the real binary on small data directories: help and usage errors, reports as the
// printer bytes and as CSV read back by Python's csv module, the integrity check on sound and damaged files,
// imports that round-trip or refuse, and the demo company.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "billing/billing.h"
#include "billing/header_write.h"
#include "output/report_output.h"
#include "receivables/aging.h"
#include "receivables/ar.h"
#include "reports/listings.h"
#include "reports/management.h"
#include "store/dict.h"
#include "store/open_all.h"
#include "tests/support/command.h"
#include "tests/support/station.h"
#include "tests/support/tempdir.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "ui/script_backend.h"

using namespace store::literals;

namespace {

namespace fs = std::filesystem;
using testing_support::python_reads;
using testing_support::read_file;
using testing_support::run_command;
using testing_support::tamarind;
using testing_support::write_file;

// A data directory with a few records, the files closed again so that the binary opens them.
class Cli : public ::testing::Test {
 protected:
  // Each file is made, closed and then opened shared, so a test begins as one station among others
  // on empty files. The binary can work beside these opens. A test that compares or edits the
  // files on disk closes them first with close_all().
  void SetUp() override {
    for (store::File* f : store::all_files()) {
      store::CREATE(*f);
      store::CLOSE(*f);
      store::SHARE(*f);
    }
  }
  // Skips files that are closed already, so a test may call this more than once, as the memo test
  // does after reading a record back.
  void close_all() {
    for (store::File* f : store::all_files())
      if (f->mode() != store::OpenMode::Closed) store::CLOSE(*f);
  }
  // The ASSERT returns from this helper alone: after a failed ADD the test goes on with the
  // failure recorded. The macro also needs a function that returns void, which is why this gives
  // back no success flag.
  static void add(store::File& f) {
    store::ADD(f);
    ASSERT_EQ(store::ERROR_CODE(), 0) << f.path();
  }
  // Leaves five records: one in MASTER, two in CUSTOMER, two in INVHEAD. The check tests count on
  // that sum in "13 files, 5 records", and on the next customer or invoice added being record 3,
  // so another record here changes their expected text.
  void small_company() {
    store::CLEAR_RECORD(MASTER);
    MAS::COMPANY = "Corner Hardware";
    add(MASTER);
    // The first name holds a comma and double quotes, which a CSV writer must quote and double.
    // The second customer has no phone, so an empty field is covered too.
    const char* customers[][3] = {{"C1", "Able, \"Ace\" Works", "(555)010-0001"}, {"C2", "Baker Bros", ""}};
    for (auto& c : customers) {
      // The record is one buffer shared by all the code that uses the file. Clearing it first
      // keeps fields of the record before from being added again with the new one.
      store::CLEAR_RECORD(CUSTOMER);
      CUS::CODE = c[0];
      CUS::NAME = c[1];
      CUS::SHPNAME = c[1];
      CUS::PHONE = c[2];
      add(CUSTOMER);
    }
    // The totals come to 100 + 6.25 + 0 = 106.25 and 40.5 + 0 + 5 = 45.5. The bill dates, 3 and 9
    // May 2024, lie on both sides of the 5 May limit that the sales CSV test uses.
    const std::tuple<int, const char*, int, store::Decimal, store::Decimal, store::Decimal> invoices[] = {
        {1001, "C1", 3, 100_dec, 6.25_dec, 0_dec}, {1002, "C2", 9, 40.5_dec, 0_dec, 5_dec}};
    for (const auto& [n, code, day, net, tax, freight] : invoices) {
      store::CLEAR_RECORD(INVHEAD);
      INV::INVNUMB = store::Decimal(n);
      INV::CODE = code;
      INV::SERV_PROD = "P";
      INV::BILLDATE = store::day_number(2024, 5, day);
      INV::NONTAXABLE = net;
      INV::TAX = tax;
      INV::FREIGHT = freight;
      INV::TOTAL = net + tax + freight;
      add(INVHEAD);
    }
  }
  std::string data() const { return dir.path(); }

  // Being a member, it is constructed before SetUp() runs, so the directory is there when the
  // files are created, and it outlasts the body of the test.
  testing_support::TempDataDir dir;
};

TEST_F(Cli, HelpListsTheCommandsAndMistakesSayWhatWasWrong) {
  auto r = tamarind({"--help"});
  EXPECT_EQ(r.status, 0);
  for (const char* c : {"report", "check", "import", "demo", "export"}) {
    // Two spaces before the name and one after it match an entry of the command list, not the same
    // word inside a sentence of the help.
    EXPECT_NE(r.out.find(std::string("  ") + c + " "), std::string::npos) << c;
    EXPECT_EQ(tamarind({c, "--help"}).status, 0) << c;
  }
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string says;
  };
  // Status 2 is for a command line that is wrong in itself. Status 1 is for one that is well
  // formed but cannot be carried out, here because the directory is missing. The texts are
  // fragments, so a list such as the names of the reports may grow at its end without breaking a
  // case.
  const Case cases[] = {
      {{"reprot"}, 2, "'reprot' is not a command"},
      {{"report", "nope"}, 2, "no report is called 'nope'; the reports are: customers salesmen"},
      {{"report", "sales", "--from", "2024-02-30"}, 2, "--from: '2024-02-30' is not a date"},
      {{"report", "customers", "--from", "2024-01-01"}, 2, "the customers report takes no date range"},
      {{"report", "customers", "--format", "xls"}, 2, "--format is text or csv"},
      {{"report", "customers", "--data", "/no/such/dir"}, 1, "no data directory '/no/such/dir'"},
      {{"check", "--bogus"}, 2, "unknown option '--bogus'"},
      {{"import", "widgets", "x.csv"}, 2, "cannot import 'widgets'; the kinds are: customers"},
      {{"demo"}, 2, "one directory is needed"},
  };
  for (const Case& c : cases) {
    r = tamarind(c.args);
    EXPECT_EQ(r.status, c.status) << c.args[0] << " " << c.says;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    // Errors go to standard error alone, so a redirected report never has a message mixed into its
    // bytes.
    EXPECT_TRUE(r.out.empty()) << r.out;
  }
  // A usage mistake is the error and a line naming --help, not the whole usage after it.
  const std::vector<std::string> mistakes[] = {
      {"reprot"},        {"--bogus"},  {"report"}, {"report", "customers", "--format", "xls"},
      {"check", "--bogus"}, {"demo"}, {"pdf", "one"}, {"pdf", "--lines", "3", "in", "out.pdf"}};
  for (const auto& args : mistakes) {
    r = tamarind(args);
    EXPECT_EQ(r.status, 2) << args[0];
    // Two line ends mean two lines: the error, then the pointer to --help. The text after the
    // first line end is therefore the whole second line, which must start with the binary as it
    // was called.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
    EXPECT_EQ(r.err.find("usage:"), std::string::npos) << r.err;
    const std::string last = r.err.substr(r.err.find('\n') + 1);
    EXPECT_TRUE(last.starts_with(TAMARIND_BINARY " ") && last.find(" --help ") != std::string::npos) << r.err;
  }
}

TEST_F(Cli, ReportTextIsWhatTheScreensReportPrintsToLpt1) {
  small_company();
  store::GET(MASTER, 1);
  const std::int32_t today = store::today();
  std::string name = "LPT1:";
  const reports::RunEnv lpt1{&name, tamarind::device_opener(), [] { return 0; }, nullptr};
  // The report code of the program runs in this process first and prints to LPT1:, which ends up
  // in LPT1.PRN. Those bytes are what the binary must give on standard output, so no expected
  // layout is written out here.
  reports::run_listing(reports::Listing::Customers, lpt1, today);
  const std::string listing = read_file("LPT1.PRN");
  ASSERT_FALSE(listing.empty());
  // Removed so that what is read next can have come from the sales report alone.
  fs::remove("LPT1.PRN");
  const std::int32_t from = store::day_number(2024, 5, 1), to = store::day_number(2024, 5, 31);
  reports::run_management_report(reports::Management::Sales, lpt1, from, to, today);
  const std::string sales = read_file("LPT1.PRN");
  close_all();

  auto r = tamarind({"report", "customers", "--data", data()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, listing);
  r = tamarind({"report", "sales", "--data", data(), "--from", "2024-05-01", "--to", "2024-05-31"});
  EXPECT_EQ(r.out, sales);
  // -o writes a file (replacing what was there), or a printer of TAMARIND.INI
  write_file(data() + "/old.txt", "left over");
  EXPECT_EQ(tamarind({"report", "customers", "--data", data(), "-o", data() + "/old.txt"}).status, 0);
  // Comparing the whole file shows that the old text is gone, not merely followed or partly
  // covered by the listing.
  EXPECT_EQ(read_file(data() + "/old.txt"), listing);
  EXPECT_EQ(tamarind({"report", "customers", "--data", data(), "-o", "LPT2:"}).status, 0);
  EXPECT_EQ(read_file(data() + "/LPT2.PRN"), listing);
  // The same device name now leads to a directory of PDF files instead of a .PRN file. The count
  // below adds one for each .pdf entry, so a run split into two jobs would give 2.
  write_file(data() + "/TAMARIND.INI", "LPT1 = pdf:out\n");  // one PDF file of the run
  EXPECT_EQ(tamarind({"report", "customers", "--data", data(), "-o", "LPT1:"}).status, 0);
  int pdfs = 0;
  for (const auto& e : fs::directory_iterator(data() + "/out")) pdfs += e.path().extension() == ".pdf";
  EXPECT_EQ(pdfs, 1);
  const auto r2 = tamarind({"report", "customers", "--data", data(), "-o", data() + "/no/such/dir/x"});
  // A file that cannot be opened is a failure of the run, so the status is 1 and not the 2 of a
  // usage mistake.
  EXPECT_EQ(r2.status, 1);
  EXPECT_NE(r2.err.find("tamarind report: Cannot open " + data() + "/no/such/dir/x: "), std::string::npos) << r2.err;
}

// -o never writes over a file of the data directory, takes a relative path where the command stands, and
// refuses a printer-like name that is no device.
TEST_F(Cli, ReportOutputNeverReplacesADataFile) {
  small_company();
  close_all();
  // The bytes as they were before any refused command. They are compared after the refusals, and
  // the customer file once more at the end, since an error message alone would not show that the
  // file was left whole.
  const std::string before = read_file(data() + "/CUSTOMER.DAT"), memo = read_file(data() + "/INVHEAD.MEM");
  // a hard-linked backup tree, and a link
  fs::create_directories(data() + "/backup");
  // A hard link has a harmless name and is still the same file, so a comparison of names would
  // miss it: the command has to compare the files themselves. The symbolic link next to it must be
  // followed to the memo file for the same reason.
  fs::create_hard_link(data() + "/CUSTOMER.DAT", data() + "/backup/CUSTOMER.TXT");
  fs::create_symlink(data() + "/INVHEAD.MEM", data() + "/backup/memo");
  // Some of these are refused by name alone. TAMARIND.INI does not exist at this point, and
  // customer.dat in lower case is no existing file where names are case-sensitive.
  for (const std::string& o : {data() + "/CUSTOMER.DAT", data() + "/customer.dat", data() + "/CUSTOMER.K01",
                               data() + "/INVHEAD.MEM", data() + "/TAMARIND.INI", data() + "/backup/CUSTOMER.TXT",
                               data() + "/backup/memo"}) {
    const auto r = tamarind({"report", "sales", "--data", data(), "-o", o});
    EXPECT_EQ(r.status, 1) << o;
    EXPECT_NE(r.err.find("is a file of the data directory"), std::string::npos) << r.err;
  }
  // A printer mapped to a data file, itself or through a link, is refused when the output is opened (it
  // waited for ever on its own lock).
  for (const char* mapping : {"CUSTOMER.DAT", "backup/CUSTOMER.TXT", "backup/memo"}) {
    write_file(data() + "/TAMARIND.INI", std::string("LPT1 = ") + mapping + "\n");
    // With the time limit a command that hangs ends with the status of timeout, which is not 1, so
    // the test fails instead of standing still.
    const auto r = run_command({"timeout", "20", TAMARIND_BINARY, "report", "customers", "--data", data(), "-o", "LPT1:"});
    EXPECT_EQ(r.status, 1) << mapping;
    EXPECT_NE(r.err.find("LPT1 is mapped to a data file"), std::string::npos) << r.err;
  }
  // The mapping goes away so that it plays no part in the commands that follow.
  fs::remove(data() + "/TAMARIND.INI");
  // nor standard output that the shell opened on one
  const auto appended = run_command({"sh", "-c", std::string(TAMARIND_BINARY) + " report customers >>CUSTOMER.DAT"});
  EXPECT_EQ(appended.status, 1);
  EXPECT_NE(appended.err.find("standard output is a file of the data directory"), std::string::npos) << appended.err;
  EXPECT_EQ(read_file(data() + "/CUSTOMER.DAT"), before);
  EXPECT_EQ(read_file(data() + "/INVHEAD.MEM"), memo);
  const auto lpt3 = tamarind({"report", "sales", "--data", data(), "-o", "LPT3:"});
  // An unknown device counts as a usage mistake. It must not fall through to being a file name,
  // which the next check shows by looking for a file called LPT3: in the data directory.
  EXPECT_EQ(lpt3.status, 2);
  EXPECT_FALSE(fs::exists(data() + "/LPT3:"));
  // a relative name: from the directory the command runs in (the test's), not the data directory
  const fs::path here = fs::current_path();
  fs::create_directories(data() + "/elsewhere");
  fs::current_path(data() + "/elsewhere");
  // The name is that of a data file, but it lies outside the data directory, so the report may be
  // written there. The pdf command is stricter and refuses such names wherever they are.
  const auto rel = tamarind({"report", "customers", "--data", data(), "-o", "CUSTOMER.DAT"});
  // Put back at once, before the results are judged, because the working directory belongs to the
  // whole process and not to this block.
  fs::current_path(here);
  EXPECT_EQ(rel.status, 0) << rel.err;
  EXPECT_TRUE(fs::exists(data() + "/elsewhere/CUSTOMER.DAT"));
  EXPECT_EQ(read_file(data() + "/CUSTOMER.DAT"), before);
  const auto nobody = tamarind({"report", "statements", "--data", data(), "--customer", "NOPE"});
  EXPECT_EQ(nobody.status, 1);
  EXPECT_NE(nobody.err.find("no customer with the code 'NOPE'"), std::string::npos) << nobody.err;
}

TEST_F(Cli, AReportRunsBesideStationsAndWaitsForNoneThatHasAFileAlone) {
  small_company();
  // This test's own opens are a station sharing every file: the report runs beside it.
  EXPECT_EQ(tamarind({"report", "customers", "--data", data()}).status, 0);
  // SetUp() has the file open shared, so it is closed before it can be opened again for this
  // station alone.
  store::CLOSE(PRODUCTS);
  store::OPEN(PRODUCTS);  // for this station alone, as reindexing has it
  ASSERT_EQ(store::ERROR_CODE(), 0);
  for (const char* name : {"report", "import"}) {
    write_file("p.csv", "CODE\r\nP1\r\n");
    const auto r = name == std::string("report") ? tamarind({"report", "inventory", "--data", data()})
                                                 : tamarind({"import", "products", "p.csv", "--data", data()});
    // Both commands must give up with a message that names the file. The inventory report only
    // reads and the import writes, yet either needs PRODUCTS.
    EXPECT_EQ(r.status, 1) << name;
    EXPECT_NE(r.err.find("PRODUCTS is open for one station alone"), std::string::npos) << r.err;
  }
}

TEST_F(Cli, CsvOfAListingAndOfTheSalesReportReadsBackInPython) {
  small_company();
  close_all();
  const std::string out = data() + "/c.csv";
  auto r = tamarind({"report", "customers", "--data", data(), "--format", "csv", "-o", out});
  ASSERT_EQ(r.status, 0) << r.err;
  // The rows are spelled as nested lists in which \" stands for one quote. The raw string literals
  // leave that backslash for Python to read, so the name must come back as Able, "Ace" Works. A
  // blank text is an empty field, while the unset tax rate is still written as a number, 0.0000.
  EXPECT_EQ(python_reads(out, R"([["CODE","NAME","ADR1","ADR2","ADR3","SHPNAME","SHPADR1","SHPADR2","SHPADR3",)"
                              R"("PHONE","TERMS","TAXSTATE","TAXRATE","TAX_EXEMPT","CONTACT","EXTENSION","PREFIX",)"
                              R"("SUFFIX"],)"
                              R"(["C1","Able, \"Ace\" Works","","","","Able, \"Ace\" Works","","","",)"
                              R"("(555)010-0001","","","0.0000","","","","",""],)"
                              R"(["C2","Baker Bros","","","","Baker Bros","","","","","","","0.0000","","","","",""]])"),
            "ok\n");
  // The range ends on 5 May, so invoice 1002 of 9 May is left out and a single row remains: 100.00
  // + 6.25 + 0.00 = 106.25.
  r = tamarind({"report", "sales", "--data", data(), "--format", "csv", "-o", out, "--from", "2024-05-01", "--to",
                "2024-05-05"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(python_reads(out, R"([["INVNUMB","CODE","BILLDATE","NET_SALES","TAX","FREIGHT","TOTAL"],)"
                              R"(["1001","C1","2024-05-03","100.00","6.25","0.00","106.25"]])"),
            "ok\n");
}

TEST_F(Cli, AgingAsCsv) {
  small_company();
  // The first element names the tuple type and the bare braces after it are converted to that
  // type. The negative amount is a credit.
  for (const auto& [code, day, amount] : {std::tuple{"C1", 1, 100_dec}, {"C1", 20, -30_dec}, {"C2", 25, 12.5_dec}}) {
    store::CLEAR_RECORD(AR_DET);
    AR_::CODE = code;
    AR_::DATE = store::day_number(2024, 4, day);
    AR_::AMOUNT = amount;
    add(AR_DET);
  }
  close_all();
  const std::string out = data() + "/aging.csv";
  // On 20 May the charge of 1 April is 49 days old and the credit of 20 April is 30 days old. The
  // credit is taken off the older charge instead of standing in the current column: C1 shows 100 -
  // 30 = 70.00 under 31 to 60 days and 0.00 as current. The 12.50 of C2 is 25 days old and stays
  // current.
  auto r = tamarind({"report", "aging", "--data", data(), "--as-of", "2024-05-20", "--format", "csv", "-o", out});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(python_reads(out, R"([["CODE","NAME","CURRENT","DAYS_31_60","DAYS_61_90","OVER_90","BALANCE"],)"
                              R"(["C1","Able, \"Ace\" Works","0.00","70.00","0.00","0.00","70.00"],)"
                              R"(["C2","Baker Bros","12.50","0.00","0.00","0.00","12.50"]])"),
            "ok\n");
}

TEST_F(Cli, ArReportPrintsTheBalancesWithoutStoringThemAndStatementsAsCsv) {
  small_company();
  for (const auto& [code, day, amount, what] :
       {std::tuple{"C1", 1, 100_dec, "INVOICE 1001"}, {"C1", 20, -30_dec, "2001"}, {"C2", 25, 12.5_dec, "INVOICE 1002"}}) {
    store::CLEAR_RECORD(AR_DET);
    AR_::CODE = code;
    AR_::DATE = store::day_number(2024, 4, day);
    AR_::AMOUNT = amount;
    AR_::PMT_OR_CHG = what;
    add(AR_DET);
  }
  store::CLEAR_RECORD(CUSTOMER);
  CUS::CODE = "C1";
  store::GET(CUSTOMER, CUS::KEY1);
  // A balance that is plainly wrong, since the journal gives C1 100 - 30 = 70. Whether a run
  // stores balances then shows in the bytes of CUSTOMER.DAT.
  CUS::OWES_US = 999_dec;  // as the last A/R report on the screen left it
  store::PUT(CUSTOMER);
  close_all();

  // Taken after close_all(), so the copy holds what is on disk with the 999 in it.
  const std::string customers = read_file("CUSTOMER.DAT");
  auto r = tamarind({"report", "ar", "--data", data(), "--as-of", "2024-05-20"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file("CUSTOMER.DAT"), customers);  // nothing stored
  EXPECT_NE(r.out.find("70.00"), std::string::npos);

  // The screen's report prints the same bytes (and stores the balances).
  for (store::File* f : store::all_files()) store::SHARE(*f);
  store::GET(MASTER, 1);
  std::string name = "LPT1:";
  tamarind::receivables::run_ar_report({&name, tamarind::device_opener(), [] { return 0; }, nullptr},
                                       store::day_number(2024, 5, 20), false);
  close_all();
  EXPECT_EQ(read_file("LPT1.PRN"), r.out);
  // This is the counterpart of the check above: the same report run from the screen does change
  // the customer file. It shows that the comparison would have noticed a stored balance.
  EXPECT_NE(read_file("CUSTOMER.DAT"), customers);

  const std::string out = data() + "/st.csv";
  // The statements list the journal line by line, so the credit keeps its own row with -30.00 and
  // is not netted as in the aging.
  r = tamarind({"report", "statements", "--data", data(), "--format", "csv", "-o", out});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(python_reads(out, R"([["CODE","DATE","TRANSACTION","AMOUNT"],)"
                              R"(["C1","2024-04-01","INVOICE 1001","100.00"],["C1","2024-04-20","2001","-30.00"],)"
                              R"(["C2","2024-04-25","INVOICE 1002","12.50"]])"),
            "ok\n");
  r = tamarind({"report", "statements", "--data", data(), "--format", "csv", "-o", out, "--customer", "C2"});
  EXPECT_EQ(python_reads(out, R"([["CODE","DATE","TRANSACTION","AMOUNT"],["C2","2024-04-25","INVOICE 1002","12.50"]])"),
            "ok\n");
  r = tamarind({"report", "ar", "--data", data(), "--customer", "C2"});
  // The option exists but not for this report, so it is refused as a usage mistake and not
  // silently ignored.
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--customer is for the statements"), std::string::npos) << r.err;
}

// The output goes out in large writes at the end: a disk that is full then is still reported, never a
// success, whether the report goes to standard output, to -o or is a document printed again.
TEST_F(Cli, AFullDiskAtTheLastWriteIsReported) {
  small_company();
  close_all();
  const std::string bin = TAMARIND_BINARY;
  struct Case {
    std::string command, said;
  };
  // /dev/full can be opened like any file, and each write to it fails with "No space left on
  // device". The failure therefore appears when the buffered output is written out, long after the
  // open succeeded. The shell is there for the redirections.
  const Case cases[] = {
      {bin + " report customers --data " + data() + " >/dev/full", "standard output: No space left on device"},
      {bin + " report customers --format csv --data " + data() + " >/dev/full", "standard output: No space left"},
      {bin + " report customers --data " + data() + " -o /dev/full", "Cannot write to /dev/full: No space left"},
      {bin + " print invoice 1001 --data " + data() + " -o /dev/full", "Cannot write to /dev/full: No space left"},
  };
  for (const Case& c : cases) {
    const auto r = run_command({"sh", "-c", c.command});
    EXPECT_EQ(r.status, 1) << c.command;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << c.command << ": " << r.err;
  }
}

// -o gets the whole command, as standard output does: a file every statement, one after another, and a print
// command one run (one job) for the command, never a job of the lone CR that opens each report run.
TEST_F(Cli, OutputOfACommandIsOneWholeJob) {
  small_company();
  for (const auto& [code, amount] : {std::pair{"C1", 100_dec}, {"C2", 12.5_dec}}) {
    store::CLEAR_RECORD(AR_DET);
    AR_::CODE = code;
    AR_::DATE = store::day_number(2024, 4, 1);
    AR_::AMOUNT = amount;
    AR_::PMT_OR_CHG = "INVOICE";
    add(AR_DET);
    store::CLEAR_RECORD(CUSTOMER);
    CUS::CODE = code;
    // The customer is read back by its code first, so that PUT rewrites the existing record with
    // the balance added and the name and phone kept.
    store::GET(CUSTOMER, CUS::KEY1);
    CUS::OWES_US = amount;  // both have a statement
    store::PUT(CUSTOMER);
  }
  close_all();
  // A mapping that starts with a bar hands each job to a command. This one appends the job and
  // then a marker line, so two jobs would leave two markers and the comparison with a single
  // marker at the end would fail.
  write_file(data() + "/TAMARIND.INI", "LPT1 = |sh -c 'cat >>jobs.txt; echo \"<end of job>\" >>jobs.txt'\n");
  for (const char* report : {"statements", "ar", "customers"}) {
    const std::vector<std::string> run{"report", report, "--data", data(), "--as-of", "2024-05-20"};
    const auto shown = tamarind(run);
    ASSERT_EQ(shown.status, 0) << shown.err;
    // Repeats the same command with -o added, so the three outputs compared differ in their
    // destination and nothing else.
    auto to = [&](const std::string& o) {
      std::vector<std::string> args = run;
      args.insert(args.end(), {"-o", o});
      return tamarind(args);
    };
    write_file("out.txt", "old");
    ASSERT_EQ(to("out.txt").status, 0);
    EXPECT_EQ(read_file("out.txt"), shown.out) << report;
    // The job command appends, so the jobs of the report before must go first. On the first round
    // there is no such file, and remove() then simply returns false.
    fs::remove(data() + "/jobs.txt");
    const auto printed = to("LPT1:");
    ASSERT_EQ(printed.status, 0) << printed.err;
    EXPECT_EQ(read_file(data() + "/jobs.txt"), shown.out + "<end of job>\n") << report;
    // Without this a run that printed one statement, or none, could still agree with itself in all
    // three places.
    if (std::string(report) == "statements") {
      for (const char* name : {"Able", "Baker Bros"}) EXPECT_NE(shown.out.find(name), std::string::npos) << name;
    }
  }
}

// `tamarind pdf` never writes its PDF over a file of the program: by name, wherever it is, or by what it is.
TEST_F(Cli, PdfNeverReplacesADataFile) {
  small_company();
  close_all();
  write_file("LPT1.PRN", "A report\r\n\f");
  fs::create_directories("backup");
  fs::create_directories("elsewhere");
  fs::create_hard_link("CUSTOMER.DAT", "backup/customers.pdf");
  write_file("TAMARIND.INI", "; settings\n");
  // Holds the bytes of the files in the order of all_files(). The loops below walk the same list
  // with i as the index, so the order must not change between them.
  std::vector<std::string> before;
  for (const store::File* f : store::all_files()) before.push_back(read_file(f->path()));
  // These cover an exact name, a name in lower case, the settings file, a hard link by relative
  // and by full path, and a data file name in another directory. The last does not exist, so it
  // can be refused by its name alone, and no such file may appear afterwards.
  for (const std::string& out : std::vector<std::string>{"CUSTOMER.DAT", "customer.k01", "INVHEAD.MEM", "TAMARIND.INI", "backup/customers.pdf",
                                 data() + "/backup/customers.pdf", "elsewhere/PAYMENTS.DAT"}) {
    const auto r = tamarind({"pdf", "LPT1.PRN", out});
    EXPECT_EQ(r.status, 2) << out;
    EXPECT_NE(r.err.find("tamarind pdf: " + out + " is a data file of the program"), std::string::npos) << r.err;
  }
  std::size_t i = 0;
  for (const store::File* f : store::all_files()) EXPECT_EQ(read_file(f->path()), before[i++]) << f->path();
  EXPECT_EQ(read_file("TAMARIND.INI"), "; settings\n");
  EXPECT_FALSE(fs::exists("elsewhere/PAYMENTS.DAT"));
  // Appending through the hard link: the shell has opened the file already, so the command must
  // recognise its own standard output as CUSTOMER.DAT. As with the report, > would have emptied
  // the file too early.
  const auto appended = run_command({"sh", "-c", std::string(TAMARIND_BINARY) + " pdf LPT1.PRN - >>backup/customers.pdf"});
  EXPECT_EQ(appended.status, 2);
  EXPECT_NE(appended.err.find("standard output is a data file of the program"), std::string::npos) << appended.err;
  i = 0;
  for (const store::File* f : store::all_files()) EXPECT_EQ(read_file(f->path()), before[i++]) << f->path();
  // An ordinary name in the same backup directory is accepted, so the refusals above depend on the
  // file and not on where it lies. A PDF file begins with the five characters compared below.
  const auto fine = tamarind({"pdf", "LPT1.PRN", "backup/report.pdf"});
  EXPECT_EQ(fine.status, 0) << fine.err;
  EXPECT_EQ(read_file("backup/report.pdf").substr(0, 5), "%PDF-");
}

// ---- check ----

TEST_F(Cli, CheckFindsAKeyFileDamagedByHandAndRepairRebuildsIt) {
  small_company();
  close_all();
  auto r = tamarind({"check", "--data", data()});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("13 files, 5 records: sound"), std::string::npos) << r.out;

  std::string k = read_file("CUSTOMER.K01");
  // An exclusive or with a value other than zero changes the byte whatever it held, so the damage
  // is certain.
  k[512 + 30] ^= 0x5A;  // a byte of the root node
  write_file("CUSTOMER.K01", k);
  r = tamarind({"check", "--data", data()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("CUSTOMER.K01: damaged"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(": 1 finding"), std::string::npos) << r.out;
  // The later comparison after --repair uses the same copy: check by itself must leave the damaged
  // bytes alone, and the repair must replace them.
  EXPECT_EQ(read_file("CUSTOMER.K01"), k);  // read-only

  r = tamarind({"check", "--data", data(), "--repair"});
  // The data file was never touched, so the keys can be built again from it with nothing lost. The
  // count is again 5 records and the status 0.
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("repair: rebuilding the key files of CUSTOMER from their data files"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.rfind("13 files, 5 records: sound"), std::string::npos) << r.out;
  EXPECT_NE(read_file("CUSTOMER.K01"), k);
}

// A memo file whose first 512 bytes are zeroed, then one that is missing: check names the damage, and
// --repair makes the header (or the file) anew, keeps the memos whose chains are intact and says how many were
// kept and lost.
TEST_F(Cli, CheckRepairRemakesADamagedMemoHeaderAndAMissingMemoFile) {
  small_company();
  for (int n : {1001, 1002}) {
    store::CLEAR_RECORD(INVHEAD);
    INV::INVNUMB = store::Decimal(n);
    // The invoice is fetched by number before its memo is set, so PUT changes the existing record.
    // The two memos use different letters so that the text read back later shows whose memo
    // survived.
    store::GET(INVHEAD, INV::KEY3);
    INV::MEMO = std::string(300, n == 1001 ? 'a' : 'b');  // blocks 1-2 and 3-4
    store::PUT(INVHEAD);
    ASSERT_EQ(store::ERROR_CODE(), 0);
  }
  close_all();
  std::string m = read_file("INVHEAD.MEM");
  std::fill(m.begin(), m.begin() + 512, '\0');
  write_file("INVHEAD.MEM", m);
  auto r = tamarind({"check", "--data", data()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("INVHEAD.MEM: header damaged: no memo file signature"), std::string::npos) << r.out;
  // Runs the repair and wants both the given lines and a sound result after them. It writes to the
  // r of the test, which is captured by reference.
  auto repair_says = [&](const std::string& lines) {
    r = tamarind({"check", "--data", data(), "--repair"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(lines), std::string::npos) << r.out;
    EXPECT_NE(r.out.rfind("13 files, 5 records: sound"), std::string::npos) << r.out;
  };
  // Zeroing the first 512 bytes also costs invoice 1001 its memo, while the chain of 1002 in
  // blocks 3 and 4 is whole. Hence one kept and one lost, and the text read next is the 300
  // letters b.
  repair_says("repair: INVHEAD.MEM: its damaged header made anew\nrepair: INVHEAD.MEM: memos kept 1, lost 1");
  store::CLEAR_RECORD(INVHEAD);
  INV::INVNUMB = 1002_dec;
  store::GET(INVHEAD, INV::KEY3);
  EXPECT_EQ(INV::MEMO.trimmed(), std::string(300, 'b'));
  close_all();

  // The first repair left one memo, that of 1002. With the whole file gone the count is therefore
  // 0 kept and 1 lost, not 2 lost.
  fs::remove(dir.path() + "/INVHEAD.MEM");
  repair_says("repair: INVHEAD.MEM was missing: made anew, empty\nrepair: INVHEAD.MEM: memos kept 0, lost 1");
}

TEST_F(Cli, CheckFindsTheFactsAcrossFiles) {
  small_company();
  // Seven records are added from here on, and they make eight findings: the payment gives two, one
  // for its unknown customer and one for its mark.
  store::CLEAR_RECORD(BODY);
  BOD::INVNUMB = 9999_dec;
  BOD::PRODUCT = "P1";
  add(BODY);
  store::CLEAR_RECORD(SER_BODY);
  SER::INVNUMB = 8888_dec;
  add(SER_BODY);
  store::CLEAR_RECORD(PAYMENTS);
  PAY::CODE = "NOBODY";
  PAY::DATE = 1;
  PAY::POSTED = "+";  // a posting run cut off
  add(PAYMENTS);
  store::CLEAR_RECORD(AR_DET);
  AR_::CODE = "GHOST";
  AR_::DATE = 1;
  add(AR_DET);
  store::CLEAR_RECORD(CUSTOMER);  // a blank code: no entry in CUS:KEY1
  CUS::NAME = "Nameless";
  add(CUSTOMER);
  store::CLEAR_RECORD(INVHEAD);  // a number reserved and never used
  INV::INVNUMB = 1003_dec;
  add(INVHEAD);
  store::CLEAR_RECORD(INVHEAD);
  INV::INVNUMB = 1004_dec;
  INV::CODE = "LOST";
  INV::SERV_PROD = "P";
  add(INVHEAD);
  close_all();
  const auto r = tamarind({"check", "--data", data()});
  EXPECT_EQ(r.status, 1);
  // The record numbers count on small_company(): with two customers and two invoices there before,
  // the nameless customer is record 3 and the invoices 1003 and 1004 are records 3 and 4.
  for (const char* line : {
           "BODY.DAT: record 1: a line of invoice 9999, which does not exist",
           "SER_BODY.DAT: record 1: a line of service invoice 8888, which does not exist",
           "PAYMENTS.DAT: record 1: a payment from customer 'NOBODY', who does not exist",
           "PAYMENTS.DAT: record 1: a payment marked as being posted: a posting run was cut off",
           "AR_DET.DAT: record 1: journal entry of customer 'GHOST', who does not exist",
           "CUSTOMER.DAT: record 3 has a blank CUS:KEY1 value: no list shows it",
           "INVHEAD.DAT: record 3: invoice 1003 is only a reserved number (a placeholder)",
           "INVHEAD.DAT: record 4: invoice 1004 is for customer 'LOST', who does not exist",
       })
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  // The exact count also catches a false alarm on one of the five sound records, which the search
  // for single lines would let pass.
  EXPECT_NE(r.out.find(": 8 findings"), std::string::npos) << r.out;
}

TEST_F(Cli, CheckNamesOnlyPlaceholdersNoStationHasOpen) {
  std::int32_t at[2] = {};
  for (int i = 0; i < 2; ++i) {
    store::CLEAR_RECORD(INVHEAD);
    INV::INVNUMB = store::Decimal(1003 + i);
    add(INVHEAD);
    // The position of the record just added, read before the next ADD moves it on. The mark below
    // needs it to name the record.
    at[i] = store::POINTER(INVHEAD);
  }
  // This test's own opens are a station that has invoice 1004 open in its header form.
  ASSERT_TRUE(store::mark_in_use(INVHEAD, at[1]));
  const auto r = tamarind({"check", "--data", data()});
  EXPECT_NE(r.out.find("invoice 1003 is only a reserved number"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("invoice 1004"), std::string::npos) << r.out;
}

// A station dies while it enters a new invoice: the header completed, a line taking 4 of P1 from stock, no
// saving. The invoice stays on disk marked as never saved: check names it, the reports leave it and its
// line out, posting does not charge it, and Delete on the list removes it and gives the stock back.
TEST_F(Cli, ANewInvoiceLeftUnsavedByAStationThatDiedIsNeverChargedAndDeleteRemovesIt) {
  namespace key = ui::key;
  auto product_on_hand = [] {
    store::CLEAR_RECORD(PRODUCTS);
    PRO::CODE = "P1";
    store::GET(PRODUCTS, PRO::KEY2);
    // A product that is not found gives -1, so that it cannot be mistaken for a stock of zero.
    return store::ERROR_CODE() == 0 ? PRO::QTY_ON_HAND.get().round_to_int() : -1;
  };
  store::CLEAR_RECORD(CUSTOMER);
  CUS::CODE = "C1";
  CUS::NAME = "Able Works";
  add(CUSTOMER);
  store::CLEAR_RECORD(PRODUCTS);
  PRO::CODE = "P1";
  PRO::DESC = "Part P1";
  PRO::PRICE = 12.5_dec;
  PRO::TAXABLE = "NO";
  PRO::DISCOUNTS = "NO";
  PRO::QTY_ON_HAND = 10_dec;
  add(PRODUCTS);
  store::CLEAR_RECORD(INVHEAD);  // a saved invoice, with a line back-ordered
  INV::INVNUMB = 1001_dec;
  INV::CODE = "C1";
  INV::SERV_PROD = "P";
  INV::BILLDATE = store::today();
  INV::NONTAXABLE = 25_dec;
  INV::TOTAL = 25_dec;
  add(INVHEAD);
  store::CLEAR_RECORD(BODY);
  BOD::INVNUMB = 1001_dec;
  BOD::PRODUCT = "P1";
  // Ordered 3 and shipped 2 leaves 1 back-ordered, which puts invoice 1001 on the back-orders
  // report. The 2 shipped at 12.50 make its total of 25.
  BOD::QTYORD = 3_dec;
  BOD::QTYSHP = 2_dec;
  add(BODY);

  // The entry runs in a process of its own so that it can be killed halfway. The typed line orders
  // 5 and ships 4, and no key that saves the invoice follows.
  testing_support::Station entering([](int in, int out) {
    for (store::File* f : store::all_files()) store::SHARE(*f);
    ui::ScriptBackend keys;
    ui::screen().set_backend(&keys);
    keys.key(key::Ins).key(key::Enter).text("C1").keys({key::Enter, key::Enter, key::Enter, key::Enter});
    keys.text("PO-7").key(key::Enter).text("UPS").key(key::Enter);  // the header written: the lines
    keys.text("P1").key(key::Enter).key(key::Enter).text("5").key(key::Enter).text("4").key(key::CtrlEnter);
    // When the script reaches this step it reports with one byte and then waits to hear something,
    // so the station stands still with the line entered until the test acts.
    keys.check([&] {
      testing_support::tell(out, 'o');
      testing_support::hear(in);
    });
    tamarind::ACTION = 0;
    tamarind::CRE_INV();
  });
  // The kill has to wait for this byte. Earlier, the line might not be written yet and the stock
  // not yet reduced.
  ASSERT_EQ(entering.receive(), 'o');
  entering.kill9();
  // 10 on hand less the 4 shipped. The stock changes when the line is entered, not when the
  // invoice is saved, which is why the delete below has to give it back.
  ASSERT_EQ(product_on_hand(), 6);

  auto r = tamarind({"check", "--data", data()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("INVHEAD.DAT: record 2: invoice 1002 is a new invoice that was never saved"),
            std::string::npos)
      << r.out;
  for (const char* report : {"sales", "tax", "back-orders", "salesman-performance"}) {
    const std::string out = data() + "/r.csv";
    r = tamarind({"report", report, "--data", data(), "--format", "csv", "-o", out, "--from", "2000-01-01", "--to",
                  "2099-12-31"});
    // This report is run a second time without a date range, and the result of that run replaces
    // the first before it is judged.
    if (std::string(report) == "back-orders")
      r = tamarind({"report", report, "--data", data(), "--format", "csv", "-o", out});
    ASSERT_EQ(r.status, 0) << report << ": " << r.err;
    const std::string csv = read_file(out);
    // The saved invoice must be present, or an empty report would pass the check that 1002 is
    // absent.
    EXPECT_NE(csv.find("1001"), std::string::npos) << report << ":\n" << csv;
    EXPECT_EQ(csv.find("1002"), std::string::npos) << report << ":\n" << csv;
  }

  const tamarind::receivables::Posting run = tamarind::receivables::post_all(store::today());
  EXPECT_EQ(run.posted, 1);  // invoice 1001 alone
  store::CLEAR_RECORD(INVHEAD);
  INV::INVNUMB = 1002_dec;
  // Read again from the file after posting: the unsaved invoice is still there and carries no
  // posting mark.
  store::GET(INVHEAD, INV::KEY3);
  ASSERT_EQ(store::ERROR_CODE(), 0);
  EXPECT_TRUE(INV::POSTED.blank());

  ui::ScriptBackend keys;  // Delete on the list, with its confirmation
  ui::screen().set_backend(&keys);
  // Down moves from 1001 to the second entry. The check runs while the confirmation is open and
  // makes sure that it concerns 1002 before Enter agrees to the delete.
  keys.key(key::Down).key(key::Del).check([] { EXPECT_EQ(INV::INVNUMB.get(), 1002_dec); });
  keys.key(key::Enter).key(key::CtrlEsc);
  tamarind::ACTION = 0;
  tamarind::CRE_INV();
  // All scripted keys were used, so the screens took the path expected and did not return early.
  EXPECT_TRUE(keys.done());
  // The backend is a local of this test and the screen is shared by the process, so the pointer is
  // taken back before the object ends.
  ui::screen().set_backend(nullptr);
  store::CLEAR_RECORD(INVHEAD);
  INV::INVNUMB = 1002_dec;
  store::GET(INVHEAD, INV::KEY3);
  EXPECT_EQ(store::ERROR_CODE(), 35);
  // 6 on hand plus the 4 of the deleted line. The earlier sale on invoice 1001 plays no part,
  // since its record was added directly without touching the stock.
  EXPECT_EQ(product_on_hand(), 10);
  r = tamarind({"check", "--data", data()});
  EXPECT_EQ(r.status, 0) << r.out;
}

// ---- import ----

const std::string kTaxCsv = "STATE,DESCRIPTION,RATE\r\nNY,New York,0.0800\r\nNJ,New Jersey,0.0663\r\n";
// Written exactly as the report prints it: columns in the record's order, four decimals in the
// rates, CR LF at the ends of rows and quotes only where a comma needs them. The import test
// compares byte for byte, so another equally valid spelling would fail. The two hex bytes are an
// accented e in UTF-8.
const std::string kCustomerCsv =
    "CODE,NAME,ADR1,ADR2,ADR3,SHPNAME,SHPADR1,SHPADR2,SHPADR3,PHONE,TERMS,TAXSTATE,TAXRATE,TAX_EXEMPT,CONTACT,"
    "EXTENSION,PREFIX,SUFFIX\r\n"
    "A1,Acme Caf\xC3\xA9,1 Main St,\"Troy, NY\",,Acme Dock,9 Pier,,,(518)555-0101,NET 30,NY,0.0800,,Ann,12,9,\r\n"
    "B2,Brook Farm,,,,Brook Farm,,,,,COD,,0.0000,EX-1,,,,\r\n";
// The header is in lower case, and the listing gives it back in capitals. This file therefore has
// no listing in the import test and is compared with its own text at the end.
const std::string kSupplierCsv = "code,name,adr1,adr2,adr3,phone\r\nS1,Supply One,,,,\r\n";
const std::string kCategoryCsv = "CATAGORY\r\nTOOLS\r\n";
// The second product has a negative price and a negative stock, both of which the import accepts.
// It names its supplier in the second column with the first left blank.
const std::string kProductCsv =
    "CODE,DESC,PRICE,TAXABLE,QTY_ON_HAND,QTY_ON_ORD,OUR_COST,REORDER_LVL,SUPPLIER,SUPPLIER2,DISCOUNTS,CATAGORY,"
    "UNIT_MEASURE\r\n"
    "HAM-1,Hammer,12.5000,YES,10,0,6.2500,3,S1,,NO,TOOLS,EA\r\n"
    "SAW-2,Saw,-1.0000,NO,-5,2,0.0000,0,,S1,YES,,\r\n";

TEST_F(Cli, ImportedFilesComeBackUnchangedAsCsv) {
  close_all();
  struct Step {
    const char* kind;
    const std::string& csv;
    const char* file;
    const char* listing;  // the report whose CSV must give the file back, or null
  };
  // The order matters: the customer of NY needs the tax rate and the products need supplier S1,
  // since an import refuses codes that it cannot find.
  const Step steps[] = {{"taxrates", kTaxCsv, "TAXRATE.DAT", nullptr},
                        {"customers", kCustomerCsv, "CUSTOMER.DAT", "customers"},
                        {"suppliers", kSupplierCsv, "SUPPLIER.DAT", nullptr},
                        {"categories", kCategoryCsv, "CATAGORY.DAT", "category-table"},
                        {"products", kProductCsv, "PRODUCTS.DAT", "inventory"}};
  for (const Step& s : steps) {
    const std::string file = data() + "/" + s.kind + ".csv";
    write_file(file, s.csv);
    const std::string before = read_file(s.file);
    auto r = tamarind({"import", s.kind, file, "--data", data(), "--dry-run"});
    EXPECT_EQ(r.status, 0) << s.kind << r.err;
    // A dry run reads and checks the rows but leaves the file as it was. The real import below
    // must change the same file, which shows that this comparison can fail.
    EXPECT_EQ(read_file(s.file), before) << s.kind;
    r = tamarind({"import", s.kind, file, "--data", data()});
    EXPECT_EQ(r.status, 0) << s.kind << r.err;
    EXPECT_NE(read_file(s.file), before) << s.kind;
    if (!s.listing) continue;
    r = tamarind({"report", s.listing, "--data", data(), "--format", "csv"});
    EXPECT_EQ(r.out, s.csv) << s.kind;
  }
  // The supplier listing's header names the columns in the record's order; a file in another order and
  // case imports the same.
  auto r = tamarind({"report", "suppliers", "--data", data(), "--format", "csv"});
  EXPECT_EQ(r.out, "CODE,NAME,ADR1,ADR2,ADR3,PHONE\r\nS1,Supply One,,,,\r\n");
}

TEST_F(Cli, AFileWithOneBadRowWritesNothingAndNamesTheRow) {
  small_company();
  close_all();
  // Gives the tables that the cases refer to: NY and NJ are known and TX is not, supplier S1 is
  // known and NOPE is not. Customer C1 comes from small_company().
  write_file("tax.csv", kTaxCsv);
  ASSERT_EQ(tamarind({"import", "taxrates", "tax.csv", "--data", data()}).status, 0);
  write_file("s.csv", "CODE\r\nS1\r\n");
  ASSERT_EQ(tamarind({"import", "suppliers", "s.csv", "--data", data()}).status, 0);
  struct Case {
    const char* kind;
    std::string csv;
    std::string says;
  };
  const std::string head = "CODE,NAME,TAXSTATE,PHONE\r\n";
  // Rows are counted from the header as row 1, so the first record is row 2. Where the message
  // names row 3, a good row stands before the bad one and must not be stored either. Several
  // values are just past a limit: TOOLONG has 7 characters where 6 fit, and 1000000 is one more
  // than 999999.
  const Case cases[] = {
      {"customers", "CODE,NAME,COLOUR\r\nX1,Ok,blue\r\n",
       "row 1, column 3 'COLOUR': is not a field of customers; the fields are: CODE"},
      {"customers", "CODE,OWES_US\r\nX1,10.00\r\n", "row 1, column 2 'OWES_US': is kept by the program"},
      {"customers", head + "X1,Ok,,\r\nC1,Taken,,\r\n", "row 3, CODE: is in the file already (CREATES DUPLICATE ENTRY)"},
      {"customers", head + "X1,Ok,,\r\nX1,Again,,\r\n", "row 3, CODE: repeats the value of an earlier row"},
      {"customers", head + "X1,Ok,,\r\nTOOLONG,Ok,,\r\n", "row 3, CODE: 'TOOLONG' is longer than the 6 characters"},
      {"customers", head + ",No code,,\r\n", "row 2, CODE: is blank"},
      {"customers", head + "X1,Ok,TX,\r\n", "row 2, TAXSTATE: no tax rate of state 'TX' is in the tax table"},
      {"customers", head + "X1,Ok,,555-0101\r\n", "row 2, PHONE: '555-0101' does not fit (###)###-####"},
      {"products", "CODE,PRICE\r\nP1,123456789.00\r\n", "row 2, PRICE: '123456789.00' does not fit @n-12.4"},
      {"products", "CODE,QTY_ON_HAND\r\nP1,2024-13-01\r\n", "row 2, QTY_ON_HAND: '2024-13-01' is not a plain decimal"},
      {"products", "CODE,QTY_ON_HAND\r\nP1,1000000\r\n", "row 2, QTY_ON_HAND: must lie between -999999 and 999999"},
      {"products", "CODE,SUPPLIER\r\nP1,S1\r\nP2,NOPE\r\n", "row 3, SUPPLIER: no supplier 'NOPE' in the supplier file"},
      {"products", "CODE,TAXABLE\r\nP1,maybe\r\n", "row 2, TAXABLE: 'maybe' is not YES or NO"},
      {"salesmen", "SALES_CODE,COMMISION\r\nS,-0.5\r\n", "row 2, COMMISION: '-0.5' is negative"},
      {"categories", "CATAGORY\r\n\"two\nlines\"\r\n", "row 2, CATAGORY: holds a line break"},
      {"customers", "CODE,NAME\r\nX1,\"open\r\n", "line 2: a quoted field is never closed"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> before;
    // The bytes of all the files are compared, not just those of the kind imported, so a stray
    // write to a related file or to a key file would show as well.
    for (const store::File* f : store::all_files()) before.push_back(read_file(f->path()));
    write_file("bad.csv", c.csv);
    const auto r = tamarind({"import", c.kind, "bad.csv", "--data", data()});
    EXPECT_EQ(r.status, 1) << c.says;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.says << "\n" << r.err;
    std::size_t i = 0;
    for (const store::File* f : store::all_files()) EXPECT_EQ(read_file(f->path()), before[i++]) << c.says;
  }
}

// ---- demo ----

TEST_F(Cli, DemoMakesACompanyThatOpensWithoutRebuildAndEveryReportRuns) {
  close_all();
  const std::string demo = data() + "/try";
  auto r = tamarind({"demo", demo, "--as-of", "2024-06-28"});
  ASSERT_EQ(r.status, 0) << r.err;
  // the command to try it with as it can be typed: the binary that ran, or its name when the PATH finds it
  const std::string binary = fs::canonical(TAMARIND_BINARY).string();
  EXPECT_TRUE(r.out.ends_with("\ntry it: " + binary + " --data " + demo + "\n")) << r.out;
  // With the binary's own directory on the PATH, the hint may shorten to the plain name. In the
  // run before it is the full path, resolved through links, which is why the test makes the path
  // canonical first.
  const std::string on_path = "PATH=" + fs::path(binary).parent_path().string() + ":/usr/bin:/bin";
  const auto named = run_command({"env", on_path, binary, "demo", data() + "/named", "--as-of", "2024-06-28"});
  EXPECT_TRUE(named.out.ends_with("\ntry it: tamarind --data " + data() + "/named\n")) << named.out;
  r = tamarind({"check", "--data", demo});
  EXPECT_EQ(r.status, 0) << r.out;

  // Every report the usage lists, as text and as CSV: each has lines to show.
  const auto help = tamarind({"report", "--help"}).out;
  // The list of reports is read from the help itself, so a report added there is tried here with
  // no change to the test. The 9 is the length of "reports:" with its line end.
  std::istringstream lines(help.substr(help.find("reports:\n") + 9));
  int reports = 0;
  for (std::string line; std::getline(lines, line); ++reports) {
    std::istringstream words(line);
    std::string name;
    words >> name;
    for (const char* format : {"text", "csv"}) {
      std::vector<std::string> args{"report", name, "--data", demo, "--as-of", "2024-06-28", "--format", format};
      // The date options are passed just to reports whose help line offers them, because the
      // others refuse a range as a mistake.
      if (line.find("(--from, --to)") != std::string::npos)
        args.insert(args.end(), {"--from", "2024-04-01", "--to", "2024-06-28"});
      const auto ran = tamarind(args);
      EXPECT_EQ(ran.status, 0) << name << " " << format << ran.err;
      if (std::string(format) == "csv") {
        EXPECT_GT(std::count(ran.out.begin(), ran.out.end(), '\n'), 1) << name;  // more than the header row
      }
    }
  }
  // Guards the loop: if the layout of the help changed and no lines were read, nothing above would
  // have run and nothing would have failed.
  EXPECT_GE(reports, 12);

  // The program opens it as it is: nothing to create or rebuild.
  fs::current_path(demo);
  struct View : store::OpenAllView {
    int rebuilds = 0;
    void sharing(const std::string&) override {}
    void rebuilding(const std::string&) override { ++rebuilds; }
    void rebuilt() override {}
    // A stop ends the test through the exception instead of going on with files that are not open.
    void stop(const std::string& m) override { throw std::runtime_error(m); }
    void done() override {}
  } view;
  store::open_all(view);
  EXPECT_EQ(view.rebuilds, 0);
  store::SET(INV::KEY3);
  int invoices = 0, services = 0, posted = 0;
  for (store::NEXT(INVHEAD); store::ERROR_CODE() == 0; store::NEXT(INVHEAD)) {
    ++invoices;
    services += INV::SERV_PROD == "S";
    posted += INV::POSTED == "*";
    // the totals are those the invoice arithmetic gives its lines
    const INV::Record stored = INV::RECORD;
    ASSERT_EQ(tamarind::invoice::recompute_totals(), tamarind::invoice::Outcome::Written);
    EXPECT_TRUE(INV::RECORD == stored) << "invoice " << INV::INVNUMB.scaled();
  }
  EXPECT_GT(services, 0);
  EXPECT_GT(posted, 0);
  // The company must hold both posted and open invoices, so that posting and receivables each have
  // something to show.
  EXPECT_LT(posted, invoices);
  close_all();
  fs::current_path(data());

  // The same date makes the same records; a directory in use is refused.
  const std::string again = data() + "/again";
  ASSERT_EQ(tamarind({"demo", again, "--as-of", "2024-06-28"}).status, 0);
  for (const store::File* f : store::all_files()) {
    const std::string a = read_file(demo + "/" + f->path()), b = read_file(again + "/" + f->path());
    // The comparison starts where the records do and skips the header before them, so it makes no
    // claim that the headers of the two companies agree.
    const std::size_t from = store::data_offset(f->def);
    EXPECT_EQ(a.substr(from), b.substr(from)) << f->path();
  }
  // The directory is full from the first run, so the command refuses it with status 1 and does not
  // mix a second company into it.
  r = tamarind({"demo", demo});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("is not empty"), std::string::npos) << r.err;
}

}  // namespace
