/*
 * Turns the text of the settings file into two maps, one for the whole file and one per section,
 * and answers lookups from them. Loading reads the file and hands its text to the parser, which
 * stores copies, so nothing refers to that text afterwards. Storing and looking up both pass names
 * through the same normalisation, which is what makes them match.
 */
#include "ui/settings.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace ui {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

}  // namespace

// Trimmed again after the colon goes, since a blank may stand before it: " lpt1 : " becomes "lpt1
// :", then "lpt1 ", then "LPT1". Only one colon is dropped and only a-z change case.
std::string setting_name(std::string_view name) {
  name = trim(name);
  if (!name.empty() && name.back() == ':') name.remove_suffix(1);
  name = trim(name);
  std::string out(name);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

Settings Settings::parse(std::string_view text, std::vector<std::string>* problems) {
  Settings s;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // a byte-order mark some editors write
  int line_no = 0;
  std::string section;  // the section the lines are in; "" before any section line
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = trim(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++line_no;
    if (!line.empty() && line[0] == '[') {
      // A lone "[" fails this test, so size() - 2 cannot wrap around. "[]" gives an empty name,
      // which ends the section.
      if (line.back() == ']') section = setting_name(line.substr(1, line.size() - 2));
      continue;
    }
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    std::size_t eq = line.find('=');
    std::string name = eq == std::string_view::npos ? std::string() : setting_name(line.substr(0, eq));
    if (!name.empty() && name.back() == ':') name.clear();  // "LPT1::": no name finds it
    if (name.empty()) {
      if (problems)
        problems->push_back(std::string(kSettingsFile) + " line " + std::to_string(line_no) +
                            ": expected NAME = VALUE: " + std::string(line));
      continue;
    }
    std::string_view value = line.substr(eq + 1);
    // Starts at 1 because a ';' counts only after a blank: " x ; y" is cut to " x ", while "a;b"
    // stays whole.
    for (std::size_t i = 1; i < value.size(); ++i)
      if (value[i] == ';' && (value[i - 1] == ' ' || value[i - 1] == '\t')) {  // a comment after the value
        value = value.substr(0, i);
        break;
      }
    // A repeated name overwrites the earlier value, whichever section it was in.
    s.values_[name] = std::string(trim(value));
    if (!section.empty()) s.sections_[section][name] = s.values_[name];
  }
  return s;
}

Settings Settings::load(const std::filesystem::path& dir, std::vector<std::string>* problems) {
  std::filesystem::path file = dir / kSettingsFile;
  std::error_code ec;
  // With ec a failed check does not throw; it counts as no file.
  if (!std::filesystem::exists(file, ec)) return {};
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    if (problems) problems->push_back("Cannot read " + file.string() + ": " + std::strerror(errno));
    return {};
  }
  std::ostringstream text;
  text << in.rdbuf();
  return parse(text.str(), problems);
}

std::optional<std::string> Settings::get(std::string_view name) const {
  auto it = values_.find(setting_name(name));
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> Settings::get(std::string_view section, std::string_view name) const {
  const auto in = sections_.find(setting_name(section));
  if (in == sections_.end()) return std::nullopt;
  const auto it = in->second.find(setting_name(name));
  if (it == in->second.end()) return std::nullopt;
  return it->second;
}

// Changes the whole-file value only; a section's own copy keeps what was parsed.
void Settings::set(std::string_view name, std::string value) { values_[setting_name(name)] = std::move(value); }

std::optional<std::filesystem::path> Settings::backup_drive(char letter) const {
  auto v = get(std::string_view(&letter, 1));
  // An empty value, as in "A =", counts as not mapped.
  if (!v || v->empty()) return std::nullopt;
  return std::filesystem::path(*v);
}

}  // namespace ui
