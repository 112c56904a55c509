#pragma once
// Key codes as the accept call reports them; 0 to 255 are the characters themselves.
namespace ui::key {
inline constexpr int Esc = 256, Enter = 257, Backspace = 258, Tab = 259, KpStar = 260, Home = 261, Up = 262,
                     PgUp = 263, KpMinus = 264, Left = 265, Right = 266, KpPlus = 267, End = 268, Down = 269,
                     PgDn = 270, Ins = 271, Del = 272, ShiftEsc = 273, ShiftEnter = 274, ShiftBackspace = 275,
                     ShiftTab = 276, ShiftKpMinus = 277, ShiftKpPlus = 278, CtrlEsc = 279, CtrlEnter = 280,
                     CtrlBackspace = 281, CtrlPrtSc = 282, CtrlHome = 283, CtrlPgUp = 284, CtrlLeft = 285,
                     CtrlRight = 286, CtrlEnd = 287, CtrlPgDn = 288, ShiftSpace = 289, CtrlSpace = 290;
inline constexpr int CtrlMinus = 557, Ctrl2 = 562, Ctrl6 = 566, AltMinus = 1069, AltEquals = 1085;
constexpr int ctrl(char letter) { return 577 + (letter - 'A'); }  // Ctrl-A .. Ctrl-Z: 577 .. 602
constexpr int alt(char letter) { return 1089 + (letter - 'A'); }  // Alt-A .. Alt-Z: 1089 .. 1114
constexpr int alt_digit(int d) { return 1072 + d; }               // Alt-0 .. Alt-9
constexpr int f(int n) { return 2048 + n; }                       // F1 .. F12: 2049 .. 2060
constexpr int ctrl_f(int n) { return 2560 + n; }                  // Ctrl-F1 .. Ctrl-F12
constexpr int alt_f(int n) { return 3072 + n; }                   // Alt-F1 .. Alt-F12
constexpr int shift_f(int n) { return 3584 + n; }                 // Shift-F1 .. Shift-F12
}  // namespace ui::key
