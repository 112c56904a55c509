// `tamarind export ledger [--from DATE --to DATE] -o FILE`: the period's invoices and payments as a journal
// for the general ledger (reports/ledger.h), with the account names of the [Ledger] section of TAMARIND.INI.
// The files are read as one station among others; FILE takes its name only when it is complete.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/cli.h"
#include "reports/ledger.h"
#include "store/dict.h"
#include "ui/settings.h"

namespace tamarind::cli {
namespace {

constexpr std::string_view kUsage =
    "usage: tamarind export ledger [--data DIR] [--from DATE --to DATE] -o FILE\n"
    "  Writes the invoices billed and the payments dated in the period as a double-entry journal in\n"
    "  the plain-text format of hledger (ledger reads it too): each invoice one transaction (the\n"
    "  customer's receivable; sales, discount, freight; the sales tax of its state), a credit memo the\n"
    "  reverse, each payment one transaction (cash; the customer's receivable). Posted invoices and\n"
    "  payments are cleared (*), the others pending (!). The account names come from the [Ledger]\n"
    "  section of TAMARIND.INI:\n"
    "    [Ledger]\n"
    "    RECEIVABLE = Assets:Receivable        ; one account below it per customer code\n"
    "    SALES      = Income:Sales\n"
    "    DISCOUNTS  = Income:Discounts\n"
    "    FREIGHT    = Income:Freight\n"
    "    SALES TAX  = Liabilities:Sales Tax    ; one account below it per tax state\n"
    "    CASH       = Assets:Cash\n"
    "  (these are the defaults). The files are read as one station among others, nothing is written\n"
    "  to them. Dates are YYYY-MM-DD or 'today'.\n"
    "  --from, --to   the period (both included); by default from the first of the month of --to,\n"
    "                 which is today unless given\n"
    "  -o FILE        the journal file (- for standard output), relative to where the command runs;\n"
    "                 it takes its name only when it is complete\n";

int usage_fault(const std::string& why) { return usage_error("export", why); }

// Writes `text` to `path` through a new file beside it that takes the name at the end; "" or the reason.
std::string write_whole(const std::string& path, const std::string& text) {
  // The temporary name is FILE plus six X's, which mkstemp replaces in place, so both lie in the
  // same directory and the rename below never has to cross file systems.
  std::string temp = path + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return path + ": " + std::strerror(errno);
  std::string_view rest = text;
  while (!rest.empty()) {
    const ssize_t n = ::write(fd, rest.data(), rest.size());
    // An interrupted write has written nothing, so the same bytes are tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The reason is built before close and unlink, either of which may change errno. A write
      // that returns 0 sets no errno, hence EIO.
      const std::string why = path + ": " + std::strerror(n < 0 ? errno : EIO);
      ::close(fd);
      ::unlink(temp.c_str());
      return why;
    }
    // A write may take only part of the text; the loop goes on with what is left.
    rest.remove_prefix(std::size_t(n));
  }
  // The mask can only be read by setting it, so it is put back at once. mkstemp makes the file
  // 0600; with a mask of 022 the journal ends up 0644.
  const mode_t mask = ::umask(0);  // the mode a file created by name gets
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  // Some write errors show only at close, so close comes first: if it fails, the rename is not
  // tried and an older file of that name stays as it was.
  if (::close(fd) != 0 || ::rename(temp.c_str(), path.c_str()) != 0) {
    const std::string why = path + ": " + std::strerror(errno);
    ::unlink(temp.c_str());
    return why;
  }
  return {};
}

}  // namespace

// Arguments are checked first, then the data directory is entered and the account names read, and
// only then are the files opened. Each failure up to there returns before any output is written.
int export_command(int argc, char** argv) {
  const Args args(argc, argv, {"--data", "--from", "--to", "-o"}, {"--help", "-h"});
  // Help is answered before args.error is looked at, so it is given even when other arguments are
  // wrong.
  if (args.has("--help") || args.has("-h")) {
    std::fputs(kUsage.data(), stdout);
    return 0;
  }
  if (!args.error.empty()) return usage_fault(args.error);
  if (args.operands.empty()) return usage_fault("what to export? (ledger)");
  if (args.operands[0] != "ledger")
    return fail("export", "cannot export '" + args.operands[0] + "'; there is: ledger", 2);
  if (args.operands.size() > 1) return usage_fault("unexpected '" + args.operands[1] + "'");

  std::int32_t to = store::today(), from = 0;
  if (const auto v = args.value("--to")) {
    const auto d = parse_date(*v);
    if (!d) return usage_fault("--to: '" + *v + "' is not a date (YYYY-MM-DD)");
    to = *d;
  }
  const store::Ymd end = store::from_day_number(to);
  // The default start follows the final --to, so --to has to be read first: 2024-03-15 gives
  // 2024-03-01.
  from = store::day_number(end.year, end.month, 1);
  if (const auto v = args.value("--from")) {
    const auto d = parse_date(*v);
    if (!d) return usage_fault("--from: '" + *v + "' is not a date (YYYY-MM-DD)");
    from = *d;
  }
  // Equal dates pass and make a period of one day. --to alone cannot fail here, as the default
  // start is never after it.
  if (from > to) return usage_fault("--from is after --to");
  const auto target = args.value("-o");
  if (!target || target->empty()) return usage_fault("-o FILE is needed (- for standard output)");
  std::string path = *target;
  if (path != "-") {
    // A relative FILE is resolved before enter_data_dir, so it means the directory the command was
    // started in.
    std::error_code ec;
    path = std::filesystem::absolute(path, ec).string();
    if (ec) return fail("export", *target + ": " + ec.message());
  }

  std::string error;
  if (!enter_data_dir(args.value("--data"), &error)) return fail("export", error);
  // Without this test the rename in write_whole would replace a data file with the journal.
  if (path != "-" && is_data_file(path))
    return fail("export", *target + " is a file of the data directory: the journal is not written over it");
  std::vector<std::string> problems;
  const auto accounts = reports::ledger_accounts(ui::Settings::load(".", &problems), &error);
  if (!accounts) return fail("export", error);
  if (auto why = share_files()) return fail("export", *why);
  store::GET(MASTER, 1);  // the company named in the journal's first line
  // A failed read does not stop the export; the buffer is cleared so the journal sees a blank
  // company record and not leftover bytes.
  if (store::ERROR_CODE()) store::CLEAR_RECORD(MASTER);
  const reports::LedgerJournal journal = reports::ledger_journal(from, to, *accounts);
  // The journal is complete in memory by now, so a slow disk or pipe does not keep the files open.
  close_files();

  if (path == "-") {
    // stdout is buffered, so an error such as a full disk may appear only at the flush.
    if (std::fwrite(journal.text.data(), 1, journal.text.size(), stdout) != journal.text.size() ||
        std::fflush(stdout) != 0)
      return fail("export", std::string("standard output: ") + std::strerror(errno));
  } else if (const std::string why = write_whole(path, journal.text); !why.empty()) {
    return fail("export", why);
  }
  // Pending entries do not make the export fail: the journal is already written and the command
  // still returns 0.
  if (journal.pending)
    note("export", std::to_string(journal.pending) + " of the " +
                       std::to_string(journal.invoices + journal.payments) +
                       " invoices and payments are not posted to A/R yet: they are pending (!) in the journal "
                       "and may still change");
  return 0;
}

}  // namespace tamarind::cli
