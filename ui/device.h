#pragma once
// Where printed output goes. "LPT1:", "LPT2:", "PRN" and "COM1" to "COM4" (colon optional, any case) are
// devices: streams that opening never truncates. TAMARIND.INI maps each to a device or file path
// (appended to), to a print command (`|lp -d counter -o raw`, run without a shell; it receives everything
// written to one opened output as one job), or to another device. An unmapped device appends to a file
// named after it in the data directory (LPT1.PRN, PRN.PRN, COM1.PRN, ...). Every other name is a file,
// created or truncated, or appended to when the name starts with "+".
//
// The printers (LPT1, LPT2, PRN) take whole jobs: what is written to one opened printer is kept aside and
// reaches the device at close, in one piece, while the device file is locked against the jobs of other
// stations (which wait for it). A job that is never closed (the program ended in the middle of it) prints
// nothing. The serial ports are conversations and get every write at once.
//
// A device mapped to `pdf:DIR [lines=N] [labels]` turns what one opened output prints into one new PDF file
// in DIR (in the data directory when relative, created when missing), rendered as the pages complete (by the
// renderer installed with set_pdf_renderer, output/pdf_render.h) into a hidden file that takes its name only
// on closing. An output opened while a DocumentName says what it holds is named by that:
// INVOICE-001061-ALDER.pdf, then INVOICE-001061-ALDER-2.pdf, -3 ... when the name is taken; any other is DEVICE-YYYYMMDD-HHMMSS-NNN.pdf, the date and time of the
// opening and a sequence number, so names sort by time. A file that is there is never replaced. An output
// that prints nothing visible (the single CR that starts a report run, say) leaves no file.
//
// No output is written to a file of the data directory (is_data_file): a file name is refused, and so is a
// device whose mapping leads to one ("LPT1 is mapped to a data file"), before anything is written.
#include <sys/types.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/paper.h"
#include "ui/settings.h"

namespace ui {

// True for the printer and serial device names.
bool is_device_name(std::string_view name);

// True for the name of one of the program's own files, in any case: a record, key, memo or undo file, or
// the settings file.
bool is_data_file_name(std::string_view file_name);
// True when `path` is one of the program's own files in the data directory `dir`: there under its name, or
// the very file one of them is (the same device and inode, links followed), wherever the path puts it; a
// hard link in a backup tree, say. Output is never written to one.
bool is_data_file(const std::filesystem::path& path, const std::filesystem::path& dir);

// A print command line split into its words: blanks separate words, "..." and '...' quote, a backslash
// outside single quotes takes the next character as it is. Nothing else is interpreted.
std::vector<std::string> split_command(std::string_view command);

// Asked about five times a second while another station's job holds the printer, with the printer's
// description: true waits on, false gives the job up (nothing is printed).
using DeviceWait = std::function<bool(const std::string& label)>;
// A `pdf:` mapping: the directory and the form length in lines of 1/6 inch. On label stock (`labels`) a page
// is one form with no margin above it, 6 lines (one customer label) unless lines=N says otherwise.
struct PdfMapping {
  std::filesystem::path dir;
  int lines = 66;
  bool labels = false;
  int top() const { return labels ? 0 : kTopMargin; }  // where the form starts on a page
};
// What a `pdf:` device prints through: the printer stream, fed in pieces of any size, drawn into a PDF whose
// bytes go, in order, to the PdfWrite it was made with. The renderer lives above this floor, with the report
// output (output/pdf_render.h), and the program installs it at start; without one a `pdf:` device cannot
// be opened.
using PdfWrite = std::function<bool(std::string_view bytes)>;  // false: the bytes could not be written
class StreamRenderer {
 public:
  virtual ~StreamRenderer() = default;
  virtual bool feed(std::string_view bytes) = 0;  // false once the PDF cannot be written (see error())
  virtual bool finish() = 0;                      // prints what is pending and ends the PDF
  virtual bool inked() const = 0;                 // anything visible printed
  virtual const std::string& error() const = 0;   // why it failed; empty while all is well
};
// Makes the renderer of one output: the PDF's bytes to `write`, forms of `page_lines` lines starting `top`
// (1/216 inch) below each sheet's edge, the document titled `title`.
using StreamRendererMaker =
    std::function<std::unique_ptr<StreamRenderer>(PdfWrite write, int page_lines, const std::string& title, int top)>;
void set_pdf_renderer(StreamRendererMaker make);

// True when the value is a PDF mapping ("pdf:" in any case).
bool is_pdf_mapping(std::string_view value);
// Reads `pdf:DIR [lines=N] [labels]` (the directory quoted as a print command's words are, when it has blanks);
// nullopt with the reason in *error when no directory is named, a word is not known or N is out of range.
std::optional<PdfMapping> parse_pdf_mapping(std::string_view value, std::string* error);
// The name of the PDF file of an output of `device` opened at `when` (local time): LPT1-20240315-142501-001.pdf.
std::string pdf_file_name(std::string_view device, std::time_t when, int sequence);

// What the outputs opened while it lives hold ("INVOICE-001061-ALDER"), naming their PDF files on a pdf:
// device; the innermost one names, and an empty one leaves the naming by device and time.
class DocumentName {
 public:
  explicit DocumentName(std::string name);
  ~DocumentName();
  DocumentName(const DocumentName&) = delete;
  DocumentName& operator=(const DocumentName&) = delete;
  // The name in force now; empty when none.
  static const std::string& current();

