// BufferedSink: bytes gathered up to kSize, then handed on in one write.
#include "output/buffered_sink.h"

#include <exception>

namespace reports {

// Small writes collect in pending_ until it holds kSize bytes and then go down as one. The first
// refused write turns ok_ false for good, and later bytes are dropped. The destructor flushes
// without closing the sink below, and holds back std::exception because one leaving a destructor
// would end the program.
BufferedSink::~BufferedSink() {
  try {
    flush();
  } catch (const std::exception&) {
  }
}

bool BufferedSink::write(std::string_view bytes) {
  if (!ok_) return false;
  // Going straight through is allowed only with nothing pending, which keeps the order: 70000
  // bytes after 10 gathered ones are appended and leave as one write of 70010.
  if (pending_.empty() && bytes.size() >= kSize) return ok_ = to_->write(bytes);
  pending_.append(bytes);
  return pending_.size() < kSize || flush();
}

bool BufferedSink::flush() {
  if (ok_ && !pending_.empty()) ok_ = to_->write(pending_);
  pending_.clear();
  return ok_;
}

bool BufferedSink::close() {
  if (closed_) return ok_;
  closed_ = true;
  const bool flushed = flush();
  return to_->close() && flushed;
}

Opener buffered(Opener open) {
  return [open = std::move(open)](std::string_view name, bool append) -> std::unique_ptr<Sink> {
    auto sink = open(name, append);
    if (!sink) return nullptr;
    return std::make_unique<BufferedSink>(std::move(sink));
  };
}

}  // namespace reports
