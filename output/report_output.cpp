// The device choice, the date range, and the opener and run environment that send reports through the
// device layer.
#include "output/report_output.h"

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/globals.h"
#include "common/notice_box.h"
#include "common/window_loop.h"
#include "store/dict.h"
#include "ui/centre.h"
#include "ui/device.h"
#include "ui/keys.h"
#include "ui/palette.h"
#include "ui/screen.h"
#include "ui/terminal.h"
#include "ui/window.h"

namespace tamarind {
namespace {

// One opener's trouble with its output: told once, however many opens and writes fail after it; on the
// screen in a box, without it to the teller given.
struct Trouble {
  OutputTrouble tell;
  bool shown = false;
  void report(const std::string& name, const std::string& why) {
    if (shown) return;
    shown = true;
    if (tell) return tell(name, why);
    notice_box(9, 2, 9, 78, ui::colour::warning,
               {"Cannot Print To " + (name.empty() ? std::string("(no output chosen)") : name), why,
                "Press any key to Return..."});
  }
};

// While another station's job has the printer: a box says so, and Esc (or Ctrl-Esc) stops waiting.
class DeviceWaitBox {
 public:
  bool operator()(const std::string& label) {
    ui::Screen& screen = ui::screen();
    if (!box_) {
      constexpr int kRows = 9, kCols = 60, kTop = 8, kLeft = 11;
      const std::string lines[] = {"Waiting For " + label.substr(0, kCols - 16),
                                   "Another station is printing to it.", "Press Esc to stop waiting"};
      ui::ScreenDef def{.rows = kRows, .cols = kCols, .row = kTop, .col = kLeft, .attr = ui::colour::window};
      def.add(ui::box(1, 1, kRows, kCols, ui::colour::window));
      for (int i = 0; i < 3; ++i) def.add(ui::text(3 + 2 * i, ui::centred_start(lines[i], kCols), lines[i]));
      box_.emplace(def);
      screen.hide_cursor();
    }
    while (const int k = screen.peek_key()) {
      screen.read_key();
      if (k == ui::key::Esc || k == ui::key::CtrlEsc) return false;
    }
    return true;
  }

 private:
  std::optional<ui::Window> box_;
};

// What the outputs of one opener share. In a report run the opening CR and the report proper are one job:
// the printer output that the CR opened is held when the CR's report closes and carried on by the report
// proper's open ("+" and the same name); a hold that nothing carries on is dropped with the opener.
struct OpenerState {
  bool join_opening_cr = false;
  Trouble trouble;
  std::unique_ptr<ui::Output> held;
  std::string held_name;

  // Ends an output; a printer's job goes to its device, on the screen with the box while another station
  // has it (without the screen the job waits for as long as it takes).
  bool finish(std::unique_ptr<ui::Output> out, const std::string& name) {
    std::string error;
    bool ok;
    if (trouble.tell) {
      ok = out->close(&error);
    } else {
      DeviceWaitBox box;
      ok = out->close(&error, std::ref(box));
    }
    if (!ok) trouble.report(name, error);
    return ok;
  }
};

class DeviceSink : public reports::Sink {
 public:
  DeviceSink(std::unique_ptr<ui::Output> out, std::string name, bool fresh, std::shared_ptr<OpenerState> state)
      : out_(std::move(out)), name_(std::move(name)), fresh_(fresh), state_(std::move(state)) {}
  bool write(std::string_view bytes) override {
    if (!out_) return false;
    if (out_->write(bytes)) return true;
    state_->trouble.report(name_, out_->error());
    return false;
  }
  bool close() override {
    if (!out_) return true;
    if (state_->join_opening_cr && fresh_ && out_->is_job() && out_->error().empty()) {
      state_->held = std::move(out_);
      state_->held_name = name_;
      return true;
    }
    return state_->finish(std::move(out_), name_);
  }

 private:
  std::unique_ptr<ui::Output> out_;
  std::string name_;
  bool fresh_;  // opened without "+"
  std::shared_ptr<OpenerState> state_;
};

reports::Opener make_opener(bool join_opening_cr, OutputTrouble tell = {}) {
  auto state = std::make_shared<OpenerState>();
  state->join_opening_cr = join_opening_cr;
  state->trouble.tell = std::move(tell);
  return [state](std::string_view name, bool append) -> std::unique_ptr<reports::Sink> {
    if (state->held) {
      std::unique_ptr<ui::Output> held = std::move(state->held);
      if (append && name == state->held_name)
        return std::make_unique<DeviceSink>(std::move(held), std::string(name), false, state);
      state->finish(std::move(held), state->held_name);
    }
    std::string error;
    // Devices are never truncated by the device layer; "+" appends to a file.
    auto out = ui::Output::open((append ? "+" : "") + station_file(name), &error);
    if (!out) {
      state->trouble.report(std::string(name), error);
      return nullptr;
    }
    return std::make_unique<DeviceSink>(std::move(out), std::string(name), !append, state);
  };
}

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// A directory of this station's own for its screen reports, made at first use: in the user's runtime
// directory, else the temporary directory, else the data directory; removed when the program ends. A
// station started by fork makes its own.
std::string make_station_dir() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const char* tmp = std::getenv("TMPDIR");
  for (const char* base : {runtime, tmp, "/tmp", "."}) {
    if (!base || !*base) continue;
    std::string path = std::string(base) + "/" + (base[0] == '.' ? ".tamarind-XXXXXX" : "tamarind-XXXXXX");
    if (::mkdtemp(path.data())) {
      ui::remove_when_program_ends(path);
      ui::remove_when_program_ends(path + "/" + std::string(kScreenFile));
      return path;
    }
  }
  return {};
}

}  // namespace

