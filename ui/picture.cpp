#include "ui/picture.h"

#include "store/value.h"

#include <cctype>
#include <charconv>
#include <climits>
#include <cstdio>
#include <stdexcept>

namespace ui {

using store::Decimal;

std::string to_text(const Value& v) {
  if (auto s = std::get_if<std::string>(&v)) return *s;
  return std::get<Decimal>(v).str();
}

// Never fails: text that is blank or not a number counts as zero. Only spaces are trimmed.
Decimal to_number(const Value& v) {
  if (auto d = std::get_if<Decimal>(&v)) return *d;
  std::string_view s = std::get<std::string>(v);
  const std::size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return Decimal();
  s = s.substr(b, s.find_last_not_of(' ') + 1 - b);
  return Decimal::parse(s).value_or(Decimal());
}

// ---- Pictures ----
Picture Picture::parse(std::string_view t) {
  // An empty string gives a default Picture. Anything else must be fully used up by one of the
  // forms below, or invalid_argument is thrown.
  Picture p;
  if (t.empty()) return p;
  auto bad = [&] { return std::invalid_argument("bad picture: " + std::string(t)); };
  if (t.size() < 2 || t[0] != '@') throw bad();
  char k = char(std::tolower(static_cast<unsigned char>(t[1])));
  std::string_view rest = t.substr(2);
  // Takes the leading digits off s and leaves the rest: "10.2" yields 10 and leaves ".2". Missing
  // digits and values too large for an int are refused.
  auto number = [&](std::string_view& s) {
    int v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || v < 0) throw bad();
    s.remove_prefix(std::size_t(r.ptr - s.data()));
    return v;
  };
  if (t[1] == 'P' || t[1] == 'p') {
    // The closing P is required and not part of the mask: @P##/##P has the mask "##/##" and width
    // 5.
    if (rest.empty() || (rest.back() != 'P' && rest.back() != 'p')) throw bad();
    p.kind = Kind::Pattern;
    p.mask = std::string(rest.substr(0, rest.size() - 1));
    p.width = int(p.mask.size());
    if (p.width == 0) throw bad();
  } else if (k == 's') {
    p.kind = Kind::Text;
    p.width = number(rest);
    if (!rest.empty() || p.width == 0) throw bad();
  } else if (k == 'n') {
    p.kind = Kind::Number;
    if (!rest.empty() && rest[0] == '-') {
      // Only lets parse() accept a typed minus; format() shows a negative number's sign either
      // way. The sign takes one of the width's positions.
      p.negative = true;
      rest.remove_prefix(1);
    }
    p.width = number(rest);
    if (!rest.empty() && rest[0] == '.') {
      rest.remove_prefix(1);
      p.decimals = number(rest);
    }
    // The decimals must leave room for the point: @n5.4 passes, since 5 < 6, and @n5.5 is refused,
    // since 6 >= 6.
    if (!rest.empty() || p.width == 0 || (p.decimals > 0 && p.decimals + 1 >= p.width + 1)) throw bad();
  } else if (k == 'd') {
    if (rest != "1") throw bad();
    p.kind = Kind::Date;
    p.mask = "##/##/##";
    p.width = 8;
  } else {
    throw bad();
  }
  return p;
}

namespace {

// Cuts text that is too long as well as padding text that is too short.
std::string fit(std::string s, std::size_t w) {
  s.resize(w, ' ');
  return s;
}

// The number rounded half away from zero to `decimals` decimals, without a sign for zero.
std::string number_text(const Decimal& v, int decimals) { return v.fixed(decimals); }

// A fraction whose leading zero does not fit the width is shown without it: @n5.4 shows .0500.
std::string fit_number(std::string s, std::size_t w) {
  // A number that fits keeps its zero. When one does not, only that zero is dropped, after any
  // sign: "-0.05" at width 4 becomes "-.05". The result can still be too wide, so callers compare
  // the size again.
  if (s.size() <= w) return s;
  std::size_t z = s[0] == '-' ? 1 : 0;
  if (s.size() > z + 1 && s[z] == '0' && s[z + 1] == '.') s.erase(z, 1);
  return s;
}

std::string trim(std::string_view s) {
  std::size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  std::size_t e = s.find_last_not_of(' ');
  return std::string(s.substr(b, e - b + 1));
}

// The last day a date takes: 31 December 9999.
std::int64_t last_day() {
  static const std::int64_t day = store::day_number(9999, 12, 31);
  return day;
}

// mm/dd/yy of a day in the calendar.
std::string date_text(std::int64_t day) {
  const store::Ymd ymd = store::from_day_number(std::int32_t(day));
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", ymd.month, ymd.day, ((ymd.year % 100) + 100) % 100);
  return buf;
}

int digit_positions(const Picture& p) {
  int n = 0;
  for (int i = 0; i < p.width; ++i) n += p.digit_position(i);
  return n;
}

// The pattern with its digit positions filled, in order, from `digits` (one character per position).
std::string lay_out(const Picture& p, std::string_view digits) {
  std::string out = p.mask;
  std::size_t k = 0;
  for (int i = 0; i < p.width; ++i)
    if (p.digit_position(i)) out[std::size_t(i)] = digits[k++];
  return out;
}

// The digits of a number for a pattern, leading zeros filling every position; nullopt when they do not fit.
std::optional<std::string> number_digits(const Picture& p, const Decimal& d) {
  std::string digits = number_text(d.sign() < 0 ? -d : d, 0);
  const int slots = digit_positions(p);
  if (int(digits.size()) > slots) return std::nullopt;
  digits.insert(0, std::size_t(slots) - digits.size(), '0');
  return digits;
}

// Ignores the mask's fixed characters, so "  /  /  " counts as blank. Positions beyond the end of
// the text count as blank too.
bool blank_digits(const Picture& p, std::string_view text) {
  for (int i = 0; i < p.width; ++i)
    if (p.digit_position(i) && i < int(text.size()) && text[std::size_t(i)] != ' ') return false;
  return true;
}

}  // namespace

