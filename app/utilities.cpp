// The file utilities of the file maintenance menu: reindexing (packing) every file, emptying chosen files,
// and the backup to drive A: or B:.
#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/dialogs.h"
#include "common/menu.h"
#include "app/procedures.h"
#include "common/unwind.h"
#include "store/backup.h"
#include "store/dict.h"
#include "store/value.h"
#include "ui/centre.h"
#include "ui/keys.h"
#include "ui/palette.h"
#include "ui/settings.h"
#include "ui/window.h"

namespace tamarind {
namespace {


// A small box with up to a few lines of text; waits for any key.
void message_box(const std::vector<std::string>& lines) {
  // The prompt sets the least width: its 25 characters plus 6 for the border and margins make a
  // box of 31 columns, however short the lines are.
  const std::string prompt = "Press any key to continue";
  int width = int(prompt.size());
  std::vector<std::string> shown;
  for (const std::string& l : lines) {
    // Cutting each line to kCols - 6 keeps the finished box no wider than the screen once the 6 is
    // added back below. A long path or error text therefore loses its end.
    shown.push_back(l.substr(0, std::size_t(ui::kCols - 6)));
    width = std::max(width, int(shown.back().size()));
  }
  width += 6;
  // The 5 extra rows are two borders, a blank row above the text, one below it and the prompt.
  // Three lines give 8 rows: text on 3 to 5, the prompt on 7, the bottom border on 8.
  const int rows = int(shown.size()) + 5;
  ui::ScreenDef def{
      .rows = rows, .cols = width, .row = 9, .col = ui::centred_start(width, ui::kCols), .attr = ui::colour::alert};
  def.add(ui::box(1, 1, rows, width, ui::colour::alert));
  for (std::size_t i = 0; i < shown.size(); ++i)
    def.add(ui::text(3 + int(i), ui::centred_start(shown[i], width), shown[i]));
  def.add(ui::text(rows - 1, ui::centred_start(prompt, width), prompt));
  ui::Window w(def);
  ui::screen().hide_cursor();
  ui::screen().read_key();
}

}  // namespace

// Starts work at once, with no question asked and no key to cancel. The files go from shared to
// exclusive use for the packing and back to shared before the menu returns.
void PAK() {
  ui::ScreenDef def{.rows = 5, .cols = 30, .row = 11, .col = 26, .attr = ui::colour::window};
  def.add(ui::box(1, 1, 5, 30, ui::colour::window))
      .add(ui::text(3, ui::centred_start("PACKING DATA FILES", 30), "PACKING DATA FILES"));
  ui::Window w(def);
  ui::screen().hide_cursor();
  // No key is read in this procedure, so the box is sent to the terminal explicitly before the
  // packing begins.
  ui::screen().present();

  // This station holds the files shared since start-up, and they must be let go before OPEN can
  // take them for itself.
  for (store::File* f : store::all_files()) store::CLOSE(*f);
  for (store::File* f : {&MASTER, &AR_DET, &SUPPLIER, &PRODUCTS, &INVHEAD, &CUSTOMER, &BODY, &PAYMENTS, &TAXRATE,
                         &SALESMAN, &SER_BODY, &DISCOUNT, &CATAGORY}) {
    store::OPEN(*f);  // for this station alone; refused while another station has the file open
    // A file that could not be opened is passed over, and the loop goes on with the next.
    if (store::ERROR_CODE() == 0) store::PACK(*f);
  }
  // The exclusive opens end before the files are shared again, since the rest of the program works
  // on files left open and shared, as G_OPENFILES set them up.
  for (store::File* f : store::all_files()) store::CLOSE(*f);
  for (store::File* f : store::all_files()) store::SHARE(*f);
}

// Nothing is erased in this function: each item but the last hands over to its own procedure, and
// item Z to the one for all files.
void MAKE_NEW() {
  const std::vector<MenuEntry> items = {
      {4, "1)..Erase Customer File", CUST_SURE}, {5, "2)..Erase Salesman File", SALES_SURE},
      {6, "3)..Erase Product File", INVENT_SURE}, {7, "4)..Erase Tax Rate File", TAX_SURE},
      {8, "5)..Erase Invoice File", INVOICE_SURE}, {9, "6)..Erase Payments File", PAYMENT_SURE},
      {10, "7)..Erase Master File", MASTER_SURE}, {11, "8)..Erase Supplier File", SUP_SURE},
      {12, "9)..Erase A/R File", AR_SURE},       {13, "Z)..Erase ALL Files", SURE},
      {15, "X).. Return to Main Menu", nullptr}};
  // The menu on the left, the warning on the right.
  constexpr int kWarnLeft = 37, kWarnRight = 76, kWarnWidth = kWarnRight - kWarnLeft + 1;
  // Centres a line within the warning panel rather than the window. "Selection." has 10 characters
  // in 40 columns, so 15 stay blank on each side and it starts at column 52.
  auto warn = [&](int row, std::string s, int attr = -1) {
    return ui::text(row, ui::centred_start(s, kWarnWidth, kWarnLeft), s, attr);
  };
  ui::ScreenDef def{.rows = 19, .cols = 78, .row = 3, .col = 2, .attr = ui::colour::window};
  // An area takes a height and a width, a box its bottom right corner. The panel of 16 rows and 40
  // columns from (2, 37) thus ends at (17, 76), exactly under its box.
  def.add(ui::box(2, 3, 17, 33, ui::colour::window, "Make New Data Files"))
      .add(ui::area(2, kWarnLeft, 16, kWarnWidth, ui::colour::warning))
      .add(ui::box(2, kWarnLeft, 17, kWarnRight, ui::colour::warning, "* * * WARNING * * *"))
      .add(warn(5, "This Function Will Wipe out All Data"))
      .add(warn(6, "in The Data File That You Select!"))
      .add(warn(7, "Please Use Caution With Making Your"))
      .add(warn(8, "Selection."))
      .add(warn(11, std::string("Use The ") + '\x18' + ' ' + '\x19' + " or"))
      .add(warn(12, "Keys to Select or Press The"))
      .add(warn(13, "ESCAPE", ui::colour::alert))
      .add(warn(14, "Key To Bring You Back"));
  menu_loop(def, 6, -1, ui::colour::highlight, items, MenuEsc::Leaves);
}

// Aborting returns to the File Maintenance menu; choosing a drive ends in RestartMain whether the
// backup succeeded, failed or could not start.
void BACKIT() {
  const std::string title = "Tamarind's Velo-Backup";
  const std::string line1 = "This Program will Backup All Apropriate Tamarind Data Files to the";
  const std::string line2 = "Disk Drive you choose. Make Sure the disk you use is Blank & Formated.";
  const std::string select = "Please Select From Above";
  ui::ScreenDef def{.rows = 25, .cols = 80, .row = 1, .col = 1, .attr = ui::colour::window};
  def.add(ui::box(3, 4, 21, 77, ui::colour::window, title))
      .add(ui::text(6, ui::centred_start(line1, 80), line1))
      .add(ui::text(7, ui::centred_start(line2, 80), line2));
  const struct {
    int row;
    const char* key;
    const char* what;
  } choices[] = {{10, "F8", "to BACKUP to Drive A:"}, {12, "F9", "to BACKUP to Drive B:"}, {14, "F10", "to ABORT Backup"}};
  // The widest key cap, F10 with a space on each side, fills columns 30 to 34, so the text at
  // column 36 stays clear of it.
  for (const auto& c : choices) {
    def.add(ui::text(c.row, 24, "Press", ui::colour::panel))
        .add(ui::text(c.row, 30, std::string(" ") + c.key + " ", ui::colour::key_cap))
        .add(ui::text(c.row, 36, c.what, ui::colour::panel));
  }
  def.add(ui::text(18, ui::centred_start(select, 80), select));
  ui::Window w(def);
  ui::screen().hide_cursor();

  const int k = ui::screen().read_key();
  // Any key other than F8 and F9 aborts, not just the F10 shown on the screen.
  if (k != ui::key::f(8) && k != ui::key::f(9)) return;
  const char letter = k == ui::key::f(8) ? 'A' : 'B';
  const std::string drive = std::string(1, letter) + ":";

  // The drive letter is only a name for a directory set in the settings. They are loaded from the
  // current directory, which is the data directory because main has already changed into it.
  const auto dir = ui::Settings::load(".").backup_drive(letter);
  std::error_code ec;
  if (!dir) {
    message_box({"Drive " + drive + " is not set up.", "Name its directory in TAMARIND.INI:  " +
                                                           std::string(1, letter) + " = /path/to/backup"});
  } else if (!std::filesystem::is_directory(*dir, ec)) {
    // With an error code passed, is_directory does not throw; a path that cannot be examined
    // counts as not there and ends up here too.
    message_box({"Drive " + drive + " is not there:", dir->string(), "Nothing was copied."});
  } else {
    // The copying reads no keys, so the progress line must be written and presented before it
    // starts.
    ui::screen().blank_all();
    const std::string doing = "Backing up the data files to " + drive + " (" + dir->string() + ")";
    ui::screen().write(1, 1, doing.substr(0, std::size_t(ui::kCols)));
    ui::screen().present();
    std::string error;
    if (!store::backup_set(store::all_files(), *dir, &error))
      message_box({"The backup to " + drive + " failed:", error});
  }
  // Unwinds through the File Maintenance loop to MAIN, which starts the main menu afresh. A plain
  // return would land in the maintenance menu instead.
  throw RestartMain{};
}

}  // namespace tamarind
