// The barcode window on a key script: the values typed, the labels sent to LPT1 byte for byte, and a second
// run from the same values.
#include <gtest/gtest.h>

#include <string>

#include "app/procedures.h"
#include "tests/support/tempdir.h"
#include "tests/support/screen_fixture.h"
#include "ui/keys.h"

namespace {

namespace key = ui::key;
using testing_support::read_file;

// Graphics columns of a character written as its nine elements: 1 wide bar, 2 wide space, 3 narrow bar,
// 4 narrow space; then the 2-column gap.
std::string columns(std::string_view digits) {
  std::string out;
  for (char d : digits) {
    if (d == '1') out += "\xff\xff\xff";
    if (d == '2') out += std::string(4, '\0');
    if (d == '3') out += "\xff";
    if (d == '4') out += std::string(2, '\0');
  }
  return out + std::string(2, '\0');
}

class BartestTest : public ScreenTest {
 protected:
  testing_support::TempDataDir dir;
};

TEST_F(BartestTest, LabelsReachLpt1ByteForByteAndTheValuesStayForTheNextRun) {
  // "abc" is encoded upper-cased as *ABC*, 5 characters, 105 columns, padded to 255 bytes.
  std::string graphics = std::string("\x1b" "L") + char(105) + '\0' + columns("323414143") +
                         columns("143432341") + columns("341432341") + columns("141432343") +
                         columns("323414143");
  ASSERT_EQ(graphics.size(), 4u + 105u);
  graphics.resize(255, '\0');
  const std::string row = graphics + "\r\r" + graphics + "\r\r" + "\r\n\r";  // two passes
  const std::string label = std::string("\x1b" "3" "\x18" "\r\n\r") + row + row + row +
                            "\n\rabc                \r\n\n\r" + "\x1b@\n\r\x1b@\r\r" + "\r\n\r";

  script.check([&] {
    EXPECT_EQ(chars(9, 19, 28), "Enter Product Code.........:");
    EXPECT_EQ(chars(14, 19, 28), "Number of Labels to Print..:");
    EXPECT_EQ(chars(11, 48, 4), "3of9");
    EXPECT_EQ(chars(12, 48, 2), " 3");
    EXPECT_EQ(chars(13, 48, 2), " 1");
    EXPECT_EQ(chars(15, 48, 4), "LPT1");
    EXPECT_EQ(chars(17, 30, 22), "Press Enter when Ready");
    EXPECT_EQ(attr(9, 19), 0x1F);
  });
  script.text("abc").key(key::Enter);       // product code
  script.keys({key::Enter, key::Enter});    // code type, height 3
  script.text("2").key(key::Enter);         // passes
  script.text("2").key(key::Enter);         // labels
  script.keys({key::Enter, key::Enter});    // LPT1, the pause: print
  script.check([&] {
    EXPECT_TRUE(read_file("LPT1.PRN") == label + label);  // the text line keeps the code as typed
    EXPECT_EQ(ui::screen().cursor.row, 9);  // back on the product code
    EXPECT_EQ(chars(7, 28, 25), std::string(25, ' '));
  });
  script.keys({key::CtrlEnter});            // the same values again, through the pause
  script.key(key::Esc);
  tamarind::BARTEST();
  EXPECT_TRUE(script.done());
  EXPECT_TRUE(read_file("LPT1.PRN") == label + label + label + label);
}

}  // namespace
