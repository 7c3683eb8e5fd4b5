#pragma once

namespace platform {

// Sets the C heap up for a program that builds and drops large numbers of small
// objects (tree nodes, result rows): freed memory is kept for reuse up to a bound
// instead of being handed back to the system and faulted in again, and blocks
// under 1 MB come from the heap. Call once at the start of main; does nothing
// where the C library offers no such settings.
void tuneHeap();

} // namespace platform