std::string format(const Picture& p, const Value& v) {
  const std::size_t w = std::size_t(p.width);
  switch (p.kind) {
    case Picture::Kind::None:
      return {};
    case Picture::Kind::Text:
      return fit(to_text(v), w);
    case Picture::Kind::Number: {
      std::string s = fit_number(number_text(to_number(v), p.decimals), w);
      if (s.size() > w) return std::string(w, '#');
      return std::string(w - s.size(), ' ') + s;
    }
    case Picture::Kind::Date: {
      const std::optional<std::int64_t> d = to_number(v).units(0);
      if (d == 0) return std::string(w, ' ');
      if (!d || *d < INT32_MIN || *d > last_day()) return std::string(w, '#');
      return date_text(*d);
    }
    case Picture::Kind::Pattern: {
      std::string digits;
      if (auto s = std::get_if<std::string>(&v)) {
        std::string t = fit(*s, w);
        bool laid_out = true;  // stored already formatted: shown as it stands
        for (int i = 0; i < p.width; ++i)
          if (!p.digit_position(i) && t[std::size_t(i)] != p.mask[std::size_t(i)]) laid_out = false;
        if (laid_out) return t;
        if (trim(*s).empty()) return std::string(w, ' ');
        for (char c : *s)
          if (std::isdigit(static_cast<unsigned char>(c))) digits += c;
        const int slots = digit_positions(p);
        if (int(digits.size()) > slots) return std::string(w, '#');
        digits.insert(0, std::size_t(slots) - digits.size(), ' ');
      } else {
        const Decimal& d = std::get<Decimal>(v);
        if (d.is_zero()) return std::string(w, ' ');
        const std::optional<std::string> filled = number_digits(p, d);
        if (!filled) return std::string(w, '#');
        digits = *filled;
      }
      return lay_out(p, digits);
    }
  }
  return {};
}

std::string printed(const Picture& p, const Value& v) {
  const std::size_t w = std::size_t(p.width);
  switch (p.kind) {
    case Picture::Kind::Date: {
      const std::int64_t d = to_number(v).units(0).value_or(0);
      if (d <= 0) return std::string(w, ' ');
      if (d > last_day()) return std::string(w, '#');
      return date_text(d);
    }
    case Picture::Kind::Pattern: {
      if (auto s = std::get_if<std::string>(&v)) {
        std::string digits;
        for (char c : *s)
          if (std::isdigit(static_cast<unsigned char>(c))) digits += c;
        digits.resize(std::size_t(digit_positions(p)), ' ');
        return lay_out(p, digits);
      }
      const std::optional<std::string> digits = number_digits(p, std::get<Decimal>(v));
      return digits ? lay_out(p, *digits) : std::string(w, '#');
    }
    default:
      return format(p, v);
  }
}

bool in_calendar(std::int64_t day) { return day >= 1 && day <= last_day(); }

