// The table of commands, their dispatch and what the commands share.
#include "app/cli.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "app/cli_pdf.h"
#include "store/dict.h"
#include "store/stop.h"
#include "store/value.h"
#include "ui/device.h"

namespace tamarind::cli {
namespace {

// Runs one command of the program without the screen and holds the helpers commands share.
// dispatch() looks argv[1] up in this table, installs a stop handler that turns a store failure
// into a Stopped exception, runs the command and turns whatever it throws into a message and an
// exit status. A command parses its line with Args, settles its output with output_target() while
// the process still stands where the user typed, and then moves with enter_data_dir(). The store's
// files are shared state: share_files() opens them as a set, and close_files() runs when the
// command ends, however it ends.
constexpr Command kCommands[] = {
    {"report", "print a listing or report, or write it as CSV, without the screen", report_command},
    {"check", "check the data files and their key files (read-only; --repair rebuilds keys)", check_command},
    {"import", "add customers, products, suppliers, salesmen, categories or taxrates from CSV", import_command},
    {"demo", "make a new data directory holding a small company to try the program on", demo_command},
    {"export", "write the period's invoices and payments as a journal for the general ledger", export_command},
    {"print", "print an invoice, its packing list or a statement again, as the screens print it", print_command},
    {"pdf", "render a printer stream (a captured LPT1.PRN, say) as a PDF file", pdf_command},
    {"share-check", "tell whether a network share is safe for several stations (two mounts of it)",
     share_check_command},
};

// Leaves the failing store call by an exception, so the locals of the command are destroyed on the
// way up to dispatch().
[[noreturn]] void stop_command(const std::string& message) { throw Stopped(message); }

// The store's failures end the command, not the program, and every file is closed on the way out.
struct CommandScope {
  CommandScope() { store::set_stop_handler(&stop_command); }
  ~CommandScope() {
    // The handler goes first: destructors are noexcept, so a Stopped thrown while the files are
    // being closed would end the process.
    store::set_stop_handler(nullptr);
    close_files();
  }
};

}  // namespace

std::span<const Command> commands() { return kCommands; }

void list_commands(std::FILE* out) {
  std::fputs("commands (tamarind COMMAND --help tells more):\n", out);
  for (const Command& c : kCommands)
    std::fprintf(out, "  %-11.*s %.*s\n", int(c.name.size()), c.name.data(), int(c.summary.size()),
                 c.summary.data());
}

std::optional<int> dispatch(int argc, char** argv) {
  // An empty argv[1] is not taken for an option: its first character is the terminator, so it goes
  // on to the lookup and is refused with status 2.
  if (argc < 2 || argv[1][0] == '-') return std::nullopt;
  const std::string_view name = argv[1];
  for (const Command& c : kCommands) {
    if (c.name != name) continue;
    // Stands outside the try, so a caught failure is reported while the files are still open, and
    // they are closed once the status to return is settled.
    CommandScope scope;
    try {
      // Shifted by one, so that argv[0] is the command's name: "tamarind check --repair" reaches
      // the command with argc 2, and Args starts reading at 1.
      return c.run(argc - 1, argv + 1);
    } catch (const Stopped& e) {
      return fail(name, e.what());
    } catch (const store::ValueTooLarge& e) {
      return fail(name, e.what());
    } catch (const std::exception& e) {
      return fail(name, e.what());
    }
  }
  std::fprintf(stderr, "%s: '%.*s' is not a command\n", program_name().c_str(), int(name.size()), name.data());
  help_hint(stderr);
  return 2;
}

Args::Args(int argc, char** argv, std::initializer_list<std::string_view> valued,
           std::initializer_list<std::string_view> flag_names) {
  auto is = [](std::initializer_list<std::string_view> set, std::string_view a) {
    for (auto s : set)
      if (s == a) return true;
    return false;
  };
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // A lone "-" is an operand, and so is an empty argument; testing for empty comes before a[0]
    // is looked at.
    if (a == "-" || a.empty() || a[0] != '-') {
      operands.push_back(a);
      continue;
    }
    if (a == "--") {
      // After "--" the rest are operands, even those that begin with "-".
      for (++i; i < argc; ++i) operands.push_back(argv[i]);
      break;
    }
    std::string name = a, val;
    bool inline_value = false;
    // Only long options take a value after "=", cut at the first one: "--data=a=b" gives "a=b".
    // "-o=x" is looked up whole and ends as an unknown option.
    if (auto eq = a.find('='); eq != std::string::npos && a.starts_with("--")) {
      name = a.substr(0, eq);
      val = a.substr(eq + 1);
      inline_value = true;
    }
    if (is(valued, name)) {
      if (!inline_value) {
        if (i + 1 >= argc) {
          error = name + " needs a value";
          return;
        }
        // The next argument is taken whatever it looks like, which is what lets "-o -" name
        // standard output.
        val = argv[++i];
      }
      // An option given twice keeps its last value.
      values[name] = val;
    } else if (is(flag_names, name) && !inline_value) {
      flags.insert(name);
    } else {
      error = "unknown option '" + a + "'";
      return;
    }
  }
}

// Keeps an option that was not given (nullopt) apart from one given empty: "--data=" yields an
// empty string.
std::optional<std::string> Args::value(const std::string& option) const {
  auto it = values.find(option);
  if (it == values.end()) return std::nullopt;
  return it->second;
}

namespace {
std::string g_program = "tamarind";
}  // namespace

void set_program_name(const char* argv0) {
  // A null or empty argv[0] leaves the default name standing.
  if (argv0 && *argv0) g_program = argv0;
}
const std::string& program_name() { return g_program; }

