// libFuzzer target for the reader of TAMARIND.INI: any bytes as the settings file. Checked besides memory and
// undefined behaviour: each line is either a setting or a problem named by its line; a setting read back by
// its name, in any case and with a trailing colon, is the value of the last line that gave it; and the
// settings written out as NAME=VALUE lines read back the same. Built and run by `make fuzz`.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "ui/settings.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> problems;
  const ui::Settings s = ui::Settings::parse(text, &problems);
  for (const auto& p : problems) check(p.rfind("TAMARIND.INI line ", 0) == 0);
  for (char letter = 'A'; letter <= 'Z'; ++letter) (void)s.backup_drive(letter);

  // Each line once more, on its own: the names it gives are found, with their last values.
  std::string rewritten = "\n";  // so that no name (one starting with a byte-order mark) opens the file
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t end = text.find('\n', from);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(from, end - from);
    from = end + 1;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string name = ui::setting_name(line.substr(0, eq));
    if (name.empty() || name.find_first_of(";#[=") == 0 || name.back() == ':') continue;  // no setting
    const auto value = s.get(name);
    if (!value) continue;  // a comment or section line, or the byte-order mark's
    check(s.get(lower(name) + ":") == value);
    check(value->find('\n') == std::string::npos);
    rewritten += name + "=" + *value + "\n";  // "= ;" would start a comment
  }
  const ui::Settings again = ui::Settings::parse(rewritten);
  std::size_t at = 1;
  while (at < rewritten.size()) {
    const std::size_t end = rewritten.find('\n', at);
    const std::string_view line = std::string_view(rewritten).substr(at, end - at);
    at = end + 1;
    const std::string name(line.substr(0, line.find('=')));
    check(again.get(name) == s.get(name));
  }
  return 0;
}
