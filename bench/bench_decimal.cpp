// Exact decimal arithmetic at invoice scale: a line amount (quantity x price, stored to cents), a tax amount
// (taxable x rate), the sum of an invoice's lines, and formatting a figure for a report.
#include <benchmark/benchmark.h>

#include <vector>

#include "store/decimal.h"
#include "store/value.h"

namespace {

using store::Decimal;

struct Line {
  store::Dec<7, 0> qty;
  store::Dec<13, 4> price;
  store::Dec<13, 2> amount;
};

std::vector<Line> lines(int n) {
  std::vector<Line> v(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    v[std::size_t(i)].qty = Decimal(i % 97 + 1);
    // Prices count in ten-thousandths: i = 1 gives 7920, that is 0.7920, and with a quantity of 2
    // a product of 1.5840, which the amount field has to bring to cents.
    v[std::size_t(i)].price = Decimal::scaled((i * 7919) % 10000000 + 1, 4);
  }
  return v;
}

void BM_LineAmountStored(benchmark::State& state) {
  std::vector<Line> v = lines(1000);
  for (auto _ : state) {
    for (Line& l : v) l.amount = l.qty * l.price;
    benchmark::DoNotOptimize(v.data());
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_LineAmountStored);

void BM_SumOfStoredAmounts(benchmark::State& state) {
  std::vector<Line> v = lines(1000);
  // The amounts are filled before the timed loop, so only the additions are measured.
  for (Line& l : v) l.amount = l.qty * l.price;
  for (auto _ : state) {
    Decimal sum;
    for (const Line& l : v) sum += l.amount;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_SumOfStoredAmounts);

void BM_TaxAtAFourDecimalRate(benchmark::State& state) {
  // The rate is 0.0725; on the first pass 1234.56 times it is 89.5056, two places more than tax
  // holds.
  const Decimal rate = Decimal::scaled(725, 4);
  store::Dec<11, 2> tax;
  Decimal taxable = Decimal::scaled(123456, 2);
  for (auto _ : state) {
    tax = taxable * rate;
    // A cent more on each pass keeps the operand changing, so the product cannot be worked out
    // once and reused.
    taxable += Decimal::scaled(1, 2);
    benchmark::DoNotOptimize(tax);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TaxAtAFourDecimalRate);

void BM_FixedForAReportField(benchmark::State& state) {
  // Starts at 92.36875, three places more than fixed(2) writes.
  Decimal v = Decimal::scaled(9236875, 5);
  for (auto _ : state) {
    std::string s = v.fixed(2);
    benchmark::DoNotOptimize(s);
    v += Decimal::scaled(1, 5);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FixedForAReportField);

}  // namespace

BENCHMARK_MAIN();
