#pragma once
// A read-only look at one record file as it lies on disk, for the integrity check: the data file's header
// and descriptors against the declaration, the record statuses and counts, the free chain, the memo file and
// its chains, and each key file's header, structure and entries against a scan of the data file.
//
// Nothing is written and no record is held. The file is opened read-only as one station among others (the
// mode lock read, so no station packs it meanwhile) and read under the structural read lock, so what is seen
// is one consistent state even while other stations work; changes wait for the check of that file to end.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "store/schema.h"

namespace store {

// A live record as the check reads it, handed to the caller's `each` while the check runs; the bytes are
// good only during that call (the check keeps no record, so its memory does not grow with the records').
struct LiveRecord {
  std::uint32_t recno = 0;
  std::span<const unsigned char> data;  // the record buffer (after the 5-byte record header)
  bool held = false;                // another station holds it now
  bool in_use = false;              // a station has it open on its screens (store::mark_in_use)
};

struct FileCheck {
  std::string base;                   // "CUSTOMER"
  bool present = false;               // the data file exists
  bool readable = false;              // its header fits the declaration well enough to read its records
  bool keys_damaged = false;          // a key file is missing, damaged or out of step, or the data file holds
                                      // slots beyond its header's count: rebuilding mends it
  std::vector<std::string> findings;  // one line each, naming the file: "CUSTOMER.K01: ..."
  std::size_t count = 0;              // the findings, those only counted in a "... and N more" line included
  std::size_t live = 0;               // how many live records it holds (when readable)
};

// At most this many findings of one kind in one file are listed one by one; the rest are counted.
inline constexpr std::size_t kFindingsListed = 20;

// Checks the file of `def` in the current directory, handing each live record to `each` (when given) in
// record-number order as it is read. Its memory is the key entries (each key's length plus 4 bytes a record)
// and 12 bytes a record slot, whatever the record length.
FileCheck check_file(const FileDef& def, const std::function<void(const LiveRecord&)>& each = {});

}  // namespace store
