#pragma once
// Report output: the device choice, the date range and the text viewer, and the opener that sends a
// report to the device or file its output name names.
#include <string>

#include "output/report.h"
#include "store/value.h"

namespace tamarind {

// The last device answer: "SCRN", "LPT1" or "LPT2".
inline store::Str<4> DEVICE;

void WHERE_TO();
void DATE_RANGE();
void VIEWFILE(const std::string& name);

// Opens report outputs through the device layer: devices never truncated, files created or appended with
// "+"; a device or file that cannot be opened or written is reported on the screen.
reports::Opener device_opener();
// The report-run environment of the screens: OUTPUT_NAME, the device opener, the keyboard poll and VIEWFILE.
reports::RunEnv run_env();

}  // namespace tamarind