 private:
  std::string previous_;
};
// The name as a file may take it: letters, digits, '-' and '_' kept, every other character (a '/', a blank,
// a '.', a PC character) made '_'.
std::string safe_file_name(std::string_view name);
// The PDF file of the `sequence`th document so named: INVOICE-001061-ALDER.pdf for 1, ...-2.pdf for 2.
std::string document_file_name(std::string_view document, int sequence);

class Output {
 public:
  // Opens name in the current (data) directory with the settings of its TAMARIND.INI. On failure returns
  // null and puts the reason in *error.
  static std::unique_ptr<Output> open(std::string_view name, std::string* error);
  static std::unique_ptr<Output> open(std::string_view name, const Settings& settings,
                                      const std::filesystem::path& dir, std::string* error);

  // Closes when close() was not called, a failure then going unreported; a printer job is dropped then.
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // Writes all the bytes; false (with error()) when they could not all be written.
  bool write(std::string_view bytes);
  // Ends the output: a printer's job goes to its device now (waiting, without `wait` for as long as it
  // takes, while another station's job has the device); then closes the file or device, or ends the print
  // job and waits for the command. False with the reason when anything written did not arrive (a print
  // command exiting non-zero, or a wait given up, included).
  bool close(std::string* error, const DeviceWait& wait = {});

  const std::string& error() const { return error_; }
  // What the name stands for, e.g. "LPT2: (lp -d counter -o raw)".
  const std::string& description() const { return label_; }
  // True for a printer, whose output is one job that reaches the device at close.
  bool is_job() const { return job_fd_ >= 0; }
  // True for the output of a `pdf:` device.
  bool is_pdf() const { return pdf_ != nullptr; }
  // The PDF file a `pdf:` device wrote, once closed; empty before and when nothing was printed.
  const std::filesystem::path& pdf_file() const { return pdf_file_; }

 private:
  struct PdfJob;
  // A device name as the messages show it ("LPT1:", "PRN") and as its settings and files name it ("LPT1").
  struct Mapped {
    std::string device, shown;
  };
  Output();
  static std::unique_ptr<Output> refuse(std::string* error, std::string message);
  static std::unique_ptr<Output> open_target(std::string_view name, const Settings& settings,
                                             const std::filesystem::path& dir, std::string* error);
  // One kind of target each.
  static std::unique_ptr<Output> open_file(std::string_view name, bool append, const std::filesystem::path& dir,
                                           std::string* error);
  static std::unique_ptr<Output> open_unmapped(const Mapped& m, const std::string& device,
                                               const std::filesystem::path& dir, std::string* error);
  static std::unique_ptr<Output> open_mapped_file(const Mapped& m, std::string_view value,
                                                  const std::filesystem::path& dir, std::string* error);
  static std::unique_ptr<Output> open_pdf(const Mapped& m, std::string_view value, const std::filesystem::path& dir,
                                          std::string* error);
  static std::unique_ptr<Output> open_command(const Mapped& m, std::string command, std::string* error);
  bool start_job(std::string* error);
  bool deliver_job(const DeviceWait& wait);
  bool fail(std::string message);
  bool close_pdf();

  int job_fd_ = -1;  // a printer's job until close
  int fd_ = -1;
  bool to_pipe_ = false;
  pid_t child_ = -1;
  int stderr_fd_ = -1;  // what the print command wrote to its standard error
  std::string label_;
  std::string error_;
  std::unique_ptr<PdfJob> pdf_;
  std::filesystem::path pdf_file_;
};

}  // namespace ui
