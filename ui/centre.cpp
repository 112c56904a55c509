/*
 * Trims and cuts the text before measuring it, so the padding centres only what is kept.
 */
#include "ui/centre.h"

#include <algorithm>

namespace ui {

std::string centred(std::string_view s, int width) {
  const auto first = s.find_first_not_of(' ');
  s = first == std::string_view::npos ? std::string_view{} : s.substr(first, s.find_last_not_of(' ') - first + 1);
  if (int(s.size()) > width) s = s.substr(0, std::size_t(std::max(width, 0)));
  // Starting from 0 gives the left pad: 3 characters in 8 get 2 blanks before, 3 after.
  std::string out(std::size_t(std::max(centred_start(int(s.size()), width, 0), 0)), ' ');
  out += s;
  out.resize(std::size_t(std::max(width, 0)), ' ');
  return out;
}

}  // namespace ui