void note(std::string_view command, const std::string& message) {
  std::fprintf(stderr, "%s %.*s: %s\n", g_program.c_str(), int(command.size()), command.data(), message.c_str());
}

int fail(std::string_view command, const std::string& message, int status) {
  note(command, message);
  if (status == 2)
    std::fprintf(stderr, "%s %.*s --help shows how it is used\n", g_program.c_str(), int(command.size()),
                 command.data());
  return status;
}

int usage_error(std::string_view command, const std::string& message) { return fail(command, message, 2); }

void help_hint(std::FILE* out) { std::fprintf(out, "%s --help lists the commands and options\n", g_program.c_str()); }

namespace {
// A name of the printer or serial-port kind that is not one of the devices: a mistyped device, refused
// rather than made a file of that name.
bool looks_like_device(std::string_view name) {
  // A final colon is enough, whatever stands before it. Without one the name must be LPT or COM
  // followed by digits alone: "com7" matches, while "LPT", "COMMENTS" and "LPT1.PRN" are ordinary
  // file names.
  if (!name.empty() && name.back() == ':') return true;
  std::string n;
  for (char c : name) n += char(std::toupper(static_cast<unsigned char>(c)));
  if (n.rfind("LPT", 0) != 0 && n.rfind("COM", 0) != 0) return false;
  for (std::size_t i = 3; i < n.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(n[i]))) return false;
  return n.size() > 3;
}
}  // namespace

int output_target(std::string_view command, std::string* target) {
  if (target->empty() || (*target)[0] == '+') return usage_error(command, "-o needs a file or printer name");
  // Real devices are let through before the look-alike test, which would refuse "LPT1:" as well.
  if (*target == "-" || ui::is_device_name(*target)) return 0;
  if (looks_like_device(*target))
    return usage_error(command, "'" + *target + "' is no printer name (LPT1:, LPT2:, PRN, COM1 to COM4)");
  std::error_code ec;
  // Fixed against the present directory: a relative name resolved after enter_data_dir() would
  // land among the data files. *target is replaced only on success.
  const std::string absolute = std::filesystem::absolute(*target, ec).string();
  if (ec) return fail(command, *target + ": " + ec.message());
  *target = absolute;
  return 0;
}

bool enter_data_dir(const std::optional<std::string>& dir, std::string* error) {
  if (!dir) return true;
  std::error_code ec;
  if (!std::filesystem::is_directory(*dir, ec)) {
    *error = "no data directory '" + *dir + "'";
    return false;
  }
  // Being a directory does not mean it may be entered, so chdir() can still fail. From here on
  // relative paths of the whole process start in the data directory.
  if (chdir(dir->c_str()) != 0) {
    *error = "cannot use data directory '" + *dir + "': " + std::strerror(errno);
    return false;
  }
  return true;
}

bool is_data_file(const std::string& path) {
  std::error_code ec;
  // Resolves links and ".." and accepts a name that does not exist yet, so a link elsewhere that
  // leads to a data file is recognised too.
  const std::filesystem::path target = std::filesystem::weakly_canonical(path, ec);
  const std::filesystem::path here = std::filesystem::weakly_canonical(std::filesystem::current_path(ec), ec);
  if (ec || target.parent_path() != here) return false;
  std::string name;
  for (char c : target.filename().string()) name += char(std::toupper(static_cast<unsigned char>(c)));
  if (name == "TAMARIND.INI") return true;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string ext = name.substr(dot + 1);
  if (ext == "DAT" || ext == "MEM") return true;
  // K or U and two digits, in either case: "invhead.k01" counts, "INVHEAD.KEY" does not. The
  // length is tested first, so the three characters are there to read.
  return ext.size() == 3 && (ext[0] == 'K' || ext[0] == 'U') && std::isdigit(static_cast<unsigned char>(ext[1])) &&
         std::isdigit(static_cast<unsigned char>(ext[2]));
}

// All or nothing: the first file that fails closes those already opened, so the caller never goes
// on with part of the set.
std::optional<std::string> share_files() {
  for (store::File* f : store::all_files()) {
    store::SHARE(*f);
    switch (const int code = store::ERROR_CODE()) {
      case 0:
        break;
      case store::err::kNotFound:
        close_files();
        return f->path() + " is missing: this is not a data directory (tamarind demo DIR makes one, and the "
                           "program creates the files when it starts)";
      case store::err::kRebuild:
        close_files();
        return "the key files of " + f->base() + " must be rebuilt: start the program, or run tamarind check --repair";
      case store::err::kAccessDenied:
        close_files();
        return f->base() + " is open for one station alone (being reindexed or emptied?): try again later";
      default:
        close_files();
        return f->base() + ": " + store::error_text(code);
    }
  }
  return std::nullopt;
}

void close_files() {
  // Skips files already closed, so it may run again: after a failed share_files(), CommandScope
  // calls it a second time.
  for (store::File* f : store::all_files())
    if (f->mode() != store::OpenMode::Closed) store::CLOSE(*f);
}

std::optional<std::int32_t> parse_date(std::string_view text) {
  if (text == "today") return store::today();
  int y = 0, m = 0, d = 0;
  char extra = 0;
  const std::string s(text);
  // The length is checked before s[4] and s[7] are read. The last %c must find nothing, so a good
  // date converts exactly three items.
  if (s.size() != 10 || s[4] != '-' || s[7] != '-' ||
      std::sscanf(s.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &extra) != 3)
    return std::nullopt;
  // sscanf skips blanks and takes signs, so "2024- 5-01" would pass as May; each place of a digit
  // must hold one.
  for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
  if (y < 1801 || !store::valid_date(y, m, d)) return std::nullopt;
  return store::day_number(y, m, d);
}

}  // namespace tamarind::cli
