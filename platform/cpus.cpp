/*
 * Counts the CPUs in the affinity mask, falling back to the hardware's count when the mask can't
 * be read.
 */
#include "platform/cpus.h"

#include <sched.h>

#include <cerrno>
#include <memory>
#include <thread>

namespace brisalo {

unsigned UsableCpus() {
  // Masks wider than the default set's 1024 CPUs need a set sized for them.
  for (int cpus = CPU_SETSIZE; cpus <= (1 << 16); cpus *= 2) {
    const std::size_t size = CPU_ALLOC_SIZE(cpus);
    const auto release = [](cpu_set_t* set) { CPU_FREE(set); };
    const std::unique_ptr<cpu_set_t, decltype(release)> set(CPU_ALLOC(cpus), release);
    if (!set) break;
    CPU_ZERO_S(size, set.get());
    if (::sched_getaffinity(0, size, set.get()) == 0) {
      const int count = CPU_COUNT_S(size, set.get());
      return count > 0 ? static_cast<unsigned>(count) : 1u;
    }
    // EINVAL means the set is too small for the kernel's mask, so 1024 is followed by 2048; a
    // larger set cures no other error.
    if (errno != EINVAL) break;
  }
  const unsigned all = std::thread::hardware_concurrency();
  return all > 0 ? all : 1u;
}

}  // namespace brisalo
