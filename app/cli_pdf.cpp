// `tamarind pdf [--lines N] IN OUT.pdf`: reads a printer stream (a captured LPT1.PRN, say) and writes the
// PDF of the paper it prints, page by page as they complete. "-" names standard input or output.
#include "app/cli_pdf.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/cli.h"
#include "ui/device.h"
#include "output/pdf_render.h"

namespace tamarind {
namespace {

// Checks the whole command line before any file is opened, then reads the input in blocks and
// feeds them to a ui::PdfRenderer, which hands its PDF bytes back through a callback to write_all.
// Errors after the files are open are gathered in one string, where the first one stands, so that
// closing, renaming or removing the output happens on every path before the message is printed.
// The callback keeps its errno in a separate variable, which tells a failed write from an error of
// the renderer itself.
void usage(std::FILE* out) {
  std::fprintf(out,
               "usage: tamarind pdf [--lines N] IN OUT.pdf\n"
               "  renders the printer stream IN (a file, or - for standard input) as the PDF file OUT.pdf\n"
               "  (- for standard output); --lines N: forms of N lines of 1/6 inch (%d to %d; %d is 11 inches)\n",
               ui::kMinPageLines, ui::kMaxPageLines, ui::kDefaultPageLines);
}

int bad_usage(const std::string& why) { return cli::usage_error("pdf", why); }

// True when OUT is one of the program's own files: in the current directory (where the data files are when
// the program runs without --data), beside the input (a captured LPT1.PRN sits among them) or in its own
// directory (its links followed), by name or by what it is.
bool is_a_data_file(const std::string& out, std::string_view in) {
  std::error_code ec;
  const std::filesystem::path dirs[] = {".", std::filesystem::weakly_canonical(out, ec).parent_path(),
                                        in == "-" ? "." : std::filesystem::path(in).parent_path()};
  for (const std::filesystem::path& dir : dirs)
    if (ui::is_data_file(out, dir.empty() ? "." : dir)) return true;
  return false;
}

// A pipe or a terminal may take fewer bytes than offered, so the view shrinks by what was taken
// until it is empty. err is set only on failure.
bool write_all(int fd, std::string_view bytes, int& err) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(std::size_t(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      // A write that returns 0 sets no errno; EIO stands in so that err is nonzero after every
      // failure, which the caller tests.
      err = n < 0 ? errno : EIO;
      return false;
    }
  }
  return true;
}

}  // namespace

int pdf_command(int argc, char** argv) {
  int lines = ui::kDefaultPageLines;
  std::string_view in_name, out_name;
  int named = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--help" || a == "-h") {
      usage(stdout);
      return 0;
    }
    if (a == "--lines" || a.starts_with("--lines=")) {
      std::string_view v;
      if (a == "--lines") {
        if (++i == argc) return bad_usage("--lines needs a number");
        v = argv[i];
      } else {
        v = a.substr(8);
      }
      int n = 0;
      const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
      if (ec != std::errc() || end != v.data() + v.size() || n < ui::kMinPageLines || n > ui::kMaxPageLines)
        return bad_usage("--lines takes a number from " + std::to_string(ui::kMinPageLines) + " to " +
                         std::to_string(ui::kMaxPageLines) + ", not '" + std::string(v) + "'");
      lines = n;
    } else if (a.size() > 1 && a[0] == '-') {
      return bad_usage("unknown option '" + std::string(a) + "'");
    } else if (named == 0) {
      in_name = a;
      ++named;
    } else if (named == 1) {
      out_name = a;
      ++named;
    } else {
      return bad_usage("one input and one output, please");
    }
  }
  if (named != 2) return bad_usage("an input and an output are needed");

  const bool from_stdin = in_name == "-", to_stdout = out_name == "-";
  const std::string in_path(in_name), out_path(out_name);
  const std::string shown_in = from_stdin ? "standard input" : in_path;
  const std::string shown_out = to_stdout ? "standard output" : out_path;
  if (is_a_data_file(to_stdout ? "/dev/stdout" : out_path, in_name))
    return cli::fail("pdf", shown_out + " is a data file of the program: the PDF is not written over it", 2);
  const int in = from_stdin ? STDIN_FILENO : ::open(in_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    cli::note("pdf", "cannot read " + in_path + ": " + std::strerror(errno));
    return 1;
  }
  // A file (new or not) is written under a temporary name beside it and takes its name only when the PDF is
  // complete, so a failure leaves whatever was there before; a device or a pipe is written to directly.
  std::string temp;
  int out = STDOUT_FILENO;
  if (!to_stdout) {
    struct stat st {};
    if (::stat(out_path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) {
      temp = out_path + ".XXXXXX.part";
      out = ::mkostemps(temp.data(), 5, O_CLOEXEC);
      if (out >= 0) {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(out, 0666 & ~mask);
      }
    } else {
      out = ::open(out_path.c_str(), O_WRONLY | O_CLOEXEC);
    }
  }
  if (out < 0) {
    cli::note("pdf", "cannot write " + out_path + ": " + std::strerror(errno));
    if (!from_stdin) ::close(in);
    return 1;
  }

  int write_errno = 0;
  ui::PdfRenderer pdf([&](std::string_view bytes) { return write_all(out, bytes, write_errno); }, lines,
                      from_stdin ? std::string() : in_path);
  std::string failure;
  static char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      failure = "cannot read " + shown_in + ": " + std::strerror(errno);
      break;
    }
    if (n == 0 || !pdf.feed(std::string_view(buf, std::size_t(n)))) break;
  }
  if (!from_stdin) ::close(in);
  const bool rendered = pdf.finish();
  if (failure.empty() && !rendered)
    failure = write_errno ? "cannot write " + shown_out + ": " + std::strerror(write_errno) : pdf.error();
  if (!to_stdout && ::close(out) != 0 && failure.empty())
    failure = "cannot write " + shown_out + ": " + std::strerror(errno);
  if (!temp.empty()) {
    if (failure.empty() && ::rename(temp.c_str(), out_path.c_str()) != 0)
      failure = "cannot write " + shown_out + ": " + std::strerror(errno);
    if (!failure.empty()) ::unlink(temp.c_str());
  }
  if (!failure.empty()) {
    cli::note("pdf", failure);
    return 1;
  }
  if (const std::string cut = pdf.unfinished(); !cut.empty())
    cli::note("pdf", "warning: the stream ends inside " + cut);
  return 0;
}

}  // namespace tamarind
