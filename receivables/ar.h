#pragma once
// The work behind the receivables procedures, without their screens, so that the close, the tests and the
// benchmarks can run it: posting, the A/R report with the balances, the balance forward, the statements and
// the close of the period.
//
// Posting runs in batches of records, each batch keeping a file's lock for a few milliseconds at most. Each
// invoice and payment is held, read again and posted only while its flag is still blank: its flag becomes
// "+" (being posted), its journal record is added, its flag becomes "*"; a batch makes each of the three
// steps for all its records as one change of the file (a record held elsewhere meanwhile is posted on its
// own afterwards, waiting for its hold). One station posts at a time (a claim on AR_DET.DAT). A run that finds a "+" left by a run that was cut off
// settles it against the journal: the journal holds as many records equal to its journal record as there
// are posted ("*") invoices and payments giving that record, plus one for each "+" record whose journal
// record went in before the cut; so it is added again only when the journal holds no more of them than the
// posted sources account for. Any moment a station is killed, the next run ends with every invoice and
// payment in the journal exactly once. An invoice open on another station's screens (marked in use by the
// invoice list) is skipped while it is open: it may be half entered.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "output/report.h"
#include "store/dict.h"

namespace tamarind::receivables {

inline constexpr const char* kBalanceForward = "BALANCE FORRWARD";  // the stored text, spelling included

// The journal record of the invoice or payment in its buffer; nullopt when the amount does not fit
// AR_:AMOUNT (DECIMAL(9,2)).
std::optional<AR_::Record> journal_of_invoice();
std::optional<AR_::Record> journal_of_payment();

// What a posting run did.
struct Posting {
  bool busy = false;                   // another station was posting the whole wait: nothing was done
  int posted = 0;                      // invoices and payments added to the journal
  int settled = 0;                     // "+" records whose journal record was already there
  int held = 0;                        // skipped: held by another station (the next run posts them)
  int in_use = 0;                      // skipped: open on another station's screens (likewise)
  int carried = 0;                     // balance-forward records a cut-off close had not written yet
  std::vector<std::string> too_large;  // left open: the amount does not fit the journal
};
// Posts invoices (INV:KEY3 order), then payments (PAY:PAYCODE order). A placeholder invoice (blank
// INV:SERV_PROD) is not posted. `day` dates the balance-forward records a cut-off close left unwritten.
Posting post_all(std::int32_t day);

// What the A/R report could not store.
struct Balances {
  std::vector<std::string> not_stored;  // customers whose balance was not stored, with the reason
};
// The A/R report to env's output, storing each customer's journal total in CUS:OWES_US. Groups go by the
// exact customer code. After an abandon the balances of the customers not reached stay as they were,
// unless `store_after_abandon` (the close), which stores every balance all the same. Without
// `store_balances` (the command line's report, which never writes) the balances are printed and not stored.
Balances run_ar_report(const reports::RunEnv& env, std::int32_t run_date, bool store_after_abandon,
                       bool store_balances = true);
// One "BALANCE FORRWARD" record dated `day` for each customer whose CUS:OWES_US is not 0.
void sum_ar(std::int32_t day);

// The statement of the customer whose code is in AR_:CODE (the exact code), to env's output.
void run_statement(const reports::RunEnv& env, std::int32_t run_date);
// One statement for each customer whose CUS:OWES_US is not 0, in CUS:KEY1 order.
void run_all_statements(const reports::RunEnv& env, std::int32_t run_date);

// The close of the period without its screen. The reports and posting are steps the caller gives (the
// screens' procedures, or bodies with their own outputs); `checkpoint` is called at each moment the close
// may be cut off at (tests kill the station there).
struct CloseSteps {
  std::function<void()> sales, post, ar_report, statements, tax, back_orders;
  std::function<void(const std::string& where)> checkpoint;
};
enum class CloseEnd {
  Done,      // closed
  InUse,     // another station has one of the files open: nothing was done
  Unposted,  // something is left open or cannot be carried forward: nothing was emptied
};
struct Close {
  CloseEnd end = CloseEnd::Done;
  std::vector<std::string> reasons;  // the files in use, or the records left open
};
Close close_period(const CloseSteps& steps, std::int32_t day);

// The files the close takes for this station alone: those it empties and those it rewrites.
std::vector<store::File*> close_files();

}  // namespace tamarind::receivables
