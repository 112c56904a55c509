#include <gtest/gtest.h>

#include "store/value.h"
#include "ui/picture.h"

using ui::Picture;
using ui::Value;
using namespace store::literals;

namespace {

struct FormatCase {
  const char* picture;
  Value value;
  const char* shown;
};

TEST(Picture, FormatsEachKind) {
  const std::int32_t day = store::day_number(2024, 3, 5);
  const FormatCase cases[] = {
      {"@s5", std::string("ab"), "ab   "},
      {"@s3", std::string("abcdef"), "abc"},
      {"@n8.2", 12.5_dec, "   12.50"},
      {"@n8.2", 0.0_dec, "    0.00"},
      {"@n-8.2", -3.25_dec, "   -3.25"},
      {"@n-6.2", -0.001_dec, "  0.00"},  // no minus sign for a value that shows as zero
      {"@n5", 123.0_dec, "  123"},
      {"@n8.2", 2.675_dec, "    2.68"},  // rounded on the decimal value, not the binary one
      {"@n8.2", 1.005_dec, "    1.01"},
      {"@n-8.2", -2.675_dec, "   -2.68"},
      {"@n8.2", 92.36875_dec, "   92.37"},  // the exact value, rounded only as it is shown
      {"@n5.2", 123.45_dec, "#####"},    // too wide: never shown cut
      {"@n-12.4", 19.99_dec, "     19.9900"},
      {"@n5.4", 0.05_dec, ".0500"},      // a fraction drops its leading zero when the width asks for it
      {"@n6.5", 0.125_dec, ".12500"},
      {"@n7.4", 0.0625_dec, " 0.0625"},
      {"@d1", store::Decimal(day), "03/05/24"},
      {"@d1", store::Decimal(store::day_number(1999, 12, 31)), "12/31/99"},
      {"@d1", 0.0_dec, "        "},
      {"@d1", store::Decimal(10000000000LL), "########"},  // no day number that large
      {"@d1", store::Decimal(store::day_number(9999, 12, 31) + 1), "########"},  // past the calendar's end
      {"@d1", store::Decimal(600000000), "########"},
      {"@P(###)###-####P", std::string("(555)123-4567"), "(555)123-4567"},
      {"@P(###)###-####P", std::string("5551234567"), "(555)123-4567"},
      {"@P(###)###-####P", std::string(""), "             "},
      {"@P###-##-####P", 123456789.0_dec, "123-45-6789"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ui::format(Picture::parse(c.picture), c.value), c.shown) << c.picture << " " << ui::to_text(c.value);
}

struct ParseCase {
  const char* picture;
  const char* text;
  std::optional<Value> value;  // nullopt: refused
  bool numeric = false;
};

TEST(Picture, ParsesAndRefuses) {
  const store::Decimal day = store::day_number(2024, 2, 29);
  const ParseCase cases[] = {
      {"@n8.2", "12.5", Value{12.5_dec}},
      {"@n8.2", "   12.50", Value{12.5_dec}},
      {"@n8.2", "", Value{0.0_dec}},
      {"@n8.2", "12345.67", Value{12345.67_dec}},
      {"@n8.2", "123456.7", std::nullopt},  // 9 characters in a width of 8
      {"@n5.2", "999.9", std::nullopt},
      {"@n8.2", "1.234", Value{1.234_dec}},  // more decimals than the picture shows: the field rounds
      {"@n-8.4", "-.08875", Value{-0.08875_dec}},
      {"@n5.2", "9.999", Value{9.999_dec}},     // shows as 10.00, which fits
      {"@n4.2", "9.99", Value{9.99_dec}},
      {"@n4.2", "99.9", std::nullopt},          // 99.90 does not
      {"@n8.2", "-1", std::nullopt},        // no minus in the picture
      {"@n-8.2", "-1", Value{-1.0_dec}},
      {"@n-5.2", "-9.99", Value{-9.99_dec}},
      {"@n-5.2", "-10.00", std::nullopt},
      {"@n8.2", "1.2.3", std::nullopt},
      {"@n5.4", ".0625", Value{0.0625_dec}},
      {"@n7.4", ".0625", Value{0.0625_dec}},
      {"@n8.2", "12a", std::nullopt},
      {"@n8.2", "-", std::nullopt},
      {"@d1", "02/29/24", Value{day}},
      {"@d1", " 2/29/24", Value{day}},
      {"@d1", "  /  /  ", Value{0.0_dec}},
      {"@d1", "13/45/99", std::nullopt},
      {"@d1", "02/29/23", std::nullopt},
      {"@d1", "00/10/24", std::nullopt},
      {"@d1", "02/3 /24", std::nullopt},
      {"@d1", "01/01/50", Value{store::Decimal(store::day_number(1950, 1, 1))}},
      {"@d1", "12/31/49", Value{store::Decimal(store::day_number(2049, 12, 31))}},
      {"@P(###)###-####P", "(555)123-4567", Value{std::string("(555)123-4567")}},
      {"@P(###)###-####P", "(   )   -    ", Value{std::string(13, ' ')}},
      {"@P(###)###-####P", "(55a)123-4567", std::nullopt},
      {"@P###-##-####P", "123-45-6789", Value{123456789.0_dec}, true},
      {"@s4", "ab  ", Value{std::string("ab  ")}},
      {"@s4", " 42 ", Value{42.0_dec}, true},
      {"@s4", "x", std::nullopt, true},
      {"@s4", "nan", std::nullopt, true},   // a number typed in a text picture is a plain decimal
      {"@s4", "0x1F", std::nullopt, true},
      {"@s4", "1e3", std::nullopt, true},
      {"@s5", "-2.5", Value{-2.5_dec}, true},
  };
  for (const auto& c : cases) {
    auto got = ui::parse(Picture::parse(c.picture), c.text, c.numeric);
    ASSERT_EQ(got.has_value(), c.value.has_value()) << c.picture << " '" << c.text << "'";
    if (got) {
      EXPECT_EQ(*got, *c.value) << c.picture << " '" << c.text << "'";
    }
  }
}

TEST(Picture, RejectsMalformedPictures) {
  for (const char* p : {"s5", "@x3", "@s", "@n", "@nW", "@d2", "@P", "@PP", "@n5.x"})
    EXPECT_THROW(Picture::parse(p), std::invalid_argument) << p;
  EXPECT_EQ(Picture::parse("").kind, Picture::Kind::None);
  EXPECT_EQ(Picture::parse("@d1").width, 8);
  EXPECT_EQ(Picture::parse("@P(###)###-####P").width, 13);
}


}  // namespace