// nullopt means the entry is refused; a blank entry is valid for every kind. numeric asks for a
// Decimal and matters only for Text and Pattern, since Number and Date give one anyway.
std::optional<Value> parse(const Picture& p, std::string_view text, bool numeric) {
  switch (p.kind) {
    case Picture::Kind::None:
      return Value{std::string()};
    case Picture::Kind::Text: {
      // Plain text is returned with its blanks, leading and trailing ones included.
      if (!numeric) return Value{std::string(text)};
      std::string t = trim(text);
      if (t.empty()) return Value{Decimal()};
      // a plain decimal number: digits, one point, a leading minus (no plus, hex, exponents, inf or nan)
      if (t[0] == '+') return std::nullopt;
      const std::optional<Decimal> d = Decimal::parse(t);
      if (!d) return std::nullopt;
      return Value{*d};
    }
    case Picture::Kind::Number: {
      std::string t = trim(text);
      if (t.empty()) return Value{Decimal()};
      std::size_t i = 0;
      bool neg = false;
      if (t[0] == '-') {
        if (!p.negative) return std::nullopt;
        neg = true;
        i = 1;
      }
      std::string ip, fp;
      bool dot = false;
      for (; i < t.size(); ++i) {
        char c = t[i];
        if (c == '.' && !dot) {
          dot = true;
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
          (dot ? fp : ip) += c;
        } else {
          return std::nullopt;
        }
      }
      // Catches a lone "-", "." or "-.", which pass the loop without a digit.
      if (ip.empty() && fp.empty()) return std::nullopt;
      const std::optional<Decimal> parsed = Decimal::parse((neg ? "-" : "") + ip + "." + fp);
      if (!parsed) return std::nullopt;  // more digits than any field holds
      const Decimal d = *parsed;
      // Tests the text format() would show, after rounding: under @n5.2, "99.999" rounds to
      // "100.00", six characters, and is refused. The value returned keeps the decimals as typed.
      if (fit_number(number_text(d, p.decimals), std::size_t(p.width)).size() > std::size_t(p.width))
        return std::nullopt;
      return Value{d};
    }
    case Picture::Kind::Date: {
      if (text.size() != 8) return std::nullopt;
      if (blank_digits(p, text)) return Value{Decimal()};
      int part[3];
      for (int k = 0; k < 3; ++k) {
        // The pairs start at 0, 3 and 6; the separators at 2 and 5 are not examined. Only the
        // first character of a pair may be blank, so "5 " is refused.
        char a = text[std::size_t(3 * k)], b = text[std::size_t(3 * k + 1)];
        if (a == ' ') a = '0';  // " 5/ 3/24" reads as 05/03/24
        if (!std::isdigit(static_cast<unsigned char>(a)) || !std::isdigit(static_cast<unsigned char>(b)))
          return std::nullopt;
        part[k] = (a - '0') * 10 + (b - '0');
      }
      // Two-digit years cover 1950 to 2049: 49 gives 2049 and 50 gives 1950.
      int year = part[2] < 50 ? 2000 + part[2] : 1900 + part[2];
      if (!store::valid_date(year, part[0], part[1])) return std::nullopt;
      return Value{Decimal(store::day_number(year, part[0], part[1]))};
    }
    case Picture::Kind::Pattern: {
      std::string t = fit(std::string(text), std::size_t(p.width));
      std::string digits;
      for (int i = 0; i < p.width; ++i) {
        char c = t[std::size_t(i)];
        if (p.digit_position(i)) {
          if (c != ' ' && !std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
          if (c != ' ') digits += c;
        } else {
          // Whatever was typed over a fixed character is replaced by the mask's own, not refused.
          t[std::size_t(i)] = p.mask[std::size_t(i)];
        }
      }
      // Blanks between digits close up here: "  /12/34" gives 1234. An entry whose digits do not
      // form a number gives zero.
      if (numeric) return Value{Decimal::parse(digits).value_or(Decimal())};
      // A blank entry is stored as blanks alone, without the mask's characters. Other entries keep
      // digits and blanks in place with the mask filled in, the layout format() shows unchanged.
      if (digits.empty()) return Value{std::string(std::size_t(p.width), ' ')};
      return Value{t};
    }
  }
  return std::nullopt;
}

std::string edit_text(const Picture& p, std::string_view shown) {
  std::string s = fit(std::string(shown), std::size_t(p.width));
  switch (p.kind) {
    case Picture::Kind::Number:
      // Moves the right-aligned number to the left edge for typing: "   12.50" becomes "12.50   ".
      return fit(trim(s), std::size_t(p.width));
    case Picture::Kind::Date:
    case Picture::Kind::Pattern:
      // format() shows a zero date or an empty pattern as blanks only, so the fixed characters are
      // put back: eight blanks become "  /  /  ".
      for (int i = 0; i < p.width; ++i)
        if (!p.digit_position(i)) s[std::size_t(i)] = p.mask[std::size_t(i)];
      return s;
    default:
      return s;
  }
}

}  // namespace ui
