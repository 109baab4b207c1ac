#include "platform/largealloc.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace brisalo {
namespace {

constexpr std::size_t kLarge = std::size_t{4} << 20;

std::uint64_t testAvailable = 0;

// The system's available memory, from /proc/meminfo, else its free pages.
std::uint64_t SystemAvailable() {
  if (std::FILE* info = std::fopen("/proc/meminfo", "re")) {
    char line[128];
    unsigned long long kib = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, info) != nullptr)
      found = std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1;
    std::fclose(info);
    if (found) return std::uint64_t{kib} << 10;
  }
  const long pages = ::sysconf(_SC_AVPHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  if (pages > 0 && pageSize > 0) return static_cast<std::uint64_t>(pages) * pageSize;
  return std::numeric_limits<std::uint64_t>::max();
}

// What the address-space limit leaves to map.
std::uint64_t AddressSpaceLeft() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return std::numeric_limits<std::uint64_t>::max();
  unsigned long long pages = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "re")) {
    if (std::fscanf(statm, "%llu", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  const std::uint64_t mapped = pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  // Unsigned subtraction would wrap to a huge number once the process is past its limit, so that
  // case gives 0.
  return limit.rlim_cur > mapped ? limit.rlim_cur - mapped : 0;
}

}  // namespace

std::uint64_t AvailableMemory() {
  if (testAvailable != 0) return testAvailable;
  return std::min(SystemAvailable(), AddressSpaceLeft());
}

void SetAvailableMemoryForTesting(std::uint64_t bytes) { testAvailable = bytes; }

namespace {
// The memory available is read again after every so many bytes kept.
constexpr std::uint64_t kKeptCheckStep = std::uint64_t{16} << 20;
// Less than this left, and the rest of the program has no room to go on.
constexpr std::uint64_t kKeptMargin = std::uint64_t{64} << 20;
}  // namespace

KeptMemory::KeptMemory() : limit_(AvailableMemory() / 2) { Check(); }

void KeptMemory::Check() {
  if (kept_ > limit_ || AvailableMemory() < kKeptMargin) throw std::bad_alloc();
  nextCheck_ = std::min(limit_ + 1, kept_ + kKeptCheckStep);
}

void* AllocateLarge(std::size_t bytes) {
  if (bytes < kLarge) {
    // malloc(0) may return null, which would pass for a failure on the next line.
    void* memory = std::malloc(bytes == 0 ? 1 : bytes);
    if (memory == nullptr) throw std::bad_alloc();
    return memory;
  }
  void* memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) throw std::bad_alloc();
  // Only advice: without huge pages the memory works the same, page by page.
  ::madvise(memory, bytes, MADV_HUGEPAGE);
  return memory;
}

void FreeLarge(void* memory, std::size_t bytes) noexcept {
  if (memory == nullptr) return;
  if (bytes < kLarge) {
    std::free(memory);
    return;
  }
  ::munmap(memory, bytes);
}

// Both buffers exist until the assignment, so a failed allocation leaves this one unchanged. A
// smaller capacity cuts the contents: 10 bytes moved into 6 keep the first 6. Earlier views and
// pointers into the bytes become invalid.
void LargeBytes::Reallocate(std::size_t capacity) {
  LargeBytes bigger(capacity);
  bigger.size_ = size_ < capacity ? size_ : capacity;
  if (bigger.size_ > 0) std::memcpy(bigger.data_, data_, bigger.size_);
  *this = std::move(bigger);
}

}  // namespace brisalo
