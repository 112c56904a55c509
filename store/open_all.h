#pragma once
// Opening every file at start-up: shared, creating what is missing, rebuilding damaged key files.
// What the operator sees goes through OpenAllView, which the application draws on the screen.
#include <cstdint>
#include <string>

namespace store {

class OpenAllView {
 public:
  virtual ~OpenAllView() = default;
  virtual void sharing(const std::string& base) = 0;     // "SHARING FILE: " + base on row 25
  virtual void rebuilding(const std::string& base) = 0;  // "REBUILDING KEY FILES FOR " + base, reverse colours
  virtual void rebuilt() = 0;                            // normal colours again, row 25 blank
  // After a rebuild that made the memo file or its header anew, or lost memos: how many memos were kept and
  // how many lost (their records kept without them).
  virtual void memos_repaired(const std::string& base, std::uint32_t kept, std::uint32_t lost) {
    (void)base, (void)kept, (void)lost;
  }
  // The "Program Stop" box: returns when the operator pressed Enter, ends the program on Esc.
  virtual void stop(const std::string& message) = 0;
  virtual void done() = 0;                               // the whole screen blanked
};

void open_all(OpenAllView& view);

}  // namespace store
