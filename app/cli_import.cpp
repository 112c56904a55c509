#include "app/cli.h"
namespace tamarind::cli {
int import_command(int, char**) { return fail("import", "not yet"); }
}
