// The integrity check of one record file. It reads the files with its own read-only descriptors and never
// goes through the file services, so it sees what is on disk, not what a station's caches hold.
#include "store/check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <span>

#include "store/bytes.h"
#include "store/datafile.h"
#include "store/keyfile.h"
#include "store/lock.h"
#include "store/memo_chains.h"
#include "store/value.h"

namespace store {
namespace {

// Zero-padded upper-case hex: 0x8 with 2 digits gives "0x08". `digits` is only a minimum width, so
// a wider value is still shown whole, and 16 bytes hold the prefix and all 8 digits of a 32-bit
// value.
std::string hex(unsigned v, int digits) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%0*X", digits, v);
  return b;
}
std::string num(std::uint64_t v) { return std::to_string(v); }
// A field or key name with its file's prefix: "CUS:CODE".
std::string full_name(const FileDef& def, std::string_view name) {
  // A name that already contains a colon is returned as it is, so a prefix is never put on twice.
  return name.find(':') == std::string_view::npos ? std::string(def.prefix) + ":" + std::string(name)
                                                   : std::string(name);
}

// Owns one descriptor and closes it on every way out of the scope. A failed open leaves it
// negative: callers test `get()` before use, and the destructor then closes nothing. Copying is
// barred because two owners would close the same descriptor number twice.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Findings of one file, each kind listed up to kFindingsListed times and counted beyond that.
class Findings {
 public:
  explicit Findings(FileCheck& fc) : fc_(fc) {}
  // `count` rises for every finding, listed or not. Without a `kind` the text is always listed;
  // with one, the file and kind together have their own cap, after which the text is ignored and
  // only the number grows. `list_field_faults` relies on this when it passes empty texts.
  void add(const std::string& file, const std::string& text, const char* kind = nullptr) {
    ++fc_.count;
    if (kind) {
      auto& n = counts_[{file, kind}];
      if (++n > kFindingsListed) return;
    }
    fc_.findings.push_back(file + ": " + text);
  }
  // Adds the closing line for each kind that went over its cap: with the cap plus 3 findings it
  // reads "and 3 more". It must run once, after the last `add`, because the totals are not final
  // before; each return of `check_file` calls it first.
  void close() {
    for (const auto& [k, n] : counts_)
      if (n > kFindingsListed)
        fc_.findings.push_back(k.first + ": ... and " + num(n - kFindingsListed) + " more like the last");
  }

 private:
  FileCheck& fc_;
  std::map<std::pair<std::string, std::string>, std::size_t> counts_;
};

// The head of one record slot. What `ptr` means depends on the status: in a deleted slot it is the
// next slot of the free chain (0 ends it), in a live record the first block of its memo (0 for
// none).
struct Slot {
  std::uint8_t status = 0;
  std::uint32_t ptr = 0;
};
bool is_deleted(std::uint8_t st) { return st & kStDeleted; }

// The entries of one key in one flat array, as BUILD sorts them: each entry the key's value, then its record
// number big-endian, so that comparing two entries byte for byte orders them by value, then record number.
// A key of n entries takes n times (key length + 4) bytes, whatever the record length.
class Entries {
 public:
  explicit Entries(std::size_t key_length) : klen_(key_length), es_(key_length + 4) {}
  std::size_t size() const { return bytes_.size() / es_; }
  void reserve(std::size_t n) { bytes_.reserve(n * es_); }
  const unsigned char* at(std::size_t i) const { return bytes_.data() + i * es_; }
  std::uint32_t recno(std::size_t i) const {
    const unsigned char* p = at(i) + klen_;
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
  }
  bool same_value(std::size_t i, std::size_t j) const { return std::memcmp(at(i), at(j), klen_) == 0; }
  // Room for one more entry at the end: the caller writes its value there and then calls `commit`.
  unsigned char* grow() {
    // The resize may move the array, so pointers obtained earlier from `at` or `grow` are dead
    // after this. Each `grow` has to be followed by `commit` or `drop_last`; otherwise an entry
    // with record number 0 stays in the array.
    bytes_.resize(bytes_.size() + es_);
    return bytes_.data() + bytes_.size() - es_;
  }
  void commit(std::uint32_t recno) {
    // The high byte goes first so that memcmp agrees with numeric order: 255 is 00 00 00 FF and
    // 256 is 00 00 01 00, which compares higher. With the low byte first, 256 would sort before
    // 255.
    unsigned char* p = bytes_.data() + bytes_.size() - 4;
    p[0] = std::uint8_t(recno >> 24);
    p[1] = std::uint8_t(recno >> 16);
    p[2] = std::uint8_t(recno >> 8);
    p[3] = std::uint8_t(recno);
  }
  void drop_last() { bytes_.resize(bytes_.size() - es_); }
  void add(std::span<const unsigned char> key, std::uint32_t recno) {
    // Copies exactly the key length, whatever the span's size, so `key` must hold at least that
    // many bytes.
    std::memcpy(grow(), key.data(), klen_);
    commit(recno);
  }
  // Sorts the entries and, with `unique`, keeps only the first (lowest record) of each value; calls
  // dropped(kept, dropped) with the record numbers of each entry left out.
  template <typename Dropped>
  void sort(bool unique, Dropped dropped) {
    // The entry size is known only at run time, so the sort moves 32-bit indexes instead of
    // entries and then copies the entries out in that order. For that time the array exists twice
    // in memory.
    const std::size_t n = size();
    std::vector<std::uint32_t> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = std::uint32_t(i);
    std::sort(order.begin(), order.end(),
              [this](std::uint32_t a, std::uint32_t b) { return std::memcmp(at(a), at(b), es_) < 0; });
    std::vector<unsigned char> sorted;
    sorted.reserve(bytes_.size());
    std::size_t last = 0;
    for (std::size_t k = 0; k < n; ++k) {
      const std::size_t i = order[k];
      // `last` and `i` are positions in the old array, which stays untouched until the swap.
      // `last` moves only when an entry is kept, so with records 3, 7 and 9 sharing a value the
      // calls are dropped(3, 7) and dropped(3, 9).
      if (unique && !sorted.empty() && same_value(last, i)) {
        dropped(recno(last), recno(i));
        continue;
      }
      sorted.insert(sorted.end(), at(i), at(i) + es_);
      last = i;
    }
    bytes_.swap(sorted);
  }
  // Entry i of this against entry j of other (of the same key): below, equal or above 0.
  int compare(std::size_t i, const Entries& other, std::size_t j) const {
    // Covers the value and the record number together, so equal means the same record under the
    // same value. Both sides must have the same key length.
    return std::memcmp(at(i), other.at(j), es_);
  }

