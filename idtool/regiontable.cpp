#include "idtool/regiontable.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <unordered_map>

#include "data/embedded.h"
#include "idtool/regionscan.h"
#include "platform/textlist.h"

namespace brisalo {

namespace {

// The lookup answers every number with one of a few thousand texts: "N/A", or
// the names of the rows found on 2, 4 and 6 characters. The rows found on 4 and
// 6 characters decide the rows found on fewer, so each answer is fixed by the
// last row found and is built once, here, in table order.
class RegionIndex {
 public:
  explicit RegionIndex(const std::vector<std::string>& table) {
    results_.push_back("N/A");
    for (std::size_t i = 0; i < table.size(); ++i) {
      const std::string_view row = table[i];
      for (std::size_t level = 0; level < kLevels; ++level) {
        const std::size_t n = kWidths[level];
        // First row in table order wins; an empty row has no key.
        if (row.size() >= n) first_[level].try_emplace(row.substr(0, n), Found{i, 0});
      }
    }
    for (std::size_t level = 0; level < kLevels; ++level) {
      for (auto& [key, found] : first_[level]) {
        std::string text;
        for (std::size_t upper = 0; upper < level; ++upper) {
          text += RegionNamePart(table[first_[upper].at(key.substr(0, kWidths[upper])).row]);
        }
        text += RegionNamePart(table[found.row]);
        found.result = static_cast<std::uint32_t>(results_.size());
        results_.push_back(std::move(text));
      }
    }
    BuildDigitTables();
  }

  const std::string& Lookup(std::string_view number) const {
    if (number.size() >= 6) {
      std::uint32_t code = 0;
      unsigned bad = 0;
      for (int i = 0; i < 6; ++i) {
        const unsigned digit = static_cast<unsigned char>(number[i]) - unsigned{'0'};
        bad |= digit > 9 ? 1u : 0u;
        code = code * 10 + digit;
      }
      if (bad == 0) return codes_.Of(code);
    }
    return results_[Search(number)];
  }

  const RegionCodeIndex& Codes() const { return codes_; }

 private:
  static constexpr std::size_t kLevels = 3;
  static constexpr std::array<std::size_t, kLevels> kWidths = {2, 4, 6};

  struct Found {
    std::size_t row;
    std::uint32_t result;
  };

  // The answer for any text, through the hash maps.
  std::uint32_t Search(std::string_view number) const {
    std::uint32_t result = 0;
    for (std::size_t level = 0; level < kLevels && number.size() >= kWidths[level]; ++level) {
      const auto found = first_[level].find(number.substr(0, kWidths[level]));
      // Nothing on 2 characters leaves "N/A"; a row found on 6 would also have
      // been found on 4, so the first miss ends the search.
      if (found == first_[level].end()) break;
      result = found->second.result;
    }
    return result;
  }

  // The tables of RegionCodeIndex, in 16 bits, so the blocks stay in the
  // cache: a few thousand answers, and at most one block per four-digit prefix.
  void BuildDigitTables() {
    if (results_.size() > 0xFFFF) throw std::length_error("Too many region names");
    char digits[7] = {};
    for (std::uint32_t two = 0; two < 100; ++two) {
      Format(two * 10000, digits);
      by_two_[two] = static_cast<std::uint16_t>(Search(std::string_view(digits, 2)));
    }
    // A block for each four-digit prefix some row begins with, every answer in
    // it that prefix's until a six-digit row says otherwise: what Search gives,
    // built from the rows rather than from a million searches, as the program
    // that answers one number builds it too.
    std::array<std::uint32_t, 10000> fourAnswer{};
    std::array<bool, 10000> hasFour{};
    for (const auto& [key, found] : first_[1]) {
      if (const auto four = DigitsValue(key)) {
        hasFour[*four] = true;
        fourAnswer[*four] = found.result;
      }
    }
    block_of_.fill(-1);
    for (std::uint32_t four = 0; four < 10000; ++four) {
      if (!hasFour[four]) continue;
      block_of_[four] = static_cast<std::int16_t>(blocks_.size() / 100);
      blocks_.insert(blocks_.end(), 100, static_cast<std::uint16_t>(fourAnswer[four]));
    }
    for (const auto& [key, found] : first_[2]) {
      if (const auto code = DigitsValue(key)) {
        const std::int16_t block = block_of_[*code / 100];
        if (block < 0) continue;
        blocks_[static_cast<std::size_t>(block) * 100 + *code % 100] =
            static_cast<std::uint16_t>(found.result);
      }
    }
    codes_ = RegionCodeIndex(results_.data(), by_two_.data(), block_of_.data(), blocks_.data());
  }

  // The value of a key made of digits only; none for any other.
  static std::optional<std::uint32_t> DigitsValue(std::string_view key) {
    std::uint32_t value = 0;
    for (const char c : key) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return value;
  }

  static void Format(std::uint32_t code, char digits[6]) {
    for (int i = 5; i >= 0; --i, code /= 10) digits[i] = static_cast<char>('0' + code % 10);
  }

  std::vector<std::string> results_;
  std::array<std::unordered_map<std::string_view, Found>, kLevels> first_;
  std::array<std::uint16_t, 100> by_two_{};
  std::array<std::int16_t, 10000> block_of_{};
  std::vector<std::uint16_t> blocks_;
  RegionCodeIndex codes_;
};

const RegionIndex& Index() {
  static const RegionIndex index(RegionTable());
  return index;
}

}  // namespace

const std::vector<std::string>& RegionTable() {
  static const std::vector<std::string> table = SplitTextLines(RegionTableBytes());
  return table;
}

const std::string& RegionOf(std::string_view number) { return Index().Lookup(number); }

const RegionCodeIndex& RegionCodes() { return Index().Codes(); }

}  // namespace brisalo
