#pragma once
// `tamarind pdf [--lines N] IN OUT.pdf`: a printer stream captured in a file turned into a PDF file.

namespace tamarind {

// argv[0] is "pdf". Returns the exit status: 0 done, 1 a file could not be read or written, 2 bad usage.
int pdf_command(int argc, char** argv);

}  // namespace tamarind
