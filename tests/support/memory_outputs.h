#pragma once
// Report outputs kept in memory by name, for tests: opening without append truncates, as a file would.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "output/report.h"

namespace testing_support {

struct MemoryOutputs {
  std::map<std::string, std::string> files;
  std::vector<std::string> opened;  // "name" or "+name" per open

  reports::Opener opener() {
    return [this](std::string_view name, bool append) -> std::unique_ptr<reports::Sink> {
      struct Mem : reports::Sink {
        std::string* to;
        explicit Mem(std::string* t) : to(t) {}
        bool write(std::string_view b) override {
          to->append(b);
          return true;
        }
      };
      std::string& f = files[std::string(name)];
      if (!append) f.clear();
      opened.push_back((append ? "+" : "") + std::string(name));
      return std::make_unique<Mem>(&f);
    };
  }
};

}  // namespace testing_support
