// Posting with stations on two mounts of a network share (scripts/network_share.sh): one station posts through
// one mount, again and again, while another saves invoices and payments through the other; at the end every
// one of them is in the journal exactly once and flagged posted.
#include <gtest/gtest.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "receivables/ar.h"
#include "tests/receivables/ar_fixture.h"
#include "tests/support/share_dirs.h"
#include "tests/support/station.h"

namespace {

using namespace ar_test;
using testing_support::hear;
using testing_support::Station;
using testing_support::tell;

bool told(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) > 0;
}

TEST(SharePosting, PostingThroughOneMountWhileTheOtherSavesPostsEachRecordOnce) {
  testing_support::TempDataDir dir;
  std::optional<testing_support::ShareDirs> share = testing_support::share_dirs("posting");
  if (!share) GTEST_SKIP() << "TAMARIND_SHARE_DIRS names no two mounts of a share";
  testing_support::work_in(share->a);
  open_all_files();
  testing_support::work_in(share->b);
  Station poster([&share](int in, int out) {
    testing_support::work_in(share->a);
    for (store::File* f : store::all_files()) store::SHARE(*f);
    int runs = 0;
    while (!told(in)) {
      tamarind::receivables::post_all(day(20));
      ++runs;
    }
    tell(out, runs > 0 ? 'd' : 'n');
  });
  Station saver([&share](int in, int out) {
    testing_support::work_in(share->b);
    for (store::File* f : store::all_files()) store::SHARE(*f);
    for (int i = 1; !told(in); ++i) {
      const std::string code = "C" + std::to_string(i % 5);
      add_invoice(i, code.c_str(), day(1 + i % 3), (std::to_string(i % 50) + ".25").c_str(), i % 9 ? "P" : "S");
      if (store::ERROR_CODE()) return tell(out, 'x');
      add_payment(code.c_str(), i % 2 ? "Cash Pmt" : "CHK7", day(1 + i % 3), (std::to_string(i % 3) + ".00").c_str());
      if (store::ERROR_CODE()) return tell(out, 'x');
      tell(out, '+');
    }
    tell(out, 'd');
  });
  usleep(useconds_t(1000000) * useconds_t(testing_support::share_seconds(30) / 3));
  saver.send('q');
  int saved = 0;
  char c = 0;
  while ((c = saver.receive()) == '+') ++saved;
  ASSERT_EQ(c, 'd') << "the saving station failed";
  poster.send('q');
  EXPECT_EQ(poster.receive(), 'd');
  ASSERT_GT(saved, 0);
  // the last run, through the posting station's mount
  testing_support::work_in(share->a);
  for (store::File* f : store::all_files()) store::SHARE(*f);
  tamarind::receivables::post_all(day(20));
  std::vector<std::string> got = journal();
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, expected_journal());
  EXPECT_EQ(invoice_flags(), std::string(std::size_t(saved), '*'));
  EXPECT_EQ(payment_flags(), std::string(std::size_t(saved), '*'));
  std::printf("%d invoices and %d payments saved beside the posting station\n", saved, saved);
}

}  // namespace
