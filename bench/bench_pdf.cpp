// Printer streams to PDF: a customer listing of about 1,000 pages (TAMARIND_BENCH_PAGES) printed to a text
// file, the same listing printed to a `pdf:` device (rendered while the report runs), and the text file
// rendered alone, in a child process whose peak memory is measured; then a tenth of the stream, to show
// that memory does not grow with the length. The same for a stream that never leaves one place (a million
// lines after a line spacing of 0): its sheets are bounded too. Runs in a temporary directory under /tmp.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "reports/listings.h"
#include "bench/bench_support.h"
#include "store/dict.h"
#include "ui/device.h"
#include "output/pdf_render.h"

namespace {

using bench::Clock;
using bench::seconds_since;

[[noreturn]] void die(const char* what) {
  std::fprintf(stderr, "bench_pdf: %s\n", what);
  std::exit(1);
}

struct Rendered {
  double seconds = 0;
  long pages = 0;
  long peak_kb = 0;
};

// Renders the first `bytes` of the stream into out.pdf in a child process: its time, pages and peak memory.
Rendered render_in_child(const std::string& stream, std::size_t bytes) {
  int pipe_fd[2];
  if (::pipe(pipe_fd) != 0) die("pipe");
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipe_fd[0]);
    std::FILE* out = std::fopen("out.pdf", "wb");
    const auto t0 = Clock::now();
    ui::PdfRenderer pdf([out](std::string_view b) { return std::fwrite(b.data(), 1, b.size(), out) == b.size(); });
    for (std::size_t i = 0; i < bytes; i += 1 << 16)
      pdf.feed(std::string_view(stream).substr(i, std::min<std::size_t>(1 << 16, bytes - i)));
    const bool ok = pdf.finish() && std::fclose(out) == 0;
    const Rendered r{seconds_since(t0), pdf.pages(), 0};
    [[maybe_unused]] ssize_t n = ::write(pipe_fd[1], &r, sizeof r);
    ::_exit(ok ? 0 : 1);
  }
  ::close(pipe_fd[1]);
  Rendered r;
  if (::read(pipe_fd[0], &r, sizeof r) != ssize_t(sizeof r)) die("child");
  ::close(pipe_fd[0]);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) die("rendering failed");
  r.peak_kb = usage.ru_maxrss;
  return r;
}

}  // namespace

int main() {
  ui::install_pdf_renderer();
  const long pages = bench::env_count("TAMARIND_BENCH_PAGES", 1000);
  const long customers = pages * 4;  // four customers of 10 lines on a page of the customer listing

  const std::string dir = bench::enter_scratch_dir("pdf");
  store::CREATE(CUSTOMER);
  store::CLOSE(CUSTOMER);
  store::OPEN(CUSTOMER);
  if (store::ERROR_CODE()) die("OPEN");
  for (long i = 0; i < customers; ++i) bench::add_listed_customer(i, std::to_string(100000 + i));
  store::CLEAR_RECORD(MASTER);
  MAS::COMPANY = "ACME SUPPLY";

  // The listing to a text file, as a report to the screen or a plain printer file is written.
  std::string output_name = "TEMP.TXT";
  reports::RunEnv env{&output_name, reports::file_opener(), [] { return 0; }, nullptr};
  auto t0 = Clock::now();
  reports::run_listing(reports::Listing::Customers, env, store::today());
  const double text_s = seconds_since(t0);
  std::ifstream in("TEMP.TXT", std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  const std::string stream = s.str();

  // The same listing to LPT1 mapped to pdf:out: the PDF is rendered while the report runs.
  std::ofstream("TAMARIND.INI") << "LPT1 = pdf:out\n";
  struct OutputSink : reports::Sink {
    std::unique_ptr<ui::Output> out;
    bool write(std::string_view b) override { return out->write(b); }
    bool close() override { return out->close(nullptr); }
  };
  std::string device = "LPT1:";
  reports::RunEnv pdf_env{&device,
                          [](std::string_view name, bool append) -> std::unique_ptr<reports::Sink> {
                            std::string error;
                            auto sink = std::make_unique<OutputSink>();
                            sink->out = ui::Output::open((append ? "+" : "") + std::string(name), &error);
                            if (!sink->out) die(error.c_str());
                            return sink;
                          },
                          [] { return 0; }, nullptr};
  t0 = Clock::now();
  reports::run_listing(reports::Listing::Customers, pdf_env, store::today());
  const double device_s = seconds_since(t0);

  const Rendered all = render_in_child(stream, stream.size());
  const double pdf_mb = double(std::filesystem::file_size("out.pdf")) / double(1 << 20);
  const Rendered tenth = render_in_child(stream, stream.size() / 10);
  std::string zero("\x1b" "3\0", 3);  // ESC 3 0
  for (int i = 0; i < 1000000; ++i) zero += "ABCDEFGHIJKLMNOPQRSTUVWXYZ\r\n";
  const Rendered zero_all = render_in_child(zero, zero.size());
  const Rendered zero_tenth = render_in_child(zero, zero.size() / 10);

  std::printf("bench_pdf: customer listing of %ld pages (%.1f MB of printer stream)\n", all.pages,
              double(stream.size()) / double(1 << 20));
  std::printf("  listing to a text file      %8.2f s\n", text_s);
  std::printf("  listing to a pdf: device    %8.2f s  (rendering while printing)\n", device_s);
  std::printf("  rendering the stream alone  %8.2f s  %8.0f pages/s  peak memory %6.1f MB  (%.1f MB of PDF)\n",
              all.seconds, double(all.pages) / all.seconds, double(all.peak_kb) / 1024, pdf_mb);
  std::printf("  a tenth of the stream       %8.2f s  %8ld pages    peak memory %6.1f MB\n", tenth.seconds,
              tenth.pages, double(tenth.peak_kb) / 1024);
  std::printf("  1,000,000 lines at one place %7.2f s  %8ld pages    peak memory %6.1f MB\n", zero_all.seconds,
              zero_all.pages, double(zero_all.peak_kb) / 1024);
  std::printf("  a tenth of them             %8.2f s  %8ld pages    peak memory %6.1f MB\n", zero_tenth.seconds,
              zero_tenth.pages, double(zero_tenth.peak_kb) / 1024);

  store::CLOSE(CUSTOMER);
  bench::leave_scratch_dir(dir);
  return 0;
}
