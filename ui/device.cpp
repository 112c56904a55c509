#include "ui/device.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <charconv>
#include <cstring>
#include <ctime>

#include "store/datafile.h"

namespace ui {

// The PDF of one opened output: rendered into a hidden file in the directory, named when closed.
struct Output::PdfJob {
  std::filesystem::path dir;
  std::filesystem::path temp;
  std::string device;
  std::string document;  // what it holds, when a DocumentName said so
  std::time_t opened = 0;
  int fd = -1;
  int write_errno = 0;
  std::unique_ptr<StreamRenderer> renderer;
};

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::string errno_text(int err) { return std::strerror(err); }

// A device or file path from the settings, opened for appending. Paths under /dev are never created.
int open_mapped_path(const std::filesystem::path& path, int& err) {
  // The caller's path has been joined to the settings directory, but an absolute right-hand side
  // replaces the left one, so a mapping to /dev/lp0 arrives here unchanged.
  const bool device = path.string().starts_with("/dev/");
  // O_NOCTTY keeps a serial port from becoming the program's controlling terminal. Without
  // O_CREAT, a mistyped name under /dev fails instead of leaving an ordinary file there.
  int flags = O_WRONLY | O_APPEND | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | (device ? 0 : O_CREAT);
  int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) {
    err = errno;
    return -1;
  }
  // O_NONBLOCK only kept a serial port from waiting for carrier; writes wait as usual.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  termios tio{};
  if (::isatty(fd) && ::tcgetattr(fd, &tio) == 0) {  // a serial port: bytes go out exactly as written
    // The line speeds are read first and put back after the switch to raw mode, so the port keeps
    // the rate it was set to.
    speed_t in = ::cfgetispeed(&tio), out = ::cfgetospeed(&tio);
    ::cfmakeraw(&tio);
    // CLOCAL ignores the modem control lines, so writes do not depend on a carrier signal.
    tio.c_cflag |= CLOCAL | CREAD;
    ::cfsetispeed(&tio, in);
    ::cfsetospeed(&tio, out);
    ::tcsetattr(fd, TCSANOW, &tio);
  }
  return fd;
}

// Writes everything; a pipe whose reader has gone gives EPIPE rather than killing the program.
bool write_fd(int fd, std::string_view bytes, bool pipe, int& err) {
  sigset_t pipe_set, old_set;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  // Remembers whether a SIGPIPE was already waiting. That one belongs to somebody else and must
  // still be pending when this function returns.
  bool pending_before = false;
  if (pipe) {
    sigset_t pending;
    sigpending(&pending);
    pending_before = sigismember(&pending, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_set, &old_set);
  }
  bool ok = true;
  while (!bytes.empty()) {
    // A write may take only part of the data: if 4 of 10 bytes go out, the view shrinks to the
    // remaining 6 and the loop goes round again.
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      // A write of zero bytes sets no errno, so it is reported as EIO; going on would risk looping
      // without progress.
      err = n < 0 ? errno : EIO;
      ok = false;
      break;
    }
  }
  if (pipe) {
    if (!ok && err == EPIPE && !pending_before) {
      timespec zero{0, 0};
      sigtimedwait(&pipe_set, nullptr, &zero);  // take the SIGPIPE this write raised
    }
    // The raised SIGPIPE has to be taken before the old mask returns, or it would be delivered at
    // this point.
    pthread_sigmask(SIG_SETMASK, &old_set, nullptr);
  }
  return ok;
}

std::string first_line(int fd) {
  // The command wrote through a duplicate of this descriptor, and duplicates share one file
  // position, so it must be rewound before reading.
  if (fd < 0 || ::lseek(fd, 0, SEEK_SET) < 0) return {};
  char buf[512];
  ssize_t n = ::read(fd, buf, sizeof buf);
  if (n <= 0) return {};
  std::string_view text(buf, static_cast<std::size_t>(n));
  // With no line feed in the first 512 bytes, find gives npos and substr keeps everything that was
  // read.
  text = text.substr(0, text.find('\n'));
  return std::string(trim(text));
}

// ---- The program's own files ----

