// A global operator new that fails on request, for out-of-memory tests. Linking
// failing_new.cpp replaces the program's operator new, hence an executable of its own, and never
// under a sanitizer, whose allocator must stay.
#pragma once

namespace orvo_test {

// How many more allocations succeed before each one throws std::bad_alloc; -1: no limit.
// One thread only.
extern long g_allocationsLeft;
// Blocks from operator new not yet given back: a leak shows as a count that does not return.
extern long g_liveBlocks;

}  // namespace orvo_test
