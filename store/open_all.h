#pragma once
// Opening every file at start-up: shared, creating what is missing, rebuilding damaged key files.
// What the operator sees goes through OpenAllView, which the application draws on the screen.
#include <string>

namespace store {

class OpenAllView {
 public:
  virtual ~OpenAllView() = default;
  virtual void sharing(const std::string& base) = 0;     // "SHARING FILE: " + base on row 25
  virtual void rebuilding(const std::string& base) = 0;  // "REBUILDING KEY FILES FOR " + base, reverse colours
  virtual void rebuilt() = 0;                            // normal colours again, row 25 blank
  // The "Program Stop" box: returns when the operator pressed Enter, ends the program on Esc.
  virtual void stop(const std::string& message) = 0;
  virtual void done() = 0;                               // the whole screen blanked
};

void open_all(OpenAllView& view);

}  // namespace store
