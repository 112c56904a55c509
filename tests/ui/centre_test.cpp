#include "ui/centre.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Centre, TextsAndStarts) {
  struct Case {
    std::string text;
    int width;
    std::string shown;
  } const cases[] = {
      {"ACME", 9, "  ACME   "},      // the odd blank goes right
      {"  ACME   ", 8, "  ACME  "},  // surrounding blanks do not count
      {"ABCDEFGHIJ", 4, "ABCD"},     // too long: its first characters
      {"", 3, "   "},
      {"ACME", 4, "ACME"},
  };
  for (const Case& c : cases) EXPECT_EQ(ui::centred(c.text, c.width), c.shown) << c.text;

  EXPECT_EQ(ui::centred_start("ACME", 9), 3);
  EXPECT_EQ(ui::centred_start("ACME", 9, 37), 39);    // a span that begins at column 37
  EXPECT_EQ(ui::centred_start(30, 80), 26);           // a window 30 wide on the screen
  EXPECT_EQ(ui::centred_start("ABCDEFGHIJ", 4), -2);  // longer than the span: it starts before it
}

}  // namespace
