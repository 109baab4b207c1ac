#pragma once

#include <cstddef>
#include <new>

namespace brisalo {

// Memory for arrays of many megabytes, asked for in huge pages where the
// system grants them on request: filling fresh memory then costs one page
// fault per 2 MB rather than one per 4 KB, which for millions of rows is most
// of the time spent. Smaller requests go to the ordinary heap.
void* AllocateLarge(std::size_t bytes);
// Gives back what AllocateLarge gave for the same number of bytes.
void FreeLarge(void* memory, std::size_t bytes) noexcept;

template <class T>
class LargeAllocator {
 public:
  using value_type = T;

  LargeAllocator() = default;
  template <class U>
  LargeAllocator(const LargeAllocator<U>&) noexcept {}

  T* allocate(std::size_t count) {
    if (count > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(AllocateLarge(count * sizeof(T)));
  }
  void deallocate(T* memory, std::size_t count) noexcept { FreeLarge(memory, count * sizeof(T)); }

  template <class U>
  bool operator==(const LargeAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace brisalo