std::string station_file(std::string_view name) {
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  if (!same_name(name, kScreenFile)) return std::string(name);
  static std::string dir;
  static pid_t made_by = 0;
  if (made_by != ::getpid()) {
    dir = make_station_dir();
    made_by = ::getpid();
  }
  return dir.empty() ? std::string(name) : dir + "/" + std::string(kScreenFile);
}

reports::Opener device_opener() { return make_opener(false); }

reports::Opener job_opener(OutputTrouble tell) { return make_opener(true, std::move(tell)); }

reports::RunEnv run_env() {
  reports::RunEnv env;
  env.output_name = reports::OutputName([] { return OUTPUT_NAME.str(); },
                                        [](const std::string& v) { OUTPUT_NAME = v; });
  env.open = make_opener(true);
  env.next_key = [] {
    ui::Screen& s = ui::screen();
    const int k = s.peek_key();
    if (k) s.read_key();
    return k;
  };
  env.view = [](const std::string& file) { VIEWFILE(file); };
  return env;
}

void WHERE_TO() {
  store::GET(MASTER, 1);
  store::GET(INVHEAD, INV::KEY3);

  constexpr int kLeft = 26, kWidth = 31;
  const std::string title = "Please Select Output Device", prompt = "Press Enter When Ready";
  // Row 11: (SCRN: LPT1: LPT2:)
  const int at = ui::centred_start("(SCRN: LPT1: LPT2:)", kWidth, kLeft);
  ui::ScreenDef def{.attr = ui::colour::dark_text};
  def.add(ui::box(7, kLeft, 14, kLeft + kWidth - 1, ui::colour::form))
      .add(ui::text(9, ui::centred_start(title, kWidth, kLeft), title))
      .add(ui::text(11, at, "(SCRN: LPT1: LPT2:)"))
      .add(ui::stop())
      .add(ui::menu(DEVICE, {ui::MenuItem{11, at + 1, "SCRN"}, ui::MenuItem{11, at + 7, "LPT1"},
                             ui::MenuItem{11, at + 13, "LPT2"}}))
      .add(ui::pause(13, ui::centred_start(prompt, kWidth, kLeft), prompt))
      .add(ui::stop());
  enum { FirstStop = 1, Device = 2, Pause = 3, LastStop = 4 };

  ui::Window w(def);
  ui::screen().hide_cursor();
  window_loop(w, LastStop, [](int field) {
    if (field == Device) take_device();
    return true;
  });
}

void DATE_RANGE() {
  const std::string ask = "Please Enter Upper & Lower Date Ranges To Be Included In This Report:";
  const std::string hint = "You may print reports by: Day, Week, Month, Quarter, Year, Etc...";
  ui::ScreenDef def{.attr = ui::colour::window};
  def.add(ui::box(4, 3, 19, 78, ui::colour::window))
      .add(ui::text(6, ui::centred_start(ask, 80), ask))
      .add(ui::text(11, 40, "to"))
      .add(ui::text(17, ui::centred_start(hint, 80), hint))
      .add(ui::stop())
      .add(ui::entry(11, 30, "@d1", DATE_FROM))
      .add(ui::entry(11, 44, "@d1", DATE_TO));
  enum { FirstStop = 1, From = 2, To = 3 };

  ui::Window w(def);
  window_loop(w, 0, [&](int field) {
    if (field != To) return true;
    ACTION = kChange;
    WHERE_TO();
    if (ACTION == kDone) return false;
    w.select(To);  // the device choice was left: back to the second date
    return true;
  });
}

void take_device() {
  if (DEVICE == "LPT1")
    OUTPUT_NAME = "LPT1:";
  else if (DEVICE == "LPT2")
    OUTPUT_NAME = "LPT2:";
  else
    OUTPUT_NAME = "TEMP.TXT";
}

std::optional<reports::RunEnv> chosen_env() {
  reports::RunEnv env = run_env();
  if (!env.output_name || env.output_name.get().empty()) return std::nullopt;
  return env;
}

}  // namespace tamarind
