#pragma once
// The paper a printer device is loaded with: how long its form (page) may be, and where the form starts on
// a sheet. The device settings check a `pdf:` mapping against these (ui/device.h); the printer model that
// puts a stream on such paper is output/print_stream.h.
namespace ui {

// Vertical positions are in 1/216 inch, the finest step the printer feeds the paper by.
inline constexpr int kUnitsPerInchY = 216;
inline constexpr int kLineHeight = 36;         // a "line" of page length is 1/6 inch
inline constexpr int kTopMargin = 54;          // the top of the form is 1/4 inch below the sheet's edge
inline constexpr int kDefaultPageLines = 66;   // 11 inches
inline constexpr int kMinPageLines = 6;
inline constexpr int kLabelLines = 6;          // a customer label of continuous label stock
inline constexpr int kMaxPageLines = 127;

}  // namespace ui
