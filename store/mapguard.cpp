// Watched mappings: store/mapguard.h. The table is plain atomics, so that the handler may read it.
#include "store/mapguard.h"

#include <signal.h>
#include <sys/mman.h>

#include <atomic>
#include <mutex>

namespace store::mapguard {
namespace {
constexpr int kWatched = 256;
std::atomic<std::uintptr_t> g_base[kWatched];
std::atomic<std::size_t> g_len[kWatched];
std::atomic<std::uint64_t> g_losses{0};
struct sigaction g_previous {};
std::once_flag g_installed;

void on_bus(int sig, siginfo_t* info, void*) {
  const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
  for (int i = 0; i < kWatched; ++i) {
    const std::uintptr_t b = g_base[i].load();
    const std::size_t n = g_len[i].load();
    if (b == 0 || at < b || at >= b + n) continue;
    void* p = ::mmap(reinterpret_cast<void*>(b), n, PROT_READ | PROT_WRITE,
                     MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) break;
    g_losses.fetch_add(1);
    return;
  }
  // Not ours: the handler that was there takes the signal when the touch is made again.
  ::sigaction(sig, &g_previous, nullptr);
}

void install() {
  struct sigaction a {};
  a.sa_sigaction = on_bus;
  sigemptyset(&a.sa_mask);
  a.sa_flags = SA_SIGINFO;
  ::sigaction(SIGBUS, &a, &g_previous);
}
}  // namespace

void watch(const void* p, std::size_t len) {
  std::call_once(g_installed, install);
  for (int i = 0; i < kWatched; ++i) {
    std::uintptr_t empty = 0;
    if (g_base[i].load() != 0) continue;
    g_len[i].store(len);
    if (g_base[i].compare_exchange_strong(empty, reinterpret_cast<std::uintptr_t>(p))) return;
  }
}

void unwatch(const void* p) {
  for (int i = 0; i < kWatched; ++i) {
    std::uintptr_t b = reinterpret_cast<std::uintptr_t>(p);
    if (g_base[i].compare_exchange_strong(b, 0)) return;
  }
}

std::uint64_t losses() { return g_losses.load(); }

}  // namespace store::mapguard
