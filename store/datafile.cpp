#include "store/datafile.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace store {
namespace {
void put16(unsigned char* p, std::uint32_t v) {
  p[0] = v & 0xFF;
  p[1] = (v >> 8) & 0xFF;
}
void put32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = (v >> (8 * i)) & 0xFF;
}
std::uint16_t get16(const unsigned char* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
std::uint32_t get32(const unsigned char* p) {
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
         (std::uint32_t(p[3]) << 24);
}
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

void Header::encode(unsigned char o[85]) const {
  std::memset(o, 0, 85);
  put16(o + 0, signature);
  put16(o + 2, attributes);
  o[4] = nkeys;
  put32(o + 5, slots);
  put32(o + 9, deleted);
  put16(o + 13, nfields);
  put16(o + 15, npictures);
  put16(o + 17, narrays);
  put16(o + 19, record_length);
  put32(o + 21, data_offset);
  put32(o + 25, last_live);
  put32(o + 29, first_live);
  put32(o + 33, first_free);
  put_text(o + 37, record_name, 12);
  put_text(o + 49, memo_name, 12);
  put_text(o + 61, prefix, 3);
  put_text(o + 64, "", 3);
  put16(o + 67, memo_length);
  put16(o + 69, memo_width);
  put32(o + 71, counter);
  put32(o + 75, std::uint32_t(change_time));
  put32(o + 79, std::uint32_t(change_date));
}

Header Header::decode(const unsigned char in[85]) {
  Header h;
  h.signature = get16(in + 0);
  h.attributes = get16(in + 2);
  h.nkeys = in[4];
  h.slots = get32(in + 5);
  h.deleted = get32(in + 9);
  h.nfields = get16(in + 13);
  h.npictures = get16(in + 15);
  h.narrays = get16(in + 17);
  h.record_length = get16(in + 19);
  h.data_offset = get32(in + 21);
  h.last_live = get32(in + 25);
  h.first_live = get32(in + 29);
  h.first_free = get32(in + 33);
  h.record_name.assign(reinterpret_cast<const char*>(in + 37), 12);
  h.memo_name.assign(reinterpret_cast<const char*>(in + 49), 12);
  h.prefix.assign(reinterpret_cast<const char*>(in + 61), 3);
  h.memo_length = get16(in + 67);
  h.memo_width = get16(in + 69);
  h.counter = get32(in + 71);
  h.change_time = std::int32_t(get32(in + 75));
  h.change_date = std::int32_t(get32(in + 79));
  return h;
}

std::vector<unsigned char> file_image(const FileDef& def) {
  std::vector<unsigned char> img(data_offset(def), 0);
  Header::fresh(def).encode(img.data());
  unsigned char* p = img.data() + 85;
  for (const auto& f : def.fields) {
    p[0] = std::uint8_t(f.type);
    put_text(p + 1, std::string(def.prefix) + ":" + std::string(f.name), 16);
    put16(p + 17, f.offset);
    put16(p + 19, f.length);
    p[21] = f.digits_left;
    p[22] = f.decimals;
    put16(p + 23, 0);
    put16(p + 25, f.picture);
    p += 27;
  }
  for (const auto& k : def.keys) {
    p[0] = std::uint8_t(k.fields.size());
    put_text(p + 1, std::string(def.prefix) + ":" + std::string(k.name), 16);
    p[17] = k.attr;
    p[18] = std::uint8_t(key_length(def, k));
    p += 19;
    for (auto fno : k.fields) {
      const auto& f = def.fields[fno - 1];
      p[0] = std::uint8_t(f.type);
      put16(p + 1, fno);
      put16(p + 3, f.offset);
      p[5] = std::uint8_t(f.length);
      p += 6;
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

namespace {
// pread/pwrite until all n bytes are through; false on an error or the end of the file.
template <typename Buf, typename Op>
bool transfer_all(Op op, int fd, Buf* p, std::size_t n, std::uint64_t off) {
  while (n > 0) {
    ssize_t r = op(fd, p, n, off_t(off));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= std::size_t(r);
    off += std::uint64_t(r);
  }
  return true;
}
}  // namespace

bool read_at(int fd, void* buf, std::size_t n, std::uint64_t off) {
  return transfer_all(::pread, fd, static_cast<char*>(buf), n, off);
}

bool write_at(int fd, const void* buf, std::size_t n, std::uint64_t off) {
  return transfer_all(::pwrite, fd, static_cast<const char*>(buf), n, off);
}

std::string sibling(std::string_view dat, std::string_view ext) {
  auto dot = dat.rfind('.');
  return std::string(dat.substr(0, dot)) + std::string(ext);
}

std::string key_extension(int i) {
  static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string e = ".K";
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
  return (e[0] == 'U' || e[0] == 'T' || e[0] == 'M') && digit(e[1]) && digit(e[2]);
}

int check_header(const FileDef& def, const Header& h) {
  if (h.signature != kSignature) return err::kRecordDeclaration;
  if ((h.attributes & 0x06) != (def.attributes & 0x06)) return err::kRecordDeclaration;
  if (h.record_length != def.record_length || h.nkeys != def.keys.size()) return err::kRecordDeclaration;
  if ((h.attributes & (kAttrMemo | kAttrReuse)) != (def.attributes & (kAttrMemo | kAttrReuse)))
    return err::kRecordDeclaration;
  if (h.data_offset < 85 || h.data_offset > (1u << 24)) return err::kRecordDeclaration;
  return 0;
}

int check_key_descriptors(const FileDef& def, const Header& h, const std::vector<unsigned char>& desc) {
  // Key descriptors follow the field descriptors; their attributes and lengths must match the declaration.
  std::size_t p = std::size_t(27) * h.nfields;
  for (const auto& k : def.keys) {
    if (p + 19 > desc.size()) return err::kKeyDeclaration;
    const unsigned char* d = desc.data() + p;
    if ((d[17] & 0x70) != (k.attr & 0x70) || d[18] != key_length(def, k)) return err::kKeyDeclaration;
    p += 19 + 6 * std::size_t(d[0]);
  }
  return 0;
}

// ---- memo file ----
namespace {
std::uint64_t block_offset(std::uint32_t b) { return kMemoHeader + std::uint64_t(b - 1) * kMemoBlock; }
}  // namespace

int MemoFile::check() const {
  struct stat st {};
  if (fstat(fd, &st) != 0 || st.st_size < kMemoHeader) return err::kMemoFile;
  unsigned char h[kMemoHeader];
  if (!read_at(fd, h, sizeof h, 0) || get16(h) != kMemoSignature) return err::kMemoFile;
  return 0;
}

bool MemoFile::create() const { return truncate(); }

bool MemoFile::truncate() const {
  unsigned char h[kMemoHeader] = {};
  put16(h, kMemoSignature);
  // The header first: cut off in between, the file still has its signature and an empty free chain.
  return write_at(fd, h, sizeof h, 0) && ftruncate(fd, kMemoHeader) == 0;
}

std::uint32_t MemoFile::blocks() const {
  struct stat st {};
  if (fstat(fd, &st) != 0 || st.st_size < kMemoHeader) return 0;
  return std::uint32_t((st.st_size - kMemoHeader) / kMemoBlock);
}

int MemoFile::read(std::uint32_t first, char* text, std::size_t len) const {
  std::memset(text, ' ', len);
  std::uint32_t n = blocks();
  std::size_t pos = 0;
  std::uint32_t seen = 0;
  for (std::uint32_t b = first; b != 0; ++seen) {
    if (b > n || seen > n) return err::kMemoFile;  // outside the file, or a loop
    unsigned char blk[kMemoBlock];
    if (!read_at(fd, blk, sizeof blk, block_offset(b))) return err::kMemoFile;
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
  if (!read_at(fd, h, sizeof h, 0)) return err::kMemoFile;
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
      if (!read_at(fd, nx, 4, block_offset(free_head))) return err::kMemoFile;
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
    if (!write_at(fd, blk, sizeof blk, block_offset(chain[i]))) return err::kSystem;
  }
  put32(h + 2, free_head);
  if (!write_at(fd, h, sizeof h, 0)) return err::kSystem;
  first = chain.front();
  return 0;
}

int MemoFile::release(std::uint32_t first) const {
  if (first == 0) return 0;
  unsigned char h[kMemoHeader];
  if (!read_at(fd, h, sizeof h, 0)) return err::kMemoFile;
  std::uint32_t n = blocks();
  // Find the chain's last block, then hang the old free chain behind it.
  std::uint32_t b = first, seen = 0;
  unsigned char nx[4];
  for (;;) {
    if (b == 0 || b > n || ++seen > n) return err::kMemoFile;
    if (!read_at(fd, nx, 4, block_offset(b))) return err::kMemoFile;
    std::uint32_t next = get32(nx);
    if (next == 0) break;
    b = next;
  }
  put32(nx, get32(h + 2));
  if (!write_at(fd, nx, 4, block_offset(b))) return err::kSystem;
  put32(h + 2, first);
  return write_at(fd, h, sizeof h, 0) ? 0 : err::kSystem;
}

}  // namespace store
