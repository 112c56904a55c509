// `tamarind report NAME ...`: a listing or report run without the screen. The report bodies are the ones the
// menus run; only their environment differs: the output is standard output or -o, no key abandons the run
// and nothing is shown. As text the bytes are those the report prints to a printer; as CSV the run gives its
// detail lines as a table (output/report.h) and prints nothing.
//
// The files are opened shared, as a station opens them, and nothing is written to them.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/cli.h"
#include "output/buffered_sink.h"
#include "output/csv.h"
#include "output/report.h"
#include "receivables/aging.h"
#include "receivables/ar.h"
#include "reports/exports.h"
#include "reports/listings.h"
#include "reports/management.h"
#include "store/dict.h"
#include "ui/device.h"

namespace tamarind::cli {
namespace {

struct Request {
  std::int32_t from = 0, to = 0, as_of = 0;  // as_of: the date of the run, printed in the headings
  std::optional<std::string> customer;       // the statement of this customer alone
  bool open = false;                         // the invoices with something open alone
};

struct ReportEntry {
  std::string_view name;
  std::string_view what;
  bool dates;  // selects by a date range
  void (*run)(const Request&, const reports::RunEnv&);
};

template <reports::Listing L>
void listing(const Request& q, const reports::RunEnv& env) {
  reports::run_listing(L, env, q.as_of);
}
template <reports::Management M>
void management(const Request& q, const reports::RunEnv& env) {
  reports::run_management_report(M, env, q.from, q.to, q.as_of);
}
void aging(const Request& q, const reports::RunEnv& env) { run_aging(env, q.as_of); }
// The balances printed and not stored: storing them is the screen's A/R report's business.
void ar(const Request& q, const reports::RunEnv& env) {
  receivables::run_ar_report(env, q.as_of, false, false);
}
void statements(const Request& q, const reports::RunEnv& env) {
  if (!q.customer) return receivables::run_all_statements(env, q.as_of);
  AR_::CODE = *q.customer;
  receivables::run_statement(env, q.as_of);
}

void invoices(const Request& q, const reports::RunEnv& env) {
  reports::run_invoice_register(env, {q.from, q.to, q.as_of, q.customer, q.open});
}
void invoice_lines(const Request& q, const reports::RunEnv& env) { reports::run_invoice_lines(env, q.from, q.to); }
void payments(const Request& q, const reports::RunEnv& env) { reports::run_payment_register(env, q.from, q.to); }

constexpr ReportEntry kReports[] = {
    {"customers", "customer listing", false, listing<reports::Listing::Customers>},
    {"salesmen", "salesman listing", false, listing<reports::Listing::Salesmen>},
    {"inventory", "inventory by product code", false, listing<reports::Listing::InventoryByCode>},
    {"categories", "inventory by category", false, listing<reports::Listing::InventoryByCategory>},
    {"suppliers", "supplier listing", false, listing<reports::Listing::Suppliers>},
    {"reorder", "products at or below their reorder level", false, listing<reports::Listing::Reorder>},
    {"catalogue", "customer catalogue", false, listing<reports::Listing::Catalogue>},
    {"sales", "sales report", true, management<reports::Management::Sales>},
    {"tax", "tax liability report", true, management<reports::Management::TaxLiability>},
    {"back-orders", "back-order report", false, management<reports::Management::BackOrders>},
    {"salesman-performance", "salesman performance report", true,
     management<reports::Management::SalesmanPerformance>},
    {"ar", "A/R report: each customer's balance from the journal (printed, not stored)", false, ar},
    {"statements", "statements of the customers with a balance (--customer CODE: one)", false, statements},
    {"aging", "A/R aging: what each customer owes by the age of the charges", false, aging},
    {"invoices", "invoices with what is open on each (--open: the open ones alone)", true, invoices},
    {"invoice-lines", "every product and service line of the invoices", true, invoice_lines},
    {"payments", "payments received, by date, with their total", true, payments},
    {"taxrates", "the tax-rate table (its CSV imports back)", false, listing<reports::Listing::TaxRates>},
    {"category-table", "the category table (its CSV imports back)", false,
     listing<reports::Listing::CategoryTable>},
};

std::string usage() {
  std::string u =
      "usage: tamarind report NAME [--data DIR] [--from DATE --to DATE] [--as-of DATE]\n"
      "                            [--format text|csv] [-o FILE] [--customer CODE] [--open]\n"
      "  Runs a report without the screen, reading the data files as one station among others and\n"
      "  changing nothing. Dates are YYYY-MM-DD or 'today'.\n"
      "  --format text  (default) the bytes the report prints to a printer, page breaks included\n"
      "  --format csv   one row per detail line under a header row of column names (RFC 4180):\n"
      "                 amounts as plain decimals, dates as YYYY-MM-DD\n"
      "  -o FILE        write to FILE, or to a printer name of TAMARIND.INI (LPT1:, LPT2:, PRN),\n"
      "                 instead of standard output\n"
      "  --from, --to   the date range of the reports that select by date (both included); by default\n"
      "                 from the first of the month of --to, which is today unless given\n"
      "  --as-of DATE   the date of the run, printed in the headings; the aging and the invoices' open\n"
      "                 amounts count ages up to it and leave out what is dated after it (default today)\n"
      "  --customer CODE  the statement, or the invoices, of that customer alone\n"
      "  --open         the invoices with something open on the --as-of date alone, billed at any\n"
      "                 time up to --to unless --from is given\n"
      "reports:\n";
  for (const ReportEntry& r : kReports) {
    u += "  " + std::string(r.name) + std::string(r.name.size() < 22 ? 22 - r.name.size() : 1, ' ') +
         std::string(r.what) + (r.dates ? " (--from, --to)" : "") + "\n";
  }
  return u;
}

// ---- where the output goes ----

// What went wrong with the output, reported once the run is over.
struct Trouble {
  std::string what;
};

class StdoutSink : public reports::Sink {
 public:
  explicit StdoutSink(std::shared_ptr<Trouble> t) : trouble_(std::move(t)) {}
  bool write(std::string_view bytes) override {
    while (!bytes.empty()) {
      const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (trouble_->what.empty()) trouble_->what = std::string("standard output: ") + std::strerror(errno);
        return false;
      }
      bytes.remove_prefix(std::size_t(n));
    }
    return true;
  }

