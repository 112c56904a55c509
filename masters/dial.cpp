// Dialing a customer: the dial text from the customer and company records, and the modem dialog. The modem
// is a report output whose page header is the dial command and whose page footer, sent on closing, is the
// carriage return that stops the dialing so that the handset keeps the line.
#include <chrono>
#include <string>
#include <thread>

#include "output/report_output.h"
#include "masters/dial.h"
#include "masters/masters.h"
#include "output/report.h"
#include "store/dict.h"
#include "ui/centre.h"
#include "ui/palette.h"
#include "ui/screen.h"
#include "ui/window.h"

namespace tamarind {
namespace {

constexpr std::size_t kDialText = 20;

DialClock dial_clock = store::clock_time;

// Three seconds, or less when midnight passes meanwhile.
void wait_three_seconds() {
  const std::int32_t start = dial_clock();
  for (;;) {
    const std::int32_t now = dial_clock();
    if (now > start + 300 || now < 100) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

void set_dial_clock(DialClock clock) { dial_clock = clock ? clock : store::clock_time; }

std::string dial_text() {
  store::GET(MASTER, 1);
  const std::string phone = CUS::PHONE.str(), company = MAS::PHONE.str();
  const std::string prefix = CUS::PREFIX.str(), suffix = CUS::SUFFIX.str();
  if (phone.compare(0, 5, company, 0, 5) == 0) return prefix + phone.substr(5, 8) + suffix;  // local call
  return prefix + "1" + phone + suffix;
}

void DIAL(const std::string& text, int port) {
  if (port < 1 || port > 4) return;
  std::string dial = text.substr(0, kDialText);
  dial.resize(kDialText, ' ');

  reports::ReportDef def;
  def.header = reports::Band("ATDT" + dial + "\r");
  // Closing a report sends one CR before its page footer band; with an empty band that CR is the single
  // carriage return that stops the dialing.
  def.footer = reports::Band("");
  reports::Report modem(def, "COM" + std::to_string(port), device_opener());
  modem.open();
  wait_three_seconds();
  {
    const std::string enter = std::string("press <Enter> (") + "\x11\xC4\xD9" + ").";
    ui::ScreenDef win{.rows = 7, .cols = 33, .attr = ui::colour::window};
    win.add(ui::box(1, 1, 6, 32, ui::colour::window))
        .add(ui::shadow(1, 1, 6, 32, ui::colour::shadow))
        .add(ui::text(2, 8, "Awaiting Answer..."))
        .add(ui::text(4, 4, "Lift Phone Receiver, then"))
        .add(ui::text(5, ui::centred_start(enter, 32), enter));
    // The two corners of the window beside the shadow keep what was under them.
    const ui::Area at = ui::place_window(7, 33, ui::screen().last_area);
    ui::CellBuffer& cells = ui::screen().cells;
    const ui::Cell top_right = cells.at(at.row, at.col + 32), bottom_left = cells.at(at.row + 6, at.col);
    ui::Window w(win);
    cells.at(at.row, at.col + 32) = top_right;
    cells.at(at.row + 6, at.col) = bottom_left;
    ui::screen().hide_cursor();
    ui::screen().read_key();
    modem.close();
  }
}

}  // namespace tamarind
