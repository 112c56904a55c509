#pragma once
// Decimal: the one number type for money, quantities and rates.
//
// A value is a signed 128-bit integer mantissa m and a scale s, standing for m / 10^s exactly. The form is
// kept canonical: no trailing zero digits in the mantissa while s > 0, and zero has s = 0, so equal values
// have equal representations. The scale never exceeds kMaxScale (30 decimals).
//
// Addition, subtraction and multiplication are exact: no stored or typed value comes near the limits (the
// widest DECIMAL field holds 13 digits; a mantissa holds 38). A product that would need more than kMaxScale
// decimals is rounded half away from zero to kMaxScale; a result whose mantissa does not fit 128 bits
// throws std::overflow_error. Division is only ever done to a stated number of places (divided()).
// Nothing here goes through binary floating point.
#include <compare>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace store {

class Decimal {
 public:
  __extension__ typedef __int128 Mantissa;
  static constexpr int kMaxScale = 30;

  Decimal() = default;
  Decimal(int v) : m_(v) {}        // NOLINT: whole numbers convert implicitly and exactly
  Decimal(long v) : m_(v) {}       // NOLINT
  Decimal(long long v) : m_(v) {}  // NOLINT

  // units / 10^places, e.g. scaled(1250, 2) == 12.50; places from 0 to kMaxScale.
  static Decimal scaled(std::int64_t units, int places);
  // Plain decimal text: an optional sign, digits with at most one point ("12.5", "-0.0725", ".08875", "7",
  // "3."). nullopt for anything else (blanks, exponents, a lone point) and for more than 38 significant
  // digits or more than kMaxScale decimals.
  static std::optional<Decimal> parse(std::string_view text);

  Decimal& operator+=(const Decimal& o);
  Decimal& operator-=(const Decimal& o);
  Decimal& operator*=(const Decimal& o);

  // The quotient rounded half away from zero to `places` decimals; throws std::domain_error when `by` is 0.
  Decimal divided(const Decimal& by, int places) const;
  // Rounded half away from zero to `places` decimals (a value with fewer decimals is unchanged).
  Decimal rounded(int places) const;

  int sign() const { return m_ < 0 ? -1 : m_ > 0 ? 1 : 0; }
  bool is_zero() const { return m_ == 0; }
  // The number of decimals the exact value has (0 for whole numbers).
  int scale() const { return scale_; }

  // Plain text, no exponent, no trailing zeros: "-12.5", "92.36875", "0".
  std::string str() const;
  // Rounded half away from zero to exactly `places` decimals: "92.37", "-0.50", "0.00".
  std::string fixed(int places) const;
  // Rounded half away from zero to a whole number; throws std::overflow_error beyond 64 bits.
  std::int64_t round_to_int() const;
  // The value rounded to `places` decimals, times 10^places (12.345 at 2 places gives 1235); nullopt when
  // that does not fit 64 bits.
  std::optional<std::int64_t> units(int places) const;

  friend Decimal operator+(const Decimal& a, const Decimal& b);
  friend Decimal operator-(const Decimal& a, const Decimal& b);
  friend Decimal operator*(const Decimal& a, const Decimal& b);
  friend Decimal operator-(const Decimal& a);
  friend bool operator==(const Decimal& a, const Decimal& b);
  friend std::strong_ordering operator<=>(const Decimal& a, const Decimal& b);

 private:
  Decimal(Mantissa m, int scale);  // normalises
  Mantissa m_ = 0;
  int scale_ = 0;
};

// Namespace-scope (not hidden friends), so that a field that converts to Decimal takes part through ADL.
Decimal operator+(const Decimal& a, const Decimal& b);
Decimal operator-(const Decimal& a, const Decimal& b);
Decimal operator*(const Decimal& a, const Decimal& b);
Decimal operator-(const Decimal& a);
bool operator==(const Decimal& a, const Decimal& b);
std::strong_ordering operator<=>(const Decimal& a, const Decimal& b);

// Writes str(), for diagnostics.
std::ostream& operator<<(std::ostream& os, const Decimal& d);

// Decimal literals read from their source text, never through a double: 1.1150_dec, -0.0725_dec.
inline namespace literals {
Decimal operator""_dec(const char* text);  // throws std::invalid_argument for 0x10_dec or 1e5_dec
}  // namespace literals

}  // namespace store
