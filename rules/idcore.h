// Allocation-free forms of the ID-number rules, for callers that process many
// entries; the std::string functions of idrules.h wrap these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "rules/idrules.h"
#include "rules/verdict.h"

namespace brisalo {

// GB 11643-1999 weights for positions 1 to 17 (2^(18-i) mod 11); they add up to
// 100, so a weighted digit sum stays within 0..900.
inline constexpr int IdWeights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
// Check character for a weighted-sum remainder r is CheckChars[r]; the
// lower-case x is produced, and an upper-case X is accepted in its place.
inline constexpr char CheckChars[] = "10x98765432";

namespace detail {

inline unsigned DigitValue(char c) { return static_cast<unsigned char>(c) - unsigned{'0'}; }

inline std::uint64_t LoadWord(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// Non-zero unless all eight bytes of a word read from memory are ASCII digits:
// each byte needs the high nibble 3 and a low nibble that stays below 16 when
// 6 is added. The bits set are the high nibbles of the bytes that fail.
inline std::uint64_t NonDigitBitsOf(std::uint64_t word) {
  constexpr std::uint64_t kHigh = 0xF0F0F0F0F0F0F0F0u;
  constexpr std::uint64_t kLow = 0x0F0F0F0F0F0F0F0Fu;
  return ((word & kHigh) ^ 0x3030303030303030u) | (((word & kLow) + 0x0606060606060606u) & kHigh);
}

inline std::uint64_t NonDigitBits(const char* p) { return NonDigitBitsOf(LoadWord(p)); }

// The two-digit numbers of eight ASCII digits read from memory into a word:
// byte 2i of the result holds 10 * digit 2i + digit 2i + 1 (bytes that are no
// digits give some value below 256).
inline std::uint64_t DigitPairsOf(std::uint64_t word) {
  const std::uint64_t digits = word & 0x0F0F0F0F0F0F0F0Fu;
  return (digits * 10 + (digits >> 8)) & 0x00FF00FF00FF00FFu;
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

#if defined(__SSE2__)
// The sum of 16 ASCII digits, each times its weight, weighted in pairs by
// pmaddwd: a run checks millions of numbers, and this is most of the work on each.
inline unsigned WeightedSum16(__m128i ascii, __m128i lowWeights, __m128i highWeights) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i digits = _mm_sub_epi8(ascii, _mm_set1_epi8('0'));
  __m128i sums = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(digits, zero), lowWeights),
                               _mm_madd_epi16(_mm_unpackhi_epi8(digits, zero), highWeights));
  sums = _mm_add_epi32(sums, _mm_shuffle_epi32(sums, 0x4E));
  sums = _mm_add_epi32(sums, _mm_shuffle_epi32(sums, 0xB1));
  return static_cast<unsigned>(_mm_cvtsi128_si32(sums));
}
#endif

// Expected check character of 17 digits.
inline char CheckCharOf(const char* digits17) {
#if defined(__SSE2__)
  __m128i first16;
  std::memcpy(&first16, digits17, sizeof first16);
  const unsigned sum = WeightedSum16(first16, _mm_setr_epi16(7, 9, 10, 5, 8, 4, 2, 1),
                                     _mm_setr_epi16(6, 3, 7, 9, 10, 5, 8, 4)) +
                       DigitValue(digits17[16]) * static_cast<unsigned>(IdWeights[16]);
#else
  unsigned sum = 0;
  for (int i = 0; i < 17; ++i) sum += DigitValue(digits17[i]) * static_cast<unsigned>(IdWeights[i]);
#endif
  return CheckChars[sum % 11];
}

// Whether an 18-character number's first 16 characters, given as two words
// read from memory, and its 17th are all digits; if so, their weighted-sum
// remainder goes to `remainder`.
inline bool RemainderOfWords(std::uint64_t first8, std::uint64_t next8, char seventeenth,
                             unsigned& remainder) {
  const unsigned last = DigitValue(seventeenth);
#if defined(__SSE2__)
  const __m128i first16 =
      _mm_set_epi64x(static_cast<long long>(next8), static_cast<long long>(first8));
  const __m128i digits = _mm_sub_epi8(first16, _mm_set1_epi8('0'));
  // A digit's value is at most 9; every other byte's is more, unsigned.
  const __m128i nine = _mm_set1_epi8(9);
  if ((_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(digits, nine), nine)) != 0xFFFF) | (last > 9))
    return false;
  const unsigned sum = WeightedSum16(first16, _mm_setr_epi16(7, 9, 10, 5, 8, 4, 2, 1),
                                     _mm_setr_epi16(6, 3, 7, 9, 10, 5, 8, 4)) +
                       last * static_cast<unsigned>(IdWeights[16]);
