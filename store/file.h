#pragma once
// The file services: the record operations every procedure calls on a file's global record buffer.
// Each operation clears the error code first and leaves it for ERROR_CODE / ERROR_TEXT; outcomes a caller is
// expected to handle come back as codes, anything else goes to the "Program Stop" box (store/stop.h).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "store/datafile.h"
#include "store/keyfile.h"
#include "store/schema.h"

namespace store {

enum class OpenMode { Closed, Shared, Alone };

class File {
 public:
  File(const FileDef& def, void* record, char* memo = nullptr);
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  const FileDef& def;
  unsigned char* const record;  // the global record buffer (without the 5-byte record header)
  char* const memo;             // the memo buffer beside it, or null

  OpenMode mode() const { return mode_; }
  int fd() const { return fd_; }
  std::string path() const { return std::string(def.name); }
  std::string base() const { return std::string(def.name.substr(0, def.name.find('.'))); }

  // State of the open file (internal to the store).
  // A sequence's position is a point between key entries: just before `at`, or just after it.
  struct Seq {
    int key = -1;       // key of the sequence, -1 when none was set
    bool fresh = true;  // just SET(key): NEXT reads the first, PREVIOUS the last
    KeyEntry at;
    bool after = false;
  };
  // Records read ahead along the sequence under one lock; good while the change counter stays the same.
  struct Ahead {
    bool valid = false;
    bool forward = true;
    bool exhausted = false;  // the sequence ends after the last entry read ahead
    std::uint32_t counter = 0;
    std::size_t pos = 0;
    std::vector<KeyEntry> entries;
    std::vector<unsigned char> raw;  // the records of `entries`, as stored
  };
  Ahead ahead_;
  int fd_ = -1;
  OpenMode mode_ = OpenMode::Closed;
  OpenMode last_mode_ = OpenMode::Closed;  // how the file was last opened (kept by CLOSE)
  bool read_only_ = false;
  MemoFile memo_file_;
  std::vector<std::unique_ptr<KeyFile>> keys_;
  std::uint32_t counter_seen_ = 0;  // the change counter the key caches reflect
  Header header_;
  std::uint32_t current_ = 0;       // POINTER: the record last read or written
  Seq seq_;
  bool changing_ = false;           // a change is under way (between begin_change and end_change)
  std::size_t key_cache_bytes_ = 0;  // cache budget of each key file, 0 for the default
  bool hold_next_ = false;
  std::uint32_t held_ = 0;
  // What the last BUILD did with the memos: the memo file made anew because it was missing, or its header
  // because it was damaged; the records whose memo chain was intact and kept, and those whose memo was lost
  // (their pointer cleared).
  struct MemoRebuild {
    bool created = false, header_remade = false;
    std::uint32_t kept = 0, lost = 0;
  } memo_rebuild_;
};

// A key of a file, as the procedures name it (CUS::KEY1).
struct Key {
  File& file;
  int index;  // 0-based key number
  const KeyDef& def() const { return file.def.keys[std::size_t(index)]; }
};

// ---- the operations ----
int ERROR_CODE();
std::string ERROR_TEXT();

void SHARE(File& f);
void OPEN(File& f);
void CREATE(File& f);
void CLOSE(File& f);
void GET(File& f, const Key& k);
void GET(File& f, std::int32_t recno);
void SET(const Key& k);
void SET(const Key& k, const Key& by);
void SET(const Key& k, const Key& by, std::int32_t recno);
void NEXT(File& f);
void PREVIOUS(File& f);
void SKIP(File& f, int n);
// EOF and BOF carry a trailing underscore because <cstdio> owns the name EOF.
bool EOF_(File& f);
bool BOF_(File& f);
std::int32_t POINTER(File& f);
void ADD(File& f);
void PUT(File& f);
void DELETE(File& f);
void HOLD(File& f);
void RELEASE(File& f);
bool DUPLICATE(const Key& k);
void CLEAR_RECORD(File& f, int n = 0);
void EMPTY(File& f);
void BUILD(File& f);
void PACK(File& f);

// Adds `records` (images of the record buffer) as one change: each goes after the last slot, none into a
// deleted slot, and the header counts them only once all are written, so a station killed meanwhile leaves the
// file as it was (the repair of a change cut off drops the slots beyond the header). The records get no memo.
// Refused with 40 when a unique key's value is in the file already or in two of the records, before anything
// is written; `refused` (when given) then names the record. The structural lock is held for the writing only.
void add_all(File& f, const std::vector<std::vector<unsigned char>>& records, std::size_t* refused = nullptr);

// A claim of the program's own on an open file, for work that one station at a time may do on it: slot 0 to
// 7, a lock beside the store's own. Granted when no other station (or other open of the file) has the same
// slot; kept until unclaim or CLOSE, and dropped by the kernel when the process dies, so a killed station
// never leaves a claim behind. False when another station has it or the file is not open.
bool claim(File& f, int slot);
void unclaim(File& f, int slot);

// The in-use mark of a record: the record is open on this station's screens (an invoice being entered),
// and work that must not touch such a record (posting) looks for it on other stations. Several stations
// may mark one record. A mark is kept until unmark_in_use or CLOSE and dropped by the kernel when the
// process dies. mark_in_use is false when the file is not open or recno is not a record number;
// in_use_elsewhere is true when another station (or another open of the file) has marked the record.
bool mark_in_use(File& f, std::int32_t recno);
void unmark_in_use(File& f, std::int32_t recno);
bool in_use_elsewhere(File& f, std::int32_t recno);

// The file's change counter as it is on disk now: it moves with every change any station makes to the file,
// so a value that has not moved says nothing was added, changed or deleted since it was read. One read of
// the data header; 0 when the file is not open.
std::uint32_t change_stamp(const File& f);

// The wait for a record another station holds, in tenths of a second (start-up sets 600).
void set_hold_wait(int tenths);
int hold_wait();

// The key value of the buffer for key k, and whether it is entirely blank (such records have no entry).
std::vector<unsigned char> key_value(const File& f, int key, const unsigned char* record);
bool key_blank(const File& f, int key, const unsigned char* record);

}  // namespace store
