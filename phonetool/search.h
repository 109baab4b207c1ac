#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace brisalo {

struct SearchResult {
  std::vector<std::string> lines;
  std::vector<int> passes;
};

// The working list of phone rows with an index built once.
class PhoneIndex {
 public:
  explicit PhoneIndex(std::vector<std::string> rows);
  std::size_t Count() const;
  const std::string& Row(std::size_t j) const;
  SearchResult SearchPhone(const std::string& number, bool autoPrecision) const;

 private:
  // The first n bytes of a row (n = 6..12), zero-padded to 12, and the group of
  // rows that begin with them.
  struct Slot {
    std::uint64_t head;
    std::uint32_t tail;
    std::uint32_t group;
  };

  std::size_t FindGroup(const char* bytes, std::size_t n) const;

  std::vector<std::string> rows_;
  // One open-addressing table per prefix length, side by side.
  std::vector<Slot> slots_;
  std::size_t slotMask_ = 0;
  // Group g holds the rows members_[groupStart_[g]] .. members_[groupStart_[g + 1] - 1],
  // in table order.
  std::vector<std::uint32_t> groupStart_;
  std::vector<std::uint32_t> members_;
};

}  // namespace brisalo
