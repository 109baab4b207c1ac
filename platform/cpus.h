// How many threads work split over the cores should use.
#pragma once

namespace brisalo {

// The CPUs this process may run on (its affinity mask, as taskset or a
// container sets it), at least 1: a thread past them only waits its turn
// while holding its share of the memory.
unsigned UsableCpus();

}  // namespace brisalo
