#pragma once
// TAMARIND.INI, the settings file in the data directory. One setting per line, `NAME = VALUE`; names are
// case-insensitive and a trailing colon on a name is ignored ("LPT1:" is "LPT1"); blank lines and lines
// starting with ';' or '#' are skipped; a ';' after a blank starts a comment. A missing file means no
// settings.
//
// A `[NAME]` line starts a section (names case-insensitive): the settings after it, up to the next section
// line, are also that section's, read with get(section, name). They stay settings of the whole file as
// well, as they were before sections had a meaning, so a device mapped under any section line still maps
// the device.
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
  // The value of a setting of a section, by both names.
  std::optional<std::string> get(std::string_view section, std::string_view name) const;

  // The directory of backup drive "A:" or "B:" (any letter), when mapped.
  std::optional<std::filesystem::path> backup_drive(char letter) const;

 private:
  std::map<std::string, std::string> values_;  // upper-case name -> value
  std::map<std::string, std::map<std::string, std::string>> sections_;  // upper-case section -> its values_
};

// The canonical form of a setting or device name: trimmed, upper case, without a trailing colon.
std::string setting_name(std::string_view name);

}  // namespace ui
