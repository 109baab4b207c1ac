#include "phonetool/numberclean.h"

#include <gtest/gtest.h>

#include <string>

namespace brisalo {
namespace {

struct CleanCase {
  const char* pasted;  // code page 936
  const char* cleaned;
};

TEST(NumberCleanTest, PastedNumbersLoseSeparatorsAndTheCountryCodeBeforeAMobile) {
  const CleanCase cases[] = {
      {"+86 138-1234-5678", "13812345678"},
      {"0086 13812345678", "13812345678"},
      {"8613812345678", "13812345678"},
      {"+86 (138) 1234.5678", "13812345678"},
      {"138 1234 5678", "13812345678"},
      {"(010) 6552-9988", "01065529988"},
      {"[0755]8888.9999\t", "075588889999"},
      {"\xA3\xA8"
       "010\xA3\xA9"
       "6552\xA3\xAD"
       "9988",
       "01065529988"},  // full-width
      {"\xA1\xBE"
       "13812345678\xA1\xBF",
       "13812345678"},
      // Full-width digits and plus sign.
      {"\xA3\xAB\xA3\xB8\xA3\xB6 \xA3\xB1\xA3\xB3\xA3\xB8"
       "12345678",
       "13812345678"},
      {"\xA1\xA1"
       "138\xA1\xA1"
       "1234\xA1\xA1"
       "5678",
       "13812345678"},
      // Before a fixed-line number, +86 and 0086 become the area code's leading 0.
      {"+86 10 6552 9988", "01065529988"},
      {"0086 10 5101 3800", "01051013800"},
      {"+86 755 8888 9999", "075588889999"},
      {"+86 (0755) 8888-9999", "075588889999"},
      {"0086-21-6552-9988", "02165529988"},
      // Full-width digits are digits.
      {"\xA3\xA8\xA3\xB0\xA3\xB7\xA3\xB5\xA3\xB5\xA3\xA9"
       "8888\xA3\xB9\xA3\xB9\xA3\xB9\xA3\xB9",
       "075588889999"},
      // A bare 86, too few or too many digits, or another 1 than Beijing's 10, stays.
      {"86 10 6552 9988", "861065529988"},
      {"86 1381234567", "861381234567"},
      {"+86 138123456", "+86138123456"},
      {"+86 755 8888 99999", "+86755888899999"},
      {"+86 1238123456", "+861238123456"},
      // A number that begins with 86 and is itself 11 digits keeps them.
      {"86123456789", "86123456789"},
      // Nothing else is touched: letters, other signs, Chinese characters.
      {"0105101380a", "0105101380a"},
      {"tel:138/1234", "tel:138/1234"},
      // A double-byte character whose second byte is "[" or "]" stays whole.
      {"\x81[\x81]138", "\x81[\x81]138"},
      {"\xD4\xDA\xB4\xCB\xCA\xE4\xC8\xEB\xBA\xC5\xC2\xEB",
       "\xD4\xDA\xB4\xCB\xCA\xE4\xC8\xEB\xBA\xC5\xC2\xEB"},
      {"", ""},
      {" - . ", ""},
      {"+86", "+86"},
  };
  std::string reused = "left over from the last cell";
  for (const CleanCase& c : cases) {
    EXPECT_EQ(CleanPastedNumber(c.pasted), c.cleaned) << c.pasted;
    CleanPastedNumber(c.pasted, reused);
    EXPECT_EQ(reused, c.cleaned) << c.pasted;
    // The quick test never passes a text that cleaning changes.
    if (IsCleanNumber(c.pasted)) {
      EXPECT_EQ(std::string(c.pasted), c.cleaned);
    }
  }
}

TEST(NumberCleanTest, PlainDigitsWithoutACountryCodeAreCleanAsTheyAre) {
  for (const char* clean : {"13812345678", "01065529988", "123", ""})
    EXPECT_TRUE(IsCleanNumber(clean)) << clean;
  for (const char* other : {"8613812345678", "86123456789", "00861065529988", "138 1234 5678",
                            "0105101380a", "\xA3\xB1\xA3\xB3\xA3\xB8"})
    EXPECT_FALSE(IsCleanNumber(other)) << other;
}

}  // namespace
}  // namespace brisalo