// True when st is the very file one of the program's files in dir is.
bool same_as_a_data_file(const struct stat& st, const std::filesystem::path& dir) {
  if (!S_ISREG(st.st_mode)) return false;  // data files are plain files: a device, pipe or terminal is none
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir.empty() ? "." : dir, ec), end; !ec && it != end;
       it.increment(ec)) {
    if (!is_data_file_name(it->path().filename().string())) continue;
    struct stat d {};
    if (::stat(it->path().c_str(), &d) == 0 && d.st_dev == st.st_dev && d.st_ino == st.st_ino) return true;
  }
  return false;
}

// True when path, its links followed, comes to a name of the program's files in dir (there or not).
bool named_as_a_data_file(const std::filesystem::path& path, const std::filesystem::path& dir) {
  std::error_code ec;
  const std::filesystem::path target = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
  if (ec || !is_data_file_name(target.filename().string())) return false;
  const std::filesystem::path home =
      std::filesystem::weakly_canonical(std::filesystem::absolute(dir.empty() ? "." : dir, ec), ec);
  return !ec && target.parent_path() == home;
}

// True when the open fd is one of the program's files in dir.
bool fd_is_a_data_file(int fd, const std::filesystem::path& dir) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && same_as_a_data_file(st, dir);
}

// ---- Printer jobs ----

bool is_printer_name(std::string_view name) {
  // Only these names collect their output as a job; the COM ports are devices too, but their bytes
  // go straight out.
  const std::string n = setting_name(name);
  return n == "LPT1" || n == "LPT2" || n == "PRN";
}

// An unnamed file that keeps a job until it is printed: in the temporary directory, else in memory.
int job_buffer() {
  // An unset or empty TMPDIR counts as /tmp. O_TMPFILE gives a file without a name, so nothing is
  // left behind if the program dies; where the file system does not support it, the memory file
  // takes over.
  const char* tmp = std::getenv("TMPDIR");
  for (const char* dir : {tmp && *tmp ? tmp : "/tmp", "/tmp"}) {
    const int fd = ::open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
  }
  return ::memfd_create("tamarind-print-job", MFD_CLOEXEC);
}

enum class JobLock { Held, Unsupported, GivenUp };

// Locks the whole device file for one job (an open-file-description lock, so two jobs of one station
// exclude each other too, and a station that dies lets go). While another job holds it: `wait` is asked
// between tries; without it the lock is waited for. A file or device that takes no locks is printed to
// without one.
JobLock lock_for_job(int fd, const std::string& label, const DeviceWait& wait) {
  // The braces zero l_start and l_len, which means from the first byte to the end however far the
  // file grows. They also zero l_pid, as open-file-description locks require.
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  for (;;) {
    // With a wait callback the lock is only tried, so control comes back between tries; without
    // one the call blocks until the lock is free.
    if (::fcntl(fd, wait ? F_OFD_SETLK : F_OFD_SETLKW, &whole) == 0) return JobLock::Held;
    if (errno == EINTR) continue;
    // EAGAIN and EACCES mean that another holder has the lock; other errors mean that locking does
    // not work here.
    if (errno != EAGAIN && errno != EACCES) return JobLock::Unsupported;
    if (!wait(label)) return JobLock::GivenUp;
    // A fifth of a second between tries, so waiting does not keep the processor busy.
    timespec pause{0, 200 * 1000 * 1000};
    ::nanosleep(&pause, nullptr);
  }
}

void unlock_job(int fd) {
  struct flock whole {};
  whole.l_type = F_UNLCK;
  whole.l_whence = SEEK_SET;
  ::fcntl(fd, F_OFD_SETLK, &whole);
}

}  // namespace

bool is_pdf_mapping(std::string_view value) {
  value = trim(value);
  // Setting bit 0x20 folds ASCII capitals to small letters, so PDF: and pdf: both match; the
  // length test comes first to keep the indexing in range.
  return value.size() >= 4 && (value[0] | 0x20) == 'p' && (value[1] | 0x20) == 'd' && (value[2] | 0x20) == 'f' &&
         value[3] == ':';
}

