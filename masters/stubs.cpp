// Procedures not built yet; each is replaced by its real one.
#include "masters/masters.h"

namespace tamarind {
}  // namespace tamarind
