// The kill -9 trials of posting: stations posting are killed at random moments, once or several times, also
// while a second station posts beside them; a last run then leaves every invoice and payment in the
// journal exactly once and flagged posted. TAMARIND_POSTING_TRIALS sets the number of trials
// (scripts/posting_trials.sh runs many more).
#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "receivables/ar.h"
#include "tests/receivables/ar_fixture.h"
#include "tests/support/data_files.h"
#include "tests/support/station.h"

namespace {

using namespace ar_test;
using testing_support::hear;
using testing_support::Station;
using testing_support::tell;
using tamarind::receivables::post_all;

int posting_trials() {
  const char* env = std::getenv("TAMARIND_POSTING_TRIALS");
  return env ? std::atoi(env) : 40;
}

// Invoices and payments, with payments that are alike in every field (their journal records are equal).
void fixture(std::mt19937& r) {
  for (int i = 1; i <= 40; ++i) {
    const std::string code = "C" + std::to_string(r() % 5);
    add_invoice(i, code.c_str(), day(1 + int(r() % 3)), (std::to_string(r() % 50) + ".25").c_str(),
                r() % 9 == 0 ? "S" : "P");
    add_payment(code.c_str(), r() % 2 ? "Cash Pmt" : "CHK7", day(1 + int(r() % 3)),
                (std::to_string(r() % 3) + ".00").c_str());
  }
}

// A station that posts once when told, and says when it has finished.
void poster(int in, int out) {
  for (store::File* f : store::all_files()) store::SHARE(*f);
  tell(out, 'o');
  hear(in);
  post_all(day(20));
  tell(out, 'd');
  hear(in);
}

// The journal records on disk now, as the data file's header counts them.
std::uint32_t journal_records() { return testing_support::header_of(AR_DET).slots; }

bool finished(const Station& s) {
  pollfd p{s.from_child, POLLIN, 0};
  return poll(&p, 1, 0) > 0;
}

// Microseconds a run of the fixture takes here, unkilled: a kill at a random moment of a run falls within
// about that much of its start.
unsigned run_micros() {
  open_all_files();
  std::mt19937 r(1);
  fixture(r);
  const auto start = std::chrono::steady_clock::now();
  post_all(day(20));
  const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  return unsigned(std::max<long long>(took.count(), 1));
}

// Waits until the journal holds `target` records or the station has finished, then a moment more (up to
// `span` microseconds).
void until_journal_holds(std::uint32_t target, const Station& s, std::mt19937& r, unsigned span) {
  while (journal_records() < target && !finished(s)) usleep(20);
  usleep(useconds_t(r() % span));
}

TEST(PostingTrials, KilledAtRandomMomentsEveryRecordEndsInTheJournalOnce) {
  testing_support::TempDataDir dir;
  std::mt19937 rng(20260321);
  const int trials = posting_trials();
  int left = 0;  // last runs that found work a killed station had left
  const unsigned run = run_micros(), moment = std::min(300u, run / 4 + 1);
  for (int trial = 0; trial < trials; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    open_all_files();
    fixture(rng);
    const std::vector<std::string> want = expected_journal();
    const int kills = 1 + int(rng() % 3);
    for (int k = 0; k < kills; ++k) {
      Station victim(poster);
      ASSERT_EQ(victim.receive(), 'o');
      // every other trial a second station posts beside it and finishes its run: told to start first, or (every
      // fourth trial) just after the one to be killed, so that it settles what that one leaves
      std::optional<Station> beside;
      if (trial % 2) {
        beside.emplace(poster);
        ASSERT_EQ(beside->receive(), 'o');
      }
      const bool beside_first = trial % 4 == 1;
      if (beside && beside_first) beside->send('g');
      victim.send('g');
      if (beside && !beside_first) beside->send('g');
      // the kill falls after a random number of journal records, at a random moment of the next batch; or,
      // every other kill, at a random moment from the start of the run (posting goes in batches, and the
      // journal grows a batch at a time)
      if (k % 2 == 0) {
        const std::uint32_t now = journal_records(), total = std::uint32_t(want.size());
        until_journal_holds(now + std::uint32_t(rng() % (total - std::min(now, total) + 1)), victim, rng, moment);
      } else {
        usleep(useconds_t(rng() % (run + run / 2)));
      }
      victim.kill9();
      if (beside) {
        EXPECT_EQ(beside->receive(), 'd');
      }
    }
    const auto last = post_all(day(20));
    left += last.posted + last.settled > 0;
    std::vector<std::string> got = journal();
    std::sort(got.begin(), got.end());
    ASSERT_EQ(got, want);
    EXPECT_EQ(invoice_flags(), std::string(40, '*'));
    EXPECT_EQ(payment_flags(), std::string(40, '*'));
  }
  // the kills fall inside runs, not only before or after them
  if (trials >= 10) {
    EXPECT_GT(left, 0);
  }
}

}  // namespace