std::optional<PdfMapping> parse_pdf_mapping(std::string_view value, std::string* error) {
  auto fail = [&](std::string why) -> std::optional<PdfMapping> {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  value = trim(value);
  if (!is_pdf_mapping(value)) return fail("not a pdf: mapping");
  const std::vector<std::string> words = split_command(value.substr(4));
  if (words.empty()) return fail("pdf: names no directory");
  PdfMapping m;
  m.dir = words[0];
  bool lines_given = false;
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::string_view w = words[i];
    int n = 0;
    if (w == "labels" || w == "LABELS") {
      m.labels = true;
      if (!lines_given) m.lines = kLabelLines;
      continue;
    }
    if (w.size() > 6 && (w.substr(0, 6) == "lines=" || w.substr(0, 6) == "LINES=")) {
      const auto [end, ec] = std::from_chars(w.data() + 6, w.data() + w.size(), n);
      if (ec == std::errc() && end == w.data() + w.size() && n >= kMinPageLines && n <= kMaxPageLines) {
        m.lines = n;
        lines_given = true;
        continue;
      }
      return fail("pdf: lines= takes a number from " + std::to_string(kMinPageLines) + " to " +
                  std::to_string(kMaxPageLines) + ", not '" + std::string(w.substr(6)) + "'");
    }
    return fail("pdf: does not know '" + std::string(w) + "' (only lines=N and labels)");
  }
  return m;
}

namespace {
std::string g_document;
StreamRendererMaker g_pdf_renderer;
}  // namespace

void set_pdf_renderer(StreamRendererMaker make) { g_pdf_renderer = std::move(make); }

DocumentName::DocumentName(std::string name) : previous_(std::move(g_document)) { g_document = std::move(name); }
DocumentName::~DocumentName() { g_document = std::move(previous_); }
const std::string& DocumentName::current() { return g_document; }

std::string safe_file_name(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    const bool safe =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!safe) c = '_';
  }
  return out;
}

std::string document_file_name(std::string_view document, int sequence) {
  std::string name = safe_file_name(document);
  if (sequence > 1) name += "-" + std::to_string(sequence);
  return name + ".pdf";
}

std::string pdf_file_name(std::string_view device, std::time_t when, int sequence) {
  std::tm t{};
  ::localtime_r(&when, &t);
  char stamp[96];
  // tm_year counts from 1900 and tm_mon from 0, hence the additions. The sequence is padded to at
  // least three digits: 7 becomes -007 and 1000 stays -1000.
  std::snprintf(stamp, sizeof stamp, "-%04d%02d%02d-%02d%02d%02d-%03d.pdf", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, sequence);
  return std::string(device) + stamp;
}

bool is_data_file_name(std::string_view file_name) {
  if (store::is_store_file_name(file_name)) return true;
  if (file_name.size() != kSettingsFile.size()) return false;
  for (std::size_t i = 0; i < file_name.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(file_name[i])) != kSettingsFile[i]) return false;
  return true;
}

bool is_data_file(const std::filesystem::path& path, const std::filesystem::path& dir) {
  if (named_as_a_data_file(path, dir)) return true;
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && same_as_a_data_file(st, dir);
}

bool is_device_name(std::string_view name) {
  // Other names are taken as file names by open_target, and a mapping to one of these names is
  // followed further.
  std::string n = setting_name(name);
  return n == "LPT1" || n == "LPT2" || n == "PRN" || n == "COM1" || n == "COM2" || n == "COM3" || n == "COM4";
}

// Splits at blanks and tabs as a simple shell would, but expands nothing. Single quotes keep
// everything literally, while a backslash outside them takes the next character as it is. So lpr
// -P 'Front Desk' gives three words, the last being Front Desk. An unclosed quote runs to the end
// of the text.
std::vector<std::string> split_command(std::string_view command) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  char quote = 0;
  for (std::size_t i = 0; i < command.size(); ++i) {
    char c = command[i];
    if (quote) {
      if (c == quote) quote = 0;
      else if (c == '\\' && quote == '"' && i + 1 < command.size()) word += command[++i];
      else word += c;
    } else if (c == ' ' || c == '\t') {
      if (in_word) words.push_back(std::move(word));
      word.clear();
      in_word = false;
    } else {
      // Set by the opening quote too, so an empty pair of quotes still yields an empty word.
      in_word = true;
      if (c == '"' || c == '\'') quote = c;
      else if (c == '\\' && i + 1 < command.size()) word += command[++i];
      else word += c;
    }
  }
  if (in_word) words.push_back(std::move(word));
  return words;
}

std::unique_ptr<Output> Output::open(std::string_view name, std::string* error) {
  std::vector<std::string> problems;
  // The settings are loaded anew on each call, and relative paths are taken from the current
  // directory.
  Settings settings = Settings::load(".", &problems);
  return open(name, settings, ".", error);
}

