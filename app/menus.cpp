// The main menu and the three menus below it. All four run the same loop: two zero-width stops before
// the menu catch Esc; the main menu beeps at it, the others leave.
#include <string>
#include <vector>

#include "common/menu.h"
#include "app/procedures.h"
#include "common/unwind.h"
#include "store/value.h"
#include "ui/centre.h"
#include "ui/keys.h"
#include "ui/palette.h"
#include "ui/window.h"

namespace tamarind {
namespace {


// Draws the full 80 by 25 screen and hands control to menu_loop. It returns normally when the
// operator leaves through item 8, the entry with no procedure; a RestartMain thrown further down
// passes through here and is caught in MAIN.
void main_menu() {
  ui::ScreenDef def{.rows = 25, .cols = 80, .row = 1, .col = 1, .attr = ui::colour::window};
  def.add(ui::area(1, 1, 1, 80, ui::colour::title_bar))
      .add(ui::text(1, 1, ui::centred("Tamarind support: press Ctrl-C for Ctrl-Esc, Ctrl-J for Ctrl-Enter", 80)))
      .add(ui::area(3, 1, 3, 80, ui::colour::panel))
      .add(ui::box(6, 26, 17, 58, ui::colour::main_menu, "Main Menu"))
      .add(ui::shadow(6, 26, 17, 58, ui::colour::menu_shadow))
      .add(ui::area(25, 1, 1, 80, ui::colour::title_bar))
      .add(ui::text(25, 1, ui::centred("Tamarind " TAMARIND_VERSION " - billing, receivables and reports", 80)));
  // The first number of each entry is its row in the window: 9 to 15 here, inside the box that
  // spans rows 6 to 17. An entry moved outside that span would be drawn over the border or the
  // background. Esc beeps because there is no menu above this one to go back to.
  menu_loop(def, 29, ui::colour::main_menu, ui::colour::highlight,
            {{9, "2 - Create Product Invoice", CRE_INV},
             {10, "3 - Create Service Invoice", SERV_INV},
             {11, "4 - Enter Payments Received", SHOW_PMTS},
             {12, "5 - Print Reports Menu", RPT_MNU},
             {13, "6 - Print Labels Menu", LABELS},
             {14, "7 - Update Data Files", MAINT_MNU},
             {15, "8 - Quit Tamarind", nullptr}},
            MenuEsc::Beeps);
}

}  // namespace

// A normal return from here ends the loop in run() and with it the program. Only RestartMain is
// handled here, so ValueTooLarge and EndProgram travel on to run(), which has its own handlers for
// them.
void MAIN() {
  for (;;) {
    try {
      main_menu();
      return;
    } catch (const RestartMain&) {
      // every screen above the main menu is gone; the menu starts again on its first item
    }
  }
}

// The table is built on the first call and lives until the program ends, so the reference may be
// kept. These are the same three procedures that the Report Menu offers as items 1 to 3.
const PeriodReports& period_reports() {
  static const PeriodReports reports{.sales = SALES_RPT, .tax = TAX_RPT, .back_orders = BACK_ORD};
  return reports;
}

void MAINT_MNU() {
  // The box is placed relative to the window: with the window starting on screen row 3, box row 2
  // is screen row 4 and box row 18 is screen row 20.
  ui::ScreenDef def{.rows = 20, .cols = 39, .row = 3, .col = 22, .attr = ui::colour::window};
  def.add(ui::box(2, 6, 18, 34, ui::colour::window, "File Maintenance"));
  // Menu entries hold procedures without arguments, so the close of the period is wrapped in a
  // lambda that supplies its reports. BACKIT may not come back to this loop: unless the operator
  // aborts, it ends by throwing RestartMain.
  menu_loop(def, 9, -1, ui::colour::highlight,
            {{4, "1)..Company Update", COMP_EDT},
             {5, "2)..Customer Update", CUST_UPD},
             {6, "3)..Salesman Update", SALESMAN_TBL},
             {7, "4)..Inventory Update", PROD_UPD},
             {8, "5)..Supplier Update", SUP_TBL},
             {9, "6)..Tax-Rate Update", TAX_TBL},
             {10, "7)..Discount Table", DISC_TBL},
             {11, "8)..Reindex Files", PAK},
             {12, "9)..Make New Files", MAKE_NEW},
             {13, "A)..Close Period", [] { CLOSE_PERIOD(period_reports()); }},
             {14, "B)..Post to A/R", RPT_AR},
             {15, "C)..Backup Data Files", BACKIT},
             {16, "X)..Exit to Main Menu", nullptr}},
            MenuEsc::Leaves);
}

void RPT_MNU() {
  ui::ScreenDef def{.rows = 20, .cols = 41, .row = 3, .col = 21, .attr = ui::colour::window};
  // The box stops at row 19 of 20 and column 39 of 41, which leaves room inside the window for the
  // shadow below it and to its right.
  def.add(ui::box(1, 2, 19, 39, ui::colour::window, "Report Menu"))
      .add(ui::shadow(1, 2, 19, 39, ui::colour::menu_shadow));
  menu_loop(def, 5, -1, ui::colour::highlight,
            {{3, "1 - Sales Report", SALES_RPT},
             {4, "2 - Tax Liability Rpt", TAX_RPT},
             {5, "3 - Back Order Report", BACK_ORD},
             {6, "4 - Customer Listing", CUS_NAME},
             {7, "5 - Salesmen Listing", SALESMAN_LST},
             {8, "6 - Inventory Listing", INVENT_LIST},
             {9, "7 - Supplier Listing", SUP_RPT},
             {10, "8 - Reorder Report", REORDER_RPT},
             {11, "9 - Customer Catalog", PROD_LST},
             {12, "A - Salesman Performance Report", SM_PERF_RPT},
             {13, "B - Print A/R Report", AR_CALC},
             {14, "C - Print a Customer Statement", RPT_STATE1},
             {15, "D - Print ALL Customer Statements", ALL_STATE},
             {17, "X - Return to Main Menu", nullptr}},
            MenuEsc::Leaves);
}

void LABELS() {
  // No row or column is given, so the window takes ScreenDef's own defaults for its position.
  ui::ScreenDef def{.rows = 23, .cols = 80, .attr = ui::colour::window};
  def.add(ui::box(7, 22, 14, 60, ui::colour::window, "Print Labels Menu"))
      .add(ui::shadow(7, 22, 14, 60, ui::colour::menu_shadow));
  menu_loop(def, 24, -1, ui::colour::highlight,
            {{9, "1 - Print Individual Customer Label", ICUST_LABEL},
             {10, "2 - Print Rolodex Labels", ACUST_LABEL},
             {11, "3 - Generate 3 of 9 Barcodes", BARTEST},
             {12, "4 - Return to Main Menu", nullptr}},
            MenuEsc::Leaves);
}

}  // namespace tamarind
