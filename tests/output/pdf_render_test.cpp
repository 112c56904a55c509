// Printer streams rendered to PDF and read back with poppler: text, page sizes and counts, streams that are
// not well formed, and pages leaving as they complete.
#include "output/pdf_render.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "tests/support/pdf_tools.h"
#include "ui/cp437.h"

namespace {

namespace fs = std::filesystem;

class PdfRender : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tamarind-pdf-XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Renders the stream (in pieces of `piece` bytes) into a file; returns the file.
  fs::path render(const std::string& stream, int lines = ui::kDefaultPageLines, std::size_t piece = 4096) {
    const fs::path file = dir_ / ("out" + std::to_string(++count_) + ".pdf");
    std::ofstream out(file, std::ios::binary);
    ui::PdfRenderer pdf([&](std::string_view b) { return bool(out.write(b.data(), std::streamsize(b.size()))); },
                        lines, "test");
    for (std::size_t i = 0; i < stream.size(); i += piece)
      EXPECT_TRUE(pdf.feed(std::string_view(stream).substr(i, piece)));
    EXPECT_TRUE(pdf.finish()) << pdf.error();
    return file;
  }

  fs::path dir_;
  int count_ = 0;
};

TEST_F(PdfRender, TextComesBackLineForLineWithItsPages) {
  // Every printable character of the PC set, 32 to a line, then a box of line characters on a second page.
  std::string stream = "\r", expected;
  for (int row = 1; row < 8; ++row) {
    std::string line;
    for (int c = row * 32; c < row * 32 + 32; ++c)
      if (c != 127 && c != 255) line += char(c);
    stream += line + "\r\n";
    for (char c : line) ui::append_utf8(expected, ui::cp437_to_unicode(std::uint8_t(c)));
    expected += "\n";
  }
  stream += "\f    \xc9\xcd\xcd\xbb  Total:   12.50\r\n    \xba\xb0\xb1\xba\r\n    \xc8\xcd\xcd\xbc\r\n\f";
  const fs::path pdf = render(stream);

  const std::vector<std::string> pages = pdf_test::pages_by_position(pdf);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pdf_test::trimmed_lines(pages[0]), pdf_test::trimmed_lines(expected));
  EXPECT_EQ(pdf_test::trimmed_lines(pages[1]),
            (std::vector<std::string>{"    ╔══╗  Total:   12.50", "    ║░▒║", "    ╚══╝"}));
  EXPECT_EQ(pdf_test::info(pdf, "Page size"), "612 x 792 pts (letter)");
  EXPECT_EQ(pdf_test::run("pdffonts " + pdf_test::quoted(pdf)).out.find("DejaVuSansMono") != std::string::npos, true);
}

TEST_F(PdfRender, FormLengthGivesThePageSize) {
  // 100 lines without a form feed on forms of 42 lines (7 inches) and of the default 66 (11 inches).
  std::string stream;
  for (int n = 1; n <= 100; ++n) stream += "line " + std::to_string(n) + "\r\n";
  struct Case {
    int lines;
    const char* size;
    const char* pages;
  };
  const Case cases[] = {{42, "612 x 504 pts", "3"}, {66, "612 x 792 pts (letter)", "2"}};
  for (const Case& c : cases) {
    const fs::path pdf = render(stream, c.lines);
    EXPECT_EQ(pdf_test::info(pdf, "Page size"), c.size) << c.lines;
    EXPECT_EQ(pdf_test::info(pdf, "Pages"), c.pages) << c.lines;
    // Every line is on a page, once.
    std::string all;
    for (const std::string& p : pdf_test::pages_text(pdf)) all += p;
    for (int n = 1; n <= 100; ++n) EXPECT_NE(all.find("line " + std::to_string(n) + "\n"), std::string::npos) << n;
  }
}

TEST_F(PdfRender, StreamsThatAreNotWellFormedStillMakeAPdf) {
  std::mt19937 random(15);
  std::string noise(1 << 20, '\0');
  for (char& b : noise) b = char(random());
  std::string escapes;  // every ESC x with a few bytes after it, and a form feed now and then
  for (int c = 0; c < 256; ++c) escapes += "\x1b" + std::string(1, char(c)) + "\x02\x00\x01\x41\x42\r\n";
  struct Case {
    const char* what;
    std::string stream;
    const char* pages;
  };
  const Case cases[] = {
      {"10 MB without a line feed", std::string(10 << 20, 'W'), "1986"},
      {"a cut ESC L", "label\r\n\x1bL\x69", "1"},
      {"a short ESC L", std::string("\x1bL\x69\x00\xff\xff", 6), "1"},
      {"unknown escapes", escapes, ""},
      {"noise", noise, ""},
      {"nothing", "", "1"},  // a blank page: a PDF has at least one
  };
  for (const Case& c : cases) {
    const fs::path pdf = render(c.stream, ui::kDefaultPageLines, 1 << 16);
    const std::string pages = pdf_test::info(pdf, "Pages");
    EXPECT_FALSE(pages.empty()) << c.what << ": pdfinfo cannot read the file";
    if (*c.pages) {
      EXPECT_EQ(pages, c.pages) << c.what;
    }
  }
}

TEST_F(PdfRender, PagesLeaveInLargePiecesAndWriteFailuresAreReported) {
  std::vector<std::size_t> pieces;
  ui::PdfRenderer pdf([&](std::string_view b) { return pieces.push_back(b.size()), true; });
  for (int i = 0; i < 400; ++i) pdf.feed("page " + std::to_string(i) + "\r\n" + std::string(80, char('a' + i % 26)) + "\f");
  EXPECT_TRUE(pdf.finish());
  EXPECT_EQ(pdf.pages(), 400);  // a form feed at the very end opens no page
  ASSERT_GE(pieces.size(), 2u) << "the pages did not fill a piece";
  for (std::size_t i = 0; i + 1 < pieces.size(); ++i) EXPECT_GE(pieces[i], std::size_t(1) << 16) << "piece " << i;

  // A write refused: the rendering stops with the reason, and says so again at the end.
  int calls = 0;
  ui::PdfRenderer failing([&](std::string_view) { return ++calls < 2; });
  bool fed = true;
  for (int i = 0; i < 4000 && fed; ++i) fed = failing.feed("page " + std::to_string(i) + "\f");
  EXPECT_FALSE(fed);
  EXPECT_FALSE(failing.finish());
  EXPECT_EQ(failing.error(), "Cannot write the PDF file");
  // refused at the last write only, the one at the end
  ui::PdfRenderer at_end([&](std::string_view) { return false; });
  EXPECT_TRUE(at_end.feed("one page"));
  EXPECT_FALSE(at_end.finish());
  EXPECT_EQ(at_end.error(), "Cannot write the PDF file");
}

}  // namespace
