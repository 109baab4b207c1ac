// The phone index read in place and the answers of its look-ups.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "phonetool/indexlayout.h"

namespace brisalo {

// The answer of one lookup, pointing into the index's place texts (valid as
// long as the index): the passes run, each comparing one character fewer than
// the one before, and the place texts of the rows the last pass found, in
// table order. A few places are held inline, so that most answers take no
// allocation; the pane and the list make their texts from them.
class PhoneAnswer {
 public:
  // True when a pass found rows, so that there is at least one place.
  bool Found() const { return count_ > 0; }
  // No passes at all (0) when the number is shorter than the shortest pass.
  int PassCount() const { return firstPass_ == 0 ? 0 : firstPass_ - lastPass_ + 1; }
  int FirstPass() const { return firstPass_; }
  int LastPass() const { return lastPass_; }

  std::size_t PlaceCount() const { return count_; }
  std::string_view Place(std::size_t k) const {
    const PlaceRef ref = k < kInline ? inline_[k] : more_[k - kInline];
    return {places_ + ref.start, ref.size};
  }
  // Where the place is among the index's place texts: each distinct text is
  // kept once, so a non-empty place is known by its start alone.
  std::uint32_t PlaceStart(std::size_t k) const {
    return k < kInline ? inline_[k].start : more_[k - kInline].start;
  }

 private:
  friend class PhoneIndex;
  struct PlaceRef {
    std::uint32_t start = 0;
    std::uint32_t size = 0;
  };
  static constexpr std::size_t kInline = 4;

  void SetPasses(int first, int last) {
    firstPass_ = first;
    lastPass_ = last;
  }
  // The one place of an answer that had none.
  void SetOne(std::uint32_t start, std::uint32_t size) {
    inline_[0] = {start, size};
    count_ = 1;
  }
  void Add(std::uint32_t start, std::uint32_t size) {
    if (count_ < kInline)
      inline_[count_] = {start, size};
    else
      more_.push_back({start, size});
    ++count_;
  }

  const char* places_ = nullptr;
  int firstPass_ = 0;
  int lastPass_ = 0;
  std::uint32_t count_ = 0;
  PlaceRef inline_[kInline];
  std::vector<PlaceRef> more_;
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
  // An automatic-precision look-up straight from the direct table, for
  // callers that keep answers by their one place: false when the number goes
  // the general way (SearchPhone); else whether SearchPhone finds rows and, if
  // so, its one place as PlaceStart(0) and Place(0).size() give it.
  struct DirectFind {
    bool found = false;
    std::uint32_t placeStart = 0;
    std::uint32_t placeSize = 0;
  };
  bool FindDirect(std::string_view number, DirectFind& find) const;
  // Looks the number up pass by pass, each comparing one leading character
  // fewer than the last, from the number's length (automatic precision) or
  // from six, down to six, stopping at the first pass that finds rows.
  PhoneAnswer SearchPhone(std::string_view number, bool autoPrecision) const;
  // The size of the block of place texts that answers point into.
  std::size_t PlaceBytes() const { return placeBytes_; }

 private:
  void Attach(std::string_view text, std::string_view indexBlock);
  phone_detail::Direct DirectOf(std::string_view number) const;
  // The answer of a mobile number straight from the direct table, or nothing.
  bool SearchDirect(std::string_view number, PhoneAnswer& answer) const;
  std::size_t SharedLength(const phone_detail::Member& row, std::uint64_t low, std::uint64_t high,
                           std::string_view number) const;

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
  std::size_t placeBytes_ = 0;
};

}  // namespace brisalo
