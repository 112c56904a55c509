// The data file (.DAT) and the memo file (.MEM).
//
// DATA FILE. The header, the descriptor area, then fixed-length records from the data offset. All integers
// little-endian.
//
// Header (kHeaderSize = 85 bytes):
//   0  u16  signature 43 33
//   2  u16  attributes (0x01 locked, 0x08 memo, 0x20 deleted slots reused, 0x40 protected, 0x80 may be created)
//   4  u8   number of keys
//   5  u32  record slots in the file (live and deleted)
//   9  u32  deleted slots
//  13  u16  number of fields
//  15  u16  number of pictures
//  17  u16  number of arrays (0)
//  19  u16  record length, the 5-byte record header included
//  21  u32  data offset: where record 1 starts
//  25  u32  last live record, 0 for none
//  29  u32  first live record, 0 for none
//  33  u32  first slot of the free chain, 0 for none
//  37  12   record name, blank-padded ("RECORD")
//  49  12   memo name, blank-padded
//  61  3    prefix, blank-padded
//  64  3    blanks
//  67  u16  memo length
//  69  u16  memo width
//  71  u32  change counter (kCounterAt; 0 when created)
//  75  u32  change time (clock ticks)
//  79  u32  change date (day number)
//  83  2    0
//
// Descriptor area (from kDescriptorsAt): a 27-byte descriptor per field (type, "PFX:NAME" in 16, offset,
// length, digits left, decimals, 0, picture number), a 19 + 6n byte descriptor per key of n parts (n, name in
// 16, attributes, key length; per part type, field number, offset, length), then each picture as a length
// word n + 1, the n characters and a 0 byte.
//
// Records: record n (from 1) at data offset + (n - 1) * record length. Its first 5 bytes are the status
// (0x01 written new, 0x04 rewritten, 0x10 deleted, 0x40 held) and a pointer: the next deleted slot for a
// deleted record, the first memo block for a live record of a file with a memo (0 for none).
//
// INVARIANTS the file services keep, and a repair restores:
// - The slots counted are exactly the records the file holds; a slot beyond the count belongs to no record.
// - The deleted count, the first and last live record and the free chain (every deleted slot once, lowest
//   first after a rebuild) agree with the record statuses.
// - The change counter goes up by one before a station starts changing the file and by one again when it
//   has finished, under the structural write lock: an odd value means a change was cut off, and the key
//   files are then rebuilt. Every key file records the counter it was last brought up to date with. The
//   change time and date are set on every change, the time raised by 1 when the pair would not change.
//
// MEMO FILE. A 6-byte header (signature 4D 33, u32 first free block) and 256-byte blocks numbered from 1,
// each a u32 next block (0 ends the chain) and 252 bytes of text. Trailing blanks are not stored; an
// all-blank memo has no blocks. Free blocks form a chain from the header. A block belongs to one live
// record's chain or to the free chain; blocks that belong to neither are put on the free chain by a rebuild.
#include "store/datafile.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "store/bytes.h"
#include "store/io.h"

