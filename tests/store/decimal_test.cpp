// The exact decimal type: arithmetic, rounding, text, and storing into DECIMAL fields.
#include <gtest/gtest.h>

#include <stdexcept>

#include "store/decimal.h"
#include "store/value.h"

using namespace store;

using D7_2 = Dec<7, 2>;
using D9_2 = Dec<9, 2>;

namespace {

// What invoices compute, each result stored once into a field of the width it goes to.
TEST(Decimal, MoneyIsExactAndRoundedOnceWhenStored) {
  struct Case {
    const char* what;
    Decimal exact;      // the computed value
    const char* value;  // its exact text
    const char* cents;  // as a (13,2) field stores it
  } cases[] = {
      {"3 x 1.1150", 3 * 1.1150_dec, "3.345", "3.35"},
      {"7 x 1.0050", 7 * 1.0050_dec, "7.035", "7.04"},
      {"1.00 + 63.01 + 10.99", 1.00_dec + 63.01_dec + 10.99_dec, "75", "75.00"},
      {"discounted 77.50 less 5 %", 77.50_dec - 77.50_dec * 0.05_dec, "73.625", "73.63"},
      {"tax at 6.25 % on 47.50", 47.50_dec * 0.0625_dec, "2.96875", "2.97"},
      {"total 77.50 + 2.96875 + 11.90", 77.50_dec + 2.96875_dec + 11.90_dec, "92.36875", "92.37"},
      {"rate of five decimals", 100 * 0.08875_dec, "8.875", "8.88"},
      {"commission .12345 on 19.99", 19.99_dec * 0.12345_dec, "2.4677655", "2.47"},
      {"negative: a credit of -3 x 1.1150", -3 * 1.1150_dec, "-3.345", "-3.35"},
      {"negative: -0.004 stores as zero", -0.004_dec, "-0.004", "0.00"},
      {"0.1 + 0.2", 0.1_dec + 0.2_dec, "0.3", "0.30"},
      {"largest price x largest quantity", 999999999.9999_dec * 9999999, "9999998999999000.0001", "#"},
      {"largest (13,2) less a cent", 99999999999.99_dec - 0.01_dec, "99999999999.98", "99999999999.98"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Checked before the field is touched, so rounding inside the arithmetic shows here: 47.50 *
    // 0.0625 must still read 2.96875, not 2.97.
    EXPECT_EQ(c.exact.str(), c.value);
    Dec<13, 2> field;
    // "#" marks a value the field refuses. 9999998999999000.0001 has sixteen digits before the
    // point, and a (13,2) field has room for eleven.
    if (std::string(c.cents) == "#") {
      EXPECT_THROW(field = c.exact, ValueTooLarge);
    } else {
      field = c.exact;
      // The field already holds two decimals, so fixed(2) only pads here: 75 reads back as 75.00.
      EXPECT_EQ(field.get().fixed(2), c.cents);
    }
  }
  // The tier at 75.00 is reached by the sum that shows 75.00.
  EXPECT_GE(1.00_dec + 63.01_dec + 10.99_dec, D9_2(75.00_dec));
}

// The sum is checked against a separate integer count of cents, so an error in the decimal
// addition cannot hide in the expected value.
TEST(Decimal, AThousandLineAmountsSumToTheirExactTotal) {
  Decimal sum;
  std::int64_t cents = 0;
  for (int i = 0; i < 1000; ++i) {
    // The remainder is 0 to 99999, so adding 1 keeps the amount above zero: i = 0 gives 0.01 and i
    // = 1 gives 79.20. The largest product, 999 * 7919, still fits an int.
    const std::int64_t c = (i * 7919) % 100000 + 1;  // 0.01 .. 1000.00, irregular
    Dec<11, 2> line(Decimal::scaled(c, 2));
    sum += line;
    cents += c;
  }
  EXPECT_EQ(sum, Decimal::scaled(cents, 2));
  Decimal tenths;
  // Binary floating point has no exact 0.10 and would drift over a thousand additions; the decimal
  // total must be exactly 100.
  for (int i = 0; i < 1000; ++i) tenths += 0.10_dec;
  EXPECT_EQ(tenths, 100);
}

// The largest value of each field width stores and reads back unchanged; one more unit is refused.
TEST(Decimal, LargestValueOfEachFieldWidth) {
  // The field comes in by value as auto, so one body serves every width and the argument's type
  // alone picks the digits tested.
  auto check = [](auto field, const char* largest, const char* unit) {
    SCOPED_TRACE(largest);
    const Decimal v = *Decimal::parse(largest);
    field = v;
    EXPECT_EQ(field.get(), v);
    field = -v;
    EXPECT_EQ(field.get(), -v);
    // The sum itself is valid as a Decimal; the store is what must fail. For (7,2), 99999.99 + .01
    // is 100000.00, one digit more than the five allowed before the point.
    EXPECT_THROW(field = v + *Decimal::parse(unit), ValueTooLarge);
  };
  check(Dec<5, 5>(), ".99999", ".00001");
  check(Dec<5, 4>(), "9.9999", ".0001");
  check(Dec<7, 0>(), "9999999", "1");
  check(Dec<7, 2>(), "99999.99", ".01");
  check(Dec<7, 4>(), "999.9999", ".0001");
  check(Dec<9, 0>(), "999999999", "1");
  check(Dec<9, 2>(), "9999999.99", ".01");
  check(Dec<11, 2>(), "999999999.99", ".01");
  check(Dec<13, 2>(), "99999999999.99", ".01");
  check(Dec<13, 4>(), "999999999.9999", ".0001");
  // half a unit below the next one rounds up past the digits
  EXPECT_THROW(D7_2(99999.995_dec), ValueTooLarge);
  // Guards against rounding in two steps: going through three places would give 99999.995 and then
  // 100000.00, which does not fit. Rounded once, it is 99999.99.
  EXPECT_NO_THROW(D7_2(99999.994999_dec));
}

// Accepted text comes back in its shortest form: 007.500 prints as 7.5, and -0 loses its sign.
TEST(Decimal, ParseAndText) {
  struct Case {
    const char* in;
    const char* str;  // nullptr: refused
  } cases[] = {
      {"12.5", "12.5"}, {"-0.0725", "-0.0725"}, {".08875", "0.08875"}, {"7", "7"}, {"7.", "7"},
      {"007.500", "7.5"}, {"-0", "0"}, {"+3", "3"}, {"0.000000000000000000000000000001", "0.000000000000000000000000000001"},
      {"99999999999999999999999999999999999999", "99999999999999999999999999999999999999"},
      {"", nullptr}, {".", nullptr}, {"-", nullptr}, {"1e5", nullptr}, {"1.2.3", nullptr}, {" 1", nullptr},
      {"1 ", nullptr}, {"0x10", nullptr}, {"1,5", nullptr}, {"nan", nullptr}, {"--1", nullptr},
      {"0.0000000000000000000000000000001", nullptr},  // more decimals than any value carries
      {"999999999999999999999999999999999999999", nullptr},
  };
  for (const Case& c : cases) {
    const std::optional<Decimal> d = Decimal::parse(c.in);
    // ASSERT ends the test on a mismatch, so below this line a parsed value guarantees that c.str
    // is not null.
    ASSERT_EQ(d.has_value(), c.str != nullptr) << c.in;
    if (d) {
      EXPECT_EQ(d->str(), c.str) << c.in;
    }
  }
  // Calling the literal operator by name passes it the raw spelling. Text that parse answers with
  // an empty optional makes the literal throw.
  EXPECT_THROW(operator""_dec("0x10"), std::invalid_argument);
}

TEST(Decimal, RoundingHalfAwayFromZero) {
  struct Case {
    Decimal v;
    int places;
    const char* fixed;
    std::int64_t whole;  // round_to_int
  } cases[] = {
      {92.36875_dec, 2, "92.37", 92},  {-0.5_dec, 2, "-0.50", -1},   {-0.004_dec, 2, "0.00", 0},
      {2.5_dec, 0, "3", 3},            {-2.5_dec, 0, "-3", -3},      {2.49_dec, 1, "2.5", 2},
      {9.995_dec, 2, "10.00", 10},     {0.06255_dec, 4, "0.0626", 0}, {-0.06255_dec, 4, "-0.0626", 0},
      {12, 3, "12.000", 12},           {0, 2, "0.00", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.v.fixed(c.places), c.fixed) << c.v;
    // Compared by value, so trailing zeros in the expected text do not matter: 12.000 equals 12.
    EXPECT_EQ(c.v.rounded(c.places), *Decimal::parse(c.fixed)) << c.v;
    // Rounds the original value, not the result for c.places: 2.49 gives 2, though its one-place
    // form 2.5 would give 3.
    EXPECT_EQ(c.v.round_to_int(), c.whole) << c.v;
  }
  EXPECT_EQ(Decimal::scaled(1250, 2), 12.5_dec);
  EXPECT_EQ(Decimal::scaled(-7, 0), -7);
  // units counts hundredths here and rounds first: 92.36875 becomes 92.37, hence 9237.
  EXPECT_EQ((92.36875_dec).units(2), 9237);
}

TEST(Decimal, DivisionToStatedPlaces) {
  struct Case {
    Decimal a, b;
    int places;
    const char* q;
  } cases[] = {
      {10, 3, 2, "3.33"},      {2, 3, 2, "0.67"},  {-2, 3, 2, "-0.67"},       {2, -3, 2, "-0.67"},
      {1, 8, 2, "0.13"},       {-1, 8, 2, "-0.13"}, {2.96875_dec, 47.5_dec, 4, "0.0625"},
      {7, 0.5_dec, 0, "14"},   {1, 3, 30, "0.333333333333333333333333333333"},
  };
  // str drops trailing zeros, so the quotients are written without padding. 1 / 8 is 0.125, a tie
  // at two places, and goes to 0.13; -1 / 8 mirrors it as -0.13.
  for (const Case& c : cases) EXPECT_EQ(c.a.divided(c.b, c.places).str(), c.q) << c.a << " / " << c.b;
  EXPECT_THROW(Decimal(1).divided(0, 2), std::domain_error);
}

TEST(Decimal, ComparesByValue) {
  const Decimal ordered[] = {-99999999999.99_dec, -1, -0.5_dec, -0.00001_dec, 0, 0.001_dec, 1, 1.1_dec,
                             99999999999.99_dec};
  // Only neighbours are compared, so the array must stay strictly ascending when values are added.
  for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
    EXPECT_LT(ordered[i], ordered[i + 1]) << ordered[i];
    EXPECT_GT(ordered[i + 1], ordered[i]) << ordered[i];
  }
  // Equality ignores how many decimals a value was written with.
  EXPECT_EQ(1.10_dec, 1.1_dec);
  EXPECT_EQ(Decimal::scaled(100, 2), 1);
  EXPECT_NE(0.1_dec, 0.10001_dec);
  // With doubles this difference leaves a tiny nonzero remainder.
  EXPECT_TRUE((0.3_dec - 0.1_dec - 0.2_dec).is_zero());
  EXPECT_EQ((-0.3_dec).sign(), -1);
  // far apart in scale: the one too large to rescale is the larger
  const Decimal huge = *Decimal::parse("10000000000000000000000000000000000000");
  EXPECT_GT(huge, 0.000000000000000000000000000001_dec);
  EXPECT_LT(-huge, -0.000000000000000000000000000001_dec);
}

// Overflow must surface as an exception or an empty result. Lost decimals are treated differently:
// the last product is 5e-31, half a unit in the thirtieth place, and rounds away from zero to
// 1e-30.
TEST(Decimal, BeyondTheMantissaIsAnErrorNotAWrongValue) {
  const Decimal huge = *Decimal::parse("10000000000000000000000000000000000000");
  EXPECT_THROW(huge * 100, std::overflow_error);
  // huge * 9 fits by itself; the total of nineteen times huge does not.
  EXPECT_THROW(huge + huge * 9 + huge * 9, std::overflow_error);
  EXPECT_THROW(huge.round_to_int(), std::overflow_error);
  // Where round_to_int throws for a value too large, units returns an empty optional, so its
  // callers have to test the result.
  EXPECT_EQ(huge.units(0), std::nullopt);
  // decimals beyond thirty are rounded off a product, not an error
  EXPECT_EQ((0.000000000000001_dec * 0.0000000000000005_dec).str(), "0.000000000000000000000000000001");
}

}  // namespace
