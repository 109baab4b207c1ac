#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brisalo {

// RegionOf for numbers whose first six characters are digits, by their value,
// inline for loops over millions of numbers: an answer per two-digit prefix,
// and blocks of 100 answers for the four-digit prefixes some row begins with.
class RegionCodeIndex {
 public:
  RegionCodeIndex() = default;
  // Over tables that outlive the index: the answers, one per two-digit prefix
  // (100), a block number or -1 per four-digit prefix (10,000), and the blocks.
  RegionCodeIndex(const std::string* answers, const std::uint16_t* byTwo,
                  const std::int16_t* blockOf, const std::uint16_t* blocks)
      : answers_(answers), byTwo_(byTwo), blockOf_(blockOf), blocks_(blocks) {}

  const std::string& Of(std::uint32_t code) const {
    const std::int16_t block = blockOf_[code / 100];
    return answers_[block < 0 ? byTwo_[code / 10000]
                              : blocks_[static_cast<std::size_t>(block) * 100 + code % 100]];
  }

 private:
  const std::string* answers_ = nullptr;
  const std::uint16_t* byTwo_ = nullptr;
  const std::int16_t* blockOf_ = nullptr;
  const std::uint16_t* blocks_ = nullptr;
};

// The region code table in table order: code rows "CCCCCC,name" and empty
// separator rows, in code page 936.
const std::vector<std::string>& RegionTable();
// Province, prefecture and county names for the first 2, 4 and 6 characters of
// the number, or "N/A" when its first two have no row: a string that lives as
// long as the program; constant time when the first six characters are digits.
const std::string& RegionOf(std::string_view number);
// The index RegionOf answers six-digit codes from.
const RegionCodeIndex& RegionCodes();

}  // namespace brisalo
