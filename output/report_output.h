#pragma once
// Report output: the device choice, the date range and the text viewer, and the opener that sends a
// report to the device or file its output name names.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "output/report.h"
#include "store/value.h"

namespace tamarind {

// The last device answer: "SCRN", "LPT1" or "LPT2".
inline store::Str<4> DEVICE;

void WHERE_TO();
void DATE_RANGE();
// The output name of the device answer in DEVICE: "LPT1:", "LPT2:", or "TEMP.TXT" for the screen.
void take_device();
void VIEWFILE(const std::string& name);

// The output name of the screen. Every station has its own file behind it, so that stations sharing the
// data directory never truncate or delete each other's report.
inline constexpr std::string_view kScreenFile = "TEMP.TXT";
// Where the file `name` is kept: this station's own file for "TEMP.TXT", any other name as it is.
std::string station_file(std::string_view name);

// Opens report outputs through the device layer: devices never truncated, files created or appended with
// "+"; a device or file that cannot be opened or written is reported on the screen, and while another
// station's job has a printer a box says so until it is free or Esc gives the job up.
reports::Opener device_opener();
// Told of the first output of an opener that could not be opened or written: its name and the reason.
using OutputTrouble = std::function<void(const std::string& name, const std::string& why)>;
// The opener of the screens' report runs for a run without the screen: the opening CR and the report proper
// reach a printer as one job, trouble goes to `tell`, and a printer another station's job has is waited for
// as long as it takes.
reports::Opener job_opener(OutputTrouble tell);
// The report-run environment of the screens: OUTPUT_NAME, the device opener, the keyboard poll and VIEWFILE.
// The opening CR and the report proper reach a printer as one job.
reports::RunEnv run_env();
// The screens' environment after a device choice; none while the output name is blank (no device was ever
// chosen in the run), when nothing is to be printed.
std::optional<reports::RunEnv> chosen_env();

}  // namespace tamarind
