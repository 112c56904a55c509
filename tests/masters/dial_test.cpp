// The dial text from the customer and company records, and the dial command sent to the modem's port.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "masters/dial.h"
#include "masters/masters.h"
#include "store/dict.h"
#include "tests/support/tempdir.h"
#include "tests/support/screen_fixture.h"
#include "ui/keys.h"

namespace {

using testing_support::read_file;
using testing_support::write_file;

// Clock reading handed to the dialer. It moves on by 37 at each call, so a wait that polls it ends
// without real time passing: getting more than 300 past the start takes nine calls (9 * 37 = 333).
std::int32_t fake_now = 0;
std::int32_t fake_clock() { return fake_now += 37; }

class DialTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    store::CREATE(MASTER);
    store::CLEAR_RECORD(MASTER);
    MAS::COMPANY = "Counter Goods";
    MAS::PHONE = "(555)123-4567";
    store::ADD(MASTER);
    ASSERT_EQ(store::ERROR_CODE(), 0);
    // The stored company record is wiped from the buffer, so a dial text that depends on its area
    // code has to read it back from the file.
    store::CLEAR_RECORD(MASTER);
    store::CLEAR_RECORD(CUSTOMER);
    fake_now = 1000;
    tamarind::set_dial_clock(fake_clock);
  }
  void TearDown() override {
    // The dial clock outlives the test object, so it is put back before the base fixture is torn
    // down.
    tamarind::set_dial_clock(nullptr);
    ScreenTest::TearDown();
  }
  testing_support::TempDataDir dir;
};

TEST_F(DialTest, LocalAndLongDistanceDialTexts) {
  struct Case {
    const char* phone;
    const char* prefix;
    const char* suffix;
    std::string text;
  };
  // The customer's area code is compared with the company's (555). The same code is dropped,
  // giving 3 + 8 + 3 = 14 characters; another one is kept behind a 1, giving 3 + 1 + 13 + 3 = 20.
  // An empty phone still fills its 13 places with blanks.
  const Case cases[] = {
      {"(555)987-6543", "9, ", "  W", "9, 987-6543  W"},             // local: 14 characters
      {"(212)555-0100", "9, ", "  W", "9, 1(212)555-0100  W"},       // long distance: 20
      {"(555)987-6543", "", "", "   987-6543   "},                  // blank prefix and suffix stay
      {"", "*70", "", "*701                "},                       // no number: long distance
  };
  for (const Case& c : cases) {
    CUS::PHONE = c.phone;
    CUS::PREFIX = c.prefix;
    CUS::SUFFIX = c.suffix;
    EXPECT_EQ(tamarind::dial_text(), c.text) << c.phone;
  }
  EXPECT_EQ(MAS::COMPANY.trimmed(), "Counter Goods");  // the company record was read
}

TEST_F(DialTest, PortZeroSendsAndShowsNothing) {
  const ui::CellBuffer before = ui::screen().cells;
  tamarind::DIAL("9, 987-6543  W", 0);
  EXPECT_TRUE(script.done());
  EXPECT_EQ(ui::screen().cells, before);
  for (const auto& e : std::filesystem::directory_iterator("."))
    EXPECT_EQ(e.path().extension().string() == ".PRN", false) << e.path();
}

TEST_F(DialTest, DialCommandOnOpeningAndCarriageReturnOnClosing) {
  write_file("TAMARIND.INI", "COM3 = modem.out\n");
  struct Case {
    int port;
    const char* file;
  };
  // ATDT is 4 characters, the text 11, the padding 9 and the carriage return 1, which makes 25.
  const std::string command = "ATDT9, 987-6543" + std::string(9, ' ') + "\r";  // the text padded to 20
  ASSERT_EQ(command.size(), 25u);
  // Port 3 is redirected by the INI line; port 1 has no entry there and goes to COM1.PRN.
  for (const Case& c : {Case{1, "COM1.PRN"}, Case{3, "modem.out"}}) {
    // Old content that must survive: the port's file is appended to, not overwritten.
    write_file(c.file, "OLD");
    const std::int32_t start = fake_now;
    // This runs inside DIAL while it waits for the key, so the file holds the command but not yet
    // the closing carriage return.
    script.check([&] {
      EXPECT_GT(fake_now, start + 300);  // the window comes after the wait
      EXPECT_EQ(read_file(c.file), "OLD" + command);
      std::string window;
      for (int r = 1; r <= 25; ++r) window += chars(r, 1, 80);
      EXPECT_NE(window.find("Awaiting Answer..."), std::string::npos);
      EXPECT_NE(window.find("Lift Phone Receiver, then"), std::string::npos);
      EXPECT_NE(window.find("press <Enter> (\x11\xC4\xD9)."), std::string::npos);
    });
    script.key('a');  // any key ends the wait
    tamarind::DIAL("9, 987-6543", c.port);
    EXPECT_TRUE(script.done());
    // Closing sends the page footer: a single carriage return.
    EXPECT_EQ(read_file(c.file), "OLD" + command + "\r");
    // The window is gone from the screen once DIAL returns.
    EXPECT_EQ(chars(2, 1, 80), std::string(80, ' '));
  }
}

}  // namespace
