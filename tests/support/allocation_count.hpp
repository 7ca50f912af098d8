#pragma once
// The heap allocations of this executable so far, for tests that show code allocates nothing. A
// test that links corvane_allocation_count gets allocation functions that count every call.

namespace corvane::testing {

long allocations_so_far();
// Whether malloc and its kin are counted (glibc, no sanitizer), or only operator new.
bool counts_at_malloc();

}  // namespace corvane::testing
