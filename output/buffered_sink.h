#pragma once
// Output gathered into large writes: the command line's reports, statements and documents reach their file,
// pipe or printer job in pieces of a buffer's size rather than a write for every band. What is gathered goes
// out when the buffer fills, at close, and when the sink goes (a command ended by a failure still leaves what
// it printed). A write that fails is known at the flush that makes it: write, flush and close say so then.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "output/report.h"

namespace reports {

class BufferedSink : public Sink {
 public:
  static constexpr std::size_t kSize = std::size_t(1) << 16;
  explicit BufferedSink(std::unique_ptr<Sink> to) : to_(std::move(to)) {}
  ~BufferedSink() override;
  BufferedSink(const BufferedSink&) = delete;
  BufferedSink& operator=(const BufferedSink&) = delete;
  bool write(std::string_view bytes) override;
  // Hands what is gathered to the sink below; false once a write of it has failed.
  bool flush();
  // Flushes, then closes the sink below.
  bool close() override;
  bool ok() const { return ok_; }

 private:
  std::unique_ptr<Sink> to_;
  std::string pending_;
  bool ok_ = true;
  bool closed_ = false;
};

// A run's sink into a buffer the command keeps for its whole length (several runs one after another): its
// close leaves the bytes gathered, for the command to flush when it ends.
class SharedSink : public Sink {
 public:
  explicit SharedSink(std::shared_ptr<BufferedSink> to) : to_(std::move(to)) {}
  bool write(std::string_view bytes) override { return to_->write(bytes); }
  bool close() override { return to_->ok(); }

 private:
  std::shared_ptr<BufferedSink> to_;
};

// `open`, each sink it gives buffered.
Opener buffered(Opener open);

}  // namespace reports
