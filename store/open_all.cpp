#include "store/open_all.h"

#include "store/dict.h"

namespace store {

void open_all(OpenAllView& view) {
  for (File* f : all_files()) {
    const std::string base = f->base();
    view.sharing(base);
    SHARE(*f);
    if (ERROR_TEXT().empty()) continue;
    if (ERROR_CODE() == err::kRebuild) {
      view.rebuilding(base);
      CLOSE(*f);
      BUILD(*f);
      CLOSE(*f);
      SHARE(*f);
      view.rebuilt();
      if (const auto& m = memo_rebuild(*f); m.created || m.header_remade || m.lost)
        view.memos_repaired(base, m.kept, m.lost);
    } else if (ERROR_CODE() == err::kNotFound) {
      CREATE(*f);
      CLOSE(*f);
      SHARE(*f);
    } else {
      // The program cannot go on past a file it cannot open: the box comes back until Esc ends it.
      const std::string message = base + ": " + ERROR_TEXT();
      for (;;) view.stop(message);
    }
  }
  view.done();
}

}  // namespace store
