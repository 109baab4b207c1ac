#include "platform/largealloc.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>

namespace brisalo {
namespace {

constexpr std::size_t kLarge = std::size_t{4} << 20;

}  // namespace

void* AllocateLarge(std::size_t bytes) {
  if (bytes < kLarge) {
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

void LargeBytes::Reallocate(std::size_t capacity) {
  LargeBytes bigger(capacity);
  bigger.size_ = size_ < capacity ? size_ : capacity;
  if (bigger.size_ > 0) std::memcpy(bigger.data_, data_, bigger.size_);
  *this = std::move(bigger);
}

}  // namespace brisalo
