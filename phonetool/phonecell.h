// A list cell read as people fill one in: the numbers it holds in order, each
// cleaned, told what kind of number it is and checked for its length, with its
// extension; and the cell with the middle of those numbers hidden. Code page
// 936 throughout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brisalo {

enum class NumberKind : std::uint8_t {
  kLookUp,       // looked up in the table: mobiles, fixed lines, local numbers, other digits
  kWrongLength,  // a mobile or a fixed line with too few or too many digits
  kHongKong,
  kMacao,
  kTaiwan,
  kForeign,
  kNationwide,      // 400 and 800 numbers
  kService,         // 95 and 96 numbers
  kCarrierService,  // 100 and two digits
  kGovernment,      // 12 and three digits
  kEmergency,
  kSmsPort,  // 106 numbers
};
constexpr std::size_t kNumberKinds = 12;

// What the 说明 cell says of a number of this kind; empty for kLookUp.
std::string_view NumberKindNote(NumberKind kind);

// The kind of a number of plain digits as dialled at home (no country code),
// or kNoNumber when such digits are no telephone number at all: too short for
// any kind, or too long (an identity number).
constexpr NumberKind kNoNumber = static_cast<NumberKind>(0xFF);
NumberKind KindOfDigits(std::string_view digits);

// One number of a cell.
struct CellNumber {
  std::string number;     // as dialled at home; abroad "+" and the country code first
  std::string extension;  // its digits, or empty
  NumberKind kind = NumberKind::kLookUp;
  // The digits of `number` that the mask hides: [hideFrom, hideTo).
  std::uint8_t hideFrom = 0;
  std::uint8_t hideTo = 0;
};

// Reads cells one after another, its memory reused. Not thread-safe.
class PhoneCellReader {
 public:
  // Finds the numbers of `cell`; they stay until the next Read.
  void Read(std::string_view cell);

  // True when the cell read holds nothing but blanks.
  bool Blank() const { return blank_; }
  std::size_t Count() const { return count_; }
  const CellNumber& Number(std::size_t k) const { return numbers_[k]; }

  // The cell read with the digits the mask hides written as "*" (a full-width
  // digit as a full-width one), its other bytes as they were.
  std::string Masked(std::string_view cell) const;
  // The numbers of the cell read joined with "；", their middles hidden when
  // `masked`; a cell without numbers as a pasted number is cleaned.
  std::string Numbers(std::string_view cell, bool masked) const;

 private:
  struct Gap {
    std::size_t at;  // the digit that follows it
    bool tight;      // a hyphen, a dot or a bracket rather than only blanks
    char sign;       // its one ASCII sign when it is a single one, else 0
  };
  void ReadRun(std::string_view cell, std::size_t& at);
  void SplitRun(std::string_view cell, std::size_t& at);
  void Emit(std::size_t from, std::size_t to, std::string_view extension);
  CellNumber& Next();

  // The run being read: its digits, the cell offset of each, the gaps between groups.
  std::string digits_;
  std::vector<std::uint32_t> offsets_;
  std::vector<Gap> gaps_;
  bool plus_ = false;
  std::string national_;  // reused while splitting

  std::vector<CellNumber> numbers_;
  std::size_t count_ = 0;
  bool blank_ = true;
  // Cell offsets of the digits the mask hides.
  std::vector<std::uint32_t> hidden_;
};

// A cell with the middle of its numbers hidden, as PhoneCellReader::Masked.
std::string MaskPhoneCell(std::string_view cell);
// A cell's numbers as the list's 号码 column shows them, as PhoneCellReader::Numbers.
std::string ListedNumbers(std::string_view cell, bool masked);

}  // namespace brisalo
