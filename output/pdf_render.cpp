/*
 * Draws a printer stream as a PDF through cairo. PdfRenderer passes bytes to the parser, whose
 * commands move the printer, which calls PdfWriter with finished lines, dots and sheets. What
 * cairo produces comes back through Output::take and goes to the caller's PdfWrite in large
 * pieces. The first error is kept in error_ and turns later drawing into nothing, so callers may
 * check once per feed. The end of the PDF is written only by close, which finish calls after the
 * printer has given up its last line.
 */
#include "output/pdf_render.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "ui/cp437.h"

namespace ui {
namespace {

constexpr double kPointsPerInch = 72;
constexpr double kSheetWidth = 8.5 * kPointsPerInch;
constexpr double kX = kPointsPerInch / kUnitsPerInchX;  // points per horizontal unit
constexpr double kY = kPointsPerInch / kUnitsPerInchY;  // points per vertical unit
constexpr double kLeft = kLeftMarginX * kX;
constexpr double kBaseline = 27 * kY;  // below the top of a character's cell: 1/8 inch of its 1/6

// The monospace font, loaded once: DejaVu Sans Mono, which has every glyph of the PC character set.
struct Font {
  cairo_font_face_t* face = nullptr;
  double size = 0;                          // points, so that a character is 1/10 inch wide
  std::array<unsigned long, 256> glyph{};   // by CP437 byte
  std::array<std::string, 256> utf8;        // the text each glyph stands for
  std::string error;
};

std::string find_font_file() {
  static const char* const known[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
                                      "/usr/share/fonts/dejavu/DejaVuSansMono.ttf"};
  for (const char* path : known)
    if (std::FILE* f = std::fopen(path, "rb")) {
      std::fclose(f);
      return path;
    }
  std::string found;
  if (FcConfig* config = FcInitLoadConfigAndFonts()) {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("DejaVu Sans Mono:style=Book"));
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
      FcChar8 *file = nullptr, *family = nullptr;
      // Fontconfig answers with the nearest font it has, so the family is compared to refuse a
      // substitute. The strings belong to the match, hence the copy before it is destroyed.
      if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch &&
          std::string_view(reinterpret_cast<const char*>(family)) == "DejaVu Sans Mono" &&
          FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch)
        found = reinterpret_cast<const char*>(file);
      FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    FcConfigDestroy(config);
  }
  return found;
}

// Runs the loading once and keeps its outcome, failure included: a font installed later is not
// noticed by a running program.
const Font& font() {
  static const Font* loaded = [] {
    auto* f = new Font;  // kept for the whole run: cairo holds the face in its caches
    const std::string file = find_font_file();
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (file.empty()) {
      f->error = "The font DejaVu Sans Mono for PDF files is not installed (Debian package fonts-dejavu-core)";
    } else if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, file.c_str(), 0, &face) != 0) {
      f->error = "Cannot load the font " + file;
    } else {
      FT_UInt m = FT_Get_Char_Index(face, 'M');
      if (m == 0 || FT_Load_Glyph(face, m, FT_LOAD_NO_SCALE) != 0 || face->glyph->metrics.horiAdvance <= 0) {
        f->error = "The font " + file + " has no usable glyphs";
      } else {
        // Scales the font so that the advance of M equals one character cell. With 2048 units per
        // em and an advance of 1233, a 7.2 point cell gives a size of about 11.96 points.
        f->size = kCharWidth * kX * double(face->units_per_EM) / double(face->glyph->metrics.horiAdvance);
        // Entries below 32 keep glyph 0 and an empty text; StreamParser sends no such byte as a
        // character.
        for (int c = 32; c < 256; ++c) {
          char32_t u = cp437_to_unicode(std::uint8_t(c));
          FT_UInt g = FT_Get_Char_Index(face, u);
          if (g == 0) {  // no glyph: the character's plain stand-in
            u = char32_t(cp437_to_ascii(std::uint8_t(c)));
            g = FT_Get_Char_Index(face, u);
          }
          f->glyph[std::size_t(c)] = g;
          append_utf8(f->utf8[std::size_t(c)], u);
        }
        f->face = cairo_ft_font_face_create_for_ft_face(face, 0);
      }
    }
    return f;
  }();
  return *loaded;
}

