#pragma once
// The data file (.DAT) and memo file (.MEM) formats. The byte layout of both, and the invariants the file
// services keep, are at the top of datafile.cpp; the header's size and the offsets used elsewhere are named
// here.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/errors.h"
#include "store/io.h"
#include "store/schema.h"

namespace store {

inline constexpr std::size_t kHeaderSize = 85;     // the data file header
inline constexpr std::size_t kCounterAt = 71;      // its change counter (4 bytes)
inline constexpr std::size_t kDescriptorsAt = kHeaderSize;  // the descriptor area follows the header
inline constexpr std::size_t kFieldDescriptor = 27, kKeyDescriptor = 19, kKeyPartDescriptor = 6;

inline constexpr std::uint16_t kSignature = 0x3343;
inline constexpr std::uint16_t kMemoSignature = 0x334D;
inline constexpr int kMemoBlock = 256, kMemoText = 252, kMemoHeader = 6;
// Where memo block b (from 1) starts in the memo file.
inline std::uint64_t memo_block_offset(std::uint32_t b) { return kMemoHeader + std::uint64_t(b - 1) * kMemoBlock; }

// Record status bits.
inline constexpr std::uint8_t kStNew = 0x01, kStRewritten = 0x04, kStDeleted = 0x10, kStHeld = 0x40;

struct Header {
  std::uint16_t signature = kSignature;
  std::uint16_t attributes = 0;
  std::uint8_t nkeys = 0;
  std::uint32_t slots = 0;
  std::uint32_t deleted = 0;
  std::uint16_t nfields = 0, npictures = 0, narrays = 0;
  std::uint16_t record_length = 0;
  std::uint32_t data_offset = 0;
  std::uint32_t last_live = 0, first_live = 0, first_free = 0;
  std::string record_name, memo_name, prefix;  // as stored, blank-padded
  std::uint16_t memo_length = 0, memo_width = 0;
  std::uint32_t counter = 0;  // change counter (kCounterAt)
  std::int32_t change_time = 0, change_date = 0;

  static Header fresh(const FileDef& def);
  void encode(unsigned char out[kHeaderSize]) const;
  static Header decode(const unsigned char in[kHeaderSize]);
};

// The header and descriptor area of a freshly created file, exactly as written.
std::vector<unsigned char> file_image(const FileDef& def);


// The data file's base name with another extension: ("CUSTOMER.DAT", ".K01") -> "CUSTOMER.K01".
std::string sibling(std::string_view dat_name, std::string_view ext);
// ".K01", ".K02", ... ".K0A" ... for key number i (1-based), two base-36 digits.
std::string key_extension(int i);
// True for the name of a file the file services keep beside their data files, in any case: a data file
// (.DAT), a memo file (.MEM), a key file (.K01 ...), an undo file (.U00), a side file (.S00) or a pack's
// new files (.T00, .M00).
bool is_store_file_name(std::string_view file_name);

// Checks an existing data file's header against its declaration: 0 or 47 (record declaration). Opening then
// checks the memo file (60) and only after it the key descriptors (check_key_descriptors: 0 or 42).
int check_header(const FileDef& def, const Header& h);
int check_key_descriptors(const FileDef& def, const Header& h, const std::vector<unsigned char>& descriptors);

// ---- memo file ----
class MemoFile {
 public:
  int fd = -1;
  // 0, or 60 when the file is too short or has no signature (90 when its header cannot be read). The other
  // operations give 90 for a read the disk refuses too.
  int check() const;
  bool create() const;
  // Reads the chain into text (blank-filled to its length). Returns 0, or 60 for a chain that loops or
  // leaves the file.
  int read(std::uint32_t first, char* text, std::size_t len) const;
  // Writes text (trailing blanks dropped) to a new chain; returns its first block (0 for a blank memo).
  // Blocks come from the free chain first, else from the end of the file.
  int write(const char* text, std::size_t len, std::uint32_t& first) const;
  // Puts a chain on the free chain, hanging the free chain behind the chain's last block; that block goes to
  // `last` (when given) before it is written.
  int release(std::uint32_t first, std::uint32_t* last = nullptr) const;
  std::uint32_t blocks() const;  // number of whole blocks in the file
  bool truncate() const;
};

}  // namespace store
