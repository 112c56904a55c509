#pragma once
// Where printed output goes. "LPT1:", "LPT2:", "PRN" and "COM1" to "COM4" (colon optional, any case) are
// devices: streams that opening never truncates. TAMARIND.INI maps each to a device or file path
// (appended to), to a print command (`|lp -d counter -o raw`, run without a shell; it receives everything
// written to one opened output as one job), or to another device. An unmapped device appends to a file
// named after it in the data directory (LPT1.PRN, PRN.PRN, COM1.PRN, ...). Every other name is a file,
// created or truncated, or appended to when the name starts with "+".
//
// The printers (LPT1, LPT2, PRN) take whole jobs: what is written to one opened printer is kept aside and
// reaches the device at close, in one piece, while the device file is locked against the jobs of other
// stations (which wait for it). A job that is never closed (the program ended in the middle of it) prints
// nothing. The serial ports are conversations and get every write at once.
#include <sys/types.h>

#include <filesystem>
#include <functional>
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

// Asked about five times a second while another station's job holds the printer, with the printer's
// description: true waits on, false gives the job up (nothing is printed).
using DeviceWait = std::function<bool(const std::string& label)>;

class Output {
 public:
  // Opens name in the current (data) directory with the settings of its TAMARIND.INI. On failure returns
  // null and puts the reason in *error.
  static std::unique_ptr<Output> open(std::string_view name, std::string* error);
  static std::unique_ptr<Output> open(std::string_view name, const Settings& settings,
                                      const std::filesystem::path& dir, std::string* error);

  // Closes when close() was not called, a failure then going unreported; a printer job is dropped then.
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // Writes all the bytes; false (with error()) when they could not all be written.
  bool write(std::string_view bytes);
  // Ends the output: a printer's job goes to its device now (waiting, without `wait` for as long as it
  // takes, while another station's job has the device); then closes the file or device, or ends the print
  // job and waits for the command. False with the reason when anything written did not arrive (a print
  // command exiting non-zero, or a wait given up, included).
  bool close(std::string* error, const DeviceWait& wait = {});

  const std::string& error() const { return error_; }
  // What the name stands for, e.g. "LPT2: (lp -d counter -o raw)".
  const std::string& description() const { return label_; }
  // True for a printer, whose output is one job that reaches the device at close.
  bool is_job() const { return job_fd_ >= 0; }

 private:
  Output() = default;
  static std::unique_ptr<Output> open_target(std::string_view name, const Settings& settings,
                                             const std::filesystem::path& dir, std::string* error);
  bool start_job(std::string* error);
  bool deliver_job(const DeviceWait& wait);
  bool fail(std::string message);

  int job_fd_ = -1;  // a printer's job until close
  int fd_ = -1;
  bool to_pipe_ = false;
  pid_t child_ = -1;
  int stderr_fd_ = -1;  // what the print command wrote to its standard error
  std::string label_;
  std::string error_;
};

}  // namespace ui
