#pragma once
// The colours of the screens, named by what they colour. Each is a PC text attribute (ui/cells.h): low
// nibble the foreground, high nibble the background. Several roles share a colour; a screen names the role,
// so that what a colour is for is stated here once.
namespace ui::colour {

// The bare screen: light grey on black, what blanking leaves and a window without a colour of its own.
inline constexpr int plain = 0x07;
// Bright white on black: the highlighted item of a menu.
inline constexpr int highlight = 0x0F;

// Yellow on blue: the menus, dialogs and prompts, the product line screen, and their boxes.
inline constexpr int window = 0x1E;
// Yellow on blue: column headings and emphasis on a panel.
inline constexpr int heading = 0x1E;
// White on blue: the list and record windows (invoices, payments, the service header, the close), and the
// labels and key help on a window.
inline constexpr int panel = 0x1F;
// Cyan on blue: the key help under a list ("Enter=Select").
inline constexpr int hint = 0x1B;
// Black on cyan: a key's name on a help screen.
inline constexpr int key_cap = 0x30;
// Yellow on cyan: the answers of a question (YES, NO).
inline constexpr int answer = 0x3E;
// Yellow on red: the bars at the top and the bottom of the main menu.
inline constexpr int title_bar = 0x4E;
// Black on grey: the main menu's box and its items.
inline constexpr int main_menu = 0x70;

// Black on grey: the highlight bar of a list.
inline constexpr int bar = 0x70;
// Black on grey: the update forms, the invoice header, and the boxes that open over a screen to ask.
inline constexpr int form = 0x70;
// White on grey: a key named on a form.
inline constexpr int form_key = 0x7F;

// Yellow on black: the screens drawn on black (the service lines, the master file menu) and their boxes.
inline constexpr int dark = 0x0E;
// White on black: the labels and key help on a dark screen, and the screens drawn plainly on black.
inline constexpr int dark_text = 0x0F;

// White on red: what stops the operator: warnings, notices that wait for a key, the "Program Stop" box.
inline constexpr int alert = 0x4F;
// Yellow on red: a warning panel, and a notice that something could not be done.
inline constexpr int warning = 0x4E;

// Dark grey on black: the shadow of a box.
inline constexpr int shadow = 0x08;
// Black on blue: the shadow of a menu box over the blue menu screens.
inline constexpr int menu_shadow = 0x10;

// The report viewer: light cyan on black for the report, white on blue for its status line.
inline constexpr int viewer_text = 0x0B;
inline constexpr int status_line = 0x1F;

}  // namespace ui::colour
