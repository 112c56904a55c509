#pragma once
// Report field bindings the receivables reports share: record fields as their value, texts centred in a
// width, the page number and a date.
#include <cstdint>
#include <string>
#include <string_view>

#include "output/report.h"
#include "store/decimal.h"
#include "store/value.h"

namespace tamarind::receivables {

template <std::size_t N>
reports::Binding text_of(const store::Str<N>& f) {
  return [&f] { return reports::FieldValue{f.str()}; };
}
template <int D, int P>
reports::Binding number_of(const store::Dec<D, P>& f) {
  return [&f] { return reports::FieldValue{f.get()}; };
}
inline reports::Binding number_of(const store::Decimal& d) {
  return [&d] { return reports::FieldValue{d}; };
}
inline reports::Binding day_of(const store::Long& f) {
  return [&f] { return reports::FieldValue{static_cast<long long>(f.get())}; };
}
inline reports::Binding day_of(std::int32_t day) {
  return [day] { return reports::FieldValue{static_cast<long long>(day)}; };
}
inline reports::Binding page_number() {
  return [] { return reports::FieldValue{static_cast<long long>(reports::PAGE)}; };
}

// The text without its surrounding blanks, centred in `width` characters (an odd blank goes right).
inline std::string centred(std::string_view s, int width) {
  const auto first = s.find_first_not_of(' ');
  s = first == std::string_view::npos ? std::string_view{} : s.substr(first, s.find_last_not_of(' ') - first + 1);
  if (int(s.size()) > width) s = s.substr(0, std::size_t(width));
  std::string out(std::size_t((width - int(s.size())) / 2), ' ');
  out += s;
  out.resize(std::size_t(width), ' ');
  return out;
}
template <std::size_t N>
reports::Binding centred_of(const store::Str<N>& f, int width) {
  return [&f, width] { return reports::FieldValue{centred(f.view(), width)}; };
}

inline std::string hyphens(int n) { return std::string(std::size_t(n), '-'); }

}  // namespace tamarind::receivables
