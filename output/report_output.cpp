// The device choice, the date range, and the opener and run environment that send reports through the
// device layer.
#include "output/report_output.h"

#include <memory>
#include <string>
#include <string_view>

#include "common/globals.h"
#include "common/notice_box.h"
#include "store/dict.h"
#include "ui/device.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "ui/window.h"

namespace tamarind {
namespace {

constexpr int kWhiteOnBlack = 0x0F, kBlackOnGrey = 0x70, kYellowOnBlue = 0x1E, kYellowOnRed = 0x4E;

int centre(std::string_view s, int left, int width) { return left + (width - int(s.size())) / 2; }

// One run's trouble with its output: shown once, however many opens and writes fail after it.
struct Trouble {
  bool shown = false;
  void report(const std::string& name, const std::string& why) {
    if (shown) return;
    shown = true;
    notice_box(9, 2, 9, 78, kYellowOnRed,
               {"Cannot Print To " + (name.empty() ? std::string("(no output chosen)") : name), why,
                "Press any key to Return..."});
  }
};

class DeviceSink : public reports::Sink {
 public:
  DeviceSink(std::unique_ptr<ui::Output> out, std::string name, std::shared_ptr<Trouble> trouble)
      : out_(std::move(out)), name_(std::move(name)), trouble_(std::move(trouble)) {}
  bool write(std::string_view bytes) override {
    if (!out_) return false;
    if (out_->write(bytes)) return true;
    trouble_->report(name_, out_->error());
    return false;
  }
  bool close() override {
    if (!out_) return true;
    std::string error;
    const bool ok = out_->close(&error);
    out_.reset();
    if (!ok) trouble_->report(name_, error);
    return ok;
  }

 private:
  std::unique_ptr<ui::Output> out_;
  std::string name_;
  std::shared_ptr<Trouble> trouble_;
};


}  // namespace

reports::Opener device_opener() {
  auto trouble = std::make_shared<Trouble>();
  return [trouble](std::string_view name, bool append) -> std::unique_ptr<reports::Sink> {
    std::string error;
    // Devices are never truncated by the device layer; "+" appends to a file.
    auto out = ui::Output::open((append ? "+" : "") + std::string(name), &error);
    if (!out) {
      trouble->report(std::string(name), error);
      return nullptr;
    }
    return std::make_unique<DeviceSink>(std::move(out), std::string(name), trouble);
  };
}

reports::RunEnv run_env() {
  reports::RunEnv env;
  env.output_name = reports::OutputName([] { return OUTPUT_NAME.str(); },
                                        [](const std::string& v) { OUTPUT_NAME = v; });
  env.open = device_opener();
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
  const int at = centre("(SCRN: LPT1: LPT2:)", kLeft, kWidth);
  ui::ScreenDef def{.attr = kWhiteOnBlack};
  def.add(ui::box(7, kLeft, 14, kLeft + kWidth - 1, kBlackOnGrey))
      .add(ui::text(9, centre(title, kLeft, kWidth), title))
      .add(ui::text(11, at, "(SCRN: LPT1: LPT2:)"))
      .add(ui::stop())
      .add(ui::menu(DEVICE, {ui::MenuItem{11, at + 1, "SCRN"}, ui::MenuItem{11, at + 7, "LPT1"},
                             ui::MenuItem{11, at + 13, "LPT2"}}))
      .add(ui::pause(13, centre(prompt, kLeft, kWidth), prompt))
      .add(ui::stop());
  enum { FirstStop = 1, Device = 2, Pause = 3, LastStop = 4 };

  ui::Window w(def);
  ui::screen().hide_cursor();
  for (;;) {
    if (!w.accept_loop()) return;
    switch (w.field()) {
      case FirstStop:
        if (w.key() == ui::key::Esc) return;
        break;
      case Device:
        if (DEVICE == "LPT1")
          OUTPUT_NAME = "LPT1:";
        else if (DEVICE == "LPT2")
          OUTPUT_NAME = "LPT2:";
        else
          OUTPUT_NAME = "TEMP.TXT";
        break;
      case Pause:
        break;
      case LastStop:
        ACTION = kDone;
        return;
    }
  }
}

void DATE_RANGE() {
  const std::string ask = "Please Enter Upper & Lower Date Ranges To Be Included In This Report:";
  const std::string hint = "You may print reports by: Day, Week, Month, Quarter, Year, Etc...";
  ui::ScreenDef def{.attr = kYellowOnBlue};
  def.add(ui::box(4, 3, 19, 78, kYellowOnBlue))
      .add(ui::text(6, centre(ask, 1, 80), ask))
      .add(ui::text(11, 40, "to"))
      .add(ui::text(17, centre(hint, 1, 80), hint))
      .add(ui::stop())
      .add(ui::entry(11, 30, "@d1", DATE_FROM))
      .add(ui::entry(11, 44, "@d1", DATE_TO));
  enum { FirstStop = 1, From = 2, To = 3 };

  ui::Window w(def);
  for (;;) {
    if (!w.accept_loop()) return;
    switch (w.field()) {
      case FirstStop:
        if (w.key() == ui::key::Esc) return;
        break;
      case From:
        break;
      case To:
        ACTION = kChange;
        WHERE_TO();
        if (ACTION != kDone) {  // the device choice was left: back to the second date
          w.select(To);
          break;
        }
        return;
    }
  }
}

}  // namespace tamarind
