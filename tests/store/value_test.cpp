// Value encodings, rounding, the calendar and the key order of cleared values.
#include <chrono>
#include <cstring>
#include <gtest/gtest.h>

#include "store/dict.h"
#include "store/value.h"

using namespace store;

namespace {
using D5_5 = Dec<5, 5>;
using D7_0 = Dec<7, 0>;
using D7_2 = Dec<7, 2>;
using D7_4 = Dec<7, 4>;
using D9_0 = Dec<9, 0>;
using D11_2 = Dec<11, 2>;
using D13_2 = Dec<13, 2>;
using D13_4 = Dec<13, 4>;

// Dumps the stored bytes `v.b` in memory order, two upper-case digits each, so the expected
// strings below pin the layout in the file as well as the value. The template reads `v.b`
// directly, so it takes only types that expose their bytes as an array under that name.
template <typename T>
std::string hex(const T& v) {
  std::string s;
  char b[4];
  for (std::size_t i = 0; i < sizeof v.b; ++i) {
    std::snprintf(b, sizeof b, "%02X", v.b[i]);
    s += b;
  }
  return s;
}
}  // namespace

// The first half-byte is the sign, 0 for plus and 8 for minus, and each later half-byte is one
// digit with the decimal point implied by the type. -12.50 as `Dec<11, 2>` is therefore 8 followed
// by 00000001250, six bytes in all.
TEST(Value, PackedDecimalEncodings) {
  EXPECT_EQ(hex(D7_4{0.0625_dec}), "00000625");
  EXPECT_EQ(hex(D11_2{-12.50_dec}), "800000001250");
  EXPECT_EQ(hex(D9_0{123456789}), "0123456789");
  EXPECT_EQ(hex(D5_5{0.05_dec}), "005000");
  EXPECT_EQ(hex(D7_0{-0.4_dec}), "00000000");  // never a negative zero
  EXPECT_EQ(D11_2{-12.5_dec}.get(), -12.5_dec);
  EXPECT_EQ(D13_4{1234.5678_dec}.scaled(), 12345678);
}

// `scaled()` gives the value as an integer count of its last decimal place, so 2.96875 with two
// places is 297. 1.005 and 2.675 are ties only in decimal: a binary double holds each slightly low
// and would round it down to 100 and 267.
TEST(Value, RoundingIsHalfAwayFromZeroOnTheDecimalValue) {
  struct Case {
    Decimal in;
    std::int64_t cents;
  } cases[] = {{2.96875_dec, 297}, {1.005_dec, 101}, {2.675_dec, 268}, {-0.005_dec, -1}, {0.004999_dec, 0},
               {-2.675_dec, -268}, {0.1_dec + 0.2_dec, 30}, {999999999.994_dec, 99999999999},
               {0.000000001_dec, 0}, {-0.0049_dec, 0}};
  for (auto c : cases) EXPECT_EQ(D13_2{c.in}.scaled(), c.cents) << c.in.str();
  EXPECT_EQ(D7_4{0.06255_dec}.scaled(), 626);
}

TEST(Value, TooLargeIsRefusedNamingTheField) {
  EXPECT_THROW(D7_2{100000.0_dec}, ValueTooLarge);
  EXPECT_THROW(D7_2{99999.995_dec}, ValueTooLarge);  // rounds up past the digits
  EXPECT_NO_THROW(D7_2{99999.994_dec});
  CUS::OWES_US = 5;
  try {
    CUS::OWES_US = Decimal(1000000000000LL);
    FAIL();
  } catch (const ValueTooLarge& e) {
    EXPECT_EQ(e.field, "CUS:OWES_US");
    EXPECT_NE(std::string(e.what()).find("CUS:OWES_US"), std::string::npos);
  }
  EXPECT_EQ(CUS::OWES_US.get(), 5);  // left unchanged
}

TEST(Value, StringsAreCutOrPadded) {
  Str<6> s("ABCDEFGH");
  EXPECT_EQ(s.view(), "ABCDEF");
  s = "AB";
  EXPECT_EQ(s.view(), "AB    ");
  EXPECT_EQ(s.trimmed(), "AB");
  EXPECT_TRUE(s == "AB");
  Long l = -5;
  // Longs are stored low byte first in two's complement: -5 is FB FF FF FF.
  EXPECT_EQ(l.b[0], 0xFB);
  EXPECT_EQ(std::int32_t(l), -5);
}

