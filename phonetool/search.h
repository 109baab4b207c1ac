#pragma once

#include <cstddef>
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
};

}  // namespace brisalo
