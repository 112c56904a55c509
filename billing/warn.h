#pragma once
// A message in a red box that waits for a key, with the beep: for the billing windows that have no message
// line of their own (the line forms, freight, saving).
#include <string>
#include <vector>

namespace tamarind::invoice {

// Nothing is shown for no lines.
void warn(const std::vector<std::string>& lines);

}  // namespace tamarind::invoice
