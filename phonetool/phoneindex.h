#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "phonetool/indexlayout.h"

namespace brisalo {

struct SearchResult {
  std::vector<std::string> lines;
  std::vector<int> passes;
  // True when some pass matched rows, so the last line is a place, not the not-found line.
  bool found = false;
};

// The working list of phone rows with its index.
class PhoneIndex {
 public:
  // Builds the index over these rows.
  explicit PhoneIndex(std::vector<std::string> rows);
  // Reads rows and an index built beforehand (the built-in table) where they
  // are; both must outlive the object. Throws when the index does not fit the text.
  PhoneIndex(std::string_view text, std::string_view indexBlock);

  PhoneIndex(const PhoneIndex&) = delete;
  PhoneIndex& operator=(const PhoneIndex&) = delete;

  std::size_t Count() const { return rowCount_; }
  // Throws std::out_of_range for j >= Count().
  std::string_view Row(std::size_t j) const;
  SearchResult SearchPhone(const std::string& number, bool autoPrecision) const;

 private:
  void Attach(std::string_view text, std::string_view indexBlock);
  // The answer of a mobile number straight from the direct table, or nothing.
  bool SearchDirect(const std::string& number, SearchResult& result) const;
  std::size_t SharedLength(const phone_detail::Member& row, std::uint64_t low, std::uint64_t high,
                           const std::string& number) const;

  // Storage when the index was built here; empty over a prebuilt one.
  std::string ownText_;
  std::vector<std::uint64_t> ownBlock_;

  std::string_view text_;
  std::size_t rowCount_ = 0;
  const std::uint32_t* rowStarts_ = nullptr;
  const phone_detail::Slot* slots_ = nullptr;
  std::size_t slotMask_ = 0;
  const phone_detail::Member* members_ = nullptr;
  const phone_detail::Direct* direct_ = nullptr;
  std::uint32_t directBase_ = 0;
  std::uint32_t directCount_ = 0;
  const phone_detail::Direct* fixed_ = nullptr;  // none, or kFixedDirectCount answers
  const char* places_ = nullptr;
};

}  // namespace brisalo
