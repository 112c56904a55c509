// `tamarind print invoice N ...` and `tamarind print statement CODE ...`: a document printed again without
// the screen, by the very procedures the screens print it with: an invoice (posted or not) or its packing
// list on the form the company record names, as saving prints it, and a customer's statement as the
// statement menu prints it. Each copy and each statement is one output of its own (one job on a printer,
// one file on a pdf: device).
//
// The files are opened shared, as a station opens them, and nothing is written to them.
#include <cctype>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "app/cli.h"
#include "billing/print.h"
#include "common/posted_flag.h"
#include "common/unsaved_flag.h"
#include "output/buffered_sink.h"
#include "output/report_output.h"
#include "receivables/ar.h"
#include "store/dict.h"
#include "ui/device.h"

namespace tamarind::cli {
namespace {

constexpr std::string_view kUsage =
    "usage: tamarind print invoice N [--copies K] [--packing-list] [--data DIR] [-o DEVICE|FILE]\n"
    "       tamarind print statement CODE [--as-of DATE] [--data DIR] [-o DEVICE|FILE]\n"
    "  Prints a document again, as the screens print it, reading the data files as one station among\n"
    "  others and changing nothing.\n"
    "  invoice N       invoice number N, posted or not, product or service, on the form the company\n"
    "                  record names (plain paper, 9050-52 or 12165), as saving prints it\n"
    "  --copies K      K copies (1 to 99, default 1), each one job (one file on a pdf: device)\n"
    "  --packing-list  the packing list of the product invoice instead of the invoice\n"
    "  statement CODE  the statement of account of the customer with the code CODE\n"
    "  --as-of DATE    the date the statement is for (YYYY-MM-DD or 'today', the default)\n"
    "  -o DEVICE|FILE  a printer name of TAMARIND.INI (LPT1:, LPT2:, PRN) or a file, created or\n"
    "                  emptied (the copies one after another); by default PRN for an invoice and\n"
    "                  LPT1: for a statement, as on the screens\n";

constexpr int kMaxCopies = 99;

int bad(const std::string& why) { return usage_error("print", why); }

// A whole number from `low` to `high` written in digits alone.
std::optional<long> whole_number(const std::string& s, long low, long high) {
  if (s.empty() || s.size() > 9) return std::nullopt;
  long n = 0;
  for (char c : s) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (n < low || n > high) return std::nullopt;
  return n;
}

// What the command line asked for, checked before the data directory is entered.
struct Request {
  bool invoice = true;
  long number = 0;  // the invoice
  std::string code;  // the statement's customer
  int copies = 1;
  bool packing_list = false;
  std::int32_t as_of = 0;
  std::string target;  // a device name, or a file's absolute path
  bool to_file = false;
};

// The output's trouble, the first only, reported once the documents are printed.
struct Trouble {
  std::string what;
};

reports::RunEnv env_for(std::string* output_name, const std::shared_ptr<Trouble>& trouble) {
  reports::RunEnv env;
  env.output_name = reports::OutputName(output_name);
  // each copy, each statement gathered and handed to its output in large writes
  env.open = reports::buffered(job_opener([trouble](const std::string& name, const std::string& why) {
    if (trouble->what.empty()) trouble->what = (why.find(name) == std::string::npos ? name + ": " : "") + why;
  }));
  return env;
}

// The invoice by its number into the header buffer, when it can be printed; otherwise why not.
std::optional<std::string> read_invoice(const Request& q) {
  store::CLEAR_RECORD(INVHEAD);
  INV::INVNUMB = store::Decimal(q.number);
  store::GET(INVHEAD, INV::KEY3);
  const std::string which = "invoice " + std::to_string(q.number);
  if (const int e = store::ERROR_CODE(); e == store::err::kRecordNotFound) return "there is no " + which;
  else if (e != 0) return which + ": " + store::error_text(e);
  if (INV::SERV_PROD.blank()) return which + " is a number reserved for an invoice not yet entered";
  if (never_saved(INV::CLEAR_IT)) return which + " is a new invoice that has not been saved";
  if (INV::POSTED.b[0] == kPostingFlag) return which + " is being posted: try again when the posting is done";
  if (q.packing_list && INV::SERV_PROD.b[0] == 'S') return which + " is a service invoice: it has no packing list";
  return std::nullopt;
}

int print_invoice(const Request& q, const reports::RunEnv& env, std::string& output_name) {
  if (auto why = read_invoice(q)) return fail("print", *why);
  const Document doc = q.packing_list            ? Document::PackingList
                       : INV::SERV_PROD.b[0] == 'S' ? Document::ServiceInvoice
                                                    : Document::ProductInvoice;
  const INV::Record header = INV::RECORD;
  const INV::Memo memo = INV::MEMO;
  for (int i = 0; i < q.copies; ++i) {
    // A file gets the copies one after another; a device is never emptied.
    output_name = (q.to_file && i > 0 ? "+" : "") + q.target;
    print_document(doc, invoice_form(), env);
    INV::RECORD = header;
    INV::MEMO = memo;
  }
  return 0;
}

int print_statement(const Request& q, const reports::RunEnv& env, std::string& output_name) {
  store::CLEAR_RECORD(CUSTOMER);
  CUS::CODE = q.code;
  store::GET(CUSTOMER, CUS::KEY1);
  if (store::ERROR_CODE() != 0 || !(CUS::CODE == q.code))
    return fail("print", "there is no customer with the code '" + q.code + "'");
  output_name = q.target;
  AR_::CODE = q.code;
  receivables::run_statement(env, q.as_of);
  return 0;
}

}  // namespace

int print_command(int argc, char** argv) {
  const Args args(argc, argv, {"--data", "--copies", "--as-of", "-o"}, {"--packing-list", "--help", "-h"});
  if (args.has("--help") || args.has("-h")) {
    std::fputs(kUsage.data(), stdout);
    return 0;
  }
  if (!args.error.empty()) return bad(args.error);
  if (args.operands.empty()) return bad("what to print? (invoice N or statement CODE)");
  Request q;
  const std::string& what = args.operands[0];
  if (what != "invoice" && what != "statement")
    return bad("cannot print '" + what + "'; the documents are: invoice statement");
  q.invoice = what == "invoice";
  if (args.operands.size() < 2) return bad(q.invoice ? "which invoice? (its number N)" : "whose statement? (a CODE)");
  if (args.operands.size() > 2) return bad("unexpected '" + args.operands[2] + "'");
  const std::string& which = args.operands[1];
  if (q.invoice) {
    const auto n = whole_number(which, 1, 999999);
    if (!n) return bad("'" + which + "' is no invoice number (1 to 999999)");
    q.number = *n;
    if (args.value("--as-of")) return bad("--as-of is for a statement");
    if (auto c = args.value("--copies")) {
      const auto k = whole_number(*c, 1, kMaxCopies);
      if (!k) return bad("--copies takes a number from 1 to " + std::to_string(kMaxCopies) + ", not '" + *c + "'");
      q.copies = int(*k);
    }
    q.packing_list = args.has("--packing-list");
  } else {
    if (which.empty() || which.size() > 6) return bad("a customer code has 1 to 6 characters, not '" + which + "'");
    q.code = which;
    if (args.value("--copies") || args.has("--packing-list")) return bad("--copies and --packing-list are for an invoice");
    q.as_of = store::today();
    if (auto d = args.value("--as-of")) {
      const auto day = parse_date(*d);
      if (!day) return bad("--as-of: '" + *d + "' is not a date (YYYY-MM-DD)");
      q.as_of = *day;
    }
  }

  // A printer name goes through TAMARIND.INI as on the screens.
  q.target = args.value("-o").value_or(q.invoice ? "PRN" : "LPT1:");
  if (q.target == "-") return bad("-o - : a document goes to a printer or a file");
  if (const int status = output_target("print", &q.target)) return status;
  q.to_file = !ui::is_device_name(q.target);

  std::string error;
  if (!enter_data_dir(args.value("--data"), &error)) return fail("print", error);
  if (auto why = share_files()) return fail("print", *why);
  store::GET(MASTER, 1);  // the company record: the form, the letterhead and the closing lines
  if (store::ERROR_CODE()) store::CLEAR_RECORD(MASTER);

  auto trouble = std::make_shared<Trouble>();
  std::string output_name;
  const reports::RunEnv env = env_for(&output_name, trouble);
  const int status = q.invoice ? print_invoice(q, env, output_name) : print_statement(q, env, output_name);
  if (status != 0) return status;
  if (!trouble->what.empty()) return fail("print", trouble->what);
  return 0;
}

}  // namespace tamarind::cli