 private:
  std::size_t klen_, es_;
  std::vector<unsigned char> bytes_;
};

// Writes what a key should hold for a record buffer, its encoded value, to `out`; false for an all-blank value
// (which the key does not hold).
bool key_of(const FileDef& def, const KeyDef& kd, const unsigned char* rec, unsigned char* out) {
  bool blank = true;
  std::size_t at = 0;
  for (auto fno : kd.fields) {
    // The key lists its fields by number from 1, the vector counts from 0.
    const FieldDef& fd = def.fields[fno - 1];
    // One component that is not blank is enough for the key to hold the record; a blank second
    // component alone does not keep it out.
    if (!component_blank(fd.type, rec + fd.offset, fd.length)) blank = false;
    encode_key_component(fd.type, rec + fd.offset, fd.length, kd.attr & kKeyNoCase, out + at);
    at += fd.length;
  }
  return !blank;
}

// What the steps of one check hand to each other. `check_header` fills `h`; `read_records` needs
// it and fills `slots`, `live`, `wants` and the field faults; the memo and key checks work from
// those and do not read the records again. The references belong to `check_file` and its caller
// and must outlive this.
struct Context {
  const FileDef& def;
  FileCheck& fc;
  Findings& out;
  std::string dat;
  Header h;
  std::vector<Slot> slots;  // index = record number (0 unused)
  const std::function<void(const LiveRecord&)>& each;
  std::vector<std::uint32_t> live;  // the live records' numbers, in order
  std::vector<Entries> wants;       // what each key should hold, taken from the records as they are read
  std::vector<std::string> field_faults;  // the first of them, listed where the field check stands
  std::size_t field_faults_more = 0;      // and how many more
};

// ---- the data file's header and descriptors ----

bool check_header(Context& c, int fd, std::uint64_t size) {
  const FileDef& def = c.def;
  if (size < kHeaderSize) {
    c.out.add(c.dat, "shorter than its " + num(kHeaderSize) + "-byte header");
    return false;
  }
  unsigned char b[kHeaderSize];
  if (!read_at(fd, b, sizeof b, 0)) {
    c.out.add(c.dat, "header cannot be read");
    return false;
  }
  Header& h = c.h;
  h = Header::decode(b);
  if (h.signature != kSignature) {
    c.out.add(c.dat, "signature " + hex(h.signature, 4) + ", not 0x3343: not a record file");
    return false;
  }
  // The header a new file of this declaration would get serves as the yardstick for each
  // comparison below.
  const Header want = Header::fresh(def);
  auto differs = [&](const char* what, std::uint64_t got, std::uint64_t declared) {
    if (got != declared) c.out.add(c.dat, std::string(what) + " " + num(got) + ", declared " + num(declared));
  };
  if (h.attributes != want.attributes)
    c.out.add(c.dat, "attributes " + hex(h.attributes, 4) + ", declared " + hex(want.attributes, 4));
  differs("number of keys", h.nkeys, want.nkeys);
  differs("number of fields", h.nfields, want.nfields);
  differs("number of pictures", h.npictures, want.npictures);
  differs("number of arrays", h.narrays, want.narrays);
  differs("record length", h.record_length, want.record_length);
  differs("data offset", h.data_offset, want.data_offset);
  differs("memo length", h.memo_length, want.memo_length);
  differs("memo width", h.memo_width, want.memo_width);
  auto text_differs = [&](const char* what, const std::string& got, const std::string& declared) {
    if (got != declared) c.out.add(c.dat, std::string(what) + " \"" + got + "\", declared \"" + declared + "\"");
  };
  text_differs("record name", h.record_name, want.record_name);
  text_differs("memo name", h.memo_name, want.memo_name);
  text_differs("file prefix", h.prefix, want.prefix);
  // These three conditions carry the rest of the check. Fields are found by their declared
  // offsets, so the record length and data offset must match, and `read_records` subtracts the
  // data offset from the size, which would wrap around if the file were shorter.
  if (h.record_length != want.record_length || h.data_offset != want.data_offset || size < h.data_offset) {
    if (size < h.data_offset) c.out.add(c.dat, "shorter than its descriptors");
    c.out.add(c.dat, "records not checked: the file does not have the declared layout");
    return false;
  }
  // The descriptors, byte for byte as the program writes them.
  const std::vector<unsigned char> image = file_image(def);
  std::vector<unsigned char> desc(h.data_offset);
  if (!read_at(fd, desc.data(), desc.size(), 0)) {
    c.out.add(c.dat, "descriptors cannot be read");
    return false;
  }
  const std::size_t fields_end = kDescriptorsAt + kFieldDescriptor * def.fields.size();
  // Key descriptors vary in length, 19 bytes plus 6 for each component, so their starts are added
  // up here. If the first key has two components, it takes 31 bytes and the second starts 31 bytes
  // after the field descriptors end.
  std::size_t keys_end = fields_end;
  std::vector<std::size_t> key_start;
  for (const auto& k : def.keys) {
    key_start.push_back(keys_end);
    keys_end += 19 + 6 * k.fields.size();
  }
  for (std::size_t i = 0; i < def.fields.size(); ++i) {
    const std::size_t at = kDescriptorsAt + kFieldDescriptor * i;
    if (std::memcmp(desc.data() + at, image.data() + at, 27) != 0)
      c.out.add(c.dat, "field descriptor " + num(i + 1) + " (" + full_name(def, def.fields[i].name) +
                           ") differs from the declaration");
  }
  for (std::size_t i = 0; i < def.keys.size(); ++i) {
    const std::size_t at = key_start[i], len = 19 + 6 * def.keys[i].fields.size();
    if (std::memcmp(desc.data() + at, image.data() + at, len) != 0)
      c.out.add(c.dat, "key descriptor " + num(i + 1) + " (" + full_name(def, def.keys[i].name) +
                           ") differs from the declaration");
  }
  // Compares everything between the last key descriptor and the first record in one go, so one
  // finding stands for any number of differing pictures.
  if (std::memcmp(desc.data() + keys_end, image.data() + keys_end, h.data_offset - keys_end) != 0)
    c.out.add(c.dat, "pictures differ from the declaration");
  return true;
}

// ---- records, counts and the free chain ----

void field_check(Context& c, std::uint32_t recno, const unsigned char* rec);

// False only when a read fails. Every other finding leaves the tables usable for the later checks.
// `keys_damaged` is set for whatever a rebuild puts right, including faults of the header and the
// free chain.
bool read_records(Context& c, int fd, std::uint64_t size) {
  const Header& h = c.h;
  // Whole slots and the bytes left over: 1050 bytes of data with records of 100 give room for 10
  // and 50 extra.
  const std::uint64_t room = (size - h.data_offset) / h.record_length;
  const std::uint64_t extra = (size - h.data_offset) % h.record_length;
  // An odd counter marks a change begun and not finished. Surplus slots, a partial record and
  // stale header counts are then expected, so the tests below leave them out and this one finding
  // stands for them.
  const bool cut_off = h.counter & 1;
  if (cut_off) {
    c.out.add(c.dat, "a change was cut off (the station making it stopped); the next station to open the "
                     "file repairs it");
    c.fc.keys_damaged = true;
  }
  std::uint32_t slots = h.slots;
  if (h.slots > room) {
    c.out.add(c.dat, "header counts " + num(h.slots) + " record slots, the file holds " + num(room));
    // From here on `slots` is the number that can really be read; using the header's larger count
    // would send the reads past the end of the file.
    slots = std::uint32_t(room);
  } else if (room > h.slots && !cut_off) {
    c.out.add(c.dat, num(room - h.slots) + " record slots beyond the " + num(h.slots) + " the header counts");
    c.fc.keys_damaged = true;  // an append cut off: the rebuild drops them
  }
  if (extra && !cut_off) {
    c.out.add(c.dat, "ends in " + num(extra) + " bytes of a partial record");
    c.fc.keys_damaged = true;
  }

  // One element more than there are slots, so that a record number is the index and 0, which ends
  // the chains, has a place of its own.
  c.slots.assign(std::size_t(slots) + 1, Slot{});
  c.wants.clear();
  for (const KeyDef& kd : c.def.keys) {
    c.wants.emplace_back(key_length(c.def, kd));
    // Reserved for the largest possible number of entries, one for each slot, so that `grow` does
    // not have to move the array while the records are read.
    c.wants.back().reserve(slots);
  }
  // Records are read in runs of about 1 MiB: 5242 at a time for a length of 200. The lower limit
  // of 1 keeps the loop advancing when a single record is longer than that.
  const std::uint32_t run = std::max<std::uint32_t>(1, (1u << 20) / h.record_length);
  std::vector<unsigned char> buf;
  const std::size_t body = h.record_length - kRecordHeader;
  for (std::uint32_t n0 = 1; n0 <= slots; n0 += run) {
    // The last run is cut to what is left: 10 slots in runs of 4 are read as 4, 4 and 2.
    const std::uint32_t cnt = std::min(run, slots - n0 + 1);
    buf.resize(std::size_t(cnt) * h.record_length);
    if (!read_at(fd, buf.data(), buf.size(), h.data_offset + std::uint64_t(n0 - 1) * h.record_length)) {
      c.out.add(c.dat, "records cannot be read");
      return false;
    }
    for (std::uint32_t i = 0; i < cnt; ++i) {
      const unsigned char* r = buf.data() + std::size_t(i) * h.record_length;
      const std::uint32_t n = n0 + i;
      // The record header starts with the status byte, followed by the 4-byte pointer. It is kept
      // for deleted slots too, since the free chain is followed through them later.
      c.slots[n] = Slot{r[0], get32(r + 1)};
      if (is_deleted(r[0])) continue;
      const unsigned char* rec = r + kRecordHeader;
      c.live.push_back(n);
      field_check(c, n, rec);
      for (std::size_t k = 0; k < c.def.keys.size(); ++k) {
        Entries& want = c.wants[k];
        // The value is encoded straight into the array's new last entry, which is taken back if
        // the value turns out blank. `want` therefore ends up in record order and is sorted only
        // in `check_key`.
        if (key_of(c.def, c.def.keys[k], rec, want.grow()))
          want.commit(n);
        else
          want.drop_last();
      }
      if (c.each) {
        LiveRecord lr;
        lr.recno = n;
        // Points into the read buffer, which the next run overwrites. The callback must copy
        // whatever it wants to keep.
        lr.data = std::span<const unsigned char>(rec, body);
        // Whether another station holds the record is asked of the locks, at one offset for each
        // record number, and not of the status byte.
        lr.held = lock::locked_elsewhere(fd, lock::kHoldBase + n);
        lr.in_use = lock::locked_elsewhere(fd, lock::kInUseBase + n, lock::Kind::Write);
        c.each(lr);
      }
    }
  }

  std::uint32_t live = 0, deleted = 0, first = 0, last = 0;
  const bool memo = c.def.memo_length > 0;
  for (std::uint32_t n = 1; n <= slots; ++n) {
    const std::uint8_t st = c.slots[n].status;
    if (is_deleted(st)) {
      ++deleted;
      continue;
    }
    ++live;
    if (!first) first = n;
    last = n;
    // A live status needs at least one of new and rewritten, and no bit beyond those two and held.
    // Held alone is therefore reported here as well as below.
    if ((st & ~(kStNew | kStRewritten | kStHeld)) || !(st & (kStNew | kStRewritten)))
      c.out.add(c.dat, "record " + num(n) + ": status " + hex(st, 2) + " is not a record status", "status");
    if (st & kStHeld) {
      c.out.add(c.dat, "record " + num(n) + ": the held mark " + hex(st, 2) +
                           " is left in the file (holds are kept as locks; rebuilding clears it)",
                "held");
      c.fc.keys_damaged = true;
    }
    if (!memo && c.slots[n].ptr != 0)
      c.out.add(c.dat, "record " + num(n) + ": a memo pointer in a file without a memo", "pointer");
  }
  bool counts = true;
  // Compares one header number with what the pass over the slots found. A difference clears
  // `counts`, which marks the file for rebuilding further down.
  auto count = [&](const char* what, std::uint32_t got, std::uint32_t found) {
    if (got == found) return;
    c.out.add(c.dat, std::string("header: ") + what + " " + num(got) + ", the records say " + num(found));
    counts = false;
  };
  if (!cut_off) {
    count("deleted records", h.deleted, deleted);
    count("first live record", h.first_live, first);
    count("last live record", h.last_live, last);
  }

  // The free chain: every deleted slot once, nothing else.
  std::vector<bool> on_chain(std::size_t(slots) + 1, false);
  std::uint32_t steps = 0;
  bool chain_ok = true;
  // With first free 5, slot 5 pointing to 2 and slot 2 to 0, the walk marks 5 and 2 and ends. The
  // range test must come first, as the others index by `b`. The loop test ensures an end, since no
  // slot is passed twice. A live record stops the walk because its pointer is a memo block, not a
  // slot.
  for (std::uint32_t b = h.first_free; b != 0; b = c.slots[b].ptr) {
    if (b > slots) {
      c.out.add(c.dat, "free chain leads to slot " + num(b) + ", beyond the file");
      chain_ok = false;
      break;
    }
    if (on_chain[b]) {
      c.out.add(c.dat, "free chain loops at slot " + num(b));
      chain_ok = false;
      break;
    }
    if (!is_deleted(c.slots[b].status)) {
      c.out.add(c.dat, "free chain passes live record " + num(b) + " (the next addition would overwrite it)");
      chain_ok = false;
      break;
    }
    on_chain[b] = true;
    ++steps;
  }
  // Looks for missing slots only when the chain was followed to its end. After a break, every slot
  // behind it would be listed too, though there is only one cause.
  if (chain_ok && !cut_off)
    for (std::uint32_t n = 1; n <= slots; ++n)
      if (is_deleted(c.slots[n].status) && !on_chain[n]) {
        c.out.add(c.dat, "deleted record " + num(n) + " is not on the free chain (its slot is never reused)",
                  "unchained");
        chain_ok = false;
      }
  if (!chain_ok || !counts) c.fc.keys_damaged = true;  // rebuilding puts the header and the chain right
  return true;
}

// ---- field values ----

// A field's bytes as a finding shows them: as text when every byte is printable, else in hex.
std::string shown(const unsigned char* p, std::size_t n) {
  if (std::all_of(p, p + n, [](unsigned char ch) { return ch >= 0x20 && ch < 0x7F; }))
    return "\"" + std::string(reinterpret_cast<const char*>(p), n) + "\"";
  // Two digits for each byte with blanks between them: bytes 00 1F are shown as 00 1F.
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    char b[4];
    std::snprintf(b, sizeof b, "%02X", p[i]);
    s += (i ? " " : "") + std::string(b);
  }
  return s;
}

