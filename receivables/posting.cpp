// Posting invoices and payments to the A/R journal in batches (the scheme is described in receivables/ar.h),
// and the posting window.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/posted_flag.h"
#include "common/unsaved_flag.h"
#include "receivables/ar.h"
#include "receivables/journal_read.h"
#include "receivables/receivables.h"
#include "store/decimal.h"
#include "store/dict.h"
#include "ui/centre.h"
#include "ui/palette.h"
#include "ui/window.h"

namespace tamarind::receivables {
namespace {

using store::Decimal;
using Journal = AR_::Record;

constexpr int kPostingClaim = 0;  // the claim on AR_DET.DAT of the one station posting
constexpr int kHeldWait = 5;      // tenths of a second a held record is waited for before it is skipped
// The longest a batch of posting keeps a file's lock: what another station's read or change may wait.
constexpr auto kBatchTime = std::chrono::milliseconds(10);
constexpr char kPosted[] = {kPostedFlag, 0};
constexpr char kPosting[] = {kPostingFlag, 0};

// The hold wait of the posting run, put back when the run ends.
struct HoldWait {
  int saved = store::hold_wait();
  explicit HoldWait(int tenths) { store::set_hold_wait(tenths); }
  ~HoldWait() { store::set_hold_wait(saved); }
};

// The posting claim for the length of a run. Waits for another station's run to end (up to the hold wait).
class PostingClaim {
 public:
  explicit PostingClaim(int wait_tenths) {
    if (AR_DET.mode() == store::OpenMode::Closed) store::SHARE(AR_DET);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100 * wait_tenths);
    while (!(ok_ = store::claim(AR_DET, kPostingClaim)) && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ~PostingClaim() {
    if (ok_) store::unclaim(AR_DET, kPostingClaim);
  }
  PostingClaim(const PostingClaim&) = delete;
  PostingClaim& operator=(const PostingClaim&) = delete;
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
};

bool fits_journal(const Decimal& v) {
  try {
    store::Dec<9, 2> d;
    d = v;
    return true;
  } catch (const store::ValueTooLarge&) {
    return false;
  }
}

// Gives back a hold, also one asked for whose read found nothing (it would hold the next record read).
void release(store::File& f) {
  store::RELEASE(f);
}

bool add_journal(const Journal& j) {
  AR_::RECORD = j;
  store::ADD(AR_DET);
  return store::ERROR_CODE() == 0;
}

// The journal records equal to j.
int count_journal(const Journal& j) {
  AR_::RECORD = j;
  const auto key = store::key_value(AR_DET, AR_::AR_KEY.index, AR_DET.record);
  store::SET(AR_::AR_KEY, AR_::AR_KEY);
  int n = 0;
  while (read_next(AR_DET) && store::key_value(AR_DET, AR_::AR_KEY.index, AR_DET.record) == key)
    if (AR_::RECORD == j) ++n;
  return n;
}

// The invoice number a journal description names ("INVOICE 1001", "CM 1002"), if it is one.
std::optional<Decimal> invoice_named(const store::Str<16>& text) {
  const std::string t = text.trimmed();
  for (std::string_view prefix : {"INVOICE ", "CM "})
    if (t.starts_with(prefix)) return Decimal::parse(std::string_view(t).substr(prefix.size()));
  return std::nullopt;
}

// The posted invoices and payments whose journal record is j: payments of that customer and day, and the
// invoice the description names.
int count_posted_sources(const Journal& j) {
  int n = 0;
  store::CLEAR_RECORD(PAYMENTS);
  PAY::CODE = j.CODE;
  PAY::DATE = j.DATE.get();
  const auto key = store::key_value(PAYMENTS, PAY::PAYCODE.index, PAYMENTS.record);
  store::SET(PAY::PAYCODE, PAY::PAYCODE);
  while (read_next(PAYMENTS) && store::key_value(PAYMENTS, PAY::PAYCODE.index, PAYMENTS.record) == key) {
    if (PAY::POSTED.str()[0] != kPostedFlag) continue;
    if (auto p = journal_of_payment(); p && *p == j) ++n;
  }
  if (auto number = invoice_named(j.PMT_OR_CHG)) {
    store::CLEAR_RECORD(INVHEAD);
    try {
      INV::INVNUMB = *number;
    } catch (const store::ValueTooLarge&) {
      return n;
    }
    store::GET(INVHEAD, INV::KEY3);
    if (store::ERROR_CODE() == 0 && INV::POSTED.str()[0] == kPostedFlag && !INV::SERV_PROD.blank())
      if (auto p = journal_of_invoice(); p && *p == j) ++n;
  }
  return n;
}

// Settles a record left "+" by a run that was cut off; the record (number recno of f, its flag `flag`) is held.
// Counting reads other records into the buffers, so the record is read again before it is flagged.
void settle(store::File& f, std::int32_t recno, const Journal& j, store::Str<1>& flag, Posting& run) {
  const int entries = count_journal(j);
  const int posted = count_posted_sources(j);
  store::GET(f, recno);  // held by this station: read at once
  if (store::ERROR_CODE() != 0 || flag.str()[0] != kPostingFlag) return release(f);
  if (entries <= posted) {
    if (!add_journal(j)) return release(f);  // stays "+": the next run settles it
    ++run.posted;
  } else {
    ++run.settled;
  }
  flag = kPosted;
  store::PUT(f);
}

// What posting needs of one source file: its key order, its flag, and from the record in its buffer the
// journal record, a name for the operator and whether it is posted at all.
struct Source {
  store::File& f;
  const store::Key& key;
  store::Str<1>& flag;
  std::optional<Journal> (*journal)();
  std::string (*name)();
  bool (*postable)();
};

// Posts the record at recno of the source on its own, waiting for its hold: a record held elsewhere while
// a batch went by, or a "+" left by a run that was cut off.
void post_one(const Source& s, std::int32_t recno, Posting& run) {
  store::HOLD(s.f);
  store::GET(s.f, recno);
  if (const int e = store::ERROR_CODE(); e != 0) {
    if (e == store::err::kHeld) ++run.held;
    return release(s.f);
  }
  const char c = s.flag.str()[0];
  if ((c != ' ' && c != kPostingFlag) || !s.postable()) return release(s.f);
  const auto j = s.journal();
  if (!j) {
    run.too_large.push_back(s.name());
    return release(s.f);
  }
  if (c == kPostingFlag) return settle(s.f, recno, *j, s.flag, run);
  // Open on another station's screens (an invoice being entered): checked under the hold, which that
  // station's second look at the record waits for, so either this run sees the mark or it sees "+".
  if (store::in_use_elsewhere(s.f, recno)) {
    ++run.in_use;
    return release(s.f);
  }
  s.flag = kPosting;
  store::PUT(s.f);  // gives back the hold; a "+" record is changed by nobody but a posting run
  if (store::ERROR_CODE() != 0) return;
  if (!add_journal(*j)) return;  // stays "+": the next run settles it
  s.flag = kPosted;
  store::PUT(s.f);
  ++run.posted;
}

std::string invoice_name() { return "INVOICE " + INV::INVNUMB.get().str(); }
std::string payment_name() {
  return "PAYMENT " + PAY::CODE.trimmed() + " " + PAY::CHECK.trimmed() + " " + PAY::AMOUNT.get().fixed(2);
}
// A placeholder holds a number, no invoice; a new invoice never saved is not charged (its station is entering
// it, or died doing so and left it to be deleted).
bool invoice_postable() { return !INV::SERV_PROD.blank() && !never_saved(INV::CLEAR_IT); }
bool payment_postable() { return true; }

bool waiting(const store::Str<1>& flag) {
  const char c = flag.str()[0];
  return c == ' ' || c == kPostingFlag;
}

// The records of one batch marked "+", with their journal records as images of the journal's buffer.
struct Batch {
  std::vector<std::int32_t> marked;
  std::vector<std::vector<unsigned char>> entries;
  // Drops the records the store left unchanged after all (a unique key refused their new value).
  void drop(const std::vector<std::int32_t>& refused) {
    for (std::int32_t r : refused)
      for (std::size_t i = 0; i < marked.size(); ++i)
        if (marked[i] == r) {
          marked.erase(marked.begin() + std::ptrdiff_t(i));
          entries.erase(entries.begin() + std::ptrdiff_t(i));
          break;
        }
  }
};

// The open and "+" records of the source, in the order of its key: read in record-number order, in large
// runs, then sorted as the key holds its entries (by value, then record number); a record whose key value is
// blank has no entry and is left out, as a sequence along the key leaves it.
std::vector<std::int32_t> waiting_in_key_order(const Source& s) {
  std::vector<std::pair<std::vector<unsigned char>, std::int32_t>> found;
  store::each_record(s.f, [&](std::int32_t recno) {
    if (!waiting(s.flag) || !s.postable() || store::key_blank(s.f, s.key.index, s.f.record)) return;
    found.emplace_back(store::key_value(s.f, s.key.index, s.f.record), recno);
  });
  std::sort(found.begin(), found.end());
  std::vector<std::int32_t> todo;
  todo.reserve(found.size());
  for (const auto& e : found) todo.push_back(e.second);
  return todo;
}

// Marks "+" the open records of `todo` from index `from` that one batch takes, each under its hold, as one
// change of the source; lists those to post on their own in `alone`. Returns the index the next batch starts at,
// or nullopt when the change failed (nothing of it was written).
std::optional<std::size_t> mark_batch(const Source& s, const std::vector<std::int32_t>& todo, std::size_t from,
                                      Batch& batch, std::vector<std::int32_t>& alone, Posting& run) {
  const std::size_t body = AR_DET.def.record_length - store::kRecordHeader;
  const auto done = store::change_each(s.f, todo, from, kBatchTime, true, [&](std::int32_t recno, bool in_use) {
    const char c = s.flag.str()[0];
    if (c == kPostingFlag) {
      alone.push_back(recno);
      return false;
    }
    if (c != ' ' || !s.postable()) return false;
    const auto j = s.journal();
    if (!j) {
      run.too_large.push_back(s.name());
      return false;
    }
    if (in_use) {
      ++run.in_use;
      return false;
    }
    s.flag = kPosting;
    AR_::RECORD = *j;
    batch.marked.push_back(recno);
    batch.entries.emplace_back(AR_DET.record, AR_DET.record + body);
    return true;
  });
  if (store::ERROR_CODE() != 0) return std::nullopt;
  batch.drop(done.refused);
  alone.insert(alone.end(), done.held.begin(), done.held.end());
  return done.next;
}

// One file in one key order: a first pass finds the open and "+" records; then batch after batch, each
// keeping the file's lock no longer than kBatchTime: the batch's records become "+" in one change, their
// journal records go in as one change, and the records become "*" in one change more. A station killed at
// any moment leaves every record of a batch blank, "+" with its journal record in or not, or "*" with it
// in, which the next run settles as it settles a record posted alone. A change that fails is taken back
// whole; the run then stops, and what it left "+" the next run settles.
void post_file(const Source& s, Posting& run) {
  std::vector<std::int32_t> todo = waiting_in_key_order(s);
  std::vector<std::int32_t> alone;
  for (std::size_t next = 0; next < todo.size();) {
    Batch batch;
    const auto after = mark_batch(s, todo, next, batch, alone, run);
    if (!after) return;
    next = *after;
    if (batch.marked.empty()) continue;
    store::add_all(AR_DET, batch.entries);
    if (store::ERROR_CODE() != 0) return;
    for (std::size_t m = 0; m < batch.marked.size();) {
      const auto done = store::change_each(s.f, batch.marked, m, kBatchTime, false, [&](std::int32_t) {
        if (s.flag.str()[0] != kPostingFlag) return false;
        s.flag = kPosted;
        return true;
      });
      if (store::ERROR_CODE() != 0) return;
      run.posted += int(done.written);
      m = done.next;
    }
  }
  for (std::int32_t recno : alone) post_one(s, recno, run);
}

// A close cut off after it emptied the journal leaves some balance-forward records unwritten: the journal
// then holds nothing else, and a customer with a balance has none. Posting into such a journal would let
// the next A/R report drop that customer's balance, so the missing records are written first.
int complete_balance_forward(std::int32_t day) {
  store::SET(AR_::AR_KEY);
  while (read_next(AR_DET))
    if (!(AR_::PMT_OR_CHG == kBalanceForward)) return 0;
  int added = 0;
  store::SET(CUS::KEY1);
  while (read_next(CUSTOMER)) {
    if (CUS::OWES_US.get().is_zero()) continue;
    // the customer's balance-forward record, by its exact code
    bool found = false;
    store::CLEAR_RECORD(AR_DET, -1);
    AR_::CODE = CUS::CODE;
    const auto group = journal_group(AR_DET.record);
    store::SET(AR_::AR_KEY, AR_::AR_KEY);
    while (!found && read_next(AR_DET) && journal_group(AR_DET.record) == group)
      found = AR_::CODE == CUS::CODE;
    if (found) continue;
    Journal j;
    j.CODE = CUS::CODE;
    j.DATE = day;
    try {
      j.AMOUNT = CUS::OWES_US.get();
    } catch (const store::ValueTooLarge&) {
      continue;  // the close never empties the journal while such a balance is there
    }
    j.PMT_OR_CHG = kBalanceForward;
    if (add_journal(j)) ++added;
  }
  return added;
}

}  // namespace

std::optional<AR_::Record> journal_of_invoice() {
  const Decimal total = INV::TOTAL.get();
  if (!fits_journal(total)) return std::nullopt;
  Journal j;
  j.CODE = INV::CODE;
  j.DATE = INV::BILLDATE.get();
  j.AMOUNT = total;
  j.PMT_OR_CHG = (total.sign() < 0 ? "CM " : "INVOICE ") + INV::INVNUMB.get().str();
  return j;
}

std::optional<AR_::Record> journal_of_payment() {
  const Decimal amount = -PAY::AMOUNT.get();
  if (!fits_journal(amount)) return std::nullopt;
  Journal j;
  j.CODE = PAY::CODE;
  j.DATE = PAY::DATE.get();
  j.AMOUNT = amount;
  j.PMT_OR_CHG = PAY::CHECK.str() + "      ";
  return j;
}

Posting post_all(std::int32_t day) {
  Posting run;
  PostingClaim claim(store::hold_wait());
  if (!claim.ok()) {
    run.busy = true;
    return run;
  }
  HoldWait wait(std::min(store::hold_wait(), kHeldWait));
  run.carried = complete_balance_forward(day);
  post_file({INVHEAD, INV::KEY3, INV::POSTED, journal_of_invoice, invoice_name, invoice_postable}, run);
  post_file({PAYMENTS, PAY::PAYCODE, PAY::POSTED, journal_of_payment, payment_name, payment_postable}, run);
  return run;
}

}  // namespace tamarind::receivables

namespace tamarind {
namespace {

// The posting window: a box of rows 7 to 17, columns 22 to 60, with its lines centred from row `first`.
ui::ScreenDef posting_window(const std::vector<std::string>& lines, int first) {
  constexpr int kTop = 7, kLeft = 22, kRows = 11, kCols = 39;
  ui::ScreenDef def{.rows = kRows + 1, .cols = kCols + 1, .row = kTop, .col = kLeft, .attr = ui::colour::form};
  def.add(ui::area(1, 1, kRows, kCols, ui::colour::form))
      .add(ui::box(1, 1, kRows, kCols, ui::colour::form))
      .add(ui::shadow(1, 1, kRows, kCols, ui::colour::shadow));
  int row = first;
  for (const std::string& l : lines) {
    const std::string s = l.substr(0, std::size_t(kCols - 2));
    def.add(ui::text(row++, ui::centred_start(s, kCols), s));
  }
  return def;
}
}  // namespace

void POST_AR() { receivables::post_all(store::today()); }

void RPT_AR() {
  ui::Window w(posting_window({"Posting Transactions Please Wait"}, 6));
  ui::screen().hide_cursor();
  ui::screen().present();
  const receivables::Posting run = receivables::post_all(store::today());
  // What was left unposted is named on the window; then a key goes on.
  std::vector<std::string> lines;
  if (run.busy) {
    lines = {"Another station is posting.", "Nothing was posted: post again", "when it has finished."};
  } else if (!run.too_large.empty() || run.held > 0 || run.in_use > 0) {
    if (!run.too_large.empty()) lines.push_back("Too large for the A/R, not posted:");
    for (std::size_t i = 0; i < run.too_large.size() && i < 4; ++i) lines.push_back(run.too_large[i]);
    if (run.too_large.size() > 4) lines.push_back("and " + std::to_string(run.too_large.size() - 4) + " more");
    if (run.held > 0) lines.push_back(std::to_string(run.held) + " held elsewhere: post again");
    if (run.in_use > 0) lines.push_back(std::to_string(run.in_use) + " open elsewhere: post again");
  }
  if (lines.empty() || !ui::screen().backend()) return;
  lines.push_back("Press any key to continue");
  ui::Window report(posting_window(lines, ui::centred_start(int(lines.size()), 9, 2)));
  ui::screen().hide_cursor();
  ui::screen().read_key();
}

}  // namespace tamarind
