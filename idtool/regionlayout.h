// The region code index as flat arrays in one block, built once from the
// region code table (at build time for the built-in one), embedded, and read
// in place: a program answering one number builds nothing.
//
// Block: Header, then answerCount + 1 starts of the answers' texts, the answer
// per two-digit prefix (100), the block number or -1 per four-digit prefix
// (10,000), the answer of each block's four-digit prefix, the blocks of 100
// answers by the last two digits, and the answers' texts side by side.
//
// Every answer is one of a few thousand texts: "N/A" (answer 0) or the names of
// the rows found on 2, 4 and 6 characters. The rows found on 4 and 6 decide
// the rows found on fewer, so each answer is fixed by the last row found.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brisalo {

// A region cell's text by its number: the answers of the region code table
// first, then the cells the region history adds (see regionhistory.h).
using RegionId = std::uint16_t;

namespace region_detail {

// The magic number tells a block of the other byte order too.
inline constexpr std::uint32_t kRegionIndexMagic = 0x52474958;  // "RGIX"
inline constexpr std::uint32_t kRegionIndexVersion = 1;

struct RegionIndexHeader {
  std::uint32_t magic = kRegionIndexMagic, version = kRegionIndexVersion;
  std::uint32_t answerCount = 0, blockCount = 0, textBytes = 0;
  std::uint32_t unused[3] = {};
};
static_assert(sizeof(RegionIndexHeader) == 32);

// The index block of a region code table: code rows "CCCCCC,name" and empty
// separator rows. Throws for a row whose first six bytes are not digits.
std::string BuildRegionIndexBlock(const std::vector<std::string>& table);

}  // namespace region_detail

// The answers for numbers by their first six characters, read in place from a
// block BuildRegionIndexBlock made.
class RegionCodeIndex {
 public:
  RegionCodeIndex() = default;
  // Throws std::runtime_error for a block of another layout; the block must
  // outlive the index.
  explicit RegionCodeIndex(std::string_view block);

  // The answer for a number whose first six characters are digits, by their value.
  RegionId IdOf(std::uint32_t code) const {
    return IdOfPairs(code / 10000, code / 100 % 100, code % 100);
  }
  // The same by the values of the code's three pairs of digits.
  RegionId IdOfPairs(std::uint32_t first, std::uint32_t second, std::uint32_t third) const {
    const std::int16_t block = blockOf_[first * 100 + second];
    return block < 0 ? byTwo_[first] : blocks_[static_cast<std::size_t>(block) * 100 + third];
  }
  // The answer for any text: the rows matched on its first 2, 4 and 6 bytes.
  RegionId IdOfText(std::string_view number) const;
  std::string_view Name(RegionId id) const {
    return {text_ + starts_[id], starts_[id + 1] - starts_[id]};
  }
  // Answers are the ids below this.
  std::size_t Count() const { return count_; }

 private:
  const std::uint32_t* starts_ = nullptr;
  const std::uint16_t* byTwo_ = nullptr;
  const std::int16_t* blockOf_ = nullptr;
  const std::uint16_t* fourAnswers_ = nullptr;
  const std::uint16_t* blocks_ = nullptr;
  const char* text_ = nullptr;
  std::size_t count_ = 0;
};

}  // namespace brisalo
