// The report viewer on a 200 MB report file: indexing speed, index memory per line, and page moves.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "output/viewer_index.h"
#include "ui/keys.h"

namespace {

// Set by `make_file` and read by every benchmark below, so the file has to exist before any of
// them runs.
std::string g_path;
std::uint64_t g_bytes = 0;

// The fixed seed makes the text the same on every run, so timings can be compared. `g_bytes` adds
// up what is written, and binary mode keeps that equal to the size on disk.
void make_file() {
  g_path = "/tmp/tamarind_bench_viewer_" + std::to_string(::getpid()) + ".txt";
  std::ofstream out(g_path, std::ios::binary);
  std::mt19937 rng(1);
  std::string chunk;
  const std::uint64_t target = 200ull << 20;
  int line = 0;
  // Tested only between chunks of 4096 lines, so the file ends at or slightly past 200 * 2^20
  // bytes.
  while (g_bytes < target) {
    chunk.clear();
    for (int i = 0; i < 4096; ++i, ++line) {
      // report-like lines: mostly 80 columns, some blank, a page footer every 56 lines
      if (line % 56 == 55) {
        // The form feed follows the LF, so it becomes the first byte of the next line.
        chunk += "\r\n\f";
        continue;
      }
      // About one line in five is blank; the others are 40 + 0..40, so 40 to 80 characters.
      const int len = int(rng() % 5) == 0 ? 0 : 40 + int(rng() % 41);
      chunk += std::string(std::size_t(len), char('A' + line % 26)) + "\r\n";
    }
    out << chunk;
    g_bytes += chunk.size();
  }
}

void BM_IndexFile(benchmark::State& state) {
  std::int64_t lines = 0;
  std::size_t memory = 0;
  for (auto _ : state) {
    // Opened anew in each iteration, so every pass builds the whole index and the timing includes
    // the open.
    auto v = app::ViewerModel::open(g_path);
    v->index([](std::uint64_t) { return false; });
    lines = v->total();
    memory = v->line_index().memory_bytes();
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(g_bytes));
  state.counters["lines"] = double(lines);
  state.counters["index_bytes_per_line"] = double(memory) / double(lines);
  state.counters["file_MB"] = double(g_bytes) / double(1 << 20);
}
BENCHMARK(BM_IndexFile)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same file read once and its LFs counted, with nothing kept: what indexing is measured against.
void BM_ReadAndCountOnly(benchmark::State& state) {
  std::vector<char> buf(std::size_t(1) << 20);
  for (auto _ : state) {
    std::FILE* f = std::fopen(g_path.c_str(), "rb");
    std::uint64_t lf = 0;
    for (std::size_t n; (n = std::fread(buf.data(), 1, buf.size(), f)) > 0;) {
      const char* end = buf.data() + n;
      // `++p` steps past the LF just found. When that LF was the buffer's last byte, the length
      // becomes 0, memchr returns null and the loop ends.
      for (const char* p = buf.data(); (p = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p))));
           ++p)
        ++lf;
    }
    std::fclose(f);
    benchmark::DoNotOptimize(lf);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(g_bytes));
}
BENCHMARK(BM_ReadAndCountOnly)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PageMoves(benchmark::State& state) {
  auto v = app::ViewerModel::open(g_path);
  // Indexed before the timed loop, so only key handling and page building are measured.
  v->index();
  const int keys[] = {ui::key::PgDn, ui::key::PgDn, ui::key::Down, ui::key::End, ui::key::PgUp, ui::key::Home,
                      ui::key::KpPlus, ui::key::Right};
  std::size_t k = 0;
  std::int64_t pages = 0;
  for (auto _ : state) {
    // `k` runs on across iterations, cycling through the eight keys. A key that changes nothing is
    // still timed but builds no page.
    if (v->key(keys[k++ % std::size(keys)]) == app::ViewMove::Changed) {
      benchmark::DoNotOptimize(v->page());
      ++pages;
    }
  }
  state.counters["bytes_read_per_page"] = pages ? double(v->bytes_read_by_pages()) / double(pages) : 0;
  state.counters["pages"] = double(pages);
}
BENCHMARK(BM_PageMoves)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  make_file();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::remove(g_path.c_str());
  return 0;
}