std::unique_ptr<Output> Output::open(std::string_view name, const Settings& settings,
                                     const std::filesystem::path& dir, std::string* error) {
  std::unique_ptr<Output> out = open_target(name, settings, dir, error);
  std::string_view device = trim(name);
  if (!device.empty() && device[0] == '+') device.remove_prefix(1);
  // The name as opened decides, not what it maps to: LPT1 mapped to COM1 is still kept as a job. A
  // PDF needs no buffer, as it is already built in a hidden file. If the buffer fails, destroying
  // out closes the device and waits for any command.
  if (out && !out->pdf_ && is_printer_name(device) && !out->start_job(error)) return nullptr;
  return out;
}

std::unique_ptr<Output> Output::refuse(std::string* error, std::string message) {
  if (error) *error = std::move(message);
  return nullptr;
}

// A name: a file, or a device followed through its mapping to what it stands for.
std::unique_ptr<Output> Output::open_target(std::string_view name, const Settings& settings,
                                            const std::filesystem::path& dir, std::string* error) {
  name = trim(name);
  bool append = false;
  if (!name.empty() && name[0] == '+') {
    append = true;
    name = trim(name.substr(1));
  }
  if (name.empty()) return refuse(error, "No output name given");
  if (!is_device_name(name)) return open_file(name, append, dir, error);

  // A device: follow its mapping, through at most a few other device names.
  std::string device = setting_name(name);
  std::optional<std::string> target = settings.get(device);
  for (int depth = 0; target && is_device_name(*target) && depth < 4; ++depth) {
    device = setting_name(*target);
    target = settings.get(device);
  }
  if (target && is_device_name(*target)) return refuse(error, "The settings for " + setting_name(name) + ": loop");
  const Mapped mapped{setting_name(name), setting_name(name) + (setting_name(name) == "PRN" ? "" : ":")};
  if (!target || trim(*target).empty()) return open_unmapped(mapped, device, dir, error);
  const std::string_view value = trim(*target);
  if (is_pdf_mapping(value)) return open_pdf(mapped, value, dir, error);
  if (value[0] != '|') return open_mapped_file(mapped, value, dir, error);
  return open_command(mapped, std::string(trim(value.substr(1))), error);
}

// A file name: created, or truncated once it is known to be no data file (by what it is, not by its
// name); appended to with "+".
std::unique_ptr<Output> Output::open_file(std::string_view name, bool append, const std::filesystem::path& dir,
                                          std::string* error) {
  std::unique_ptr<Output> out(new Output);
  std::filesystem::path path = dir / std::filesystem::path(std::string(name));
  out->label_ = std::string(name);
  const std::string refused = "Cannot open " + out->label_ + ": it is a file of the data directory";
  if (named_as_a_data_file(path, dir)) return refuse(error, refused);
  out->fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : 0), 0666);
  if (out->fd_ < 0) return refuse(error, "Cannot open " + out->label_ + ": " + errno_text(errno));
  if (fd_is_a_data_file(out->fd_, dir)) return refuse(error, refused);
  struct stat st {};
  if (!append && ::fstat(out->fd_, &st) == 0 && S_ISREG(st.st_mode) && ::ftruncate(out->fd_, 0) != 0)
    return refuse(error, "Cannot open " + out->label_ + ": " + errno_text(errno));
  return out;
}

// A device no setting maps: its own file in the data directory, LPT1.PRN, appended to.
std::unique_ptr<Output> Output::open_unmapped(const Mapped& m, const std::string& device,
                                              const std::filesystem::path& dir, std::string* error) {
  std::unique_ptr<Output> out(new Output);
  out->label_ = m.shown + " (" + device + ".PRN)";
  int err = 0;
  out->fd_ = open_mapped_path(dir / (device + ".PRN"), err);
  if (out->fd_ < 0) return refuse(error, "Cannot open " + out->label_ + ": " + errno_text(err));
  return out;
}