constexpr std::size_t kBuffer = 1 << 16;

}  // namespace

// cairo writes in small pieces: they are gathered and handed on in pieces of kBuffer, the rest at the end.
struct PdfWriter::Output {
  PdfWrite write;
  std::string buffer;
  bool failed = false;
  // The buffer is emptied after a failure too, so refused bytes do not pile up while cairo goes on
  // writing.
  bool flush() {
    if (!failed && !buffer.empty()) failed = !write(buffer);
    buffer.clear();
    return !failed;
  }
  // Called by cairo with the Output as closure. The error status returned here stays on the
  // surface, where check finds it.
  static cairo_status_t take(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<Output*>(closure);
    out->buffer.append(reinterpret_cast<const char*>(data), length);
    if (out->buffer.size() >= kBuffer) out->flush();
    return out->failed ? CAIRO_STATUS_WRITE_ERROR : CAIRO_STATUS_SUCCESS;
  }
};

struct PdfWriter::Cairo {
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  // Reused for every line.
  std::vector<cairo_glyph_t> glyphs;
  std::vector<cairo_text_cluster_t> clusters;
  std::string utf8;
  ~Cairo() {
    if (cr) cairo_destroy(cr);
    if (surface) cairo_surface_destroy(surface);
  }
};

PdfWriter::PdfWriter(PdfWrite write, int page_lines, const std::string& title)
    : out_(std::make_unique<Output>(Output{std::move(write), {}, false})), cairo_(std::make_unique<Cairo>()) {
  // Without a font the surface and context stay null, so each drawing method must test ok() before
  // it touches them.
  const Font& f = font();
  if (!f.error.empty()) {
    fail(f.error);
    return;
  }
  // The same limits as in Printer's constructor: the page height and the printer's sheet length
  // have to agree.
  const int lines = std::clamp(page_lines, kMinPageLines, kMaxPageLines);
  cairo_->surface =
      cairo_pdf_surface_create_for_stream(&Output::take, out_.get(), kSheetWidth, lines * kLineHeight * kY);
  cairo_pdf_surface_set_metadata(cairo_->surface, CAIRO_PDF_METADATA_CREATOR, "Tamarind");
  if (!title.empty()) cairo_pdf_surface_set_metadata(cairo_->surface, CAIRO_PDF_METADATA_TITLE, title.c_str());
  cairo_->cr = cairo_create(cairo_->surface);
  cairo_set_font_face(cairo_->cr, f.face);
  cairo_set_font_size(cairo_->cr, f.size);
  cairo_font_options_t* options = cairo_font_options_create();
  // Hinting would round shapes and advances to a pixel grid; positions here are exact fractions of
  // a point.
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(cairo_->cr, options);
  cairo_font_options_destroy(options);
  cairo_set_source_rgb(cairo_->cr, 0, 0, 0);
  check();
}

// out_ is declared before cairo_ and so outlives it: destroying a surface that was not finished
// can still call Output::take.
PdfWriter::~PdfWriter() = default;

void PdfWriter::fail(std::string message) {
  if (error_.empty()) error_ = std::move(message);
}

void PdfWriter::check() {
  // Tested before cairo's own status, because a flush made by close fails without cairo hearing of
  // it.
  if (out_->failed) fail("Cannot write the PDF file");
  if (!ok() || !cairo_->cr) return;
  cairo_status_t s = cairo_status(cairo_->cr);
  if (s == CAIRO_STATUS_SUCCESS) s = cairo_surface_status(cairo_->surface);
  if (s == CAIRO_STATUS_WRITE_ERROR) fail("Cannot write the PDF file");
  else if (s != CAIRO_STATUS_SUCCESS) fail(std::string("Cannot make the PDF file: ") + cairo_status_to_string(s));
}

