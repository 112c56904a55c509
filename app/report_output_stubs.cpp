// Stand-ins until report output is built; removed with it.
#include "app/report_output.h"

namespace tamarind {
void WHERE_TO() {}
void DATE_RANGE() {}
void VIEWFILE(const std::string&) {}
reports::Opener device_opener() { return reports::file_opener(); }
reports::RunEnv run_env() { return {}; }
}  // namespace tamarind