// A device mapped to a path: a device or file, appended to, never one of the data files.
std::unique_ptr<Output> Output::open_mapped_file(const Mapped& m, std::string_view value,
                                                 const std::filesystem::path& dir, std::string* error) {
  std::unique_ptr<Output> out(new Output);
  out->label_ = m.shown + " (" + std::string(value) + ")";
  const std::filesystem::path path = dir / std::filesystem::path(std::string(value));
  // A printer job would also wait forever for the lock of this program's own open data file.
  const std::string refused = m.device + " is mapped to a data file";
  if (named_as_a_data_file(path, dir)) return refuse(error, refused);
  int err = 0;
  out->fd_ = open_mapped_path(path, err);
  if (out->fd_ < 0) return refuse(error, "Cannot open " + out->label_ + ": " + errno_text(err));
  if (fd_is_a_data_file(out->fd_, dir)) return refuse(error, refused);
  return out;
}

// A device mapped to `pdf:`: a hidden work file in the directory, rendered into as the output is written.
std::unique_ptr<Output> Output::open_pdf(const Mapped& m, std::string_view value, const std::filesystem::path& dir,
                                         std::string* error) {
  std::unique_ptr<Output> out(new Output);
  out->label_ = m.shown + " (" + std::string(value) + ")";
  std::string why;
  const std::optional<PdfMapping> mapping = parse_pdf_mapping(value, &why);
  if (!mapping)
    return refuse(error, "The settings for " + m.shown + " in " + std::string(kSettingsFile) + ": " + why);
  auto job = std::make_unique<PdfJob>();
  job->dir = dir / mapping->dir;
  job->device = m.device;
  job->document = DocumentName::current();
  job->opened = std::time(nullptr);
  std::error_code ec;
  std::filesystem::create_directories(job->dir, ec);
  std::string temp = (job->dir / ("." + job->device + "-XXXXXX.part")).string();
  job->fd = ::mkostemps(temp.data(), 5, O_CLOEXEC);
  if (job->fd < 0)
    return refuse(error, "Cannot open " + out->label_ + ": " + errno_text(ec ? ec.value() : errno));
  job->temp = temp;
  const mode_t mask = ::umask(0);  // the file gets the mode every other output file gets
  ::umask(mask);
  ::fchmod(job->fd, 0666 & ~mask);
  PdfJob* j = job.get();
  char title[64];
  std::tm t{};
  ::localtime_r(&j->opened, &t);
  std::strftime(title, sizeof title, " %Y-%m-%d %H:%M:%S", &t);
  if (g_pdf_renderer)
    job->renderer = g_pdf_renderer([j](std::string_view bytes) { return write_fd(j->fd, bytes, false, j->write_errno); },
                                   mapping->lines, job->document.empty() ? job->device + title : job->document,
                                   mapping->top());
  if (!job->renderer || !job->renderer->error().empty()) {
    const std::string e = job->renderer ? job->renderer->error() : "this program renders no PDF";
    ::close(job->fd);
    ::unlink(job->temp.c_str());
    return refuse(error, "Cannot open " + out->label_ + ": " + e);
  }
  out->pdf_ = std::move(job);
  return out;
}