// Draws one layer of a line, with glyphs from left to right. Each glyph gets a cluster tying it to
// its UTF-8 bytes; the cluster sums must match the text and glyph counts, or cairo refuses the
// call.
void PdfWriter::text(int y, std::span<const Glyph> glyphs) {
  if (!ok() || glyphs.empty()) return;
  const Font& f = font();
  Cairo& c = *cairo_;
  c.glyphs.clear();
  c.clusters.clear();
  c.utf8.clear();
  const double baseline = y * kY + kBaseline;
  auto add = [&](std::uint8_t ch, int x) {
    c.glyphs.push_back({f.glyph[ch], kLeft + x * kX, baseline});
    const std::string& u = f.utf8[ch];
    c.utf8 += u;
    c.clusters.push_back({int(u.size()), 1});
  };
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    // The blanks between two characters of the same line of columns are written too, so that the text
    // copied or extracted has its spaces where the paper has them.
    if (i > 0 && (glyphs[i].x - glyphs[i - 1].x) % kCharWidth == 0)
      for (int x = glyphs[i - 1].x + kCharWidth; x < glyphs[i].x; x += kCharWidth) add(' ', x);
    add(glyphs[i].c, glyphs[i].x);
  }
  cairo_show_text_glyphs(c.cr, c.utf8.data(), int(c.utf8.size()), c.glyphs.data(), int(c.glyphs.size()),
                         c.clusters.data(), int(c.clusters.size()), cairo_text_cluster_flags_t(0));
}

void PdfWriter::ink(std::span<const InkRect> rects) {
  if (!ok() || rects.empty()) return;
  for (const InkRect& r : rects)
    cairo_rectangle(cairo_->cr, kLeft + r.x * kX, r.y * kY, r.width * kX, r.height * kY);
  // All rectangles form one path and are filled together; under cairo's default winding rule,
  // overlapping ones stay solid.
  cairo_fill(cairo_->cr);
}

void PdfWriter::end_sheet() {
  if (!ok()) return;
  cairo_show_page(cairo_->cr);
  // cairo keeps its first error, so one check per sheet also catches failures in the text and ink
  // calls before it.
  check();
}

bool PdfWriter::close() {
  if (cairo_->surface) {
    if (ok()) {
      // Finishing makes cairo write the rest of the document into the buffer, so the flush must
      // follow it, and the check must come last to see both.
      cairo_surface_finish(cairo_->surface);
      out_->flush();
      check();
    }
    cairo_destroy(cairo_->cr);
    cairo_surface_destroy(cairo_->surface);
    // Null pointers make a second close return the same result, and keep ~Cairo from destroying
    // them again.
    cairo_->cr = nullptr;
    cairo_->surface = nullptr;
  }
  return ok();
}

// The printer takes the writer and the parser takes the printer, so the members must stay declared
// in this order.
PdfRenderer::PdfRenderer(PdfWrite write, int page_lines, const std::string& title, int top)
    : writer_(std::move(write), page_lines, title), printer_(writer_, page_lines, top), parser_(printer_) {}

bool PdfRenderer::feed(std::string_view bytes) {
  if (!writer_.ok() || finished_) return false;
  parser_.feed(bytes);
  return writer_.ok();
}

bool PdfRenderer::finish() {
  if (finished_) return writer_.ok();
  finished_ = true;
  // Prints the pending line and ends an open sheet before the PDF is closed. After a failure this
  // is skipped, but close still releases cairo.
  if (writer_.ok()) printer_.finish();
  return writer_.close();
}

void install_pdf_renderer() {
  // A renderer is returned even when the font is missing; its error() then holds the reason and
  // feed returns false.
  set_pdf_renderer([](PdfWrite write, int page_lines, const std::string& title, int top) {
    return std::make_unique<PdfRenderer>(std::move(write), page_lines, title, top);
  });
}

}  // namespace ui
