#include "app/startup.h"

namespace tamarind {
int run() { return 0; }
}  // namespace tamarind
