// What the program prints, as PDF files: a customer listing read back by pdftotext, barcode labels read back
// by zbarimg from the page rasterised at 300 dpi, both printed from the menus of the real program to
// devices mapped to pdf:, and `tamarind pdf` on files and pipes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "billing/print.h"
#include "reports/barcode.h"
#include "reports/listings.h"
#include "tests/e2e/session.h"
#include "tests/support/listing_fixture.h"
#include "store/decimal.h"
#include "tests/support/pdf_tools.h"
#include "output/pdf_render.h"

namespace {

namespace fs = std::filesystem;

fs::path render(const std::string& stream, const fs::path& file, int lines = ui::kDefaultPageLines) {
  std::ofstream out(file, std::ios::binary);
  ui::PdfRenderer pdf([&](std::string_view b) { return bool(out.write(b.data(), std::streamsize(b.size()))); },
                      lines);
  EXPECT_TRUE(pdf.feed(stream));
  EXPECT_TRUE(pdf.finish()) << pdf.error();
  return file;
}

// The text a stream puts on each page, by the form feeds: CR dropped, lines ended by LF.
std::vector<std::string> stream_pages(const std::string& stream) {
  std::vector<std::string> pages(1);
  for (char c : stream) {
    if (c == '\f') pages.emplace_back();
    else if (c != '\r') pages.back() += c;
  }
  if (pdf_test::trimmed_lines(pages.back()).empty()) pages.pop_back();
  return pages;
}

// Each line with its runs of blanks made one blank.
std::vector<std::string> words_of(std::vector<std::string> lines) {
  for (std::string& line : lines) {
    std::string out;
    for (char c : line)
      if (c != ' ' || (!out.empty() && out.back() != ' ')) out += c;
    line = out;
  }
  return lines;
}

class PdfDocuments : public listing_test::ReportFiles {};

TEST_F(PdfDocuments, CustomerListingComesBackLineForLine) {
  for (int i = 0; i < 12; ++i) {  // 12 customers of 10 lines: three pages
    store::CLEAR_RECORD(CUSTOMER);
    CUS::CODE = "C" + std::to_string(100 + i);
    CUS::NAME = "Customer Number " + std::to_string(i);
    CUS::ADR1 = std::to_string(10 + i) + " Main Street";
    CUS::ADR2 = "Springfield";
    CUS::SHPNAME = "Warehouse " + std::to_string(i);
    CUS::SHPADR1 = "9 Dock Road";
    CUS::PHONE = "(555)123-45" + std::to_string(10 + i);
    CUS::TERMS = "Net 30";
    CUS::CONTACT = "Accounts";
    store::ADD(CUSTOMER);
    ASSERT_EQ(store::ERROR_CODE(), 0);
  }
  reports::run_listing(reports::Listing::Customers, env(), store::day_number(2024, 3, 15));
  const std::string stream = printed();
  const std::vector<std::string> expected = stream_pages(stream);
  ASSERT_EQ(expected.size(), 3u);

  const fs::path pdf = render(stream, fs::path(dir.path()) / "listing.pdf");
  // pdftotext -layout gives back every line with its words; it guesses the blanks between them, so runs of
  // blanks count as one here. Where each word stands, to the column, comes from its position in the PDF.
  const std::vector<std::string> laid_out = pdf_test::pages_text(pdf), placed = pdf_test::pages_by_position(pdf);
  ASSERT_EQ(laid_out.size(), expected.size());
  ASSERT_EQ(placed.size(), expected.size());
  for (std::size_t p = 0; p < expected.size(); ++p) {
    EXPECT_EQ(words_of(pdf_test::trimmed_lines(laid_out[p])), words_of(pdf_test::trimmed_lines(expected[p])))
        << "page " << p + 1;
    EXPECT_EQ(pdf_test::trimmed_lines(placed[p]), pdf_test::trimmed_lines(expected[p])) << "page " << p + 1;
  }
}

TEST_F(PdfDocuments, BarcodeLabelsScanFromThePrintedPage) {
  // Every character of Code 39 in a few codes of up to 9 characters, as typed (lower case included).
  const std::vector<std::string> codes = {"ABCDEFGHI", "jklmnopqr", "STUVWXYZ0", "123456789", "-. $/+%", "A"};
  std::string stream;
  for (const std::string& code : codes) {
    ASSERT_TRUE(reports::bartest_print("LPT1", out.opener(), code, 3, 2, 1));
    stream += out.files["LPT1"];
  }
  const fs::path work = fs::path(dir.path()) / "scan";
  fs::create_directories(work);
  const fs::path pdf = render(stream, work / "labels.pdf");
  ASSERT_EQ(pdf_test::info(pdf, "Pages"), "1");

  std::vector<std::string> expected;
  for (std::string code : codes) {
    for (char& c : code) c = char(std::toupper(static_cast<unsigned char>(c)));
    expected.push_back("CODE-39:" + code);
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(pdf_test::barcodes(pdf, 300, work), expected);
  // The code printed under each barcode is text.
  const std::vector<std::string> pages = pdf_test::pages_text(pdf);
  ASSERT_EQ(pages.size(), 1u);
  for (const std::string& code : codes) EXPECT_NE(pages[0].find(code), std::string::npos) << code;
}

TEST_F(PdfDocuments, InvoicesOnPlainPaperAndContinuousFormsKeepTheirPages) {
  MAS::PRENAME = "NO";
  store::CLEAR_RECORD(CUSTOMER);
  CUS::CODE = "C1";
  CUS::NAME = "Jane Doe";
  CUS::ADR1 = "1 Main St";
  store::ADD(CUSTOMER);
  store::CLEAR_RECORD(INVHEAD);
  INV::INVNUMB = 118;
  INV::CODE = "C1";
  INV::BILLDATE = store::day_number(2024, 3, 15);
  INV::SERV_PROD = "P";
  INV::TOTAL = *store::Decimal::parse("25.00");
  store::ADD(INVHEAD);
  for (int i = 1; i <= 3; ++i) {
    store::CLEAR_RECORD(BODY);
    BOD::INVNUMB = 118;
    BOD::PRODUCT = "P" + std::to_string(i);
    BOD::DESC = "Red paint, tin " + std::to_string(i);
    BOD::PRICE = *store::Decimal::parse("12.50");
    BOD::QTYORD = 2;
    BOD::QTYSHP = 2;
    store::ADD(BODY);
  }
  ASSERT_EQ(store::ERROR_CODE(), 0);
  output_name = "PRN";
  reports::RunEnv printer = env();
  auto print = [&](tamarind::Document doc, tamarind::InvoiceForm form) {
    out.files["PRN"].clear();
    tamarind::print_document(doc, form, printer);
    return out.files["PRN"];
  };

  // Plain paper: an invoice and its packing list, pages ended by form feeds.
  const std::string plain = print(tamarind::Document::ProductInvoice, tamarind::InvoiceForm::Plain) +
                            print(tamarind::Document::PackingList, tamarind::InvoiceForm::Plain);
  const std::vector<std::string> expected = stream_pages(plain);
  const std::vector<std::string> placed = pdf_test::pages_by_position(render(plain, fs::path(dir.path()) / "a.pdf"));
  ASSERT_EQ(placed.size(), expected.size());
  for (std::size_t p = 0; p < placed.size(); ++p)
    EXPECT_EQ(pdf_test::trimmed_lines(placed[p]), pdf_test::trimmed_lines(expected[p])) << "page " << p + 1;

  // Two copies on the 42-line continuous form, without form feeds: one 7-inch page each, in the same place.
  const std::string copy = print(tamarind::Document::ProductInvoice, tamarind::InvoiceForm::Form9050);
  const fs::path forms = render(copy + copy, fs::path(dir.path()) / "b.pdf", 42);
  EXPECT_EQ(pdf_test::info(forms, "Page size"), "612 x 504 pts");
  const std::vector<std::string> pages = pdf_test::pages_by_position(forms);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pdf_test::trimmed_lines(pages[0]), pdf_test::trimmed_lines(stream_pages(copy).at(0)));
  EXPECT_EQ(pages[1], pages[0]);
}

// The program as a new user tries it: LPT1 and PRN mapped to pdf:out, a customer listing (named by what it
// is and the day) and barcode labels printed to LPT1 from the menus.
TEST(PdfDevicesE2E, ListingAndLabelsFromTheMenusBecomePdfFiles) {
  if (!e2e::have_tmux()) GTEST_SKIP() << "tmux is not installed";
  e2e::Session s([](const std::string& dir) {
    std::ofstream(fs::path(dir) / "TAMARIND.INI") << "PRN = pdf:out\nLPT1 = pdf:out\n";
    const fs::path old = fs::current_path();
    fs::current_path(dir);
    store::CREATE(CUSTOMER);
    store::CLOSE(CUSTOMER);
    store::OPEN(CUSTOMER);
    store::CLEAR_RECORD(CUSTOMER);
    CUS::CODE = "J1";
    CUS::NAME = "Jane Doe Hardware";
    store::ADD(CUSTOMER);
    store::CLOSE(CUSTOMER);
    fs::current_path(old);
  });
  const fs::path out = fs::path(s.dir()) / "out";
  auto pdfs = [&] {
    std::vector<fs::path> found;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(out, ec))
      if (e.path().extension() == ".pdf") found.push_back(e.path());
    std::sort(found.begin(), found.end());
    return found;
  };
  auto wait_for = [&](std::size_t n) {
    for (int i = 0; i < 100 && pdfs().size() < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return pdfs().size() == n;
  };

  ASSERT_TRUE(s.shows("Main Menu")) << s.screen();
  s.keys("Down Down Down Enter");  // 5 - Print Reports Menu
  ASSERT_TRUE(s.shows("Report Menu")) << s.screen();
  s.keys("Down Down Down Enter");  // 4 - Customer Listing
  ASSERT_TRUE(s.shows("Please Select Output Device")) << s.screen();
  s.keys("Right");
  s.keys("Enter");  // LPT1
  s.keys("Enter");  // Press Enter When Ready
  ASSERT_TRUE(wait_for(1)) << s.screen();
  const fs::path listing = pdfs()[0];
  EXPECT_EQ(listing.filename().string(), reports::document_name("CUSTOMERS", store::today()) + ".pdf");
  const std::vector<std::string> text = pdf_test::pages_text(listing);
  ASSERT_EQ(text.size(), 1u);
  EXPECT_NE(text[0].find("C u s t o m e r   L i s t i n g"), std::string::npos) << text[0];
  EXPECT_NE(text[0].find("Jane Doe Hardware"), std::string::npos) << text[0];

  s.keys("Escape");
  ASSERT_TRUE(s.gone("Report Menu")) << s.screen();
  s.keys("Down Enter");  // 6 - Print Labels Menu
  ASSERT_TRUE(s.shows("Print Labels Menu")) << s.screen();
  s.keys("Down Down Enter");  // 3 - Generate 3 of 9 Barcodes
  ASSERT_TRUE(s.shows("Enter Product Code")) << s.screen();
  s.keys("TAM/15 Enter");
  s.keys("Enter Enter Enter");  // the code type, height 3 and one pass as they are
  s.keys("2 Enter");            // two labels
  s.keys("Enter");              // LPT1
  s.keys("Enter");              // Press Enter when Ready
  ASSERT_TRUE(wait_for(2)) << s.screen();
  const fs::path labels = pdfs()[1];
  const fs::path work = fs::path(s.dir()) / "scan";
  fs::create_directories(work);
  EXPECT_EQ(pdf_test::barcodes(labels, 300, work), (std::vector<std::string>{"CODE-39:TAM/15"}));
  EXPECT_EQ(pdf_test::info(labels, "Pages"), "1");
  s.keys("C-c");
}

// ---- tamarind pdf ----

class PdfCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tamarind-pdfcmd-XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  void TearDown() override { fs::remove_all(dir_); }
  pdf_test::Run tamarind(const std::string& args, bool with_errors = false) {
    return pdf_test::run("cd " + pdf_test::quoted(dir_) + " && " + TAMARIND_BINARY + " pdf " + args, with_errors);
  }
  void write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  fs::path dir_;
};

