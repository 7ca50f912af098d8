#pragma once

namespace corvane::bench {

// Physical processor cores as hwloc sees them; the logical processor count when hwloc cannot
// tell; at least 1.
unsigned physical_cores();

}  // namespace corvane::bench
