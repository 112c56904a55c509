#pragma once
// A fresh screen on a key script for each test, and ways to read it back.
#include <gtest/gtest.h>

#include <string>

#include "ui/screen.h"
#include "ui/script_backend.h"

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::screen().reset();
    ui::screen().set_backend(&script);
  }
  void TearDown() override {
    ui::screen().set_backend(nullptr);
    ui::screen().reset();
  }
  static std::string chars(int row, int col, int n) {
    std::string s;
    for (int c = col; c < col + n; ++c) s += char(ui::screen().cells.at(row, c).ch);
    return s;
  }
  static int attr(int row, int col) { return ui::screen().cells.at(row, col).attr; }

  ui::ScriptBackend script;
};