// A packed decimal: the sign nibble 0 or 8, every other nibble a digit.
bool packed_sound(const unsigned char* p, std::size_t n) {
  // The length must be at least 1, as the first byte is read without a test.
  if ((p[0] >> 4) != 0 && (p[0] >> 4) != 8) return false;
  // Counts nibbles, not bytes: odd `i` is the low half of byte i / 2, even `i` the high half. For
  // 80 12 3A the sign 8 passes, then 0, 1, 2 and 3, and i = 5 finds A, which is over 9, so the
  // result is false.
  for (std::size_t i = 1; i < 2 * n; ++i)
    if (((i & 1) ? (p[i / 2] & 0x0F) : (p[i / 2] >> 4)) > 9) return false;
  return true;
}

// A picture STRING of a pattern picture ("P(###)###-####P") is blank, or has the pattern's fixed characters
// in place and a digit or a blank in each digit position ('#').
bool pattern_sound(std::string_view picture, const unsigned char* p, std::size_t n) {
  if (picture.size() < 2 || picture.front() != 'P' || picture.back() != 'P') return true;  // not a pattern
  // Takes off the two P's: the picture above has 15 characters and its mask 13, so it belongs to a
  // field of 13 bytes. "(555)123-4567" passes, and so does "(   )123-4567"; "555-123-4567 " fails
  // at its first character.
  const std::string_view mask = picture.substr(1, picture.size() - 2);
  if (std::all_of(p, p + n, [](unsigned char ch) { return ch == ' '; })) return true;
  if (mask.size() != n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (mask[i] == '#' ? !(p[i] == ' ' || (p[i] >= '0' && p[i] <= '9')) : p[i] != std::uint8_t(mask[i]))
      return false;
  return true;
}

// Every field of a live record against its type: packed decimals, day numbers, pattern pictures. Run as the
// records are read; the findings are listed after those of the header, the statuses and the free chain.
void field_check(Context& c, std::uint32_t recno, const unsigned char* rec) {
  // Worked out once, on the first call, as this runs for every live record.
  static const std::int32_t last_day = day_number(9999, 12, 31);
  const FileDef& def = c.def;
  for (const FieldDef& fd : def.fields) {
    const unsigned char* p = rec + fd.offset;
    std::string fault;
    if (fd.type == FieldType::Decimal && !packed_sound(p, fd.length)) {
      fault = "not a packed decimal";
    } else if (fd.type == FieldType::Long && fd.date) {
      // Read as signed, so FF FF FF FF becomes -1 and is reported as such. Day 0 is accepted.
      const std::int32_t day = std::int32_t(get32(p));
      if (day < 0 || day > last_day) fault = "day number " + std::to_string(day) + ", not a date";
    } else if (fd.type == FieldType::Picture && fd.picture >= 1 && fd.picture <= def.pictures.size()) {
      // Pictures are numbered from 1. A field whose picture number is 0 or beyond the list is not
      // tested at all.
      const std::string_view pic = def.pictures[fd.picture - 1];
      if (!pattern_sound(pic, p, fd.length)) fault = "not laid out as its picture " + std::string(pic);
    }
    if (fault.empty()) continue;
    // Only as many texts are kept as will be listed; further faults are just counted, so a badly
    // damaged file does not fill memory with messages.
    if (c.field_faults.size() >= kFindingsListed) {
      ++c.field_faults_more;
      continue;
    }
    c.field_faults.push_back("record " + num(recno) + ": " + full_name(def, fd.name) + " holds " +
                             shown(p, fd.length) + ", " + fault);
  }
}

void list_field_faults(Context& c) {
  for (const std::string& f : c.field_faults) c.out.add(c.dat, f, "field");
  // By now the stored texts have used up the cap of the kind "field", so these empty texts are
  // never listed. They only raise the totals, from which `close` makes its "more" line.
  for (std::size_t i = 0; i < c.field_faults_more; ++i) c.out.add(c.dat, std::string(), "field");
}

// ---- the memo file ----

void check_memo(Context& c) {
  const std::string mem = sibling(c.def.name, ".MEM");
  std::uint32_t memos = 0;  // live records naming a memo
  // Adds 1 for each live record with a pointer other than 0.
  for (std::uint32_t n : c.live) memos += c.slots[n].ptr != 0;
  Fd fd(::open(mem.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    // Only a missing file is marked for rebuilding. Any other error, such as a lack of permission,
    // tells nothing about the contents, so it is listed and the memo check ends.
    if (errno != ENOENT) {
      c.out.add(mem, std::string("cannot be opened: ") + std::strerror(errno));
      return;
    }
    c.out.add(mem, "missing; rebuilding (start-up, check --repair) makes it anew, empty; memos the records "
                   "name, lost with it: " + num(memos));
    c.fc.keys_damaged = true;
    return;
  }
  struct stat st {};
  if (fstat(fd.get(), &st) != 0) {
    c.out.add(mem, std::string("cannot be read: ") + std::strerror(errno));
    return;
  }
  unsigned char hdr[kMemoHeader] = {};
  const bool header_ok =
      st.st_size >= kMemoHeader && read_at(fd.get(), hdr, sizeof hdr, 0) && get16(hdr) == kMemoSignature;
  if (!header_ok) {
    c.out.add(mem, "header damaged: no memo file signature (INVALID MEMO FILE); rebuilding (start-up, check "
                   "--repair) makes it anew and keeps the memos whose chains are intact");
    c.fc.keys_damaged = true;
  }
  const std::uint64_t size = std::uint64_t(st.st_size);
  if (size > std::uint64_t(kMemoHeader) && (size - kMemoHeader) % kMemoBlock) c.out.add(mem, "ends in a partial block");

  // Each record claims its chain as a rebuild would; a chain that is not intact is a memo a rebuild loses.
  MemoFile file;
  file.fd = fd.get();
  MemoChains chains(file);
  const std::uint32_t blocks = chains.blocks();
  // Rounds up: a memo length one byte over a whole number of blocks needs one block more.
  const std::uint32_t most = (c.def.memo_length + kMemoText - 1) / kMemoText;
  bool repairable = false;
  // Records claim in ascending order, so when two lead to the same block the fault is reported at
  // the later one, with the earlier as the owner. All claims must be finished before the free
  // chain is walked, since that walk asks who owns each block.
  for (std::uint32_t n : c.live) {
    const std::uint32_t first = c.slots[n].ptr;
    const MemoChains::Verdict v = chains.claim(n, first);
    const std::string rec = "record " + num(n) + ": ";
    switch (v.fault) {
      case MemoChains::Fault::None:
        if (v.length > most) c.out.add(mem, rec + "memo chain longer than " + num(most) + " blocks", "memo");
        // Goes past `repairable` below: a chain that is only too long is listed but does not mark
        // the file for rebuilding.
        continue;
      case MemoChains::Fault::BeyondFile:
        c.out.add(mem, rec + "memo leads to block " + num(v.block) + ", beyond the file", "memo");
        break;
      case MemoChains::Fault::Loop:
        c.out.add(mem, rec + "memo chain loops at block " + num(v.block), "memo");
        break;
      case MemoChains::Fault::Taken:
        c.out.add(mem, "memo block " + num(v.block) + " belongs to records " + num(v.owner) + " and " + num(n),
                  "memo");
        break;
      case MemoChains::Fault::NotText:
        c.out.add(mem, rec + "memo block " + num(v.block) + " holds no text (zeroed or overwritten)", "memo");
        break;
      case MemoChains::Fault::Unreadable:
        c.out.add(mem, "block " + num(v.block) + " cannot be read");
        break;
    }
    repairable = true;
  }
  // Without a valid signature the start of the free chain in the same header means nothing, so the
  // check ends here. The file was already marked for rebuilding above.
  if (!header_ok) {
    c.out.add(mem, "memos the records name: " + num(memos) + "; a rebuild keeps the " + num(chains.kept()) +
                       " whose chains are intact and loses " + num(chains.lost()));
    return;
  }

  // The free chain: blocks no intact chain holds, each once.
  std::vector<bool> free(std::size_t(blocks) + 1, false);
  std::uint32_t steps = 0;
  for (std::uint32_t b = get32(hdr + 2); b != 0;) {
    unsigned char nx[4];
    const bool beyond = b > blocks;
    // `beyond` must be tested first, because `free` has no element for a block past the end.
    if (beyond || free[b] || ++steps > blocks ||
        !read_at(fd.get(), nx, 4, memo_block_offset(b))) {
      c.out.add(mem, beyond ? "free chain leads to block " + num(b) + ", beyond the file"
                            : "free chain loops at block " + num(b));
      repairable = true;
      break;
    }
    free[b] = true;
    if (const std::uint32_t owner = chains.owner(b)) {
      c.out.add(mem, "record " + num(owner) + ": memo block " + num(b) +
                         " is on the free chain (the next memo written takes it)", "memo");
      repairable = true;
    }
    // A free block keeps the number of the next one in its first 4 bytes; 0 ends the chain.
    b = get32(nx);
  }
  std::uint32_t lost = 0;
  // `free` marks only the blocks the walk reached, so when the walk stopped early the unowned
  // blocks behind the break are counted here too.
  for (std::uint32_t b = 1; b <= blocks; ++b)
    if (!chains.owner(b) && !free[b]) ++lost;
  if (lost) {
    c.out.add(mem, num(lost) + " blocks belong to no record and are not free (rebuilding frees them)");
    repairable = true;
  }
  if (repairable) c.fc.keys_damaged = true;
}

// ---- key files ----

void check_key(Context& c, std::size_t ki) {
  const FileDef& def = c.def;
  const KeyDef& kd = def.keys[ki];
  const std::size_t klen = key_length(def, kd);
  // `ki` counts from 0, the key file extensions from 1.
  const std::string path = sibling(def.name, key_extension(int(ki) + 1));
  const bool unique = !(kd.attr & kKeyDup);
  // Every fault of the key file itself goes through here and marks it for rebuilding. Duplicate
  // values below do not, because they lie in the records, and building the key again would leave
  // them there.
  auto fault = [&](const std::string& text, const char* kind = nullptr) {
    c.out.add(path, text, kind);
    c.fc.keys_damaged = true;
  };

  // What the key should hold: every live record with a value that is not blank; a unique key holds the
  // lowest record of each value.
  Entries& want = c.wants[ki];
  // Done before the file is opened, so duplicates are reported even if the key file is missing.
  // Afterwards `want` is in key order, as the walk at the end needs it.
  want.sort(unique, [&](std::uint32_t kept, std::uint32_t dropped) {
    c.out.add(c.dat, "records " + num(kept) + " and " + num(dropped) + " have the same " + full_name(def, kd.name) +
                         " value; the key is unique, so record " + num(dropped) + " cannot be found through it",
              "same value");
  });

  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    fault(errno == ENOENT ? "missing (start-up rebuilds it)" : std::string("cannot be opened: ") + std::strerror(errno));
    return;
  }
  unsigned char hb[kKeyBlockSize] = {};
  std::size_t got = 0;
  // A file shorter than a block is still judged by its header: `got` tells how many bytes arrived,
  // and that count decides, not the return value.
  read_at(fd.get(), hb, sizeof hb, 0, &got);
  if (got < 35) {
    fault("header shorter than 35 bytes (INVALID KEY FILE: start-up stops until it is removed or rebuilt)");
    return;
  }
  bool header_ok = true;
  // Notes the difference and goes on, so that all header differences are listed before the check
  // gives up on this key.
  auto header_differs = [&](const char* what, unsigned g, unsigned w) {
    if (g == w) return;
    fault(std::string(what) + " " + num(g) + ", the key needs " + num(w));
    header_ok = false;
  };
  header_differs("entry size", get16(hb + 31), unsigned(klen + 4));
  if (hb[28] != kd.attr) {
    fault("attribute byte " + hex(hb[28], 2) + ", declared " + hex(kd.attr, 2));
    header_ok = false;
  }
  // As many entries as fit into 499 bytes: a key of 10 bytes has entries of 14, and 499 / 14 gives
  // 35.
  header_differs("entries per node", hb[29], unsigned(499 / (klen + 4)));
  header_differs("number of components", hb[30], unsigned(kd.fields.size()));
  if (get32(hb + 24) != 0) fault("update mark set: a change of the key was cut off");
  const std::uint64_t stamp = get64(hb + 16);
  // A key in step carries the data file's counter as its stamp. While that counter is odd the
  // comparison is left out, as the cut-off change has already been reported.
  if (stamp != c.h.counter && !(c.h.counter & 1))
    fault("out of step with the data file (key stamp " + num(stamp) + ", data file at " + num(c.h.counter) + ")");
  // With another entry size or attribute the entries could not be read as this key's. The update
  // mark and the stamp do not stop the check, so the entries are still compared.
  if (!header_ok) return;

  KeyFile kf;
  // Opened with the stamp found in the key file itself, not the data file's counter; a difference
  // between them was reported above.
  if (int r = kf.open(path, klen, kd.attr, stamp, false, false)) {
    fault("damaged: its header or root block fails its checks (" + error_text(r) + ")");
    return;
  }
  if (const std::string s = kf.check(); !s.empty()) {
    fault("damaged: " + s);
    return;
  }
  Entries have(klen);
  have.reserve(want.size());  // a sound key holds as many
  try {
    KeyEntry e;
    // The entries are added in the order the key delivers them and not sorted again, because the
    // comparison below needs both sides in key order.
    for (bool ok = kf.first(e); ok; ok = kf.next(e, e)) have.add(e.key(), e.recno);
  } catch (const KeyFileError& e) {
    fault(std::string("damaged: ") + e.what());
    return;
  }

  // Walk both in order; what only one side has is a fault.
  const std::uint32_t slots = std::uint32_t(c.slots.size() - 1);
  // Filled after the sort, so a record dropped as a duplicate is not marked, and an entry for it
  // is reported as one the key should not have.
  std::vector<bool> has_entry(std::size_t(slots) + 1, false);  // by record number: the key should hold it
  for (std::size_t i = 0; i < want.size(); ++i) has_entry[want.recno(i)] = true;
  std::size_t i = 0, j = 0;
  while (i < want.size() || j < have.size()) {
    // A side that has run out counts as the higher one, so the rest of the other is reported entry
    // by entry. Say the records give A/1, B/2, C/3 and the key holds A/1, C/3, D/2. A/1 matches,
    // B/2 is lower than C/3 and is missing, C/3 matches, and D/2 is left over: record 2 has an
    // entry, but with another value.
    const int order = j == have.size() ? -1 : i == want.size() ? 1 : want.compare(i, have, j);
    if (order < 0) {
      fault("record " + num(want.recno(i)) + " is missing from the key", "missing");
      ++i;
    } else if (order > 0) {
      const std::uint32_t n = have.recno(j);
      // The range test must precede the others, which use the number as an index.
      if (n == 0 || n > slots)
        fault("an entry names record " + num(n) + ", beyond the file", "extra");
      else if (is_deleted(c.slots[n].status))
        fault("an entry names record " + num(n) + ", which is deleted", "extra");
      else if (has_entry[n])
        fault("the entry of record " + num(n) + " does not carry the record's value", "extra");
      else
        fault("an entry names record " + num(n) + ", which has no entry in this key", "extra");
      ++j;
    } else {
      ++i;
      ++j;
    }
  }
}

}  // namespace