TEST_F(PdfCommand, FilesAndPipes) {
  std::string stream = "\rfirst page\r\n\f";
  for (int n = 1; n <= 50; ++n) stream += "continuous " + std::to_string(n) + "\r\n";
  write("in.prn", stream);

  ASSERT_EQ(tamarind("in.prn out.pdf").status, 0);
  EXPECT_EQ(pdf_test::info(dir_ / "out.pdf", "Pages"), "2");
  EXPECT_EQ(pdf_test::info(dir_ / "out.pdf", "Page size"), "612 x 792 pts (letter)");

  ASSERT_EQ(tamarind("--lines 42 - - < in.prn > piped.pdf").status, 0);
  EXPECT_EQ(pdf_test::info(dir_ / "piped.pdf", "Page size"), "612 x 504 pts");
  EXPECT_EQ(pdf_test::info(dir_ / "piped.pdf", "Pages"), "3");
  EXPECT_NE(pdf_test::pages_text(dir_ / "piped.pdf").at(2).find("continuous 50"), std::string::npos);

  // A stream cut inside a command still gives its PDF, with a warning.
  write("cut.prn", std::string("label\r\n\x1bL\x69\x00\xff", 12));
  const pdf_test::Run cut = tamarind("cut.prn cut.pdf", true);
  EXPECT_EQ(cut.status, 0);
  EXPECT_NE(cut.out.find("warning: the stream ends inside ESC L graphics, 104 of 105 columns missing"),
            std::string::npos)
      << cut.out;
  EXPECT_EQ(pdf_test::info(dir_ / "cut.pdf", "Pages"), "1");
}

