#pragma once
// Code 39 (3 of 9) barcode labels for a 9-pin dot-matrix printer.
//
// MAKE_3OF9 turns a text into one printer line of double-density bit-image graphics (ESC L n1 n2 followed by
// the columns, each column one byte of 8 dots, padded with zero bytes to 255 bytes). bartest_label_bytes and
// bartest_print build what the label run sends; the barcode window only collects the inputs.
#include <string>
#include <string_view>

#include "output/report.h"

namespace reports {

// The 44 characters of Code 39 and, in the same order, their 9-element patterns as one run of 396 digits:
// 1 wide bar, 2 wide space, 3 narrow bar, 4 narrow space, bar and space alternating from a bar.
inline constexpr std::string_view BARCODE_ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890-. $/+%*";
extern const std::string_view BARCODE_PATTERNS;

// One graphics line of exactly 255 bytes for the first 9 characters of `text` (trailing blanks dropped,
// upper-cased, framed by "*"). A character outside the alphabet yields only its 2-column gap.
std::string MAKE_3OF9(std::string_view text);

// The bytes of one label: the barcode `height` rows high, each row struck `passes` times, then `code` in a
// 19-character field, then the printer resets. `code` is the product code as typed (up to 9 characters).
std::string bartest_label_bytes(std::string_view code, int height, int passes);

// The label run: opens `printer` ("LPT1" or "LPT2") through `open` as an unpaged report without header or
// footer, sends `labels` labels and closes. Returns false when the output could not be opened or written.
bool bartest_print(const std::string& printer, const Opener& open, std::string_view code, int height,
                   int passes, int labels);

}  // namespace reports
