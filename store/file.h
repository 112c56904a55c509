#pragma once
// The file services: the record operations every procedure calls on a file's global record buffer.
// Each operation clears the error code first and leaves it for ERROR_CODE / ERROR_TEXT; outcomes a caller is
// expected to handle come back as codes, anything else goes to the "Program Stop" box (store/stop.h).
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "store/datafile.h"
#include "store/schema.h"

namespace store {

enum class OpenMode { Closed, Shared, Alone };

class File;
namespace detail {
// The state of an open file, with its descriptors and caches: store/file_detail.h, for the store alone.
struct FileState;
FileState& state(File& f);
const FileState& state(const File& f);
}  // namespace detail

class File {
 public:
  File(const FileDef& def, void* record, char* memo = nullptr);
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  const FileDef& def;
  unsigned char* const record;  // the global record buffer (without the 5-byte record header)
  char* const memo;             // the memo buffer beside it, or null

  OpenMode mode() const;
  int fd() const;
  std::string path() const { return std::string(def.name); }
  std::string base() const { return std::string(def.name.substr(0, def.name.find('.'))); }

 private:
  friend detail::FileState& detail::state(File& f);
  friend const detail::FileState& detail::state(const File& f);
  std::unique_ptr<detail::FileState> state_;
};

// A key of a file, as the procedures name it (CUS::KEY1).
struct Key {
  File& file;
  int index;  // 0-based key number
  const KeyDef& def() const { return file.def.keys[std::size_t(index)]; }
};

// ---- the operations ----
// Each lists the codes it leaves for ERROR_CODE (besides 0); any other failure goes to the "Program Stop" box
// with the operation's words ("ERROR IN ADD CUSTOMER: FILE SYSTEM ERROR") and leaves its code too. A file
// that is closed is opened shared by GET, SET and ADD (and by PUT when it was open shared), and a failure of
// that opening is a stop.
int ERROR_CODE();
std::string ERROR_TEXT();

// 2 not found, 5 access denied (open alone elsewhere), 27 a key file of another layout, 38 invalid key file,
// 46 key files must be rebuilt (damaged, out of step, a change cut off on a read-only file, memo file
// missing), 51 already open. Damaged headers (47, 42) and memo files (60) are stops.
void SHARE(File& f);
void OPEN(File& f);  // as SHARE, for this station alone
// 54 when the file may not be created; otherwise a stop on failure.
void CREATE(File& f);
// 37 when the file is not open.
void CLOSE(File& f);
// 35 no such record (a blank key value, a number that is no live record), 43 held by another station
// beyond the hold wait; 33 as NEXT.
void GET(File& f, const Key& k);
void GET(File& f, std::int32_t recno);
// Starts a sequence: from the first entry of k, or from the buffer's value of `by` (and record number).
// Nothing to report but the stop of a failed opening.
void SET(const Key& k);
void SET(const Key& k, const Key& by);
void SET(const Key& k, const Key& by, std::int32_t recno);
// 33 at the end (no sequence, or none left), 35 the record went meanwhile, 43 held elsewhere.
void NEXT(File& f);
void PREVIOUS(File& f);
// Moves n entries along the sequence without reading; no code.
void SKIP(File& f, int n);
// Whether NEXT or PREVIOUS would find nothing. EOF and BOF carry a trailing underscore because <cstdio> owns
// the name EOF.
bool EOF_(File& f);
bool BOF_(File& f);
std::int32_t POINTER(File& f);
// 40 a unique key already holds the buffer's value. A failed write (90) is a stop, and the change is taken
// back: the file is as before it.
void ADD(File& f);
// The record last read (POINTER): 33 when there is none or it is no longer there, 40 as ADD. Drops the
// record's hold.
void PUT(File& f);
// The record last read: 33 when there is none or it is no longer there. Drops the record's hold.
void DELETE(File& f);
// The next record read is held for this station (others wait for it, then get 43); no code.
void HOLD(File& f);
// Gives back the record held (33 when none) and a HOLD whose read found nothing.
void RELEASE(File& f);
// Whether the buffer's value of unique key k is held by a record already; false for a key with duplicates.
bool DUPLICATE(const Key& k);
// Blanks (0), lowest (-1) or highest (1) values in every field, and the memo.
void CLEAR_RECORD(File& f, int n = 0);
// Removes every record; stops only.
void EMPTY(File& f);
// Rebuilds the key files (and the header's counts and free chains) from the records: 40 when a unique key's
// records hold one value twice (the key keeps the lowest record of each), 63 when other stations have the
// file open.
void BUILD(File& f);
// Writes the file anew without its deleted records, renumbering them; stops only (63 among them).
void PACK(File& f);

// Adds `records` (images of the record buffer) as one change: each goes after the last slot, none into a
// deleted slot, and the header counts them only once all are written, so a station killed meanwhile leaves the
// file as it was (the repair of a change cut off drops the slots beyond the header). The records get no memo.
// Refused with 40 when a unique key's value is in the file already or in two of the records, before anything
// is written; `refused` (when given) then names the record. The structural lock is held for the writing only.
// A failed write (90) is a stop, and the file is as before.
void add_all(File& f, const std::vector<std::vector<unsigned char>>& records, std::size_t* refused = nullptr);

// Reads every live record of a file in record-number order, in large runs, each into the record buffer
// (the memo is not read) before `each` is called with its number. Each run is read under the structural read
// lock, and `each` runs after it is given up: it may call operations on the file. A record another station
// holds is read all the same, as last written. For work that reads every record once and then looks again
// at the ones it wants, under their holds (posting). No code; a read the disk refuses is a stop.
void each_record(File& f, const std::function<void(std::int32_t)>& each);

// Changes records of a file in place as one change, for work over many records at once (posting): for each
// record number of `recnos` from index `from`, the record is read into the buffer and `change` is called with
// its number; when it returns true the buffer is written back. Only the fields change: the memo is neither
// read into the memo buffer nor written, and stays as it is. A record no longer live is passed over. With
// `hold`, each record is held from before `change` looks at it until it is written (what another station's
// read waits for; the holds of a stretch of records are taken and given back together); one held elsewhere is
// passed over at once and listed in `held`, for the caller to wait for on its own. The second form also tells
// `change`, under that hold, whether another station has the record open on its screens (in_use_elsewhere).
// A record whose new value a unique key already holds is left as it was and listed in `refused`.
// The structural write lock is held from the first record to the last one looked at, and given up once
// `budget` has gone by after the first (at least one record is looked at): the result's `next` is the index
// of the first record not looked at, recnos.size() when all were. `change` runs under that lock: it may look
// at the buffer and at holds and in-use marks, and must not call an operation on the file.
// A station killed meanwhile leaves each record either as before or as `change` made it. A failed write (90)
// is a stop, and the file is as before the call: none of its records is changed.
struct ChangedEach {
  std::size_t next = 0;
  std::size_t written = 0;
  std::vector<std::int32_t> held, refused;
};
ChangedEach change_each(File& f, const std::vector<std::int32_t>& recnos, std::size_t from,
                        std::chrono::steady_clock::duration budget, bool hold,
                        const std::function<bool(std::int32_t)>& change);
ChangedEach change_each(File& f, const std::vector<std::int32_t>& recnos, std::size_t from,
                        std::chrono::steady_clock::duration budget, bool hold,
                        const std::function<bool(std::int32_t, bool in_use_elsewhere)>& change);

// What the last BUILD did with the memos: the memo file made anew because it was missing, or its header
// because it was damaged; the records whose memo chain was intact and kept, and those whose memo was lost
// (their pointer cleared).
struct MemoRebuild {
  bool created = false, header_remade = false;
  std::uint32_t kept = 0, lost = 0;
};
const MemoRebuild& memo_rebuild(const File& f);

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
