/*
 * Converts record fields between stored bytes, numbers and key bytes that compare with memcmp, and
 * turns dates and times of day into counts. The packed decimal functions share one layout: the
 * sign in the top bit of the first byte, then a digit per half-byte. Dates rest on day_number,
 * which from_day_number searches to get back to a calendar date.
 */
#include "store/value.h"

#include <chrono>
#include <algorithm>
#include <ctime>
#include <sys/time.h>

namespace store {

namespace {
std::string no_name(const void*) { return {}; }
FieldNamer g_namer = no_name;

std::string describe(const std::string& field, const Decimal& v) {
  return "VALUE TOO LARGE FOR " + (field.empty() ? std::string("FIELD") : field) + ": " + v.str();
}
}  // namespace

// The message is built before the name is moved away, since the base class is initialised ahead of
// the field.
ValueTooLarge::ValueTooLarge(std::string field_name, const Decimal& value)
    : std::runtime_error(describe(field_name, value)), field(std::move(field_name)) {}

// Null puts the default back, so field_name_at can call the pointer without a test.
void set_field_namer(FieldNamer f) { g_namer = f ? f : no_name; }
std::string field_name_at(const void* p) { return g_namer(p); }

// Digits run from the low half of byte 0 to the end, so 81 23 gives -123. A half-byte above 9
// counts as 9.
std::int64_t packed_scaled(const unsigned char* p, int bytes) {
  std::int64_t v = 0;
  for (int i = 1; i < 2 * bytes; ++i) {
    int nib = (i & 1) ? (p[i / 2] & 0x0F) : (p[i / 2] >> 4);
    v = v * 10 + (nib > 9 ? 9 : nib);
  }
  return (p[0] & 0x80) ? -v : v;
}

Decimal packed_to_decimal(const unsigned char* p, int bytes, int decimals) {
  return Decimal::scaled(packed_scaled(p, bytes), decimals);
}

// Digits are laid down from the last half-byte backwards in a local buffer, and p is written only
// on success, so a false return leaves the field as it was.
bool decimal_to_packed(const Decimal& v, unsigned char* p, int bytes, int digits, int decimals) {
  const std::optional<std::int64_t> units = v.units(decimals);
  if (!units) return false;
  const bool neg = *units < 0;  // a value that rounds to zero stores as zero, never a negative zero
  // Negating in unsigned arithmetic also covers the lowest 64-bit value, whose negation does not
  // fit a signed one.
  std::uint64_t u = neg ? std::uint64_t(0) - std::uint64_t(*units) : std::uint64_t(*units);
  const int nibbles = std::min(digits, 2 * bytes - 1);
  unsigned char out[16] = {};
  for (int pos = 2 * bytes - 1, n = 0; u != 0; --pos, ++n) {
    // With 4 digits in 3 bytes, 12345 fails here when its fifth digit comes up.
    if (n == nibbles) return false;
    const int nib = int(u % 10);
    u /= 10;
    out[pos / 2] |= (pos & 1) ? nib : (nib << 4);
  }
  if (neg) out[0] |= 0x80;
  std::memcpy(p, out, std::size_t(bytes));
  return true;
}

// The sign of n picks the fill: 0 for blank or zero, positive for the highest value, negative for
// the lowest.
void clear_field(FieldType t, unsigned char* p, std::size_t len, int n) {
  switch (t) {
    case FieldType::String:
    case FieldType::Picture:
      std::memset(p, n == 0 ? ' ' : n > 0 ? 0xFF : 0x00, len);
      break;
    case FieldType::Short:
    case FieldType::Long:
      // little-endian: the highest value is 7F in the top byte and FF below, the lowest 80 and 00.
      std::memset(p, n > 0 ? 0xFF : 0x00, len);
      if (n > 0) p[len - 1] = 0x7F;
      if (n < 0) p[len - 1] = 0x80;
      break;
    case FieldType::Decimal: {
      if (n == 0) {
        std::memset(p, 0, len);
      } else {
        std::memset(p, 0x99, len);
        // In three bytes, 09 99 99 reads as 99999 and 89 99 99 as -99999.
        p[0] = n > 0 ? 0x09 : 0x89;
      }
      break;
    }
  }
}

void encode_key_component(FieldType t, const unsigned char* p, std::size_t len, bool upper, unsigned char* out) {
  switch (t) {
    case FieldType::String:
    case FieldType::Picture:
      for (std::size_t i = 0; i < len; ++i) {
        unsigned char c = p[i];
        out[i] = (upper && c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c;
      }
      break;
    case FieldType::Short:
    case FieldType::Long:
      for (std::size_t i = 0; i < len; ++i) out[i] = p[len - 1 - i];
      // Flipping the sign bit puts negatives first: a Short of -1 becomes 7F FF and 0 becomes 80
      // 00.
      out[0] ^= 0x80;
      break;
    case FieldType::Decimal:
      if (p[0] & 0x80) {
        // Inverting makes larger magnitudes sort lower: -123 gives 7E DC and -124 gives 7E DB.
        for (std::size_t i = 0; i < len; ++i) out[i] = static_cast<unsigned char>(~p[i]);
      } else {
        std::memcpy(out, p, len);
        out[0] |= 0x80;
      }
      break;
  }
}

bool component_blank(FieldType t, const unsigned char* p, std::size_t len) {
  if (t == FieldType::String || t == FieldType::Picture)
    return std::all_of(p, p + len, [](unsigned char c) { return c == ' '; });
  if (t == FieldType::Decimal) {
    // zero whatever the sign nibble says
    for (std::size_t i = 0; i < len; ++i)
      if ((i == 0 ? (p[i] & 0x0F) : p[i]) != 0) return false;
    return true;
  }
  return std::all_of(p, p + len, [](unsigned char c) { return c == 0; });
}

// ---- dates ----
namespace {
bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
constexpr int kBefore[13] = {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
int month_days(int y, int m) {
  static constexpr int kDays[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : kDays[m];
}
// Century years after 1800 and before y that are not leap years.
int skipped_centuries(int y) {
  int n = 0;
  for (int c = 1900; c < y; c += 100)
    if (!leap(c)) ++n;
  return n;
}
}  // namespace

bool valid_date(int y, int m, int d) {
  if (y < 100) y += 1900;
  return m >= 1 && m <= 12 && d >= 1 && d <= month_days(y, m) && y >= 1801 && y <= 9999;
}

// The month must be 1 to 12, since it indexes kBefore. 1 January 1801 is day 4.
std::int32_t day_number(int y, int m, int d) {
  if (y < 100) y += 1900;
  // ((y - 1801) * 1461) div 4 counts every fourth year as a leap year; the century years that are not
  // leap years are taken off once the year is past them (for 1801-2099: one less after 1900).
  std::int32_t days = ((y - 1801) * 1461) / 4 + kBefore[m] + d + 3;
  days -= skipped_centuries(y);
  if (m > 2 && leap(y)) ++days;
  return days;
}

Ymd from_day_number(std::int32_t days) {
  if (days < 4) return {1801, 1, 1};
  // This first guess takes 365.25 days a year and the loops correct it: day 36528 gives 1900, then
  // moves on to 1901.
  int y = 1801 + int((std::int64_t(days - 4) * 4) / 1461);
  while (y > 1801 && day_number(y, 1, 1) > days) --y;
  while (day_number(y + 1, 1, 1) <= days) ++y;
  int m = 1;
  while (m < 12 && day_number(y, m + 1, 1) <= days) ++m;
  return {y, m, int(days - day_number(y, m, 1)) + 1};
}

std::int32_t today() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return day_number(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

// Counts hundredths of a second from 1 at midnight, so 23:59:59.99 is 8640000.
std::int32_t time_number(int h, int m, int s, int hundredths) {
  return ((h * 60 + m) * 60 + s) * 100 + hundredths + 1;
}

std::int32_t clock_time() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  std::tm tm{};
  localtime_r(&tv.tv_sec, &tm);
  return time_number(tm.tm_hour, tm.tm_min, tm.tm_sec, int(tv.tv_usec / 10000));
}

}  // namespace store