FileCheck check_file(const FileDef& def, const std::function<void(const LiveRecord&)>& each) {
  FileCheck fc;
  // The name up to its first dot, or the whole name if it has none.
  fc.base = std::string(def.name.substr(0, def.name.find('.')));
  Findings out(fc);
  // Initialised by position, so this list must follow the order of the members of `Context`.
  Context c{def, fc, out, std::string(def.name), {}, {}, each, {}, {}, {}, 0};
  Fd fd(::open(c.dat.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    out.add(c.dat, errno == ENOENT ? "missing (start-up creates it empty)"
                                   : std::string("cannot be opened: ") + std::strerror(errno));
    out.close();
    return fc;
  }
  // Set as soon as the file opens. `readable` follows only after the header and records have been
  // read, so a caller can tell a missing file from one that could not be checked.
  fc.present = true;
  // Asks without waiting. There is no unlock call here, so a lock obtained is kept until the
  // descriptor is closed.
  if (!lock::try_lock(fd.get(), lock::kModeByte, lock::Kind::Read)) {
    out.add(c.dat, "open for one station alone (being packed?); not checked");
    out.close();
    return fc;
  }
  // Held for the whole check, so no structural change runs between the header, record, memo and
  // key steps, and an odd counter means a change that stopped, not one under way. Declared after
  // `fd`, it is destroyed before the descriptor closes. The size is taken only after it, so that
  // it fits the header read next.
  lock::Structural hold_still(fd.get(), lock::Kind::Read);
  struct stat st {};
  if (!hold_still.ok() || fstat(fd.get(), &st) != 0) {
    out.add(c.dat, std::string("cannot be read: ") + std::strerror(errno));
    out.close();
    return fc;
  }
  const std::uint64_t size = std::uint64_t(st.st_size);
  // The order matters: `read_records` divides by the record length and subtracts the data offset,
  // both of which `check_header` has confirmed first.
  if (check_header(c, fd.get(), size) && read_records(c, fd.get(), size)) {
    fc.readable = true;
    fc.live = c.live.size();
    list_field_faults(c);
    if (def.memo_length) check_memo(c);
    // Runs after the records, as each key is compared with the entries collected from them. A
    // fault in one key does not keep the next from being checked.
    for (std::size_t k = 0; k < def.keys.size(); ++k) check_key(c, k);
  }
  out.close();
  return fc;
}

}  // namespace store
