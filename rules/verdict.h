// What the identity-card rules decide about an entry.
#pragma once

#include <cstdint>

namespace brisalo {

// Why a birth date YYYYMMDD is refused, or kAccepted.
enum class DateRule : std::uint8_t {
  kAccepted,
  kYear,
  kMonth,
  kDay,
  kDay31,
  kFebruary30,
  kFebruary29
};

// What the rules found about one entry, worked out once: valid; invalid for a
// refused birth date, a wrong check character or both; or not a number at all.
// The result codes, the cells, the counts and the tool tips are all read from it.
struct Verdict {
  enum class Kind : std::uint8_t { kValid, kInvalid, kWrongShape };

  Kind kind = Kind::kWrongShape;
  // kValid, kInvalid: the rule that refused the birth date, kAccepted if none.
  DateRule date = DateRule::kAccepted;
  // kValid, kInvalid: the check character that the first 17 digits call for
  // (a lower-case x for remainder 2), and character 18 as it stands.
  char expected = 0;
  char found = 0;
  // kWrongShape: the 1-based byte position of the first byte that is not a
  // digit where one is needed; 0 when the length is neither 15 nor 18.
  std::uint8_t position = 0;

  bool Valid() const { return kind == Kind::kValid; }
  bool WrongShape() const { return kind == Kind::kWrongShape; }
  bool DateRefused() const { return date != DateRule::kAccepted; }
  // A check character matches when it is the expected one, or upper-case X
  // where x is expected (cards print it so).
  static bool CheckMatches(char expected, char found) {
    // Without a branch: check characters come in no order.
    return (found == expected) | ((expected == 'x') & (found == 'X'));
  }
  bool CheckWrong() const { return kind != Kind::kWrongShape && !CheckMatches(expected, found); }
  // The result code of CheckIdNumber: '1', '0' or '9'.
  char Code() const { return kind == Kind::kValid ? '1' : kind == Kind::kInvalid ? '0' : '9'; }
};

}  // namespace brisalo
