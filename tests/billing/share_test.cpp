// Invoice numbering with stations on two mounts of a network share (scripts/network_share.sh): stations on
// both mounts pressing Insert at once, round after round, never get one number twice.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>
#include <vector>

#include "billing/billing.h"
#include "tests/support/billing_fixture.h"
#include "tests/support/share_dirs.h"

namespace {

using namespace billing_test;
using namespace tamarind;

class ShareNumbering : public BillingTest {};

TEST_F(ShareNumbering, StationsOnTwoMountsPressingInsertAtOnceGetDifferentNumbers) {
  std::optional<testing_support::ShareDirs> share = testing_support::share_dirs("numbering");
  if (!share) GTEST_SKIP() << "TAMARIND_SHARE_DIRS names no two mounts of a share";
  testing_support::work_in(share->b);
  G_OPENFILES();
  add_invoice(57);
  constexpr int kStations = 4;  // two on each mount
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(testing_support::share_seconds(30) / 3);
  int rounds = 0;
  for (; rounds < 3 || std::chrono::steady_clock::now() < until; ++rounds) {
    SCOPED_TRACE("round " + std::to_string(rounds));
    std::vector<std::unique_ptr<Station>> stations;
    for (int i = 0; i < kStations; ++i)
      stations.push_back(std::make_unique<Station>([&share, i](int in, int out) {
        testing_support::work_in(i % 2 ? share->a : share->b);
        for (store::File* f : store::all_files()) store::SHARE(*f);
        ui::ScriptBackend keys;
        ui::screen().set_backend(&keys);
        keys.check([in, out] {
          tell(out, 'r');  // on the list
          hear(in);
        });
        keys.key(key::Ins).check([in, out] {
          tell(out, char(INV::INVNUMB.get().round_to_int()));  // the header form, with its number
          hear(in);
        });
        keys.key(key::CtrlEsc).key(key::CtrlEsc);
        ACTION = 0;
        CRE_INV();
        tell(out, keys.done() ? 'd' : 'x');
        hear(in);
      }));
    for (auto& s : stations) ASSERT_EQ(s->receive(), 'r');
    for (auto& s : stations) s->send('g');  // all press Insert at once
    std::set<int> given;
    for (auto& s : stations) given.insert(s->receive());
    ASSERT_EQ(given, (std::set<int>{58, 59, 60, 61}));
    ASSERT_EQ(invoice_numbers(), (std::vector<long long>{57, 58, 59, 60, 61}));
    for (auto& s : stations) s->send('g');
    for (auto& s : stations) ASSERT_EQ(s->receive(), 'd');
    ASSERT_EQ(invoice_numbers(), std::vector<long long>{57});
  }
  std::printf("%d rounds of %d stations on two mounts\n", rounds, kStations);
}

}  // namespace