namespace store {
namespace {
void put_text(unsigned char* p, std::string_view s, std::size_t n) {
  std::memset(p, ' ', n);
  std::memcpy(p, s.data(), std::min(n, s.size()));
}
std::string padded(std::string_view s, std::size_t n) {
  std::string r(s.substr(0, std::min(n, s.size())));
  r.resize(n, ' ');
  return r;
}
}  // namespace

// Only what follows from the declaration is set; everything else keeps the default of Header. The
// integrity check compares stored headers with this result, so a change here also changes what it
// reports.
Header Header::fresh(const FileDef& def) {
  Header h;
  h.attributes = def.attributes;
  h.nkeys = std::uint8_t(def.keys.size());
  h.nfields = std::uint16_t(def.fields.size());
  h.npictures = std::uint16_t(def.pictures.size());
  h.record_length = def.record_length;
  h.data_offset = store::data_offset(def);
  h.record_name = padded("RECORD", 12);
  h.memo_name = padded(def.memo_name, 12);
  h.prefix = padded(def.prefix, 3);
  h.memo_length = def.memo_length;
  return h;
}

namespace hdr {
// Offsets of the header's fields (the table above).
constexpr std::size_t kSignatureAt = 0, kAttributes = 2, kKeys = 4, kSlots = 5, kDeleted = 9, kFields = 13,
                      kPictures = 15, kArrays = 17, kRecordLength = 19, kDataOffset = 21, kLastLive = 25,
                      kFirstLive = 29, kFirstFree = 33, kRecordName = 37, kMemoName = 49, kPrefix = 61,
                      kBlanks = 64, kMemoLength = 67, kMemoWidth = 69, kCounter = kCounterAt, kTime = 75,
                      kDate = 79;
}  // namespace hdr

void Header::encode(unsigned char o[kHeaderSize]) const {
  using namespace hdr;
  std::memset(o, 0, kHeaderSize);
  put16(o + kSignatureAt, signature);
  put16(o + kAttributes, attributes);
  o[kKeys] = nkeys;
  put32(o + kSlots, slots);
  put32(o + kDeleted, deleted);
  put16(o + kFields, nfields);
  put16(o + kPictures, npictures);
  put16(o + kArrays, narrays);
  put16(o + kRecordLength, record_length);
  put32(o + kDataOffset, data_offset);
  put32(o + kLastLive, last_live);
  put32(o + kFirstLive, first_live);
  put32(o + kFirstFree, first_free);
  put_text(o + kRecordName, record_name, 12);
  put_text(o + kMemoName, memo_name, 12);
  put_text(o + kPrefix, prefix, 3);
  put_text(o + kBlanks, "", 3);
  put16(o + kMemoLength, memo_length);
  put16(o + kMemoWidth, memo_width);
  put32(o + kCounter, counter);
  put32(o + kTime, std::uint32_t(change_time));
  put32(o + kDate, std::uint32_t(change_date));
}

Header Header::decode(const unsigned char in[kHeaderSize]) {
  using namespace hdr;
  Header h;
  h.signature = get16(in + kSignatureAt);
  h.attributes = get16(in + kAttributes);
  h.nkeys = in[kKeys];
  h.slots = get32(in + kSlots);
  h.deleted = get32(in + kDeleted);
  h.nfields = get16(in + kFields);
  h.npictures = get16(in + kPictures);
  h.narrays = get16(in + kArrays);
  h.record_length = get16(in + kRecordLength);
  h.data_offset = get32(in + kDataOffset);
  h.last_live = get32(in + kLastLive);
  h.first_live = get32(in + kFirstLive);
  h.first_free = get32(in + kFirstFree);
  h.record_name.assign(reinterpret_cast<const char*>(in + kRecordName), 12);
  h.memo_name.assign(reinterpret_cast<const char*>(in + kMemoName), 12);
  h.prefix.assign(reinterpret_cast<const char*>(in + kPrefix), 3);
  h.memo_length = get16(in + kMemoLength);
  h.memo_width = get16(in + kMemoWidth);
  h.counter = get32(in + kCounter);
  h.change_time = std::int32_t(get32(in + kTime));
  h.change_date = std::int32_t(get32(in + kDate));
  return h;
}

std::vector<unsigned char> file_image(const FileDef& def) {
  std::vector<unsigned char> img(data_offset(def), 0);
  Header::fresh(def).encode(img.data());
  unsigned char* p = img.data() + kDescriptorsAt;
  for (const auto& f : def.fields) {
    p[0] = std::uint8_t(f.type);
    put_text(p + 1, std::string(def.prefix) + ":" + std::string(f.name), 16);
    put16(p + 17, f.offset);
    put16(p + 19, f.length);
    p[21] = f.digits_left;
    p[22] = f.decimals;
    put16(p + 23, 0);
    put16(p + 25, f.picture);
    p += kFieldDescriptor;
  }
  for (const auto& k : def.keys) {
    p[0] = std::uint8_t(k.fields.size());
    put_text(p + 1, std::string(def.prefix) + ":" + std::string(k.name), 16);
    p[17] = k.attr;
    p[18] = std::uint8_t(key_length(def, k));
    p += kKeyDescriptor;
    for (auto fno : k.fields) {
      const auto& f = def.fields[fno - 1];
      p[0] = std::uint8_t(f.type);
      put16(p + 1, fno);
      put16(p + 3, f.offset);
      p[5] = std::uint8_t(f.length);
      p += kKeyPartDescriptor;
    }
  }
  for (auto pic : def.pictures) {
    put16(p, std::uint16_t(pic.size() + 1));
    std::memcpy(p + 2, pic.data(), pic.size());
    p[2 + pic.size()] = 0;
    p += 2 + pic.size() + 1;
  }
  return img;
}

std::string error_text(int code) {
  switch (code) {
    case 0: return "";
    case err::kNotFound: return "FILE NOT FOUND";
    case err::kAccessDenied: return "ACCESS DENIED";
    case err::kKeyMismatch: return "DATA FILE DOES NOT MATCH PROGRAM";
    case err::kEof: return "RECORD NOT AVAILABLE";
    case err::kRecordNotFound: return "RECORD NOT FOUND";
    case err::kNotOpen: return "FILE NOT OPEN";
    case err::kInvalidKeyFile: return "INVALID KEY FILE";
    case err::kDuplicate: return "CREATES DUPLICATE KEY";
    case err::kKeyDeclaration: return "INVALID KEY DECLARATION";
    case err::kHeld: return "RECORD IS ALREADY HELD";
    case err::kRebuild: return "KEY FILE MUST BE REBUILT";
    case err::kRecordDeclaration: return "INVALID RECORD DECLARATION";
    case err::kAlreadyOpen: return "FILE ALREADY OPEN";
    case err::kNoCreate: return "NO CREATE ATTRIBUTE";
    case err::kMemoFile: return "INVALID MEMO FILE";
    case err::kExclusive: return "EXCLUSIVE ACCESS REQUIRED";
    case err::kSystem: return "FILE SYSTEM ERROR";
    default: return "ERROR " + std::to_string(code);
  }
}

std::string sibling(std::string_view dat, std::string_view ext) {
  // Replaces what follows the last dot: CUSTOMER.DAT with .MEM gives CUSTOMER.MEM. A name without
  // a dot just gets the extension added.
  auto dot = dat.rfind('.');
  return std::string(dat.substr(0, dot)) + std::string(ext);
}

std::string key_extension(int i) {
  static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string e = ".K";
  // Two digits in base 36: 1 gives .K01, 10 gives .K0A and 36 gives .K10. From 1296 on the names
  // would repeat.
  e += kDigits[(i / 36) % 36];
  e += kDigits[i % 36];
  return e;
}

bool is_store_file_name(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || name.size() - dot != 4) return false;
  char ext[3];
  for (int i = 0; i < 3; ++i) ext[i] = char(std::toupper(static_cast<unsigned char>(name[dot + 1 + i])));
  const std::string_view e(ext, 3);
  if (e == "DAT" || e == "MEM") return true;
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  auto base36 = [&](char c) { return digit(c) || (c >= 'A' && c <= 'Z'); };
  if (e[0] == 'K') return base36(e[1]) && base36(e[2]);
  return (e[0] == 'U' || e[0] == 'T' || e[0] == 'M' || e[0] == 'S') && digit(e[1]) && digit(e[2]);
}

