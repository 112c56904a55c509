#pragma once
// The command line: `tamarind COMMAND ...` runs one command without the screen. main() hands argv to
// dispatch() before the normal start-up; each command lives in a file of its own (app/cli_*.cpp) and has
// a row in the table of commands (app/cli.cpp).
//
// Conventions every command keeps: errors go to standard error as "tamarind COMMAND: what was wrong";
// the exit status is 0 on success, 1 when the command ran and found or met trouble, 2 for bad usage.
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tamarind::cli {

struct Command {
  std::string_view name;
  std::string_view summary;           // one line for `tamarind --help`
  int (*run)(int argc, char** argv);  // argv[0] is the command's name
};
std::span<const Command> commands();

// Runs the command argv[1] names; nullopt when argv[1] is not a command (it is an option of the program).
std::optional<int> dispatch(int argc, char** argv);
// The program as its messages name it: argv[0] as it was typed ("tamarind", "build/tamarind"), which main()
// gives before anything else; "tamarind" until then.
void set_program_name(const char* argv0);
const std::string& program_name();
// The list of commands, for the program's own --help.
void list_commands(std::FILE* out);
// The line after an error in the program's own arguments: where the help is.
void help_hint(std::FILE* out);

// ---- for the commands ----

// The options and operands of a command line. `valued` options take the next argument (or "=value"),
// `flags` take none; anything else beginning with "-" (but "-" alone) is an error.
struct Args {
  std::map<std::string, std::string> values;
  std::set<std::string> flags;
  std::vector<std::string> operands;
  std::string error;  // empty when the line was understood

  Args(int argc, char** argv, std::initializer_list<std::string_view> valued,
       std::initializer_list<std::string_view> flags);
  bool has(const std::string& flag) const { return flags.count(flag) > 0; }
  std::optional<std::string> value(const std::string& option) const;
};

// Reports on standard error ("tamarind report: ...") and returns the status. Bad usage (status 2) is followed
// by one line naming the command's --help, which shows the usage; the usage itself is not repeated.
int fail(std::string_view command, const std::string& message, int status = 1);
int usage_error(std::string_view command, const std::string& message);
// A line on standard error that is no failure: "PROGRAM COMMAND: message".
void note(std::string_view command, const std::string& message);

// Makes DIR (or the current directory) the data directory; false with the reason in *error.
bool enter_data_dir(const std::optional<std::string>& dir, std::string* error);

// Where -o sends a command's output, checked before the data directory is entered. A printer name of
// TAMARIND.INI ("LPT1:", "PRN") and "-" (standard output) stay as they are; any other name is a file where
// the shell stands, made absolute. A printer-like name that is no device ("LPT3:", "COM7") is a mistake of
// the command line. Returns 0 with the output in *target, or the status after the message.
int output_target(std::string_view command, std::string* target);

// True when `path` (absolute) names a record, key, memo or undo file, or the settings file, of the data
// directory the process now stands in: no output of a command is ever written over one.
bool is_data_file(const std::string& path);

// A file service failure that would stop the program on the screen stops the command instead: the store's
// stop handler throws this, and dispatch() reports it.
struct Stopped : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Opens the thirteen files shared, as a station does, without creating or rebuilding any: nullopt when they
// are all open, otherwise what is wrong (a missing file, key files that must be rebuilt).
std::optional<std::string> share_files();
void close_files();

// A date on the command line: YYYY-MM-DD or "today".
std::optional<std::int32_t> parse_date(std::string_view text);

}  // namespace tamarind::cli

namespace tamarind::cli {
// The commands (one file each).
int report_command(int argc, char** argv);
int check_command(int argc, char** argv);
int import_command(int argc, char** argv);
int demo_command(int argc, char** argv);
int export_command(int argc, char** argv);
int share_check_command(int argc, char** argv);
int print_command(int argc, char** argv);
}  // namespace tamarind::cli
