#include "store/dict.h"

namespace store {
namespace {
#define TAMARIND_PTR(FILENAME, ...) &::FILENAME,
File* const kAll[] = {TAMARIND_FILES(TAMARIND_PTR)};
#undef TAMARIND_PTR

// Names a field of a record buffer by its address, for messages such as a value too large for its field.
std::string name_field(const void* p) {
  auto* b = static_cast<const unsigned char*>(p);
  for (File* f : kAll) {
    std::size_t size = f->def.record_length - kRecordHeader;
    if (b < f->record || b >= f->record + size) continue;
    auto off = std::size_t(b - f->record);
    for (const auto& fd : f->def.fields)
      if (fd.offset == off) return std::string(f->def.prefix) + ":" + std::string(fd.name);
  }
  return {};
}
struct InstallNamer {
  InstallNamer() { set_field_namer(name_field); }
} g_install;
}  // namespace

std::span<File* const> all_files() { return kAll; }

File* file_named(std::string_view name) {
  for (File* f : kAll)
    if (f->def.name == name || f->base() == name) return f;
  return nullptr;
}
}  // namespace store