TEST_F(PdfCommand, MistakesAreRefusedAndLeaveNoFile) {
  write("in.prn", "text\r\n");
  struct Case {
    std::string args;
    int status;
    std::string output;  // a file that must not be left behind
  };
  const Case cases[] = {
      {"", 2, ""},
      {"in.prn", 2, ""},
      {"in.prn a.pdf b.pdf", 2, "a.pdf"},
      {"--lines 5 in.prn a.pdf", 2, "a.pdf"},
      {"--lines x in.prn a.pdf", 2, "a.pdf"},
      {"--colour in.prn a.pdf", 2, "a.pdf"},
      {"missing.prn a.pdf", 1, "a.pdf"},
      {"in.prn no/such/dir/a.pdf", 1, ""},
      {"in.prn /dev/full", 1, ""},  // the disk is full: reported, not a success
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tamarind(c.args).status, c.status) << c.args;
    if (!c.output.empty()) {
      EXPECT_FALSE(fs::exists(dir_ / c.output)) << c.args;
    }
  }
  EXPECT_TRUE(fs::exists("/dev/full"));
  EXPECT_EQ(tamarind("--help").status, 0);

  // A PDF that cannot be made leaves the file of that name as it was.
  write("keep.pdf", "an earlier PDF");
  EXPECT_EQ(tamarind("missing.prn keep.pdf").status, 1);
  EXPECT_EQ(pdf_test::slurp(dir_ / "keep.pdf"), "an earlier PDF");
  for (const auto& e : fs::directory_iterator(dir_)) EXPECT_NE(e.path().extension(), ".part") << e.path();
}

}  // namespace
