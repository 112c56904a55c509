#pragma once
// Centring, on the screen and on paper: where a thing starts, and a text laid out in its width. Where the
// space left is odd, the extra blank goes after the thing (right, or below).
#include <string>
#include <string_view>

namespace ui {

// The first column (or row) of a thing `length` long centred in `span` places that begin at `first`. A thing
// longer than the span starts before `first`.
constexpr int centred_start(int length, int span, int first = 1) { return first + (span - length) / 2; }
// The first column of `text` centred in `span` columns that begin at column `first`.
inline int centred_start(std::string_view text, int span, int first = 1) {
  return centred_start(int(text.size()), span, first);
}

// `text` without its surrounding blanks, centred in exactly `width` characters; a text longer than the width
// keeps its first `width` characters.
std::string centred(std::string_view text, int width);

}  // namespace ui
