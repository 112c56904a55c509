#include "store/value.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <ctime>
#include <sys/time.h>

namespace store {

namespace {
std::string no_name(const void*) { return {}; }
FieldNamer g_namer = no_name;

std::string describe(const std::string& field, double v) {
  char num[64];
  std::snprintf(num, sizeof num, "%.10g", v);
  return "VALUE TOO LARGE FOR " + (field.empty() ? std::string("FIELD") : field) + ": " + num;
}
}  // namespace

ValueTooLarge::ValueTooLarge(std::string field_name, double value)
    : std::runtime_error(describe(field_name, value)), field(std::move(field_name)) {}

void set_field_namer(FieldNamer f) { g_namer = f ? f : no_name; }
std::string field_name_at(const void* p) { return g_namer(p); }

std::int64_t packed_scaled(const unsigned char* p, int bytes) {
  std::int64_t v = 0;
  for (int i = 1; i < 2 * bytes; ++i) {
    int nib = (i & 1) ? (p[i / 2] & 0x0F) : (p[i / 2] >> 4);
    v = v * 10 + (nib > 9 ? 9 : nib);
  }
  return (p[0] & 0x80) ? -v : v;
}

double packed_to_double(const unsigned char* p, int bytes, int decimals) {
  static constexpr double kPow[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10,
                                    1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};
  return double(packed_scaled(p, bytes)) / kPow[decimals];
}

bool double_to_packed(double v, unsigned char* p, int bytes, int digits, int decimals) {
  if (!std::isfinite(v)) return false;
  // The shortest text that reads back as v is the decimal value the double stands for.
  char buf[400];
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  if (res.ec != std::errc()) return false;
  std::string_view s(buf, res.ptr - buf);
  bool neg = false;
  if (!s.empty() && s.front() == '-') {
    neg = true;
    s.remove_prefix(1);
  }
  std::string_view ip = s, fp;
  if (auto dot = s.find('.'); dot != std::string_view::npos) {
    ip = s.substr(0, dot);
    fp = s.substr(dot + 1);
  }
  // The value scaled by 10^decimals, as decimal digits, then rounded half away from zero.
  std::string d(ip);
  for (int i = 0; i < decimals; ++i) d += i < int(fp.size()) ? fp[i] : '0';
  bool round_up = int(fp.size()) > decimals && fp[decimals] >= '5';
  if (round_up) {
    int i = int(d.size()) - 1;
    while (i >= 0 && d[i] == '9') d[i--] = '0';
    if (i >= 0)
      ++d[i];
    else
      d.insert(d.begin(), '1');
  }
  auto first = d.find_first_not_of('0');
  d = first == std::string::npos ? std::string() : d.substr(first);
  int nibbles = 2 * bytes - 1;
  if (int(d.size()) > digits || int(d.size()) > nibbles) return false;
  if (d.empty()) neg = false;  // never store a negative zero
  unsigned char out[16] = {};
  int pos = 2 * bytes - int(d.size());
  for (char c : d) {
    int nib = c - '0';
    out[pos / 2] |= (pos & 1) ? nib : (nib << 4);
    ++pos;
  }
  if (neg) out[0] |= 0x80;
  std::memcpy(p, out, bytes);
  return true;
}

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
      out[0] ^= 0x80;
      break;
    case FieldType::Decimal:
      if (p[0] & 0x80) {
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
