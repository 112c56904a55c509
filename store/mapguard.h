#pragma once
// Shared mappings of files another process may cut short (the side file, the data file's first page). A
// touch of a page that is no longer in its file raises SIGBUS; for a watched mapping the handler puts
// zeroed private memory in its place and counts a loss, so that the touch goes on and the reader, seeing the
// count move, gives up what it read and leaves the mapping alone. Any other SIGBUS ends the program as
// before (the handler that was there gets it).
#include <cstddef>
#include <cstdint>

namespace store::mapguard {

void watch(const void* p, std::size_t len);
void unwatch(const void* p);
// Moves each time a watched mapping lost its file under this process.
std::uint64_t losses();

}  // namespace store::mapguard
