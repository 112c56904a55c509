#pragma once
// Pictures: how a value looks in a field and how typed text becomes a value again.
//
//   @sN        text of N characters, left-aligned
//   @n[-]W[.D] number right-aligned in W characters with D decimals; "-" allows negative values.
//              No thousands separators. A value that needs more than W characters shows as W '#'s.
//   @d1        date mm/dd/yy (8 characters) of a day number; day 0 shows blank, a day after 31 December
//              9999 as '#'s. Two-digit years 00-49 are 2000-2049, 50-99 are 1950-1999.
//   @P...P     pattern: '#' is a digit position, every other character is fixed, e.g. @P(###)###-####P
//
// Parsing refuses (nullopt) what the picture cannot hold: a number that, rounded to D decimals, is wider
// than W, a minus sign where the picture has none, a date that does not exist, a non-digit in a digit
// position. A number with more decimals than D is accepted as typed; storing it rounds it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "store/decimal.h"

namespace ui {

// A field's value: text, or an exact number (money, quantities, rates, day numbers).
using Value = std::variant<std::string, store::Decimal>;
std::string to_text(const Value& v);
// The number a value stands for; text that is not a plain decimal number counts as 0.
store::Decimal to_number(const Value& v);

struct Picture {
  enum class Kind { None, Text, Number, Date, Pattern };
  Kind kind = Kind::None;
  int width = 0;
  int decimals = 0;
  bool negative = false;
  std::string mask;  // Date and Pattern: the layout, '#' marks a digit position

  // Throws std::invalid_argument for a malformed picture; "" gives Kind::None (width 0).
  static Picture parse(std::string_view text);
  bool digit_position(int i) const { return mask[std::size_t(i)] == '#'; }
};

// The value as the field shows it: exactly p.width characters.
std::string format(const Picture& p, const Value& v);
// The value as a report prints it: as format() shows it, except for dates and patterns.
//   - A date of day 0 or before prints blank.
//   - A pattern bound to a text takes the text's digits from the left into its digit positions, whatever the
//     text's other characters (missing digits blank, extra ones dropped): a blank telephone number prints as
//     "(   )   -    ". A number, zero included, fills them with leading zeros.
std::string printed(const Picture& p, const Value& v);
// Whether a date picture can show `day`: day 1 to the last day of 9999, the last year a date takes. A day
// after it shows as '#'s.
bool in_calendar(std::int64_t day);
// The text of a field (as shown or as edited) back to a value; `numeric` asks for a number where the
// picture alone would give text (a pattern bound to a number). nullopt: refused.
std::optional<Value> parse(const Picture& p, std::string_view text, bool numeric);
// What an entry holds while it is being edited: numbers left-aligned, blank dates and patterns with their
// fixed characters in place.
std::string edit_text(const Picture& p, std::string_view shown);

}  // namespace ui
