#pragma once
// Printer streams as PDF files that look like the printed paper: one PDF page per sheet (8.5 inches wide,
// the form length high), text as real text in DejaVu Sans Mono at 10 characters per inch (so it can be
// searched and copied), graphics dots as filled rectangles. Pages are written out as they leave the
// printer (output/print_stream.h), so memory stays the same however long the stream is.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "output/print_stream.h"
#include "ui/device.h"

namespace ui {

// The PDF's bytes are received in order by a PdfWrite (ui/device.h); when it returns false, they could not
// be written and the rendering stops.

// Draws sheets into a PDF. Any failure (the font missing, a write refused) is kept in error(); drawing
// then does nothing.
class PdfWriter : public SheetWriter {
 public:
  PdfWriter(PdfWrite write, int page_lines, const std::string& title);
  ~PdfWriter() override;
  PdfWriter(const PdfWriter&) = delete;
  PdfWriter& operator=(const PdfWriter&) = delete;

  void begin_sheet() override {}
  void text(int y, std::span<const Glyph> glyphs) override;
  void ink(std::span<const InkRect> rects) override;
  void end_sheet() override;

  // Writes the end of the PDF (a single blank page when no sheet came). False when anything failed.
  bool close();
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  struct Output;
  struct Cairo;
  void check();
  void fail(std::string message);

  std::unique_ptr<Output> out_;
  std::string error_;
  std::unique_ptr<Cairo> cairo_;
};

// A printer stream to PDF, fed in pieces of any size. `top` is where the form starts on a page (see Printer).
// It is what a `pdf:` device prints through, once install_pdf_renderer() has put it there.
class PdfRenderer : public StreamRenderer {
 public:
  PdfRenderer(PdfWrite write, int page_lines = kDefaultPageLines, const std::string& title = "",
              int top = kTopMargin);

  // False once the PDF cannot be written (see error()).
  bool feed(std::string_view bytes) override;
  // Prints what is pending and ends the PDF. False when it could not be written.
  bool finish() override;

  bool inked() const override { return printer_.inked(); }  // anything visible printed
  long pages() const { return printer_.sheets(); }
  std::string unfinished() const { return parser_.unfinished(); }  // see StreamParser
  const std::string& error() const override { return writer_.error(); }

 private:
  PdfWriter writer_;
  Printer printer_;
  StreamParser parser_;
  bool finished_ = false;
};

// Makes the `pdf:` devices (ui/device.h) render through a PdfRenderer. The program calls it once at start.
void install_pdf_renderer();

}  // namespace ui
