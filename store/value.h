#pragma once
// Field value types: each is a thin view over its on-disk bytes, so a record struct made of them is the
// record image byte for byte (alignment 1, no padding).
//
//   Str<N>      STRING(N): N bytes of text, blank-padded, no terminator (also picture STRINGs)
//   Short       SHORT: 2-byte signed, little-endian
//   Long        LONG: 4-byte signed, little-endian
//   Date        LONG holding a day number (below): 0 for no date, never negative
//   Dec<D, P>   DECIMAL(D,P): D/2+1 bytes of packed decimal, most significant first; the first nibble is the
//               sign (0 positive, 8 negative), then the digits, one per nibble, P of them decimals.
//
// Money is computed exactly in Decimal (store/decimal.h); a value is rounded only when it is stored into a
// Dec, half away from zero to the field's decimals. A value too large for the digits is never stored
// truncated: the store throws ValueTooLarge, naming the field when it can. A Short or Long enters a
// computation through as_decimal().
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

#include "store/decimal.h"

namespace store {

// Raised when a value does not fit a DECIMAL field. `field` is the field's name ("CUS:OWES_US") when the
// value was stored into a known record buffer.
struct ValueTooLarge : std::runtime_error {
  std::string field;
  ValueTooLarge(std::string field_name, const Decimal& value);
};

// Finds the dictionary name of the field whose bytes start at `p`; empty when p lies in no record buffer.
// Set by the data dictionary; value.cpp holds a stand-in that knows nothing.
using FieldNamer = std::string (*)(const void* p);
void set_field_namer(FieldNamer f);
std::string field_name_at(const void* p);

template <std::size_t N>
struct Str {
  static constexpr std::size_t size = N;
  char b[N];

  Str() { std::memset(b, ' ', N); }
  Str(std::string_view s) { assign(s); }  // NOLINT: a text converts to a field implicitly
  Str& operator=(std::string_view s) {
    assign(s);
    return *this;
  }
  void assign(std::string_view s) {
    std::size_t n = std::min(N, s.size());
    std::memcpy(b, s.data(), n);
    std::memset(b + n, ' ', N - n);
  }
  std::string_view view() const { return {b, N}; }
  std::string str() const { return std::string(b, N); }
  // The text without trailing blanks.
  std::string trimmed() const {
    std::size_t n = N;
    while (n > 0 && b[n - 1] == ' ') --n;
    return std::string(b, n);
  }
  bool blank() const {
    return std::all_of(b, b + N, [](char c) { return c == ' '; });
  }
  bool operator==(std::string_view s) const { return view() == Str(s).view(); }
  friend bool operator==(const Str& a, const Str& c) { return std::memcmp(a.b, c.b, N) == 0; }
};

template <typename T, std::size_t Bytes>
struct LeInt {
  unsigned char b[Bytes];
  LeInt() { std::memset(b, 0, Bytes); }
  LeInt(T v) { set(v); }  // NOLINT
  LeInt& operator=(T v) {
    set(v);
    return *this;
  }
  operator T() const { return get(); }  // NOLINT
  T get() const {
    std::uint64_t u = 0;
    for (std::size_t i = 0; i < Bytes; ++i) u |= std::uint64_t(b[i]) << (8 * i);
    return static_cast<T>(u);
  }
  void set(T v) {
    auto u = static_cast<std::uint64_t>(static_cast<std::int64_t>(v));
    for (std::size_t i = 0; i < Bytes; ++i) b[i] = static_cast<unsigned char>(u >> (8 * i));
  }
};
using Short = LeInt<std::int16_t, 2>;
using Long = LeInt<std::int32_t, 4>;
// A LONG that holds a day number: a date field. Stored and used as any LONG; the declaration knows it is a date.
struct Date : Long {
  using Long::LeInt;
  using Long::operator=;
};

// A SHORT or LONG field as a Decimal, for computing with money and quantities.
template <typename T, std::size_t Bytes>
Decimal as_decimal(const LeInt<T, Bytes>& x) {
  return Decimal(static_cast<long long>(x.get()));
}

// Packed-decimal helpers shared by every Dec<D, P>; `bytes` is D/2+1.
Decimal packed_to_decimal(const unsigned char* p, int bytes, int decimals);
// Encodes v rounded half away from zero to `decimals`; returns false (and leaves p alone) when the rounded
// value needs more than `digits` digits.
bool decimal_to_packed(const Decimal& v, unsigned char* p, int bytes, int digits, int decimals);
// The value of a packed field times 10^decimals, e.g. -1250 for -12.50 in (11,2).
std::int64_t packed_scaled(const unsigned char* p, int bytes);

template <int D, int P>
struct Dec {
  static_assert(D >= 1 && D <= 18 && P >= 0 && P <= D);
  static constexpr int digits = D;
  static constexpr int decimals = P;
  static constexpr std::size_t size = D / 2 + 1;
  unsigned char b[size];

  Dec() { std::memset(b, 0, size); }
  // Explicit, so that comparing a field with a Decimal compares values and never stores one.
  explicit Dec(const Decimal& v) { set(v); }
  Dec& operator=(const Decimal& v) {
    set(v);
    return *this;
  }
  operator Decimal() const { return get(); }  // NOLINT: a field takes part in any computation
  Decimal get() const { return packed_to_decimal(b, int(size), P); }
  // The value times 10^P as an exact integer.
  std::int64_t scaled() const { return packed_scaled(b, int(size)); }
  // Rounds half away from zero to P decimals, once.
  void set(const Decimal& v) {
    if (!decimal_to_packed(v, b, int(size), D, P)) throw ValueTooLarge(field_name_at(this), v);
  }
  friend bool operator==(const Dec& a, const Dec& c) { return std::memcmp(a.b, c.b, size) == 0; }
};

// Field type codes as stored in the field and key descriptors.
enum class FieldType : std::uint8_t { Long = 1, String = 3, Picture = 4, Short = 6, Decimal = 8 };

// CLEAR_RECORD of one field's bytes: n = 0 blanks text and zeroes numbers, n = 1 gives the highest value
// and n = -1 the lowest, in the order of the key encoding below.
void clear_field(FieldType t, unsigned char* p, std::size_t len, int n);

// Appends the key value of one component to `out` so that memcmp of key values gives the field order:
// text as stored (upper-cased when `upper`), SHORT/LONG big-endian with the sign bit inverted, DECIMAL with
// every byte inverted when negative, otherwise with the top bit of the first byte set.
void encode_key_component(FieldType t, const unsigned char* p, std::size_t len, bool upper, unsigned char* out);
// True when the component counts as blank for the blank-key rule (text all blanks, number zero).
bool component_blank(FieldType t, const unsigned char* p, std::size_t len);

// ---- Dates and times ----
// A day number counts days from 28 December 1800 (day 4 is 1 January 1801). Years below 100 are 1900 + y.
std::int32_t day_number(int year, int month, int day);
struct Ymd {
  int year, month, day;
};
Ymd from_day_number(std::int32_t days);
bool valid_date(int year, int month, int day);
std::int32_t today();
// Hundredths of a second since midnight, plus 1.
std::int32_t time_number(int h, int m, int s, int hundredths);
std::int32_t clock_time();

}  // namespace store
