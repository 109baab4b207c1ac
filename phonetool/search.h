#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "phonetool/prefixgroups.h"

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
  // A row's first 16 bytes, zero-padded, its length and where its place text is.
  struct Head {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    std::uint32_t row = 0;
    std::uint32_t size = 0;
    std::uint32_t placeStart = 0;
    std::uint32_t placeSize = 0;
  };

  static Head HeadOf(const std::string& text);
  std::size_t SharedLength(const Head& head, const Head& number, const std::string& text) const;
  SearchResult SearchSmallGroup(const std::string& number, bool autoPrecision,
                                phone_detail::PrefixGroups::Range group) const;
  SearchResult SearchLargeGroup(const std::string& number, bool autoPrecision,
                                phone_detail::PrefixGroups::Range group) const;

  std::vector<std::string> rows_;
  // Every row by its first six bytes, with the heads of its members alongside.
  phone_detail::PrefixGroups byFirstSix_;
  std::vector<Head> heads_;
  // The place texts of heads_, one after another, so that a lookup reads no row.
  std::string places_;
  // The rows of groups too large to compare one by one, by their first 7 to 12 bytes.
  phone_detail::PrefixGroups deep_;
};

}  // namespace brisalo