 private:
  std::shared_ptr<Trouble> trouble_;
};

void note(Trouble& t, const std::string& why) {
  if (t.what.empty()) t.what = why;
}

class OutputSink : public reports::Sink {
 public:
  OutputSink(std::shared_ptr<ui::Output> out, std::shared_ptr<Trouble> t) : out_(std::move(out)), trouble_(std::move(t)) {}
  bool write(std::string_view bytes) override {
    if (out_->write(bytes)) return true;
    note(*trouble_, out_->error());
    return false;
  }
  // The output stays open for the rest of the command.
  bool close() override { return out_->error().empty(); }

 private:
  std::shared_ptr<ui::Output> out_;
  std::shared_ptr<Trouble> trouble_;
};

// The command's output (-o): opened by the first open of the run and carried on by every later open of the
// same name, the opening CR of each statement's run included, then closed when the command ends. So a file
// gets every statement one after another, as standard output does, and a printer or print command gets
// the whole command as one job. A pdf: device makes each document a file of its own (each statement one).
// The bytes go through one buffer for as long as the output is open.
class CommandOutput {
 public:
  explicit CommandOutput(std::shared_ptr<Trouble> t) : trouble_(std::move(t)) {}
  // The buffer into the output called `name`, opened now when it is not open yet: null when it cannot be
  // opened.
  std::shared_ptr<reports::BufferedSink> open(std::string_view name, bool append) {
    const bool same_file = !out_ || !out_->is_pdf() || ui::DocumentName::current() == document_;
    if (name == name_ && (out_ || failed_) && same_file) return buffer_;  // a failed open is tried once
    close();
    std::string error;
    out_ = ui::Output::open((append ? "+" : "") + std::string(name), &error);
    name_ = name;
    document_ = ui::DocumentName::current();
    failed_ = !out_;
    if (failed_) note(*trouble_, error);  // every error of the device layer names the output
    else buffer_ = std::make_shared<reports::BufferedSink>(std::make_unique<OutputSink>(out_, trouble_));
    return buffer_;
  }
  // Ends the output: what is gathered is written, then a printer's job goes to its device. An output never
  // closed (the command stopped by a failure) is dropped with the command, a printer's job unprinted.
  void close() {
    if (!out_) return;
    buffer_->close();
    buffer_.reset();
    std::string error;
    if (!out_->close(&error)) note(*trouble_, error);
    out_.reset();
  }

 private:
  std::shared_ptr<ui::Output> out_;
  std::shared_ptr<reports::BufferedSink> buffer_;  // into out_
  std::string name_;
  std::string document_;  // what out_ was opened for
  bool failed_ = false;
  std::shared_ptr<Trouble> trouble_;
};

constexpr std::string_view kStdout = "-";

// Standard output for "-", through one buffer for the whole command; anything else through the device
// layer (a printer name of TAMARIND.INI, or a file created, or appended to for "+"), opened once for the
// command.
reports::Opener opener(std::shared_ptr<reports::BufferedSink> to_stdout, std::shared_ptr<CommandOutput> output) {
  return [to_stdout, output](std::string_view name, bool append) -> std::unique_ptr<reports::Sink> {
    if (name == kStdout) return std::make_unique<reports::SharedSink>(to_stdout);
    auto out = output->open(name, append);
    if (!out) return nullptr;
    return std::make_unique<reports::SharedSink>(std::move(out));
  };
}

}  // namespace

