#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace brisalo::phone_detail {

// Rows grouped by their first n bytes, for each n of a range of at most 12
// lengths, each group in table order and found with one hash probe.
class PrefixGroups {
 public:
  static constexpr std::size_t kMaxLength = 12;

  struct Range {
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
    std::size_t size() const { return end - begin; }
  };

  PrefixGroups() = default;
  // `which`: indices into rows, ascending; rows shorter than n join no group of n.
  PrefixGroups(const std::vector<std::string>& rows, const std::vector<std::uint32_t>& which,
               std::size_t minLength, std::size_t maxLength);

  // Positions in Members() of the rows whose first n bytes are these bytes.
  Range Find(const char* bytes, std::size_t n) const;
  // Row indices, group after group.
  const std::vector<std::uint32_t>& Members() const { return members_; }

 private:
  // A group's key and where its members are, so that a probe needs no second look-up.
  struct Slot {
    std::uint64_t head;
    std::uint32_t tail;
    Range members;
  };

  std::size_t minLength_ = 0;
  std::size_t maxLength_ = 0;
  // One open-addressing table per length, side by side.
  std::vector<Slot> slots_;
  std::size_t slotMask_ = 0;
  std::vector<std::uint32_t> members_;
};

}  // namespace brisalo::phone_detail