#else
  if ((NonDigitBitsOf(first8) | NonDigitBitsOf(next8)) != 0 || last > 9) return false;
  char digits[17];
  std::memcpy(digits, &first8, 8);
  std::memcpy(digits + 8, &next8, 8);
  digits[16] = seventeenth;
  unsigned sum = 0;
  for (int i = 0; i < 17; ++i) sum += DigitValue(digits[i]) * static_cast<unsigned>(IdWeights[i]);
#endif
  remainder = sum % 11;
  return true;
}

// Whether a birth date is accepted, from its numbers: the common answer, found
// quicker than DateRuleOf finds why a date is refused.
inline bool DateAccepted(unsigned year, unsigned month, unsigned day) {
  // The days of each month, February's 29th included; none for month 0 or 13 to 15.
  static constexpr std::uint8_t kDays[16] = {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const unsigned days = kDays[month & 15] - ((month == 2) & (year % 4 != 0));
  return (year - 1900 <= 200) & (month - 1 < 12) & (day - 1 < days);
}

inline unsigned Number(const char* p, int count) {
  unsigned value = 0;
  for (int i = 0; i < count; ++i) value = value * 10 + DigitValue(p[i]);
  return value;
}

// Why a birth date is refused, or kAccepted, from its numbers. Years
// 1900..2100; every year divisible by 4 is a leap year (no century rule);
// nothing is compared with today. Without a branch: the rules are tried in
// reverse, each one that holds replacing the answer, so the first wins.
inline DateRule DateRuleOf(unsigned year, unsigned month, unsigned day) {
  constexpr std::uint64_t kShortMonths = (1u << 2) | (1u << 4) | (1u << 6) | (1u << 9) | (1u << 11);
  // A month of 64 or more wraps here, and is refused below anyway.
  const bool shortMonth = (kShortMonths >> (month & 63)) & 1;
  const bool february = month == 2;
  auto rule = static_cast<unsigned>(DateRule::kAccepted);
  rule = (february & (day == 29) & (year % 4 != 0)) ? static_cast<unsigned>(DateRule::kFebruary29)
                                                    : rule;
  rule = (february & (day == 30)) ? static_cast<unsigned>(DateRule::kFebruary30) : rule;
  rule = (shortMonth & (day == 31)) ? static_cast<unsigned>(DateRule::kDay31) : rule;
  rule = day - 1 > 30 ? static_cast<unsigned>(DateRule::kDay) : rule;
  rule = month - 1 > 11 ? static_cast<unsigned>(DateRule::kMonth) : rule;
  rule = year - 1900 > 200 ? static_cast<unsigned>(DateRule::kYear) : rule;
  return static_cast<DateRule>(rule);
}

// The same for a birth date YYYYMMDD.
[[gnu::always_inline]] inline DateRule BirthDateRule(const char* yyyymmdd) {
  return DateRuleOf(Number(yyyymmdd, 4), Number(yyyymmdd + 4, 2), Number(yyyymmdd + 6, 2));
}

// 1-based position of the first of `count` bytes that is not a digit; 0 if all are.
inline std::uint8_t FirstNonDigit(const char* p, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    if (DigitValue(p[i]) > 9) return static_cast<std::uint8_t>(i + 1);
  return 0;
}

// The verdict on 18 characters whose first 17 are digits.
inline Verdict JudgeDigits(const char* number18) {
  Verdict verdict;
  verdict.date = BirthDateRule(number18 + 6);
  verdict.expected = CheckCharOf(number18);
  verdict.found = number18[17];
  const bool valid =
      verdict.date == DateRule::kAccepted && Verdict::CheckMatches(verdict.expected, verdict.found);
  verdict.kind = valid ? Verdict::Kind::kValid : Verdict::Kind::kInvalid;
  return verdict;
}

// The verdict on an entry that fails the shape tests for 15 and 18.
inline Verdict WrongShapeOf(std::string_view entry) {
  Verdict verdict;
  if (entry.size() == 15 || entry.size() == 18) {
    // A 15-character number is all digits, its last one included: it is upgraded.
    const std::size_t examined = entry.size() == 15 ? 15 : 17;
    verdict.position = FirstNonDigit(entry.data(), examined);
  }
  return verdict;
}

// The check character of the 18-character form of 15 digits, from the 15
// digits themselves: the "19" inserted adds 1 * 2 + 9 * 1 = 11 to the sum,
// nothing to its remainder.
inline char UpgradedCheckCharOf(const char* digits15) {
#if defined(__SSE2__)
  // Digits 0-7 and 7-14 in two loads, the shared digit 7 weighted once.
  std::uint64_t head, tail;
  std::memcpy(&head, digits15, sizeof head);
  std::memcpy(&tail, digits15 + 7, sizeof tail);
  return CheckChars[WeightedSum16(
                        _mm_set_epi64x(static_cast<long long>(tail), static_cast<long long>(head)),
                        _mm_setr_epi16(7, 9, 10, 5, 8, 4, 6, 3),
                        _mm_setr_epi16(0, 7, 9, 10, 5, 8, 4, 2)) %
                    11];
#else
  unsigned sum = 0;
  for (int i = 0; i < 6; ++i) sum += DigitValue(digits15[i]) * static_cast<unsigned>(IdWeights[i]);
  for (int i = 6; i < 15; ++i)
    sum += DigitValue(digits15[i]) * static_cast<unsigned>(IdWeights[i + 2]);
  return CheckChars[sum % 11];
#endif
}

// The 18-character form of 15 digits.
inline void UpgradeDigits(const char* digits15, char out[18]) {
  std::memcpy(out, digits15, 6);
  out[6] = '1';
  out[7] = '9';
  std::memcpy(out + 8, digits15 + 6, 9);
  out[17] = UpgradedCheckCharOf(digits15);
}

// The same for 15 characters whose first 14 are digits; throws ConversionError
// when the 15th is not a digit.
inline void Upgrade15Digits(const char* text, char out[18]) {
  if (DigitValue(text[14]) > 9) throw ConversionError(text[14]);
  UpgradeDigits(text, out);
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

// CheckIdNumber as a verdict: a wrong shape unless 18 bytes whose first 17
// are digits.
inline Verdict JudgeIdNumber(std::string_view text) {
  if (!IsDigitShapeView(text, 18)) {
    Verdict verdict;
    if (text.size() == 18) verdict.position = detail::FirstNonDigit(text.data(), 17);
    return verdict;
  }
  return detail::JudgeDigits(text.data());
}

// CheckIdNumber as one character: '1' valid, '0' wrong date or check
// character, '9' wrong shape.
inline char CheckIdNumberCode(std::string_view text) { return JudgeIdNumber(text).Code(); }

// Kadrimo's run on one entry with each test made once. An entry of 15 digits,
// or of 18 bytes whose first 17 are digits, gets its 18-character form in `out`
// (upgraded as Upgrade15To18 does) and the verdict of CheckIdNumber on that
// form; any other entry is a wrong shape, also one of 15 bytes whose last is
// not a digit, where the upgrade would raise its conversion error. An upgraded
// number's check character is right by construction, so only its birth date
// can refuse it.
inline Verdict Form18AndJudge(std::string_view entry, char out[18]) noexcept {
  if (entry.size() == 15 && detail::AllDigits(entry.data(), 15)) {
    detail::UpgradeDigits(entry.data(), out);
    Verdict verdict;
    verdict.date = detail::BirthDateRule(out + 6);
    verdict.expected = verdict.found = out[17];
    verdict.kind = verdict.DateRefused() ? Verdict::Kind::kInvalid : Verdict::Kind::kValid;
    return verdict;
  }
  if (entry.size() == 18 && detail::AllDigits(entry.data(), 17)) {
    std::memcpy(out, entry.data(), 18);
    return detail::JudgeDigits(out);
  }
  return detail::WrongShapeOf(entry);
}

}  // namespace brisalo
