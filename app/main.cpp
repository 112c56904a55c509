// tamarind [--data DIR] [--help] [--version]
// tamarind COMMAND ... (app/cli.h)
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <unistd.h>

#include "app/cli.h"
#include "app/startup.h"
#include "output/pdf_render.h"
#include "store/share.h"

namespace {
// Offers the command line to cli::dispatch first; a status from it ends the process, and only
// without one are the options here read. The data directory is entered before run() starts, so
// relative file names resolve inside it.
void usage(FILE* out) {
  std::fputs("usage: tamarind [--data DIR] [--help] [--version]\n"
             "       tamarind COMMAND [ARGUMENTS]\n"
             "  --data DIR   use DIR as the data directory (created when missing);\n"
             "               without it the current directory holds the data files\n",
             out);
  tamarind::cli::list_commands(out);
}
}  // namespace

int main(int argc, char** argv) {
  ui::install_pdf_renderer();  // the pdf: devices, for the commands and the screens alike
  tamarind::cli::set_program_name(argc > 0 ? argv[0] : nullptr);
  const char* self = tamarind::cli::program_name().c_str();
  if (auto status = tamarind::cli::dispatch(argc, argv)) return *status;
  const char* data = nullptr;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--help" || a == "-h") {
      usage(stdout);
      return 0;
    }
    if (a == "--version") {
      std::printf("tamarind %s\n", TAMARIND_VERSION);
      return 0;
    }
    if (a == "--data" && i + 1 < argc) {
      data = argv[++i];
    } else if (a.starts_with("--data=")) {
      data = argv[i] + 7;
    } else {
      std::fprintf(stderr, "%s: unknown argument '%s'\n", self, argv[i]);
      tamarind::cli::help_hint(stderr);
      return 2;
    }
  }
  if (data) {
    std::error_code ec;
    std::filesystem::create_directories(data, ec);
    if (ec || chdir(data) != 0) {
      std::fprintf(stderr, "%s: cannot use data directory '%s': %s\n", self, data,
                   ec ? ec.message().c_str() : std::strerror(errno));
      return 1;
    }
  }
  // Stations on several machines are only as safe as the share's caches let them be: said once, before the
  // screens, and left on the terminal when the program ends.
  const store::ShareInfo share = store::share_of(".");
  if (share.kind == store::ShareKind::Network)
    std::fprintf(stderr,
                 "tamarind: the data directory is on a network or FUSE file system (%s); it should have passed "
                 "`tamarind share-check` (README, \"Several machines\")\n",
                 share.fs.empty() ? "?" : share.fs.c_str());
  return tamarind::run();
}
