// What an accountant takes out of the program on the command line: the invoice, line and payment registers
// and the two tables as CSV read back by Python's csv module, every master file through an empty directory
// and back byte for byte, and the ledger journal checked by hledger against the sales, tax and A/R reports.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "output/csv.h"
#include "receivables/ar.h"
#include "store/dict.h"
#include "tests/support/command.h"
#include "tests/support/report_fixture.h"
#include "tests/support/tempdir.h"

using namespace store::literals;

namespace {

using store::Decimal;
using testing_support::python_reads;
using testing_support::run_command;
using testing_support::tamarind;
using testing_support::write_file;

std::int32_t jan(int d) { return store::day_number(2027, 1, d); }

struct Head {
  int number;
  const char* code;
  const char* side;  // "P", "S", or "" for a placeholder
  std::int32_t billdate;
  Decimal taxable, nontaxable, discount, freight, tax, total;
  const char* state;
  const char* posted;
};

class Exports : public ::testing::Test {
 protected:
  void SetUp() override { testing_support::open_all_files(); }

  static void add(store::File& f) {
    store::ADD(f);
    ASSERT_EQ(store::ERROR_CODE(), 0) << f.path();
  }

  // Three customers of two tax states. ALDER has a discounted invoice whose total is a cent more than its
  // stored parts, a second invoice, a credit memo and a payment; BIRCH a service invoice paid in cash and an
  // invoice of February; CEDAR an invoice, a payment and, with `earlier_period`, a balance carried forward
  // at the last close. With `earlier_period` two invoices and a payment are also marked posted already.
  void company(bool earlier_period) {
    store::CLEAR_RECORD(MASTER);
    MAS::COMPANY = "Corner Hardware";
    add(MASTER);
    for (auto [state, name, rate] : {std::tuple{"CA", "California", 0.0725_dec}, {"NV", "Nevada", 0.0685_dec}}) {
      store::CLEAR_RECORD(TAXRATE);
      TAX::STATE = state;
      TAX::DESCRIPTION = name;
      TAX::RATE = rate;
      add(TAXRATE);
    }
    for (const char* c : {"PLUMBING", "HARDWARE"}) {
      store::CLEAR_RECORD(CATAGORY);
      CAT::CATAGORY = c;
      add(CATAGORY);
    }
    for (auto [code, name, state] : {std::tuple{"ALDER", "Alder Hardware", "CA"},
                                     {"BIRCH", "Birch & Sons", "NV"},
                                     {"CEDAR", "Cedar Mill", "CA"}}) {
      store::CLEAR_RECORD(CUSTOMER);
      CUS::CODE = code;
      CUS::NAME = name;
      CUS::TAXSTATE = state;
      add(CUSTOMER);
    }
    const Head heads[] = {
        {1001, "ALDER", "P", jan(3), 10_dec, 0_dec, -0.01_dec, 0_dec, 1.23_dec, 11.23_dec, "CA", "*"},
        {1002, "BIRCH", "S", jan(5), 100_dec, 15_dec, 0_dec, 0_dec, 6.85_dec, 121.85_dec, "NV", "*"},
        {1003, "ALDER", "P", jan(10), 0_dec, -25_dec, 0_dec, 0_dec, 0_dec, -25_dec, "CA", ""},
        {1004, "ALDER", "", jan(5), 0_dec, 0_dec, 0_dec, 0_dec, 0_dec, 0_dec, "", ""},
        {1005, "BIRCH", "P", store::day_number(2027, 2, 1), 0_dec, 50_dec, 0_dec, 0_dec, 0_dec, 50_dec, "NV", ""},
        {1006, "ALDER", "P", jan(4), 47.5_dec, 40_dec, -3.1_dec, 5_dec, 2.97_dec, 92.37_dec, "CA", ""},
        {1007, "CEDAR", "P", jan(15), 0_dec, 30_dec, 0_dec, 0_dec, 0_dec, 30_dec, "CA", ""},
    };
    for (const Head& h : heads) {
      store::CLEAR_RECORD(INVHEAD);
      INV::INVNUMB = Decimal(h.number);
      INV::CODE = h.code;
      INV::SERV_PROD = h.side;
      INV::BILLDATE = h.billdate;
      INV::TAXABLE = h.taxable;
      INV::NONTAXABLE = h.nontaxable;
      INV::DISC_AMT = h.discount;
      INV::FREIGHT = h.freight;
      INV::TAX = h.tax;
      INV::TOTAL = h.total;
      INV::TAXSTATE = h.state;
      INV::POSTED = earlier_period ? h.posted : "";
      add(INVHEAD);
    }
    const std::tuple<int, const char*, const char*, int, int, Decimal, const char*, Decimal> lines[] = {
        {1001, "HAM-1", "Hammer", 1, 1, 10_dec, "YES", 10_dec},
        {1006, "PIPE-3", "Pipe 3ft", 2, 2, 20_dec, "NO", 40_dec},
        {1006, "BOLT-9", "Bolts, box", 5, 4, 11.875_dec, "YES", 47.5_dec},
    };
    for (const auto& [inv, product, desc, ordered, shipped, price, taxable, amount] : lines) {
      store::CLEAR_RECORD(BODY);
      BOD::INVNUMB = Decimal(inv);
      BOD::PRODUCT = product;
      BOD::DESC = desc;
      BOD::QTYORD = Decimal(ordered);
      BOD::QTYSHP = Decimal(shipped);
      BOD::PRICE = price;
      BOD::TAXABLE = taxable;
      (std::string(taxable) == "YES" ? BOD::TAXABLE_TOT : BOD::NONTAX_TOT) = amount;
      add(BODY);
    }
    const std::tuple<const char*, const char*, Decimal, Decimal, const char*> service[] = {
        {"", "Labor", 2.5_dec, 40_dec, "Y"}, {"HAM-1", "Parts", 1_dec, 15_dec, "N"}};
    for (const auto& [product, desc, qty, rate, taxable] : service) {
      store::CLEAR_RECORD(SER_BODY);
      SER::INVNUMB = 1002_dec;
      SER::PRODUCT = product;
      SER::DESCRIPTION = desc;
      SER::QTY_HOUR = qty;
      SER::RATE = rate;
      SER::TOTAL = qty * rate;
      SER::TAXABLE = taxable;
      (std::string(taxable) == "Y" ? SER::TAXABLE_TOT : SER::NONTAX_TOT) = qty * rate;
      add(SER_BODY);
    }
    const std::tuple<const char*, const char*, std::int32_t, Decimal, const char*> payments[] = {
        {"ALDER", "2001", jan(8), 50_dec, ""},
        {"BIRCH", "Cash Pmt", jan(20), 121.85_dec, "*"},
        {"CEDAR", "3001", jan(16), 50_dec, ""},
        {"ALDER", "2002", store::day_number(2027, 2, 2), 10_dec, ""}};
    for (const auto& [code, check, date, amount, posted] : payments) {
      store::CLEAR_RECORD(PAYMENTS);
      PAY::CODE = code;
      PAY::CHECK = check;
      PAY::DATE = date;
      PAY::AMOUNT = amount;
      PAY::POSTED = earlier_period ? posted : "";
      add(PAYMENTS);
    }
    if (earlier_period) {
      store::CLEAR_RECORD(AR_DET);
      AR_::CODE = "CEDAR";
      AR_::DATE = store::day_number(2026, 12, 31);
      AR_::AMOUNT = 40_dec;
      AR_::PMT_OR_CHG = tamarind::receivables::kBalanceForward;
      add(AR_DET);
    }
  }

