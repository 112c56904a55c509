#pragma once
// A field's variable: record fields (Str, Dec, Short, Long) or plain screen-only variables
// (std::string, store::Decimal, int). The binding reads the variable as a Value and stores one back; a store that
// does not fit the variable (a number too large for its DECIMAL, a text longer than its STRING) is refused.
#include <climits>
#include <functional>
#include <string>

#include "store/value.h"
#include "ui/picture.h"

namespace ui {

class Binding {
 public:
  Binding() = default;
  template <std::size_t N>
  Binding(store::Str<N>& s)  // NOLINT: any variable binds implicitly
      : get_([&s] { return Value{s.str()}; }), set_([&s](const Value& v) {
          std::string t = to_text(v);
          std::size_t n = t.find_last_not_of(' ');
          if (n != std::string::npos && n + 1 > N) return false;
          s = t;
          return true;
        }), address_(&s) {}
  template <int D, int P>
  Binding(store::Dec<D, P>& d)  // NOLINT
      : get_([&d] { return Value{d.get()}; }), set_([&d](const Value& v) {
          try {
            d = to_number(v);
          } catch (const store::ValueTooLarge&) {
            return false;
          }
          return true;
        }), numeric_(true), decimals_(P), address_(&d) {}
  Binding(store::Short& x) : Binding(x, SHRT_MIN, SHRT_MAX) {}  // NOLINT
  Binding(store::Long& x) : Binding(x, INT_MIN, INT_MAX) {}     // NOLINT
  Binding(int& x)                                                // NOLINT
      : get_([&x] { return Value{store::Decimal(x)}; }), set_([&x](const Value& v) {
          const store::Decimal d = to_number(v).rounded(0);
          if (d < INT_MIN || d > INT_MAX) return false;
          x = int(d.round_to_int());
          return true;
        }), numeric_(true), decimals_(0) {}
  // A screen-only number keeps the exact value; its picture rounds what it shows.
  Binding(store::Decimal& x)  // NOLINT
      : get_([&x] { return Value{x}; }), set_([&x](const Value& v) {
          x = to_number(v);
          return true;
        }), numeric_(true) {}
  Binding(std::string& x)  // NOLINT
      : get_([&x] { return Value{x}; }), set_([&x](const Value& v) {
          x = to_text(v);
          return true;
        }) {}

  explicit operator bool() const { return bool(get_); }
  bool numeric() const { return numeric_; }
  // The decimals the variable keeps (a DECIMAL field's, 0 for whole numbers); -1 when it keeps any.
  int decimals() const { return decimals_; }
  // The record field bound (a Str, Dec, Short or Long), to find its field descriptor; null for a
  // screen-only variable.
  const void* address() const { return address_; }
  Value get() const { return get_ ? get_() : Value{std::string()}; }
  bool set(const Value& v) const { return set_ ? set_(v) : true; }

 private:
  template <typename T>
  Binding(T& x, long long lo, long long hi)
      : get_([&x] { return Value{store::as_decimal(x)}; }), set_([&x, lo, hi](const Value& v) {
          const store::Decimal d = to_number(v).rounded(0);
          if (d < lo || d > hi) return false;
          x = static_cast<decltype(x.get())>(d.round_to_int());
          return true;
        }), numeric_(true), decimals_(0), address_(&x) {}

  std::function<Value()> get_;
  std::function<bool(const Value&)> set_;
  bool numeric_ = false;
  int decimals_ = -1;
  const void* address_ = nullptr;
};

}  // namespace ui
