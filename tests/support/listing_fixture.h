#pragma once
// Shared by the listing and label tests: the report fixture, with the line the product documents end on.
#include "store/dict.h"
#include "tests/support/report_fixture.h"

namespace listing_test {

using Outputs = testing_support::MemoryOutputs;
using testing_support::dashes;
using testing_support::empty_lines;
using testing_support::fill;
using testing_support::line;
using testing_support::pad;

class ReportFiles : public testing_support::ReportFixture {
 protected:
  void SetUp() override {
    ReportFixture::SetUp();
    MAS::LASTLINEPROD = "Prices subject to change";
  }
};

}  // namespace listing_test