  void close_all() {
    for (store::File* f : store::all_files())
      if (f->mode() != store::OpenMode::Closed) store::CLOSE(*f);
  }

  std::string data() const { return dir.path(); }
  std::string file(const std::string& name) const { return dir.path() + "/" + name; }

  testing_support::TempDataDir dir;
};

// The CSV's column `value` summed by the column `by` ("" sums everything under one key).
std::map<std::string, Decimal> sums(const std::string& csv, const std::string& by, const std::string& value) {
  std::string error;
  const auto rows = reports::parse_csv(csv, &error);
  EXPECT_TRUE(rows) << error;
  std::map<std::string, Decimal> out;
  if (!rows || rows->empty()) return out;
  const auto& head = rows->front().fields;
  auto col = [&](const std::string& name) {
    return std::size_t(std::find(head.begin(), head.end(), name) - head.begin());
  };
  const std::size_t k = col(by), v = col(value);
  for (std::size_t i = 1; i < rows->size(); ++i) {
    const auto& f = (*rows)[i].fields;
    out[k < f.size() ? f[k] : ""] += *Decimal::parse(f.at(v));
  }
  return out;
}

// hledger's balances of the accounts matching `query`, flat, those of zero included.
std::map<std::string, Decimal> hledger_balances(const std::string& journal, const std::string& query) {
  const auto r = run_command({"hledger", "-f", journal, "balance", "--flat", "-E", "-N", "-O", "csv", query});
  EXPECT_EQ(r.status, 0) << r.err;
  return sums(r.out, "account", "balance");
}

TEST_F(Exports, RegistersAndTablesReadBackInPython) {
  company(true);
  close_all();
  const std::string out = file("out.csv");
  auto csv = [&](std::vector<std::string> args) {
    args.insert(args.end(), {"--data", data(), "--format", "csv", "-o", out});
    const auto r = tamarind(args);
    EXPECT_EQ(r.status, 0) << r.err;
  };
  // ALDER's payment and credit memo (75.00) pay 1001 and 63.77 of 1006; CEDAR's payment pays the balance
  // carried forward first, then 10.00 of 1007. Placeholder 1004 is no invoice; 1005 lies outside the dates.
  csv({"report", "invoices", "--from", "2027-01-01", "--to", "2027-01-31", "--as-of", "2027-01-31"});
  EXPECT_EQ(python_reads(out, R"([["INVNUMB","KIND","CODE","BILLDATE","TAXABLE","NONTAXABLE","DISC_AMT","FREIGHT",)"
                              R"("TAX","TOTAL","POSTED","OPEN","AGE_DAYS"],)"
                              R"(["1001","product","ALDER","2027-01-03","10.00","0.00","-0.01","0.00","1.23",)"
                              R"("11.23","YES","0.00",""],)"
                              R"(["1006","product","ALDER","2027-01-04","47.50","40.00","-3.10","5.00","2.97",)"
                              R"("92.37","NO","28.60","27"],)"
                              R"(["1002","service","BIRCH","2027-01-05","100.00","15.00","0.00","0.00","6.85",)"
                              R"("121.85","YES","0.00",""],)"
                              R"(["1003","product","ALDER","2027-01-10","0.00","-25.00","0.00","0.00","0.00",)"
                              R"("-25.00","NO","0.00",""],)"
                              R"(["1007","product","CEDAR","2027-01-15","0.00","30.00","0.00","0.00","0.00",)"
                              R"("30.00","NO","20.00","16"]])"),
            "ok\n");
  // The overdue list: billed at any time up to --to, open on the as-of date (1005 is not billed yet then).
  csv({"report", "invoices", "--open", "--to", "2027-02-28", "--as-of", "2027-01-31"});
  EXPECT_EQ(python_reads(out, R"([["INVNUMB","KIND","CODE","BILLDATE","TAXABLE","NONTAXABLE","DISC_AMT","FREIGHT",)"
                              R"("TAX","TOTAL","POSTED","OPEN","AGE_DAYS"],)"
                              R"(["1006","product","ALDER","2027-01-04","47.50","40.00","-3.10","5.00","2.97",)"
                              R"("92.37","NO","28.60","27"],)"
                              R"(["1007","product","CEDAR","2027-01-15","0.00","30.00","0.00","0.00","0.00",)"
                              R"("30.00","NO","20.00","16"]])"),
            "ok\n");
  csv({"report", "invoices", "--open", "--to", "2027-02-28", "--as-of", "2027-01-31", "--customer", "CEDAR"});
  EXPECT_EQ(python_reads(out, R"([["INVNUMB","KIND","CODE","BILLDATE","TAXABLE","NONTAXABLE","DISC_AMT","FREIGHT",)"
                              R"("TAX","TOTAL","POSTED","OPEN","AGE_DAYS"],)"
                              R"(["1007","product","CEDAR","2027-01-15","0.00","30.00","0.00","0.00","0.00",)"
                              R"("30.00","NO","20.00","16"]])"),
            "ok\n");

  csv({"report", "invoice-lines", "--from", "2027-01-01", "--to", "2027-01-31"});
  EXPECT_EQ(python_reads(out, R"([["INVNUMB","KIND","CODE","BILLDATE","PRODUCT","DESC","QTYORD","QUANTITY","PRICE",)"
                              R"("TAXABLE","AMOUNT"],)"
                              R"(["1001","product","ALDER","2027-01-03","HAM-1","Hammer","1.00","1.00","10.0000",)"
                              R"("YES","10.00"],)"
                              R"(["1006","product","ALDER","2027-01-04","BOLT-9","Bolts, box","5.00","4.00",)"
                              R"("11.8750","YES","47.50"],)"
                              R"(["1006","product","ALDER","2027-01-04","PIPE-3","Pipe 3ft","2.00","2.00","20.0000",)"
                              R"("NO","40.00"],)"
                              R"(["1002","service","BIRCH","2027-01-05","","Labor","2.50","2.50","40.0000","YES",)"
                              R"("100.00"],)"
                              R"(["1002","service","BIRCH","2027-01-05","HAM-1","Parts","1.00","1.00","15.0000",)"
                              R"("NO","15.00"]])"),
            "ok\n");

  csv({"report", "payments", "--from", "2027-01-01", "--to", "2027-01-31"});
  EXPECT_EQ(python_reads(out, R"([["DATE","CODE","NAME","CHECK","AMOUNT","POSTED"],)"
                              R"(["2027-01-08","ALDER","Alder Hardware","2001","50.00","NO"],)"
                              R"(["2027-01-16","CEDAR","Cedar Mill","3001","50.00","NO"],)"
                              R"(["2027-01-20","BIRCH","Birch & Sons","Cash Pmt","121.85","YES"]])"),
            "ok\n");

  csv({"report", "taxrates"});
  EXPECT_EQ(python_reads(out, R"([["STATE","DESCRIPTION","RATE"],["CA","California","0.0725"],)"
                              R"(["NV","Nevada","0.0685"]])"),
            "ok\n");
  csv({"report", "category-table"});
  EXPECT_EQ(python_reads(out, R"([["CATAGORY"],["HARDWARE"],["PLUMBING"]])"), "ok\n");

  // As text: the detail lines and the totals band under them.
  auto r = tamarind(
      {"report", "invoices", "--data", data(), "--from", "2027-01-01", "--to", "2027-01-31", "--as-of", "2027-01-31"});
  EXPECT_NE(r.out.find("  1006 P ALDER  01/04/27        92.37       2.97  NO         28.60    27\r\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Totals                         230.45      11.05             48.60\r\n"), std::string::npos)
      << r.out;
  r = tamarind({"report", "payments", "--data", data(), "--from", "2027-01-01", "--to", "2027-01-31"});
  EXPECT_NE(r.out.find("Total                                                        221.85\r\n"), std::string::npos)
      << r.out;
  r = tamarind({"report", "payments", "--data", data(), "--open"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--open is for the invoices"), std::string::npos) << r.err;
}

TEST_F(Exports, EveryMasterFileComesBackByteEqualThroughAnEmptyDirectory) {
  close_all();
  const std::string demo = file("demo"), fresh = file("fresh");
  ASSERT_EQ(tamarind({"demo", demo, "--as-of", "2027-01-02"}).status, 0);
  std::filesystem::create_directory(fresh);
  // In the order the imports need: the tax table before the customers, suppliers and categories before the
  // products.
  const std::pair<const char*, const char*> kinds[] = {{"taxrates", "taxrates"},         {"suppliers", "suppliers"},
                                                       {"categories", "category-table"}, {"salesmen", "salesmen"},
                                                       {"customers", "customers"},       {"products", "inventory"}};
  for (const auto& [kind, report] : kinds) {
    const std::string csv = file(std::string(kind) + ".csv");
    auto r = tamarind({"report", report, "--data", demo, "--format", "csv", "-o", csv});
    ASSERT_EQ(r.status, 0) << r.err;
    r = tamarind({"import", kind, csv, "--data", fresh});
    ASSERT_EQ(r.status, 0) << kind << r.err;
    r = tamarind({"report", report, "--data", fresh, "--format", "csv"});
    EXPECT_EQ(r.out, testing_support::read_file(csv)) << kind;
    EXPECT_GT(std::count(r.out.begin(), r.out.end(), '\n'), 3) << kind;  // the demo has several of each
  }
}

TEST_F(Exports, TheLedgerBalancesAndAgreesWithTheSalesTaxAndArReports) {
  company(false);
  tamarind::receivables::post_all(jan(31));
  close_all();
  const std::string all = file("all.journal"), january = file("jan.journal");
  auto r = tamarind({"export", "ledger", "--data", data(), "--from", "2027-01-01", "--to", "2027-02-28", "-o", all});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");  // everything is posted: nothing pending
  auto check = run_command({"hledger", "-f", all, "check", "accounts"});
  EXPECT_EQ(check.status, 0) << check.err;

  // The whole journal: each customer's receivable is the A/R report's balance.
  r = tamarind({"report", "ar", "--data", data(), "--format", "csv"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::map<std::string, Decimal> receivable;
  for (const auto& [account, balance] : hledger_balances(all, "Assets:Receivable"))
    receivable[account.substr(std::string("Assets:Receivable:").size())] = balance;
  EXPECT_EQ(receivable, sums(r.out, "CODE", "BALANCE"));
  EXPECT_EQ(receivable.size(), 3u);

  // January: income and tax are the sales and tax reports' totals of the same dates.
  r = tamarind({"export", "ledger", "--data", data(), "--from", "2027-01-01", "--to", "2027-01-31", "-o", january});
  ASSERT_EQ(r.status, 0) << r.err;
  check = run_command({"hledger", "-f", january, "check"});
  EXPECT_EQ(check.status, 0) << check.err;
  const auto sales =
      tamarind({"report", "sales", "--data", data(), "--from", "2027-01-01", "--to", "2027-01-31", "--format", "csv"});
  const auto tax =
      tamarind({"report", "tax", "--data", data(), "--from", "2027-01-01", "--to", "2027-01-31", "--format", "csv"});
  const auto ledger = hledger_balances(january, "Income|Liabilities");
  auto at = [&](const char* account) { return ledger.count(account) ? ledger.at(account) : Decimal{}; };
  EXPECT_EQ(-(at("Income:Sales") + at("Income:Discounts")), sums(sales.out, "", "NET_SALES")[""]);
  EXPECT_EQ(-at("Income:Freight"), sums(sales.out, "", "FREIGHT")[""]);
  for (const auto& [state, due] : sums(tax.out, "TAXSTATE", "TAX"))
    EXPECT_EQ(-at(("Liabilities:Sales Tax:" + state).c_str()), due) << state;
  EXPECT_EQ(at("Liabilities:Sales Tax:CA"), -4.2_dec);

  // The invoice whose total is a cent above its stored parts: the cent is sales; the credit memo reversed.
  const std::string text = testing_support::read_file(january);
  EXPECT_NE(text.find("2027-01-03 * (1001) ALDER | Invoice 1001  ; Alder Hardware\n"
                      "    Assets:Receivable:ALDER                        11.23\n"
                      "    Income:Sales                                  -10.01\n"
                      "    Income:Discounts                                0.01\n"
                      "    Liabilities:Sales Tax:CA                       -1.23\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("2027-01-10 * (1003) ALDER | Credit memo 1003  ; Alder Hardware\n"
                      "    Assets:Receivable:ALDER                       -25.00\n"
                      "    Income:Sales                                   25.00\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("2027-01-20 * BIRCH | Payment Cash Pmt  ; Birch & Sons\n"
                      "    Assets:Cash                                   121.85\n"
                      "    Assets:Receivable:BIRCH                      -121.85\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("1004"), std::string::npos);  // the placeholder
  EXPECT_EQ(text.find("1005"), std::string::npos);  // February
}

TEST_F(Exports, LedgerAccountNamesComeFromTheLedgerSection) {
  company(true);
  store::CLEAR_RECORD(CUSTOMER);
  CUS::CODE = "A:B 1";  // a colon and a blank, which would make a part of its own and end the name
  add(CUSTOMER);
  store::CLEAR_RECORD(PAYMENTS);
  PAY::CODE = "A:B 1";
  PAY::CHECK = "9;9";
  PAY::DATE = jan(9);
  PAY::AMOUNT = 5_dec;
  add(PAYMENTS);
  close_all();
  write_file(file("TAMARIND.INI"),
             "[Ledger]\n"
             "Cash = Assets:Bank:Checking   ; the deposit account\n"
             "sales tax: = Liabilities:State Tax\n"
             "[Printers]\n"
             "LPT1 = lp1.out\n");
  const std::string out = file("l.journal");
  auto r = tamarind({"export", "ledger", "--data", data(), "--from", "2027-01-01", "--to", "2027-01-31", "-o", out});
  ASSERT_EQ(r.status, 0) << r.err;
  // What is not posted yet is pending, and the command says so; the balance carried forward is not exported.
  EXPECT_NE(r.err.find("6 of the 9 invoices and payments are not posted to A/R yet"), std::string::npos) << r.err;
  const auto check = run_command({"hledger", "-f", out, "check", "accounts"});
  EXPECT_EQ(check.status, 0) << check.err;
  const auto balances = hledger_balances(out, "");
  EXPECT_EQ(balances.at("Assets:Bank:Checking"), 226.85_dec);
  EXPECT_EQ(balances.at("Liabilities:State Tax:NV"), -6.85_dec);
  EXPECT_EQ(balances.at("Assets:Receivable:A%3AB%201"), -5_dec);
  EXPECT_EQ(balances.at("Assets:Receivable:CEDAR"), -20_dec);  // without the 40.00 carried forward
  EXPECT_EQ(balances.at("Income:Sales"), -217.51_dec);         // 10.01 + 115.00 + 87.50 + 30.00 less the memo's 25.00
  const std::string text = testing_support::read_file(out);
  EXPECT_NE(text.find("2027-01-09 ! A%3AB%201 | Payment 9,9\n"), std::string::npos) << text;
  EXPECT_NE(text.find("2027-01-03 * (1001)"), std::string::npos) << text;

  // A report to LPT1 still goes where the device line under [Printers] maps it.
  r = tamarind({"report", "taxrates", "--data", data(), "-o", "LPT1:"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(testing_support::read_file(file("lp1.out")).find("Tax Rate Table"), std::string::npos);

  write_file(file("TAMARIND.INI"), "[ledger]\nSALES = Income::Sales\n");
  r = tamarind({"export", "ledger", "--data", data(), "-o", out});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("[Ledger] SALES = Income::Sales: the account name has an empty part"), std::string::npos)
      << r.err;
  for (const char* name : {"TAMARIND.INI", "INVHEAD.DAT"}) {
    r = tamarind({"export", "ledger", "--data", data(), "-o", file(name)});
    EXPECT_EQ(r.status, 1) << name;
    EXPECT_NE(r.err.find("is a file of the data directory"), std::string::npos) << r.err;
  }
}

}  // namespace
