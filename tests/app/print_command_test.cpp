// `tamarind print`, run as the real binary: a product and a service invoice saved on the screens and then
// posted print again byte for byte as saving printed them, copies and packing list included; the invoices
// that cannot be printed and the mistakes of the command line; a statement as the report prints it; the PDF
// files of a pdf: device named by what they hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "billing/billing.h"
#include "billing/header_write.h"
#include "common/unwind.h"
#include "receivables/ar.h"
#include "tests/support/billing_fixture.h"
#include "tests/support/command.h"

namespace {

using namespace billing_test;
using namespace tamarind;
using testing_support::read_file;
using testing_support::tamarind;

class PrintCommand : public BillingTest {
 protected:
  void SetUp() override {
    BillingTest::SetUp();
    set_company(1061, "PLAIN-PAPER");
    store::GET(MASTER, 1);
    MAS::PRENAME = "NO";
    MAS::ADR1 = "1 Market Square";
    MAS::LASTLINE = "Thank you for your business";
    store::PUT(MASTER);
    ASSERT_EQ(store::ERROR_CODE(), 0);
  }
  // Saves the invoice in the header buffer on the keys given; true when it ended at the main menu.
  bool save(void (*procedure)()) {
    ACTION = kChange;
    try {
      procedure();
    } catch (const RestartMain&) {
      return script.done();
    }
    return false;
  }
  std::string file(const std::string& name) const { return dir.path() + "/" + name; }
  testing_support::Ran print(std::vector<std::string> args) {
    args.insert(args.begin(), "print");
    args.insert(args.end(), {"--data", dir.path()});
    return tamarind(args);
  }
};

TEST_F(PrintCommand, APostedInvoiceReprintsAsSavingPrintedItOnEachForm) {
  // Product invoice 1061 of three lines, two copies and a packing list saved on plain paper.
  add_product_line(1061, "P1", 3, "12.5", true, true);
  add_product_line(1061, "P2", 2, "20", false, true);
  add_product_line(1061, "P3", 1, "10", true, false);
  add_invoice(1061);
  INV::TAXRATE = dec(".0625");
  INV::TAXSTATE = "NY";
  INV::SALESMAN = "Pat";
  INV::BILLDATE = store::day_number(2027, 1, 2);
  store::PUT(INVHEAD);
  ASSERT_EQ(invoice::write_header(), invoice::Outcome::Written);
  script.text("2").key(key::Enter).text("1").key(key::Enter).key(key::Enter);
  ASSERT_TRUE(save(SAVE_PROD));
  const std::string product_saved = read_file("PRN.PRN");
  ASSERT_NE(product_saved.find("This is a Packing List"), std::string::npos) << product_saved;

  // Service invoice 1062 with a work description, one copy on the 9050-52 form.
  set_company(1062, "9050-52");
  add(SER_BODY, [] {
    SER::INVNUMB = Decimal(1062);
    SER::DESCRIPTION = "Labour";
    SER::QTY_HOUR = dec("2.5");
    SER::RATE = dec("40");
    SER::TAXABLE = "N";
  });
  add_invoice(1062, "S");
  INV::MEMO = std::string("Replaced the pump") + std::string(74 - 17, ' ') + "Tested the seals";
  INV::TAXRATE = dec(".0625");
  store::PUT(INVHEAD);
  ASSERT_EQ(invoice::write_header(), invoice::Outcome::Written);
  script.text("1").key(key::Enter).key(key::Enter);
  ASSERT_TRUE(save(SAVE_SERV));
  const std::string saved = read_file("PRN.PRN");
  ASSERT_GT(saved.size(), product_saved.size());
  const std::string service_saved = saved.substr(product_saved.size());

  const receivables::Posting posted = receivables::post_all(store::today());
  ASSERT_EQ(posted.posted, 2);
  ASSERT_TRUE(read_invoice(1061));
  ASSERT_EQ(INV::POSTED.str(), "*");

  // The product invoice is on plain paper as it was saved; the service invoice on the form it was saved on.
  set_company(1063, "PLAIN-PAPER");
  auto r = print({"invoice", "1061", "--copies", "2", "-o", file("copies.prn")});
  ASSERT_EQ(r.status, 0) << r.err;
  r = print({"invoice", "1061", "--packing-list", "-o", file("packing.prn")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(file("copies.prn")) + read_file(file("packing.prn")), product_saved);
  set_company(1063, "9050-52");
  r = print({"invoice", "1062", "-o", file("service.prn")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(file("service.prn")), service_saved);

  // Without -o the copy goes to PRN, which is never emptied.
  r = print({"invoice", "1062"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file("PRN.PRN"), saved + service_saved);
}

TEST_F(PrintCommand, WhatCannotBePrintedIsRefused) {
  add_invoice(1070, " ");  // a number reserved by a station that has not entered the invoice yet
  add_invoice(1071);
  INV::POSTED = "+";  // a posting run is under way
  store::PUT(INVHEAD);
  add_invoice(1072, "S");
  add_invoice(1073);
  INV::CLEAR_IT = "U";  // entered on a station that has not saved it (or died before it did)
  store::PUT(INVHEAD);
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string says;
  };
  const Case cases[] = {
      {{"invoice", "9999"}, 1, "there is no invoice 9999"},
      {{"invoice", "1070"}, 1, "invoice 1070 is a number reserved for an invoice not yet entered"},
      {{"invoice", "1071"}, 1, "invoice 1071 is being posted"},
      {{"invoice", "1073"}, 1, "invoice 1073 is a new invoice that has not been saved"},
      {{"invoice", "1072", "--packing-list"}, 1, "invoice 1072 is a service invoice: it has no packing list"},
      {{"statement", "NOONE"}, 1, "there is no customer with the code 'NOONE'"},
      {{"invoice", "12a"}, 2, "'12a' is no invoice number"},
      {{"invoice", "0"}, 2, "'0' is no invoice number"},
      {{"invoice", "1072", "--copies", "0"}, 2, "--copies takes a number from 1 to 99"},
      {{"invoice"}, 2, "which invoice?"},
      {{"receipt", "1"}, 2, "cannot print 'receipt'; the documents are: invoice statement"},
      {{"statement", "C1", "--copies", "2"}, 2, "--copies and --packing-list are for an invoice"},
      {{"invoice", "1072", "-o", "LPT3:"}, 2, "'LPT3:' is no printer name"},
      {{"invoice", "1072", "-o", file("INVHEAD.DAT")}, 1, "INVHEAD.DAT: it is a file of the data directory"},
  };
  const std::string invoices = read_file("INVHEAD.DAT");
  for (const Case& c : cases) {
    const auto r = print(c.args);
    EXPECT_EQ(r.status, c.status) << c.args[0] << " " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(read_file("PRN.PRN"), "");  // nothing was printed
  EXPECT_EQ(read_file("INVHEAD.DAT"), invoices);
}

TEST_F(PrintCommand, AStatementPrintsAsTheReportPrintsIt) {
  add(AR_DET, [] {
    AR_::CODE = "C1";
    AR_::DATE = store::day_number(2026, 12, 14);
    AR_::PMT_OR_CHG = "Invoice # 1001";
    AR_::AMOUNT = dec("87.37");
  });
  auto r = print({"statement", "C1", "--as-of", "2027-01-02", "-o", file("st.prn")});
  ASSERT_EQ(r.status, 0) << r.err;
  r = tamarind({"report", "statements", "--customer", "C1", "--as-of", "2027-01-02", "--data", dir.path(), "-o",
                file("report.prn")});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string printed = read_file(file("st.prn"));
  EXPECT_NE(printed.find("Invoice # 1001"), std::string::npos);
  EXPECT_EQ(printed, read_file(file("report.prn")));
  r = print({"statement", "C1"});  // to LPT1 by default
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(read_file("LPT1.PRN").find("Statement of Account"), std::string::npos);
}

TEST_F(PrintCommand, OnAPdfDeviceEachDocumentIsAFileNamedByWhatItHolds) {
  std::ofstream("TAMARIND.INI") << "PRN = pdf:out\nLPT1 = pdf:out\n";
  add(CUSTOMER, [] {
    CUS::CODE = "A/B .";  // characters no file name should carry
    CUS::NAME = "Slash and Dot";
    CUS::OWES_US = dec("10");
  });
  store::CLEAR_RECORD(CUSTOMER);
  CUS::CODE = "C1";
  store::GET(CUSTOMER, CUS::KEY1);
  CUS::OWES_US = dec("87.37");
  store::PUT(CUSTOMER);
  add_product_line(1061, "P1", 3, "12.5", true, true);
  add_invoice(1061);
  add_invoice(1062, "S");
  add_invoice(1063, "P", "A/B .");
  std::filesystem::create_directories("out");
  std::ofstream("out/PACKING-001061-C1.pdf") << "kept";  // a file there already is never replaced

  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"invoice", "1061", "--copies", "2"},
           {"invoice", "1061", "--packing-list"},
           {"invoice", "1062"},
           {"invoice", "1063"},
           {"statement", "C1", "--as-of", "2027-01-02"}}) {
    const auto r = print(args);
    EXPECT_EQ(r.status, 0) << args[0] << " " << args[1] << ": " << r.err;
  }
  for (const char* report : {"sales", "statements"}) {
    const auto r = tamarind({"report", report, "--as-of", "2027-01-02", "-o", "LPT1", "--data", dir.path()});
    EXPECT_EQ(r.status, 0) << report << ": " << r.err;
  }
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator("out")) files.push_back(e.path().filename().string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"INVOICE-001061-C1-2.pdf", "INVOICE-001061-C1.pdf",
                                             "INVOICE-001063-A_B__.pdf", "PACKING-001061-C1-2.pdf",
                                             "PACKING-001061-C1.pdf", "SALES-2027-01-02.pdf", "SERVICE-001062-C1.pdf",
                                             "STATEMENT-A_B__-2027-01-02.pdf", "STATEMENT-C1-2027-01-02-2.pdf",
                                             "STATEMENT-C1-2027-01-02.pdf"}));
  EXPECT_EQ(read_file("out/PACKING-001061-C1.pdf"), "kept");
}

}  // namespace
