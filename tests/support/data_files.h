#pragma once
// The thirteen data files filled with a few records each, and the counts of a file as its header on disk has
// them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "store/datafile.h"
#include "store/dict.h"
#include "tests/support/tempdir.h"

namespace testing_support {

// Creates every file with n records (record i: every text field filled with letter 'A' + i, every integer i,
// so unique keys stay unique) and closes them all.
inline void fill_all(int n = 1) {
  for (store::File* f : store::all_files()) {
    store::CREATE(*f);
    ASSERT_EQ(store::ERROR_CODE(), 0) << f->def.name;
    for (int i = 0; i < n; ++i) {
      store::CLEAR_RECORD(*f);
      for (const auto& fd : f->def.fields) {
        unsigned char* p = f->record + fd.offset;
        if (fd.type == store::FieldType::String || fd.type == store::FieldType::Picture)
          std::memset(p, 'A' + i, fd.length);
        else if (fd.type == store::FieldType::Long || fd.type == store::FieldType::Short)
          p[0] = std::uint8_t(i + 1);
      }
      if (f->memo) std::memset(f->memo, 'M', 20);
      store::ADD(*f);
      ASSERT_EQ(store::ERROR_CODE(), 0) << f->def.name;
    }
    store::CLOSE(*f);
  }
}

// The header of a data file as it is on disk.
inline store::Header header_of(const store::File& f) {
  std::string bytes = read_file(std::string(f.def.name));
  EXPECT_GE(bytes.size(), 85u) << f.def.name;
  bytes.resize(std::max<std::size_t>(bytes.size(), 85));
  return store::Header::decode(reinterpret_cast<const unsigned char*>(bytes.data()));
}

inline std::uint32_t live_records(const store::File& f) {
  store::Header h = header_of(f);
  return h.slots - h.deleted;
}

}  // namespace testing_support
