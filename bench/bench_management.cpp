// The sales report over a large invoice file and the printing of a long invoice.
//
// N invoices (TAMARIND_BENCH_N, default 1,000,000) are added to a fresh INVHEAD.DAT over a year of bill
// dates, then the sales report runs over the whole year into a report file on disk; then an invoice of
// TAMARIND_BENCH_LINES lines (default 1,000) prints on plain paper to a printer file. Prints the time of
// each phase, the output size and its rate. Runs in a temporary directory under /tmp.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "billing/print.h"
#include "reports/management.h"
#include "bench/bench_support.h"
#include "store/dict.h"

namespace {

using bench::Clock;
using bench::die;
using bench::seconds_since;

void open_fresh(store::File& f) {
  store::CREATE(f);
  if (store::ERROR_CODE()) die("CREATE");
  store::CLOSE(f);
  store::OPEN(f);
  if (store::ERROR_CODE()) die("OPEN");
}

double megabytes(const char* file) { return double(std::filesystem::file_size(file)) / double(1 << 20); }

}  // namespace

int main() {
  const long n = bench::env_count("TAMARIND_BENCH_N", 1000000);
  const long lines = bench::env_count("TAMARIND_BENCH_LINES", 1000);

  const std::string dir = bench::enter_scratch_dir("management");
  for (store::File* f : {&INVHEAD, &BODY, &CUSTOMER, &MASTER}) open_fresh(*f);

  const std::int32_t first = store::day_number(2024, 1, 1);
  const char* states[] = {"NY", "NJ", "CT", "PA", "  "};
  const char* salesmen[] = {"JOE", "ANN", "BOB", ""};
  auto t0 = Clock::now();
  for (long i = 0; i < n; ++i) {
    store::CLEAR_RECORD(INVHEAD);
    INV::INVNUMB = int(i + 1);
    INV::CODE = std::string("C").append(std::to_string(i % 5000));
    INV::BILLDATE = first + std::int32_t((i * 7919) % 366);
    INV::TAXSTATE = states[i % 5];
    INV::SALESMAN = salesmen[i % 4];
    INV::TAXABLE = int(i % 900);
    INV::TAX = int(i % 60);
    INV::FREIGHT = int(i % 15);
    INV::TOTAL = int(i % 900 + i % 60 + i % 15);
    INV::SERV_PROD = "P";
    store::ADD(INVHEAD);
    if (store::ERROR_CODE()) die("ADD");
  }
  const double add_s = seconds_since(t0);

  // The same walk through INV:KEY34 without printing: what the report is measured against.
  t0 = Clock::now();
  long seen = 0;
  store::SET(INV::KEY34);
  for (store::NEXT(INVHEAD); store::ERROR_CODE() == 0; store::NEXT(INVHEAD)) ++seen;
  const double scan_s = seconds_since(t0);
  if (seen != n) die("scan count");

  store::CLEAR_RECORD(MASTER);
  MAS::COMPANY = "ACME SUPPLY";
  MAS::PRENAME = "NO";
  std::string output_name = "TEMP.TXT";
  reports::RunEnv env{&output_name, reports::file_opener(), [] { return 0; }, nullptr};
  t0 = Clock::now();
  reports::run_management_report(reports::Management::Sales, env, first, first + 365, first);
  const double sales_s = seconds_since(t0);
  const double sales_mb = megabytes("TEMP.TXT");

  // One invoice of many lines, printed on plain paper.
  store::CLEAR_RECORD(CUSTOMER);
  CUS::CODE = "C1";
  CUS::NAME = "Jane Doe";
  CUS::TERMS = "Net 30";
  store::ADD(CUSTOMER);
  store::CLEAR_RECORD(INVHEAD);
  INV::INVNUMB = int(n + 1);
  INV::CODE = "C1";
  INV::BILLDATE = first;
  store::ADD(INVHEAD);
  for (long i = 0; i < lines; ++i) {
    store::CLEAR_RECORD(BODY);
    BOD::INVNUMB = INV::INVNUMB;
    BOD::PRODUCT = std::string("P").append(std::to_string(100000 + i));
    BOD::DESC = "Item " + std::to_string(i);
    BOD::PRICE = int(i % 100 + 1);
    BOD::QTYORD = 3;
    BOD::QTYSHP = 2;
    BOD::MEASURE = "EA";
    store::ADD(BODY);
    if (store::ERROR_CODE()) die("ADD line");
  }
  std::string printer = "PRN";
  reports::RunEnv to_printer{&printer, reports::file_opener(), [] { return 0; }, nullptr};
  t0 = Clock::now();
  tamarind::print_document(tamarind::Document::ProductInvoice, tamarind::InvoiceForm::Plain, to_printer);
  const double print_s = seconds_since(t0);
  const double print_mb = megabytes("PRN");

  std::printf("bench_management: %ld invoices, an invoice of %ld lines\n", n, lines);
  std::printf("  add invoices       %8.2f s\n", add_s);
  std::printf("  key-order scan     %8.2f s\n", scan_s);
  std::printf("  sales report       %8.2f s  (%.0f MB report, %.0f MB/s, %.0f invoices/s)\n", sales_s, sales_mb,
              sales_mb / sales_s, double(n) / sales_s);
  std::printf("  print invoice      %8.4f s  (%.2f MB, %.0f MB/s, %.0f lines/s)\n", print_s, print_mb,
              print_mb / print_s, double(lines) / print_s);

  for (store::File* f : {&INVHEAD, &BODY, &CUSTOMER, &MASTER}) store::CLOSE(*f);
  bench::leave_scratch_dir(dir);
  return 0;
}
