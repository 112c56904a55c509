#pragma once
// The data file (.DAT) and memo file (.MEM) formats.
//
// Data file: an 85-byte header, the descriptor area (27-byte field descriptors, 19 + 6n byte key descriptors,
// pictures as a length word n + 1, the n characters and a 0 byte), then fixed-length records from the data
// offset. Record n (from 1) is at data offset + (n - 1) * record length; its first 5 bytes are the status
// (0x01 written new, 0x04 rewritten, 0x10 deleted, 0x40 held) and a pointer: the next deleted slot for a
// deleted record, the first memo block for a live record of a file with a memo. All integers little-endian.
//
// Header bytes 71-74 (zero when created) hold the change counter: it goes up by one before a station starts
// changing the file and by one again when it has finished, all under the structural write lock. An odd value
// therefore means an update was cut off (the station died); the key files may then be out of step and are
// rebuilt. Every key file records the counter it was last brought up to date with. The change time and date
// (offsets 75 and 79) are set on every change, the time raised by 1 when the pair would not change.
//
// Memo file: a 6-byte header (signature 4D 33, first free block) and 256-byte blocks numbered from 1, each a
// 4-byte next block (0 ends the chain) and 252 bytes of text. Trailing blanks are not stored; an all-blank
// memo has no blocks. Free blocks form a chain from the header.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/schema.h"

namespace store {

inline constexpr std::uint16_t kSignature = 0x3343;
inline constexpr std::uint16_t kMemoSignature = 0x334D;
inline constexpr int kMemoBlock = 256, kMemoText = 252, kMemoHeader = 6;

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
  std::uint32_t counter = 0;  // change counter (reserved bytes 71-74)
  std::int32_t change_time = 0, change_date = 0;

  static Header fresh(const FileDef& def);
  void encode(unsigned char out[85]) const;
  static Header decode(const unsigned char in[85]);
};

// The header and descriptor area of a freshly created file, exactly as written.
std::vector<unsigned char> file_image(const FileDef& def);

// Error codes and texts of the file services.
namespace err {
inline constexpr int kNone = 0, kNotFound = 2, kAccessDenied = 5, kKeyMismatch = 27, kEof = 33,
                     kRecordNotFound = 35, kNotOpen = 37, kInvalidKeyFile = 38, kDuplicate = 40,
                     kKeyDeclaration = 42, kHeld = 43, kRebuild = 46, kRecordDeclaration = 47,
                     kAlreadyOpen = 51, kNoCreate = 54, kMemoFile = 60, kExclusive = 63, kSystem = 90;
}
std::string error_text(int code);

// Low-level I/O on an open descriptor; false on any failure or short transfer.
bool read_at(int fd, void* buf, std::size_t n, std::uint64_t off);
bool write_at(int fd, const void* buf, std::size_t n, std::uint64_t off);

// The data file's base name with another extension: ("CUSTOMER.DAT", ".K01") -> "CUSTOMER.K01".
std::string sibling(std::string_view dat_name, std::string_view ext);
// ".K01", ".K02", ... ".K0A" ... for key number i (1-based), two base-36 digits.
std::string key_extension(int i);
// True for the name of a file the file services keep beside their data files, in any case: a data file
// (.DAT), a memo file (.MEM), a key file (.K01 ...), an undo file (.U00) or a pack's new files (.T00, .M00).
bool is_store_file_name(std::string_view file_name);

// Checks an existing data file's header against its declaration: 0 or 47 (record declaration). Opening then
// checks the memo file (60) and only after it the key descriptors (check_key_descriptors: 0 or 42).
int check_header(const FileDef& def, const Header& h);
int check_key_descriptors(const FileDef& def, const Header& h, const std::vector<unsigned char>& descriptors);

// ---- memo file ----
class MemoFile {
 public:
  int fd = -1;
  // 0, or 60 when the file is too short or has no signature.
  int check() const;
  bool create() const;
  // Reads the chain into text (blank-filled to its length). Returns 0, or 60 for a chain that loops or
  // leaves the file.
  int read(std::uint32_t first, char* text, std::size_t len) const;
  // Writes text (trailing blanks dropped) to a new chain; returns its first block (0 for a blank memo).
  // Blocks come from the free chain first, else from the end of the file.
  int write(const char* text, std::size_t len, std::uint32_t& first) const;
  // Puts a chain on the free chain.
  int release(std::uint32_t first) const;
  std::uint32_t blocks() const;  // number of whole blocks in the file
  bool truncate() const;
};

}  // namespace store