int check_header(const FileDef& def, const Header& h) {
  if (h.signature != kSignature) return err::kRecordDeclaration;
  if ((h.attributes & 0x06) != (def.attributes & 0x06)) return err::kRecordDeclaration;
  if (h.record_length != def.record_length || h.nkeys != def.keys.size()) return err::kRecordDeclaration;
  if ((h.attributes & (kAttrMemo | kAttrReuse)) != (def.attributes & (kAttrMemo | kAttrReuse)))
    return err::kRecordDeclaration;
  if (h.data_offset < kHeaderSize || h.data_offset > (1u << 24)) return err::kRecordDeclaration;
  return 0;
}

int check_key_descriptors(const FileDef& def, const Header& h, const std::vector<unsigned char>& desc) {
  // Key descriptors follow the field descriptors; their attributes and lengths must match the declaration.
  std::size_t p = kFieldDescriptor * h.nfields;
  for (const auto& k : def.keys) {
    if (p + kKeyDescriptor > desc.size()) return err::kKeyDeclaration;
    const unsigned char* d = desc.data() + p;
    if ((d[17] & 0x70) != (k.attr & 0x70) || d[18] != key_length(def, k)) return err::kKeyDeclaration;
    p += kKeyDescriptor + kKeyPartDescriptor * std::size_t(d[0]);
  }
  return 0;
}

// ---- memo file ----
namespace {
// A read of the memo file that did not get its bytes: 90 when the disk refused it, 60 when the file ends first.
int read_failure() { return errno != 0 ? err::kSystem : err::kMemoFile; }
}  // namespace

