#pragma once
// TAMARIND.INI, the settings file in the data directory. One setting per line, `NAME = VALUE`; names are
// case-insensitive and a trailing colon on a name is ignored ("LPT1:" is "LPT1"); blank lines, lines
// starting with ';' or '#', and [section] lines are skipped; a ';' after a blank starts a comment. A missing
// file means no settings.
//
//   LPT1 = /dev/usb/lp0            a device or file, appended to
//   LPT2 = |lp -d counter -o raw   a print command (no shell), one job per opened output
//   PRN  = LPT1                    another device's mapping
//   PRN  = pdf:invoices lines=42   each opened output one new PDF file in a directory (ui/device.h)
//   COM1 = /dev/ttyS0
//   A    = /mnt/usb                backup drives
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

inline constexpr std::string_view kSettingsFile = "TAMARIND.INI";

class Settings {
 public:
  // Reads TAMARIND.INI in dir. Lines that cannot be understood (and an unreadable file) are described in
  // problems, when given, and otherwise skipped.
  static Settings load(const std::filesystem::path& dir = ".", std::vector<std::string>* problems = nullptr);
  static Settings parse(std::string_view text, std::vector<std::string>* problems = nullptr);

  // The value of a setting, by name (case-insensitive, trailing colon ignored).
  std::optional<std::string> get(std::string_view name) const;
  void set(std::string_view name, std::string value);

  // The directory of backup drive "A:" or "B:" (any letter), when mapped.
  std::optional<std::filesystem::path> backup_drive(char letter) const;

 private:
  std::map<std::string, std::string> values_;  // upper-case name -> value
};

// The canonical form of a setting or device name: trimmed, upper case, without a trailing colon.
std::string setting_name(std::string_view name);

}  // namespace ui