namespace {
// The child of a print command: standard input from the pipe, output discarded, errors kept for the
// message, none of the program's files (and so none of its record locks). Tells an exec failure's errno
// through status_fd.
[[noreturn]] void run_print_command(std::vector<char*>& argv, int in_fd, int null_fd, int err_fd, int status_fd) {
  ::dup2(in_fd, STDIN_FILENO);
  if (null_fd >= 0) ::dup2(null_fd, STDOUT_FILENO);
  ::dup2(err_fd >= 0 ? err_fd : null_fd, STDERR_FILENO);
  if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0)
    for (int fd = 3; fd < 1024; ++fd)
      if (fd != status_fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  ::signal(SIGPIPE, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execvp(argv[0], argv.data());
  int e = errno;
  [[maybe_unused]] ssize_t n = ::write(status_fd, &e, sizeof e);
  ::_exit(127);
}
}  // namespace

// A device mapped to a print command: the command started without a shell, what is written going to its
// standard input. The command is known to run (its exec succeeded) before anything is written.
std::unique_ptr<Output> Output::open_command(const Mapped& m, std::string command, std::string* error) {
  std::unique_ptr<Output> out(new Output);
  out->label_ = m.shown + " (" + command + ")";
  std::vector<std::string> words = split_command(command);
  if (words.empty())
    return refuse(error, "The print command for " + m.shown + " in " + std::string(kSettingsFile) + " is empty");
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  int in[2], status[2];
  if (::pipe2(in, O_CLOEXEC) != 0) return refuse(error, "Cannot start " + out->label_ + ": " + errno_text(errno));
  if (::pipe2(status, O_CLOEXEC) != 0) {
    int e = errno;
    ::close(in[0]);
    ::close(in[1]);
    return refuse(error, "Cannot start " + out->label_ + ": " + errno_text(e));
  }
  int err_fd = ::memfd_create("tamarind-print-errors", MFD_CLOEXEC);
  int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  pid_t pid = ::fork();
  if (pid == 0) run_print_command(argv, in[0], null_fd, err_fd, status[1]);
  int fork_errno = errno;
  ::close(in[0]);
  ::close(status[1]);
  if (null_fd >= 0) ::close(null_fd);
  if (pid < 0) {
    ::close(in[1]);
    ::close(status[0]);
    if (err_fd >= 0) ::close(err_fd);
    return refuse(error, "Cannot start " + out->label_ + ": " + errno_text(fork_errno));
  }
  int exec_errno = 0;
  ssize_t n;
  do n = ::read(status[0], &exec_errno, sizeof exec_errno);
  while (n < 0 && errno == EINTR);
  ::close(status[0]);
  if (n == static_cast<ssize_t>(sizeof exec_errno)) {
    ::close(in[1]);
    if (err_fd >= 0) ::close(err_fd);
    int st;
    while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    return refuse(error, "Cannot run the print command for " + out->label_ + ": " + errno_text(exec_errno));
  }
  out->fd_ = in[1];
  out->to_pipe_ = true;
  out->child_ = pid;
  out->stderr_fd_ = err_fd;
  return out;
}

// Defined here because PdfJob is complete only in this file, and the unique_ptr to it needs the
// full type for deletion.
Output::Output() = default;

// Clearing job_fd_ first makes close skip deliver_job, so only an explicit close prints a job. The
// rest of close still runs: a PDF is finished and named, and a command gets end of file and is
// waited for.
Output::~Output() {
  if (job_fd_ >= 0) ::close(job_fd_);  // an unfinished job is not printed
  job_fd_ = -1;
  close(nullptr);
}

bool Output::start_job(std::string* error) {
  job_fd_ = job_buffer();
  if (job_fd_ >= 0) return true;
  if (error) *error = "Cannot keep the print job for " + label_ + ": " + errno_text(errno);
  return false;
}

// Sends the job kept so far to the device, in one piece while the device file is locked.
bool Output::deliver_job(const DeviceWait& wait) {
  if (!error_.empty() || fd_ < 0) return false;  // a job that could not all be kept is not printed
  // A pipe belongs to this output alone, so no other job can mix with it and no lock is needed.
  const JobLock lock = to_pipe_ ? JobLock::Unsupported : lock_for_job(fd_, label_, wait);
  if (lock == JobLock::GivenUp)
    return fail(label_ + " is busy with another station's job: nothing was printed");
  bool ok = true;
  char buf[1 << 16];
  for (off_t at = 0; ok;) {
    // Reads at an explicit offset because writing left the file position at the end of the job.
    const ssize_t n = ::pread(job_fd_, buf, sizeof buf, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = fail("Cannot read back the print job for " + label_ + ": " + errno_text(errno));
    if (n <= 0) break;
    int err = 0;
    // fail returns false in both branches, which ends the loop. Whatever reached the device before
    // the error stays there.
    if (!write_fd(fd_, std::string_view(buf, std::size_t(n)), to_pipe_, err))
      ok = err == EPIPE && child_ > 0 ? fail("The print command for " + label_ + " stopped reading")
                                      : fail("Cannot write to " + label_ + ": " + errno_text(err));
    at += n;
  }
  if (lock == JobLock::Held) unlock_job(fd_);
  return ok;
}

bool Output::fail(std::string message) {
  // The first message wins, since later failures usually follow from it. The false result lets
  // callers report and return in one statement.
  if (error_.empty()) error_ = std::move(message);
  return false;
}

bool Output::write(std::string_view bytes) {
  // After one failure nothing more is accepted, so no output continues past a gap.
  if (!error_.empty()) return false;
  if (pdf_) {
    if (pdf_->fd < 0) return fail("Cannot write to " + label_ + ": it is closed");
    if (pdf_->renderer->feed(bytes)) return true;
    return fail("Cannot write to " + label_ + ": " +
                (pdf_->write_errno ? errno_text(pdf_->write_errno) : pdf_->renderer->error()));
  }
  if (fd_ < 0) return fail("Cannot write to " + label_ + ": it is closed");
  int err = 0;
  // Printer output only collects in the buffer here; device errors such as a busy lock or a failed
  // write therefore appear at close.
  if (job_fd_ >= 0) {
    if (write_fd(job_fd_, bytes, false, err)) return true;
    return fail("Cannot keep the print job for " + label_ + ": " + errno_text(err));
  }
  if (!write_fd(fd_, bytes, to_pipe_, err)) {
    if (err == EPIPE && child_ > 0) return fail("The print command for " + label_ + " stopped reading");
    return fail("Cannot write to " + label_ + ": " + errno_text(err));
  }
  return true;
}

// Ends the PDF and gives it its name: the first free sequence number for what it holds, or for the opening's
// date and time. The name is taken by creating it (O_EXCL: never a file that is there, whoever else is naming
// one at the same moment), and the PDF then moved over that empty file of our own; this works on every file
// system, memory sticks and shares without hard links included.
bool Output::close_pdf() {
  PdfJob& j = *pdf_;
  if (j.fd < 0) return error_.empty();
  const bool rendered = j.renderer->finish();
  if (!rendered)
    fail("Cannot write to " + label_ + ": " + (j.write_errno ? errno_text(j.write_errno) : j.renderer->error()));
  if (::close(j.fd) != 0 && errno != EINTR) fail("Cannot write to " + label_ + ": " + errno_text(errno));
  j.fd = -1;
  if (error_.empty() && j.renderer->inked()) {
    for (int seq = 1;; ++seq) {
      const std::filesystem::path name = j.dir / (j.document.empty() ? pdf_file_name(j.device, j.opened, seq)
                                                                      : document_file_name(j.document, seq));
      const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd >= 0) {
        ::close(fd);
        if (::rename(j.temp.c_str(), name.c_str()) == 0) {
          pdf_file_ = name;
        } else {
          const int e = errno;
          ::unlink(name.c_str());
          fail("Cannot name the PDF file of " + label_ + " " + name.string() + ": " + errno_text(e));
        }
        break;
      }
      if (errno != EEXIST || seq == 99999) {
        fail("Cannot name the PDF file of " + label_ + " " + name.string() + ": " + errno_text(errno));
        break;
      }
    }
  }
  ::unlink(j.temp.c_str());
  return error_.empty();
}

// Each resource is marked as gone once handled, so a repeated call does no work twice and returns
// the same result. The callback is used only while a kept job waits for the device lock.
bool Output::close(std::string* error, const DeviceWait& wait) {
  if (pdf_) close_pdf();
  if (job_fd_ >= 0) {
    deliver_job(wait);
    ::close(job_fd_);
    job_fd_ = -1;
  }
  if (fd_ >= 0) {
    // For a command this is its end of input. It must come before waitpid, or a command that reads
    // to the end and this program would wait for each other.
    if (::close(fd_) != 0 && errno != EINTR) fail("Cannot write to " + label_ + ": " + errno_text(errno));
    fd_ = -1;
  }
  if (child_ > 0) {
    int st = 0;
    pid_t r;
    do r = ::waitpid(child_, &st, 0);
    while (r < 0 && errno == EINTR);
    child_ = -1;
    // Read only now that the command has ended and its message is complete. If it exits with
    // status 1 after writing "no such printer", the error ends in "failed with exit status 1: no
    // such printer".
    std::string said = first_line(stderr_fd_);
    std::string tail = said.empty() ? "" : ": " + said;
    if (r < 0) {
      fail("Cannot learn how the print command for " + label_ + " ended: " + errno_text(errno));
    } else if (WIFSIGNALED(st)) {
      error_.clear();  // the command's own end explains a failed write
      fail("The print command for " + label_ + " was ended by signal " + std::to_string(WTERMSIG(st)) + tail);
    } else if (WIFEXITED(st) && WEXITSTATUS(st) != 0) {
      error_.clear();
      fail("The print command for " + label_ + " failed with exit status " + std::to_string(WEXITSTATUS(st)) +
           tail);
    }
  }
  if (stderr_fd_ >= 0) {
    ::close(stderr_fd_);
    stderr_fd_ = -1;
  }
  if (error && !error_.empty()) *error = error_;
  return error_.empty();
}

}  // namespace ui