int MemoFile::check() const {
  std::uint64_t length = 0;
  if (!file_length(fd, length) || length < kMemoHeader) return err::kMemoFile;
  unsigned char h[kMemoHeader];
  if (!read_at(fd, h, sizeof h, 0)) return read_failure();
  if (get16(h) != kMemoSignature) return err::kMemoFile;
  return 0;
}

bool MemoFile::create() const { return truncate(); }

bool MemoFile::truncate() const {
  unsigned char h[kMemoHeader] = {};
  put16(h, kMemoSignature);
  // The header first: cut off in between, the file still has its signature and an empty free chain.
  return write_at(fd, h, sizeof h, 0) && truncate_to(fd, kMemoHeader);
}

std::uint32_t MemoFile::blocks() const {
  std::uint64_t length = 0;
  if (!file_length(fd, length) || length < kMemoHeader) return 0;
  return std::uint32_t((length - kMemoHeader) / kMemoBlock);
}

int MemoFile::read(std::uint32_t first, char* text, std::size_t len) const {
  std::memset(text, ' ', len);
  std::uint32_t n = blocks();
  std::size_t pos = 0;
  std::uint32_t seen = 0;
  for (std::uint32_t b = first; b != 0; ++seen) {
    if (b > n || seen > n) return err::kMemoFile;  // outside the file, or a loop
    unsigned char blk[kMemoBlock];
    if (!read_at(fd, blk, sizeof blk, memo_block_offset(b))) return read_failure();
    std::size_t take = std::min<std::size_t>(kMemoText, len - pos);
    std::memcpy(text + pos, blk + 4, take);
    pos += take;
    b = get32(blk);
    if (pos >= len) break;
  }
  return 0;
}

int MemoFile::write(const char* text, std::size_t len, std::uint32_t& first) const {
  first = 0;
  while (len > 0 && text[len - 1] == ' ') --len;
  if (len == 0) return 0;
  unsigned char h[kMemoHeader];
  if (!read_at(fd, h, sizeof h, 0)) return read_failure();
  std::uint32_t free_head = get32(h + 2);
  std::uint32_t end = blocks();
  std::size_t nblocks = (len + kMemoText - 1) / kMemoText;
  std::vector<std::uint32_t> chain;
  std::uint32_t guard = 0;
  while (chain.size() < nblocks) {
    if (free_head != 0) {
      if (free_head > end || ++guard > end) return err::kMemoFile;
      chain.push_back(free_head);
      unsigned char nx[4];
      if (!read_at(fd, nx, 4, memo_block_offset(free_head))) return read_failure();
      free_head = get32(nx);
    } else {
      chain.push_back(++end);
    }
  }
  for (std::size_t i = 0; i < chain.size(); ++i) {
    unsigned char blk[kMemoBlock];
    std::memset(blk + 4, ' ', kMemoText);
    put32(blk, i + 1 < chain.size() ? chain[i + 1] : 0);
    std::size_t from = i * kMemoText, take = std::min<std::size_t>(kMemoText, len - from);
    std::memcpy(blk + 4, text + from, take);
    if (!write_at(fd, blk, sizeof blk, memo_block_offset(chain[i]))) return err::kSystem;
  }
  put32(h + 2, free_head);
  if (!write_at(fd, h, sizeof h, 0)) return err::kSystem;
  first = chain.front();
  return 0;
}

int MemoFile::release(std::uint32_t first, std::uint32_t* last) const {
  if (first == 0) return 0;
  unsigned char h[kMemoHeader];
  if (!read_at(fd, h, sizeof h, 0)) return read_failure();
  std::uint32_t n = blocks();
  // Find the chain's last block, then hang the old free chain behind it.
  std::uint32_t b = first, seen = 0;
  unsigned char nx[4];
  for (;;) {
    if (b == 0 || b > n || ++seen > n) return err::kMemoFile;
    if (!read_at(fd, nx, 4, memo_block_offset(b))) return read_failure();
    std::uint32_t next = get32(nx);
    if (next == 0) break;
    b = next;
  }
  if (last) *last = b;
  put32(nx, get32(h + 2));
  if (!write_at(fd, nx, 4, memo_block_offset(b))) return err::kSystem;
  put32(h + 2, first);
  return write_at(fd, h, sizeof h, 0) ? 0 : err::kSystem;
}

}  // namespace store
