/*
 * Checks HasDigitShape against IsDigitShape, first on a table that also fixes the expected answer,
 * then on all 256 values of one byte.
 */
#include "rules/digitshape.h"

#include <gtest/gtest.h>

#include <string>

#include "rules/idrules.h"

namespace brisalo {
namespace {

// The phone tool's shape test and the ID rules' own agree byte for byte.
TEST(HasDigitShape, AgreesWithTheIdRules) {
  // The last byte may be anything: "1380013800a" passes at 11, "1380013a000" does not. A length
  // other than the text's size, such as -1, gives false.
  const struct {
    std::string text;
    int length;
    bool expected;
  } cases[] = {
      {"13800138000", 11, true},
      {"1380013800a", 11, true},
      {"1380013800a", 12, false},
      {"138001380000", 12, true},
      {"1380013a000", 11, false},
      {"", 0, true},
      {"1", 1, true},
      {"12", 1, false},
      {"12345", -1, false},
      {"11010519491231002X", 18, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HasDigitShape(c.text, c.length), c.expected) << '"' << c.text << "\" " << c.length;
    EXPECT_EQ(HasDigitShape(c.text, c.length), IsDigitShape(c.text, c.length)) << c.text;
  }
  for (int byte = 0; byte < 256; ++byte) {
    // The varied byte is the fifth of six, the last one examined; the count constructor keeps byte
    // 0 in the text.
    const std::string text = "1234" + std::string(1, static_cast<char>(byte)) + "6";
    EXPECT_EQ(HasDigitShape(text, 6), IsDigitShape(text, 6)) << byte;
  }
}

}  // namespace
}  // namespace brisalo
