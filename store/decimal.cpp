/*
 * Does exact decimal arithmetic on 128-bit mantissas. The operators bring their operands to a
 * common scale with the checked helpers, then hand the raw result to the private constructor,
 * which limits the scale and strips trailing zeros. Equality and ordering depend on that canonical
 * form. Rounding is done by div_round, reached directly or through scale_down, so ties go away
 * from zero. Overflow throws, while parse and units report unusable input as nullopt.
 */
#include "store/decimal.h"

#include <algorithm>
#include <limits>
#include <ostream>
#include <stdexcept>

namespace store {

namespace {
using M = Decimal::Mantissa;
__extension__ typedef unsigned __int128 U;

constexpr int kMaxDigits = 38;  // every 38-digit mantissa fits 128 bits (2^127 is about 1.7e38)

// n must be 0 to 38: 10^39 no longer fits, and the multiplication here is unchecked, so callers
// test n first.
constexpr M pow10(int n) {
  M p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  return p;
}

[[noreturn]] void overflow() { throw std::overflow_error("number too large"); }

M mul(M a, M b) {
  M r;
  if (__builtin_mul_overflow(a, b, &r)) overflow();
  return r;
}
M add(M a, M b) {
  M r;
  if (__builtin_add_overflow(a, b, &r)) overflow();
  return r;
}

// m * 10^n, checked.
M scale_up(M m, int n) {
  // Zero is let through at any n, since it needs no digits; another mantissa would overflow at 39
  // or more.
  if (n > kMaxDigits) {
    if (m == 0) return 0;
    overflow();
  }
  return mul(m, pow10(n));
}

// num / den rounded half away from zero; den != 0.
M div_round(M num, M den) {
  M q = num / den, r = num % den;
  if (r != 0) {
    // Adding 1 before negating keeps the lowest 128-bit value from overflowing. Comparing ar with
    // ad - ar avoids doubling ar. The direction comes from the operands because q may be 0: -1 / 2
    // gives q = 0, r = -1 and rounds to -1.
    U ar = r < 0 ? U(-(r + 1)) + 1 : U(r);
    U ad = den < 0 ? U(-(den + 1)) + 1 : U(den);
    if (ar >= ad - ar) q += ((num < 0) != (den < 0)) ? -1 : 1;
  }
  return q;
}

// m / 10^n rounded half away from zero.
M scale_down(M m, int n) {
  if (n <= 0) return m;
  if (n > kMaxDigits) return 0;  // |m| < 10^39 / 2, so the quotient rounds to zero
  return div_round(m, pow10(n));
}

std::string digits_of(M m) {  // |m| as decimal digits
  U u = m < 0 ? U(-(m + 1)) + 1 : U(m);
  std::string s;
  do {
    s += char('0' + int(u % 10));
    u /= 10;
  } while (u != 0);
  std::reverse(s.begin(), s.end());
  return s;
}

// Text of m / 10^scale with exactly `scale` decimals.
std::string text_of(M m, int scale) {
  std::string d = digits_of(m);
  // Pads so that a digit stands before the point: m = -5 at scale 2 goes "5", "005", "0.05",
  // "-0.05".
  if (int(d.size()) <= scale) d.insert(0, std::size_t(scale + 1 - int(d.size())), '0');
  if (scale > 0) d.insert(d.size() - std::size_t(scale), 1, '.');
  if (m < 0) d.insert(0, 1, '-');
  return d;
}
}  // namespace

Decimal::Decimal(Mantissa m, int scale) : m_(m), scale_(scale) {
  if (m_ == -(std::numeric_limits<M>::max)() - 1) overflow();  // keeps negation always defined
  if (scale_ > kMaxScale) {
    m_ = scale_down(m_, scale_ - kMaxScale);
    scale_ = kMaxScale;
  }
  // Runs after the rounding above, which can itself leave trailing zeros. 1250 at scale 2 becomes
  // 125 at scale 1.
  while (scale_ > 0 && m_ % 10 == 0) {
    m_ /= 10;
    --scale_;
  }
  if (m_ == 0) scale_ = 0;
}

Decimal Decimal::scaled(std::int64_t units, int places) {
  if (places < 0 || places > kMaxScale) throw std::invalid_argument("Decimal::scaled: places out of range");
  return Decimal(M(units), places);
}

std::optional<Decimal> Decimal::parse(std::string_view t) {
  bool neg = false;
  if (!t.empty() && (t.front() == '-' || t.front() == '+')) {
    neg = t.front() == '-';
    t.remove_prefix(1);
  }
  M m = 0;
  int scale = 0, significant = 0, digits = 0;
  bool point = false;
  for (char c : t) {
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (c < '0' || c > '9') return std::nullopt;
    ++digits;
    if (point) ++scale;
    // Leading zeros do not count: ".08875" has scale 5 but 4 significant digits. The limit is
    // tested before m grows, so m * 10 cannot overflow.
    if (significant > 0 || c != '0') ++significant;
    if (significant > kMaxDigits || scale > kMaxScale) return std::nullopt;
    m = m * 10 + (c - '0');
  }
  if (digits == 0) return std::nullopt;
  return Decimal(neg ? -m : m, scale);
}

Decimal& Decimal::operator+=(const Decimal& o) { return *this = *this + o; }
Decimal& Decimal::operator-=(const Decimal& o) { return *this = *this - o; }
Decimal& Decimal::operator*=(const Decimal& o) { return *this = *this * o; }

// 12.5 + 0.0725 is 125000 + 725 at scale 4, giving 12.5725.
Decimal operator+(const Decimal& a, const Decimal& b) {
  const int s = std::max(a.scale_, b.scale_);
  return Decimal(add(scale_up(a.m_, s - a.scale_), scale_up(b.m_, s - b.scale_)), s);
}

Decimal operator-(const Decimal& a, const Decimal& b) { return a + -b; }

// The full product must fit 128 bits before the constructor rounds it.
Decimal operator*(const Decimal& a, const Decimal& b) { return Decimal(mul(a.m_, b.m_), a.scale_ + b.scale_); }

Decimal operator-(const Decimal& a) {
  Decimal r = a;
  r.m_ = -r.m_;  // |m| < 2^127 always: every mantissa comes from checked arithmetic or 38 digits
  return r;
}

bool operator==(const Decimal& a, const Decimal& b) { return a.m_ == b.m_ && a.scale_ == b.scale_; }

std::strong_ordering operator<=>(const Decimal& a, const Decimal& b) {
  // Settling the signs first lets a failed scale-up below be decided by the sign alone.
  if (a.sign() != b.sign()) return a.sign() <=> b.sign();
  if (a.scale_ == b.scale_) return a.m_ <=> b.m_;
  // Same sign: compare at the larger scale; a mantissa too large to scale up is the larger in size.
  const bool a_up = a.scale_ < b.scale_;
  const Decimal& lo = a_up ? a : b;  // the one with fewer decimals
  const Decimal& hi = a_up ? b : a;
  const int n = hi.scale_ - lo.scale_;
  M scaled;
  std::strong_ordering lo_vs_hi = std::strong_ordering::equal;
  if (n > kMaxDigits || __builtin_mul_overflow(lo.m_, pow10(n), &scaled))
    lo_vs_hi = lo.m_ > 0 ? std::strong_ordering::greater : std::strong_ordering::less;
  else
    lo_vs_hi = scaled <=> hi.m_;
  if (a_up) return lo_vs_hi;
  // Operands were swapped, so the result is reversed: for 1.5 against 2, 20 <=> 15 is greater and
  // becomes less.
  return 0 <=> lo_vs_hi;
}

Decimal Decimal::divided(const Decimal& by, int places) const {
  if (by.m_ == 0) throw std::domain_error("division by zero");
  if (places < 0 || places > kMaxScale) throw std::invalid_argument("Decimal::divided: places out of range");
  // (m / 10^s) / (bm / 10^bs) * 10^places = m * 10^(bs + places - s) / bm
  const int e = by.scale_ + places - scale_;
  // Scaling one side first leaves a single rounding. 1 / 3 at 2 places is 100 / 3 = 33, or 0.33;
  // 1.2345 / 2 has e = -2, so 12345 / 200 gives 62, or 0.62.
  if (e >= 0) return Decimal(div_round(scale_up(m_, e), by.m_), places);
  return Decimal(div_round(m_, scale_up(by.m_, -e)), places);
}

Decimal Decimal::rounded(int places) const {
  if (places < 0) throw std::invalid_argument("Decimal::rounded: negative places");
  if (scale_ <= places) return *this;
  return Decimal(scale_down(m_, scale_ - places), places);
}

std::string Decimal::str() const { return text_of(m_, scale_); }

std::string Decimal::fixed(int places) const {
  const Decimal r = rounded(places);
  // Restores the zeros that normalising dropped: 0.5 at 2 places goes from 5 to 50.
  return text_of(scale_up(r.m_, places - r.scale_), places);
}

std::int64_t Decimal::round_to_int() const {
  const M r = scale_down(m_, scale_);
  if (r < INT64_MIN || r > INT64_MAX) overflow();
  return std::int64_t(r);
}

std::optional<std::int64_t> Decimal::units(int places) const {
  if (places < 0) return std::nullopt;
  const Decimal r = rounded(places);
  M u;
  // The first test keeps pow10 in range, so more than 38 missing places gives nullopt even for
  // zero.
  if (places - r.scale_ > kMaxDigits || __builtin_mul_overflow(r.m_, pow10(places - r.scale_), &u))
    return std::nullopt;
  if (u < INT64_MIN || u > INT64_MAX) return std::nullopt;
  return std::int64_t(u);
}

std::ostream& operator<<(std::ostream& os, const Decimal& d) { return os << d.str(); }

inline namespace literals {
// A minus sign is not part of the literal; it is applied afterwards by the unary operator.
Decimal operator""_dec(const char* text) {
  const std::optional<Decimal> d = Decimal::parse(text);
  if (!d) throw std::invalid_argument(std::string("not a decimal literal: ") + text);
  return *d;
}
}  // namespace literals

}  // namespace store
