/*
 * Checks Code 39 bar codes at three levels: the pattern table, the 255-byte graphics line that
 * MAKE_3OF9 builds from it, and the printer bytes of whole labels. The helpers turn a character
 * into its pattern and a pattern into printer columns, so expected lines can be put together from
 * the table. The table itself is compared with zint where that library is available. The label
 * tests take the graphics line as given and check only what is sent around it and how often.
 */
#include "reports/barcode.h"
#include "tests/support/memory_outputs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

#ifdef TAMARIND_HAVE_ZINT
#include <zint.h>
#endif

namespace {

using reports::BARCODE_ALPHABET;
using reports::BARCODE_PATTERNS;
using reports::MAKE_3OF9;

const std::string kBar(1, '\xff');
// The gap follows each character, the stop character included, and brings its 19 columns to 21.
const std::string kGap(2, '\0');

// One byte is one printer column. The star, 323414143, gives 1+4+1+2+3+2+3+2+1 = 19 columns; the
// gap after the character is not included.
std::string columns_of(std::string_view pattern) {
  std::string s;
  for (char d : pattern) {
    if (d == '1') s += std::string(3, '\xff');
    if (d == '2') s += std::string(4, '\0');
    if (d == '3') s += std::string(1, '\xff');
    if (d == '4') s += std::string(2, '\0');
  }
  return s;
}

// The character at position n owns the 9 digits from n * 9, so c must be in the alphabet.
std::string pattern_of(char c) { return std::string(BARCODE_PATTERNS.substr(BARCODE_ALPHABET.find(c) * 9, 9)); }

TEST(Barcode, EveryPatternHasThreeWideOfNineElementsIn21Columns) {
  ASSERT_EQ(BARCODE_ALPHABET.size(), 44u);
  ASSERT_EQ(BARCODE_PATTERNS.size(), 396u);
  EXPECT_EQ(pattern_of('A'), "143432341");
  EXPECT_EQ(pattern_of('*'), "323414143");
  std::map<std::string, char> seen;
  for (char c : BARCODE_ALPHABET) {
    const std::string p = pattern_of(c);
    int wide = 0;
    for (std::size_t i = 0; i < 9; ++i) {
      const bool bar = i % 2 == 0;
      EXPECT_TRUE(bar ? (p[i] == '1' || p[i] == '3') : (p[i] == '2' || p[i] == '4')) << c;
      // Digits 1 and 2 are the wide elements, 3 and 4 the narrow ones.
      wide += p[i] == '1' || p[i] == '2';
    }
    EXPECT_EQ(wide, 3) << c;
    EXPECT_EQ(columns_of(p).size() + 2, 21u) << c;
    // Two characters sharing a pattern could not be told apart by a scanner, so the second insert
    // fails the test.
    EXPECT_TRUE(seen.emplace(p, c).second) << c << " repeats the pattern of " << seen[p];
  }
}

TEST(Barcode, LineAnnouncesItsColumnsAndIsPaddedTo255) {
  const std::string abc = MAKE_3OF9("ABC");
  ASSERT_EQ(abc.size(), 255u);
  // The explicit length keeps the zero byte, which would otherwise end the string. The count is 5
  // characters * 21 = 105, low byte first.
  EXPECT_EQ(abc.substr(0, 4), std::string("\x1b" "L" "\x69" "\x00", 4));  // 27 76 105 0
  // * A B C *: star is 323414143, A is 143432341
  const std::string star = "\xff" + std::string(4, '\0') + "\xff" + std::string(2, '\0') + "\xff\xff\xff" +
                           std::string(2, '\0') + "\xff\xff\xff" + std::string(2, '\0') + "\xff";
  const std::string a = "\xff\xff\xff" + std::string(2, '\0') + "\xff" + std::string(2, '\0') + "\xff" +
                        std::string(4, '\0') + "\xff" + std::string(2, '\0') + "\xff\xff\xff";
  EXPECT_EQ(abc.substr(4, 21), star + kGap);
  EXPECT_EQ(abc.substr(25, 21), a + kGap);
  EXPECT_EQ(abc.substr(4 + 4 * 21, 21), star + kGap);
  EXPECT_EQ(abc.substr(4 + 5 * 21), std::string(255 - 109, '\0'));
}

TEST(Barcode, TextIsCutToNineTrimmedAndUpperCased) {
  struct Case {
    const char* text;
    const char* same_as;
    int columns;
  };
  // The columns are (characters + 2) * 21, the 2 being the start and stop stars: nine characters
  // give 231, an empty text 42.
  const Case cases[] = {
      {"a1", "A1", 84},
      {"AB   ", "AB", 84},
      {"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHI", 231},
      {" A", " A", 84},  // a leading blank is the space character
      {"", "", 42},
  };
  for (const Case& c : cases) {
    const std::string line = MAKE_3OF9(c.text);
    EXPECT_EQ(line, MAKE_3OF9(c.same_as)) << c.text;
    // Without the casts a byte such as 231 would be negative where char is signed.
    EXPECT_EQ(static_cast<unsigned char>(line[2]) + 256 * static_cast<unsigned char>(line[3]), c.columns)
        << c.text;
    EXPECT_EQ(line.size(), 255u);
  }
  const std::string nine = MAKE_3OF9("123456789");
  EXPECT_NE(nine[4 + 231 - 3], '\0');              // the last bar of the stop character
  // These are the 2 columns of the last gap and 20 bytes of padding after 4 + 231.
  EXPECT_EQ(nine.substr(4 + 229), std::string(22, '\0'));
}

TEST(Barcode, CharacterOutsideTheSetLeavesOnlyItsGap) {
  const std::string line = MAKE_3OF9("A#B");
  // Only 4 * 21 + 2 = 86 columns are really written; the zero padding supplies the other 19
  // announced.
  EXPECT_EQ(static_cast<unsigned char>(line[2]), 105);  // five characters announced
  const std::string expected_start = "\x1b" "L" "\x69" + std::string(1, '\0') +                       //
                                     columns_of(pattern_of('*')) + kGap + columns_of(pattern_of('A')) + kGap +  //
                                     kGap +                                                            // '#'
                                     columns_of(pattern_of('B')) + kGap + columns_of(pattern_of('*')) + kGap;
  EXPECT_EQ(line.substr(0, expected_start.size()), expected_start);
  EXPECT_EQ(line.substr(expected_start.size()), std::string(255 - expected_start.size(), '\0'));
}

#ifdef TAMARIND_HAVE_ZINT
// The bar and space widths of one row of a zint symbol, as a pattern string in the same four digits.
std::string zint_digits(const char* data) {
  zint_symbol* s = ZBarcode_Create();
  s->symbology = BARCODE_CODE39;
  const int rc = ZBarcode_Encode(s, reinterpret_cast<const unsigned char*>(data), int(std::strlen(data)));
  std::vector<int> runs;
  std::vector<bool> is_bar;
  // Warnings are accepted. After an error the result stays empty and the caller's length check
  // fails.
  if (rc < ZINT_ERROR) {
    for (int x = 0; x < s->width; ++x) {
      // Eight modules are packed in a byte, lowest bit first: x = 10 is bit 2 of byte 1.
      const bool set = (s->encoded_data[0][x >> 3] >> (x & 7)) & 1;
      if (runs.empty() || is_bar.back() != set) {
        runs.push_back(0);
        is_bar.push_back(set);
      }
      ++runs.back();
    }
  }
  ZBarcode_Delete(s);
  std::string out;
  for (std::size_t i = 0; i < runs.size(); ++i)
    out += is_bar[i] ? (runs[i] > 1 ? '1' : '3') : (runs[i] > 1 ? '2' : '4');
  return out;
}

TEST(Barcode, PatternsMatchAnIndependentEncoder) {
  for (char c : BARCODE_ALPHABET) {
    // The star is reserved for start and stop and cannot be data; it is compared below at both
    // ends of each symbol.
    if (c == '*') continue;
    const char data[2] = {c, 0};
    const std::string z = zint_digits(data);  // start, gap, the character, gap, stop
    // Three characters of 9 elements and two gaps: start at 0, the character at 10, stop at 20.
    ASSERT_EQ(z.size(), 29u) << "'" << c << "'";
    EXPECT_EQ(z.substr(10, 9), pattern_of(c)) << "'" << c << "'";
    EXPECT_EQ(z.substr(0, 9), pattern_of('*'));
    EXPECT_EQ(z.substr(20, 9), pattern_of('*'));
  }
}
#endif

TEST(BarcodeLabel, OneLabelByteForByte) {
  const std::string g = MAKE_3OF9("a1");
  // The literals are split because a hex escape would take in the digit 3 that follows.
  const std::string expected = "\x1b" "3" "\x18" "\r\n\r" +  //
                               g + "\r\r" + "\r\n\r" +          // one row, one pass
                               "\n\r" + "a1" + std::string(17, ' ') + "\r\n\n\r" +
                               "\x1b@\n\r\x1b@\r\r" + "\r\n\r";
  EXPECT_EQ(reports::bartest_label_bytes("a1", 1, 1), expected);
}

TEST(BarcodeLabel, HeightAndPassesRepeatTheGraphicsLine) {
  // The line ends in carriage returns without a line feed, so further passes overprint the same
  // row until the down bytes move on.
  const std::string g = MAKE_3OF9("ABC") + "\r\r";
  const std::string down = "\r\n\r";
  struct Case {
    int height, passes;
    std::string rows;
  };
  const Case cases[] = {
      {3, 2, g + g + down + g + g + down + g + g + down},  // 6 graphics lines
      {1, 3, g + g + g + down},
      {0, 2, ""},                       // no bars, only the text line
      {2, 0, down + down},              // rows without graphics
  };
  const std::string head = "\x1b" "3" "\x18" "\r\n\r";
  const std::string tail = "\n\rABC" + std::string(16, ' ') + "\r\n\n\r\x1b@\n\r\x1b@\r\r\r\n\r";
  for (const Case& c : cases)
    EXPECT_EQ(reports::bartest_label_bytes("ABC", c.height, c.passes), head + c.rows + tail)
        << c.height << "x" << c.passes;
}

TEST(BarcodeLabel, RunSendsEveryLabelAndZeroLabelsStillOpensTheOutput) {
  testing_support::MemoryOutputs out;
  auto& files = out.files;
  const reports::Opener open = out.opener();
  files["LPT1"] = "old";
  EXPECT_TRUE(reports::bartest_print("LPT1", open, "X-1", 2, 1, 3));
  const std::string one = reports::bartest_label_bytes("X-1", 2, 1);
  EXPECT_EQ(files["LPT1"], one + one + one);
  EXPECT_TRUE(reports::bartest_print("LPT2", open, "X-1", 2, 1, 0));
  // Checked before the lookup below, which would itself create an empty entry.
  ASSERT_TRUE(files.count("LPT2"));
  EXPECT_EQ(files["LPT2"], "");
}

}  // namespace
