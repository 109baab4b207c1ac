#pragma once

// Allocation-free forms of the ID-number rules, for callers that process many
// entries; the std::string functions of idrules.h wrap these.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "rules/idrules.h"

namespace brisalo {

// GB 11643-1999 weights for positions 1 to 17 (2^(18-i) mod 11); they add up to
// 100, so a weighted digit sum stays within 0..900.
inline constexpr int IdWeights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
// Check character for a weighted-sum remainder r is CheckChars[r]; only the
// lower-case x is ever produced or accepted.
inline constexpr char CheckChars[] = "10x98765432";

namespace detail {

inline unsigned DigitValue(char c) { return static_cast<unsigned char>(c) - unsigned{'0'}; }

// Non-zero unless all eight bytes are ASCII digits: each byte needs the high
// nibble 3 and a low nibble that stays below 16 when 6 is added.
inline std::uint64_t NonDigitBits(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  constexpr std::uint64_t kHigh = 0xF0F0F0F0F0F0F0F0u;
  constexpr std::uint64_t kLow = 0x0F0F0F0F0F0F0F0Fu;
  return ((word & kHigh) ^ 0x3030303030303030u) | (((word & kLow) + 0x0606060606060606u) & kHigh);
}

// True when the first `count` bytes are all ASCII digits.
inline bool AllDigits(const char* p, std::size_t count) {
  std::uint64_t bad = 0;
  if (count >= 8) {
    for (std::size_t i = 0; i + 8 <= count; i += 8) bad |= NonDigitBits(p + i);
    bad |= NonDigitBits(p + count - 8);  // the tail, overlapping
  } else {
    for (std::size_t i = 0; i < count; ++i) bad |= DigitValue(p[i]) > 9 ? 1u : 0u;
  }
  return bad == 0;
}

// Expected check character of 17 digits.
inline char CheckCharOf(const char* digits17) {
  unsigned sum = 0;
  for (int i = 0; i < 17; ++i) sum += DigitValue(digits17[i]) * static_cast<unsigned>(IdWeights[i]);
  return CheckChars[sum % 11];
}

inline unsigned Number(const char* p, int count) {
  unsigned value = 0;
  for (int i = 0; i < count; ++i) value = value * 10 + DigitValue(p[i]);
  return value;
}

// Why a birth date YYYYMMDD is refused, or kAccepted. Years 1900..2100; every
// year divisible by 4 is a leap year (no century rule); nothing is compared
// with today.
enum class DateRule { kAccepted, kYear, kMonth, kDay, kDay31, kFebruary30, kFebruary29 };

inline DateRule BirthDateRule(const char* yyyymmdd) {
  const unsigned year = Number(yyyymmdd, 4);
  const unsigned month = Number(yyyymmdd + 4, 2);
  const unsigned day = Number(yyyymmdd + 6, 2);
  if (year < 1900 || year > 2100) return DateRule::kYear;
  if (month < 1 || month > 12) return DateRule::kMonth;
  if (day < 1 || day > 31) return DateRule::kDay;
  const bool shortMonth = month == 2 || month == 4 || month == 6 || month == 9 || month == 11;
  if (day == 31 && shortMonth) return DateRule::kDay31;
  if (month == 2 && day == 30) return DateRule::kFebruary30;
  if (month == 2 && day == 29 && year % 4 != 0) return DateRule::kFebruary29;
  return DateRule::kAccepted;
}

inline bool BirthDateAccepted(const char* yyyymmdd) {
  return BirthDateRule(yyyymmdd) == DateRule::kAccepted;
}

// The 18-character form of 15 characters whose first 14 are digits; throws
// ConversionError when the 15th is not a digit.
inline void Upgrade15Digits(const char* text, char out[18]) {
  if (DigitValue(text[14]) > 9) throw ConversionError(text[14]);
  for (int i = 0; i < 6; ++i) out[i] = text[i];
  out[6] = '1';
  out[7] = '9';
  for (int i = 6; i < 15; ++i) out[i + 2] = text[i];
  out[17] = CheckCharOf(out);
}

}  // namespace detail

// IsDigitShape on a view: exactly `length` bytes, all but the last ASCII digits.
inline bool IsDigitShapeView(std::string_view text, int length) {
  if (length < 0 || text.size() != static_cast<std::size_t>(length)) return false;
  return length == 0 || detail::AllDigits(text.data(), text.size() - 1);
}

// Writes the 18-character form of a 15-character number into `out` and gives
// true; gives false (the "9" result) for a wrong shape. Throws ConversionError
// when the 15th character is not a digit.
inline bool Upgrade15To18Into(std::string_view text, char out[18]) {
  if (!IsDigitShapeView(text, 15)) return false;
  detail::Upgrade15Digits(text.data(), out);
  return true;
}

// CheckIdNumber as one character: '1' valid, '0' wrong date or check
// character, '9' wrong shape.
inline char CheckIdNumberCode(std::string_view text) {
  if (!IsDigitShapeView(text, 18)) return '9';
  const bool valid =
      detail::BirthDateAccepted(text.data() + 6) && text[17] == detail::CheckCharOf(text.data());
  return valid ? '1' : '0';
}

// Kadrimo's run on one entry with each test made once. An entry that passes
// the shape test for 15 or 18 gets its 18-character form in `out` (upgraded as
// Upgrade15To18 does, ConversionError included) and gives '1' when `judge` is
// set and CheckIdNumber of that form gives "1", '0' otherwise; any other entry
// gives '9'. An upgraded number's check character is right by construction, so
// only its birth date is judged.
inline char Form18AndCheck(std::string_view entry, char out[18], bool judge) {
  if (entry.size() == 15 && detail::AllDigits(entry.data(), 14)) {
    detail::Upgrade15Digits(entry.data(), out);
    return judge && detail::BirthDateAccepted(out + 6) ? '1' : '0';
  }
  if (entry.size() == 18 && detail::AllDigits(entry.data(), 17)) {
    std::memcpy(out, entry.data(), 18);
    const bool valid =
        judge && detail::BirthDateAccepted(out + 6) && out[17] == detail::CheckCharOf(out);
    return valid ? '1' : '0';
  }
  return '9';
}

}  // namespace brisalo