int report_command(int argc, char** argv) {
  const Args args(argc, argv, {"--data", "--from", "--to", "--as-of", "--format", "-o", "--customer"},
                  {"--help", "-h", "--open"});
  if (args.has("--help") || args.has("-h")) {
    std::fputs(usage().c_str(), stdout);
    return 0;
  }
  if (!args.error.empty()) return usage_error("report", args.error);
  if (args.operands.empty()) return usage_error("report", "which report? (a NAME is needed)");
  if (args.operands.size() > 1) return usage_error("report", "unexpected '" + args.operands[1] + "'");
  const ReportEntry* entry = nullptr;
  for (const ReportEntry& r : kReports)
    if (r.name == args.operands[0]) entry = &r;
  if (!entry) {
    std::string names;
    for (const ReportEntry& r : kReports) {
      names += ' ';
      names += r.name;
    }
    return usage_error("report", "no report is called '" + args.operands[0] + "'; the reports are:" + names);
  }

  Request q;
  auto date = [&](const char* option, std::int32_t fallback, std::int32_t& out) {
    const auto v = args.value(option);
    if (!v) {
      out = fallback;
      return true;
    }
    const auto d = parse_date(*v);
    if (!d) return false;
    out = *d;
    return true;
  };
  if (!date("--as-of", store::today(), q.as_of))
    return usage_error("report", "--as-of: '" + *args.value("--as-of") + "' is not a date (YYYY-MM-DD)");
  if (!entry->dates && (args.value("--from") || args.value("--to")))
    return usage_error("report", "the " + std::string(entry->name) + " report takes no date range");
  if (!date("--to", store::today(), q.to))
    return usage_error("report", "--to: '" + *args.value("--to") + "' is not a date (YYYY-MM-DD)");
  const store::Ymd end = store::from_day_number(q.to);
  q.open = args.has("--open");
  if (q.open && entry->run != invoices) return usage_error("report", "--open is for the invoices");
  if (!date("--from", q.open ? 0 : store::day_number(end.year, end.month, 1), q.from))
    return usage_error("report", "--from: '" + *args.value("--from") + "' is not a date (YYYY-MM-DD)");
  if (entry->dates && q.from > q.to) return usage_error("report", "--from is after --to");
  q.customer = args.value("--customer");
  if (q.customer && entry->run != statements && entry->run != invoices)
    return usage_error("report", "--customer is for the statements and the invoices");
  if (q.customer && (q.customer->empty() || q.customer->size() > 6))
    return usage_error("report", "--customer takes a customer code of 1 to 6 characters");
  const std::string format = args.value("--format").value_or("text");
  if (format != "text" && format != "csv")
    return usage_error("report", "--format is text or csv, not '" + format + "'");
  const std::string target = args.value("-o").value_or(std::string(kStdout));
  std::string output_target = target;
  if (const int status = cli::output_target("report", &output_target)) return status;

  std::string error;
  if (!enter_data_dir(args.value("--data"), &error)) return fail("report", error);
  // Standard output too: the shell may have opened a data file for it (>>).
  const std::string written = output_target == kStdout ? "/dev/stdout" : output_target;
  if (!ui::is_device_name(output_target) && ui::is_data_file(written, "."))
    return fail("report", (output_target == kStdout ? "standard output" : target) +
                              " is a file of the data directory: the report is not written over it");
  if (auto why = share_files()) return fail("report", *why);
  if (q.customer) {
    CUS::CODE = *q.customer;
    store::GET(CUSTOMER, CUS::KEY1);
    if (store::ERROR_CODE() != 0 || !(CUS::CODE == *q.customer))
      return fail("report", "no customer with the code '" + *q.customer + "'");
  }
  store::GET(MASTER, 1);  // the company record the headings show, as the device choice reads it
  if (store::ERROR_CODE()) store::CLEAR_RECORD(MASTER);

  auto trouble = std::make_shared<Trouble>();
  auto output = std::make_shared<CommandOutput>(trouble);
  auto to_stdout = std::make_shared<reports::BufferedSink>(std::make_unique<StdoutSink>(trouble));
  std::string output_name = output_target;
  reports::RunEnv env{&output_name, opener(to_stdout, output), nullptr, nullptr};
  std::string document(entry->name);  // on a pdf: device SALES-2027-01-02.pdf (a statement names its own)
  for (char& c : document) c = char(std::toupper(static_cast<unsigned char>(c)));
  env.document = reports::document_name(document, q.as_of);
  std::shared_ptr<reports::CsvTable> table;
  if (format == "csv") {
    auto sink = env.open(output_target, false);
    if (!sink) return fail("report", trouble->what);
    table = std::make_shared<reports::CsvTable>(std::move(sink));
    env.table = table;
  }
  entry->run(q, env);
  if (table && !table->close() && trouble->what.empty()) trouble->what = target + ": not all of it was written";
  to_stdout->close();
  output->close();
  if (!trouble->what.empty()) return fail("report", trouble->what);
  return 0;
}

}  // namespace tamarind::cli
