#pragma once
// How many threads can run at once: the processors this process may run on (its affinity, which
// a container or taskset narrows), not all the machine has.

namespace waiting {

// At least 1.
unsigned ProcessorsToRunOn();

}  // namespace waiting