TEST(Calendar, MatchesAnIndependentCalendarFrom1801To2099) {
  using namespace std::chrono;
  // Day 0 is 28 December 1800, which makes 1 January 1801 day 4.
  const sys_days epoch = sys_days(year{1800} / December / 28);
  for (sys_days d = sys_days(year{1801} / January / 1); d <= sys_days(year{2099} / December / 31); d += days{1}) {
    year_month_day ymd(d);
    int y = int(ymd.year()), m = int(unsigned(ymd.month())), dd = int(unsigned(ymd.day()));
    std::int32_t n = day_number(y, m, dd);
    ASSERT_EQ(n, (d - epoch).count()) << y << "-" << m << "-" << dd;
    Ymd back = from_day_number(n);
    ASSERT_EQ(back.year * 10000 + back.month * 100 + back.day, y * 10000 + m * 100 + dd);
  }
  EXPECT_EQ(day_number(1801, 1, 1), 4);
  // A two-digit year is accepted, 99 being taken as 1999.
  EXPECT_EQ(day_number(99, 12, 31), day_number(1999, 12, 31));
  EXPECT_FALSE(valid_date(1900, 2, 29));
  EXPECT_TRUE(valid_date(2000, 2, 29));
  EXPECT_FALSE(valid_date(2013, 13, 1));
  // Times count hundredths of a second from 1 at midnight, so the last one of the day is 24 * 3600
  // * 100 = 8640000.
  EXPECT_EQ(time_number(0, 0, 0, 0), 1);
  EXPECT_EQ(time_number(23, 59, 59, 99), 8640000);
}

TEST(KeyOrder, EncodedValuesSortAsTheFieldsAndClearedBuffersBoundThem) {
  // Encoded keys are compared as plain bytes, which `std::string` does unsigned. The stored bytes
  // would not sort correctly as they stand: the sign half-byte 8 puts negative decimals above
  // positive ones, and longs begin with their low byte.
  auto enc = [](FieldType t, const void* p, std::size_t n) {
    std::string out(n, '\0');
    encode_key_component(t, static_cast<const unsigned char*>(p), n, false, reinterpret_cast<unsigned char*>(out.data()));
    return out;
  };
  const Decimal decs[] = {-99999.99_dec, -12.5_dec, -0.01_dec, 0, 0.01_dec, 12.5_dec, 99999.99_dec};
  // Comparing neighbours is enough, as the list ascends.
  for (std::size_t i = 0; i + 1 < std::size(decs); ++i) {
    D7_2 a(decs[i]), b(decs[i + 1]);
    EXPECT_LT(enc(FieldType::Decimal, a.b, 4), enc(FieldType::Decimal, b.b, 4)) << decs[i].str();
  }
  std::int32_t longs[] = {INT32_MIN, -70000, -1, 0, 1, 70000, INT32_MAX};
  for (std::size_t i = 0; i + 1 < std::size(longs); ++i) {
    Long a(longs[i]), b(longs[i + 1]);
    EXPECT_LT(enc(FieldType::Long, a.b, 4), enc(FieldType::Long, b.b, 4)) << longs[i];
  }
  // CLEAR_RECORD high sorts after, low before, every real value of each type
  unsigned char hi[8], lo[8];
  clear_field(FieldType::Decimal, hi, 4, 1);
  clear_field(FieldType::Decimal, lo, 4, -1);
  D7_2 big(99999.99_dec), small(-99999.99_dec);
  // Equality is allowed here because a real value may itself be the largest the field can hold.
  EXPECT_GE(enc(FieldType::Decimal, hi, 4), enc(FieldType::Decimal, big.b, 4));
  EXPECT_LE(enc(FieldType::Decimal, lo, 4), enc(FieldType::Decimal, small.b, 4));
  clear_field(FieldType::Short, hi, 2, 1);
  clear_field(FieldType::Short, lo, 2, -1);
  EXPECT_EQ(std::int16_t(hi[0] | (hi[1] << 8)), INT16_MAX);
  EXPECT_EQ(std::int16_t(lo[0] | (lo[1] << 8)), INT16_MIN);
  clear_field(FieldType::String, hi, 3, 1);
  clear_field(FieldType::String, lo, 3, -1);
  EXPECT_GT(enc(FieldType::String, hi, 3), std::string("zzz"));
  EXPECT_LT(enc(FieldType::String, lo, 3), std::string("   "));
}
