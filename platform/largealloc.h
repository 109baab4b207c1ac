// Memory for large arrays, in huge pages where the system grants them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string_view>
#include <utility>

namespace brisalo {

// Memory for arrays of many megabytes, asked for in huge pages where the
// system grants them on request: filling fresh memory then costs one page
// fault per 2 MB rather than one per 4 KB, which for millions of rows is most
// of the time spent. Smaller requests go to the ordinary heap.
void* AllocateLarge(std::size_t bytes);
// Gives back what AllocateLarge gave for the same number of bytes.
void FreeLarge(void* memory, std::size_t bytes) noexcept;

// The memory this process can still be given: the smaller of what the system
// has available (MemAvailable) and what its address-space limit leaves.
std::uint64_t AvailableMemory();
// Tests only: AvailableMemory() gives `bytes` instead; 0 ends that.
void SetAvailableMemoryForTesting(std::uint64_t bytes);

// The memory a read that keeps what it reads (a table imported row by row)
// has taken, counted as it goes: once it would pass half of what was
// available when it began, or the memory still available runs low, Add
// throws std::bad_alloc, before the system has to refuse or kill.
class KeptMemory {
 public:
  KeptMemory();
  void Add(std::uint64_t bytes) {
    kept_ += bytes;
    if (kept_ >= nextCheck_) Check();
  }

 private:
  void Check();
  std::uint64_t limit_;
  std::uint64_t kept_ = 0;
  std::uint64_t nextCheck_ = 0;
};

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
  // An element made without a value is left as the memory holds it (fresh
  // memory holds zeros): a vector of millions of rows grows without writing
  // them, so that the threads that fill it each fault in the pages of their own part.
  template <class U>
  void construct(U* element) noexcept {
    ::new (static_cast<void*>(element)) U;
  }
  template <class U, class... Args>
  void construct(U* element, Args&&... args) {
    ::new (static_cast<void*>(element)) U(std::forward<Args>(args)...);
  }

  template <class U>
  bool operator==(const LargeAllocator<U>&) const noexcept {
    return true;
  }
};

// A byte buffer of such memory, for a whole file read at once: its bytes never
// move while it lives, also when the buffer itself is moved.
class LargeBytes {
 public:
  LargeBytes() = default;
  explicit LargeBytes(std::size_t capacity)
      : data_(static_cast<char*>(AllocateLarge(capacity))), capacity_(capacity) {}
  ~LargeBytes() { FreeLarge(data_, capacity_); }
  LargeBytes(LargeBytes&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}
  LargeBytes& operator=(LargeBytes&& other) noexcept {
    LargeBytes gone(std::move(*this));
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    return *this;
  }

  char* data() { return data_; }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  std::string_view view() const { return {data_, size_}; }
  // At most the capacity.
  void resize(std::size_t size) { size_ = size; }
  // A new buffer of this capacity holding the same bytes; they move once.
  void Reallocate(std::size_t capacity);

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace brisalo
