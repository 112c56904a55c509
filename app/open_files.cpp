#include "app/open_files.h"

namespace tamarind {
void G_OPENFILES() {}  // wired to the store's opening logic
}
