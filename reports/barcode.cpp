/*
 * Turns a product code into the bytes of a printed bar code label and sends a run of labels to a
 * printer. Each label repeats one encoded graphics line for its height and passes, then adds the
 * code as readable text. The encoding keeps no state between calls.
 */
#include "reports/barcode.h"

#include <algorithm>

namespace reports {

const std::string_view BARCODE_PATTERNS =
    "143432341341432341141432343343412341143412343341412343343432141143432143341432143343412143143434321"
    "341434321141434323343414321143414323341414323343434121143434123341434123343414123123434341321434341"
    "121434343323414341123414343321414343143234341341234341141234343343214341143214343341214343343234141"
    "143234143341234143343214143323434141123434143321434143323232343323234323323432323343232323323414143";

namespace {
constexpr std::size_t kLineBytes = 255;
// Five bars and four spaces, all narrow, take 5 + 8 = 13 columns; three wide elements add 2 each,
// giving 19, and the gap makes 21.
constexpr int kColumnsPerChar = 21;  // nine elements (3 wide, 6 narrow) plus the 2-column gap
}  // namespace

std::string MAKE_3OF9(std::string_view text) {
  std::string code(text.substr(0, 9));
  while (!code.empty() && code.back() == ' ') code.pop_back();
  // The alphabet has capitals only, so a lower-case letter would otherwise not be found.
  for (char& c : code)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  const std::string encoded = "*" + code + "*";

  const int columns = kColumnsPerChar * int(encoded.size());
  // The count goes low byte first: nine characters and two asterisks give 11 * 21 = 231, sent as
  // 231 and 0.
  std::string out = {'\x1b', 'L', char(columns % 256), char(columns / 256)};
  for (char c : encoded) {
    const std::size_t at = BARCODE_ALPHABET.find(c);
    if (at != std::string_view::npos) {
      // B is at index 1, so its pattern is digits 9 to 17.
      for (char element : BARCODE_PATTERNS.substr(at * 9, 9)) {
        switch (element) {
          case '1': out.append(3, '\xff'); break;
          case '2': out.append(4, '\0'); break;
          case '3': out.append(1, '\xff'); break;
          case '4': out.append(2, '\0'); break;
        }
      }
    }
    out.append(2, '\0');
  }
  // At most 4 + 231 = 235 bytes are filled, so this pads and never cuts.
  out.resize(kLineBytes, '\0');
  return out;
}

std::string bartest_label_bytes(std::string_view code, int height, int passes) {
  const std::string graphics = MAKE_3OF9(code);
  std::string out = "\x1b" "3" "\x18" "\r\n\r";  // line spacing 24/216 inch, one graphics row of 8 dots
  for (int row = 0; row < height; ++row) {
    // Carriage returns without a line feed make the next pass strike the same row.
    for (int pass = 0; pass < passes; ++pass) out += graphics + "\r\r";
    out += "\r\n\r";
  }
  std::string text(code.substr(0, std::min<std::size_t>(code.size(), 19)));
  text.resize(19, ' ');
  out += "\n\r" + text + "\r\n\n\r";
  out += "\x1b@\n\r\x1b@\r\r";  // the resets restore the default line spacing
  out += "\r\n\r";
  return out;
}

bool bartest_print(const std::string& printer, const Opener& open, std::string_view code, int height,
                   int passes, int labels) {
  Report report(ReportDef{}, printer, open);
  report.open();
  // With zero labels the printer is still opened and closed.
  for (int i = 0; i < labels; ++i) report.print(Band(bartest_label_bytes(code, height, passes)));
  report.close();
  return report.ok();
}

}  // namespace reports
