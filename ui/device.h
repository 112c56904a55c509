#pragma once
// Where printed output goes. "LPT1:", "LPT2:", "PRN" and "COM1" to "COM4" (colon optional, any case) are
// devices: streams that opening never truncates. TAMARIND.INI maps each to a device or file path
// (appended to), to a print command (`|lp -d counter -o raw`, run without a shell; it receives everything
// written to one opened output as one job), or to another device. An unmapped device appends to a file
// named after it in the data directory (LPT1.PRN, PRN.PRN, COM1.PRN, ...). Every other name is a file,
// created or truncated, or appended to when the name starts with "+".
#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/settings.h"

namespace ui {

// True for the printer and serial device names.
bool is_device_name(std::string_view name);

// A print command line split into its words: blanks separate words, "..." and '...' quote, a backslash
// outside single quotes takes the next character as it is. Nothing else is interpreted.
std::vector<std::string> split_command(std::string_view command);

class Output {
 public:
  // Opens name in the current (data) directory with the settings of its TAMARIND.INI. On failure returns
  // null and puts the reason in *error.
  static std::unique_ptr<Output> open(std::string_view name, std::string* error);
  static std::unique_ptr<Output> open(std::string_view name, const Settings& settings,
                                      const std::filesystem::path& dir, std::string* error);

  ~Output();  // closes when close() was not called; a failure then goes unreported
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // Writes all the bytes; false (with error()) when they could not all be written.
  bool write(std::string_view bytes);
  // Ends the output: closes the file or device, or ends the print job and waits for the command. False with
  // the reason when anything written did not arrive (a print command exiting non-zero included).
  bool close(std::string* error);

  const std::string& error() const { return error_; }
  // What the name stands for, e.g. "LPT2: (lp -d counter -o raw)".
  const std::string& description() const { return label_; }

 private:
  Output() = default;
  bool fail(std::string message);

  int fd_ = -1;
  bool to_pipe_ = false;
  pid_t child_ = -1;
  int stderr_fd_ = -1;  // what the print command wrote to its standard error
  std::string label_;
  std::string error_;
};

}  // namespace ui
