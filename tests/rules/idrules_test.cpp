#include <gtest/gtest.h>

#include <string>

#include "rules/idcore.h"
#include "rules/idrules.h"

namespace brisalo {
namespace {

struct ShapeCase {
  std::string text;
  int length;
  bool expected;
};

TEST(IsDigitShape, ChecksLengthAndAllButTheLastByte) {
  const std::string digits17 = "11010119800101001";
  const ShapeCase cases[] = {
      {digits17 + "0", 18, true},
      {digits17 + "X", 18, true},
      {digits17 + "x", 18, true},
      {digits17 + " ", 18, true},
      {digits17, 18, false},                                // 17 bytes
      {digits17 + "01", 18, false},                         // 19 bytes
      {"a1010119800101001" + std::string("0"), 18, false},  // position 1
      {"11010119a00101001" + std::string("0"), 18, false},  // position 9
      {"1101011980010100a" + std::string("0"), 18, false},  // position 17
      {"1101011980010+010", 18, false},
      {"", 18, false},
      {"1380013800a", 11, true},
      {"01012345678Z", 12, true},
      {"0101234567a8", 12, false},
      {"13800138000", 12, false},
      // A Chinese or full-width character is two non-digit bytes.
      {"1101011980010100\xd6\xd0", 18, false},
      {"1101011980010\xa3\xb1"
       "001",
       18, false},
      {"11010180010100\xa3", 15, true},  // a lone byte at the unexamined end
  };
  for (const ShapeCase& c : cases) {
    EXPECT_EQ(IsDigitShape(c.text, c.length), c.expected) << '"' << c.text << "\" " << c.length;
  }
}

// Every byte value at every examined position, for lengths on both sides of
// the eight-byte steps the test works in.
TEST(IsDigitShape, OnlyAsciiDigitsCountAsDigits) {
  for (const int length : {2, 8, 9, 11, 12, 15, 17, 18}) {
    for (int position = 0; position < length - 1; ++position) {
      for (int byte = 0; byte < 256; ++byte) {
        std::string text(static_cast<std::size_t>(length), '5');
        text[static_cast<std::size_t>(position)] = static_cast<char>(byte);
        ASSERT_EQ(IsDigitShape(text, length), byte >= '0' && byte <= '9')
            << "length " << length << " position " << position << " byte " << byte;
      }
    }
  }
}

TEST(IsDigitShape, LeavesTheArgumentUnchanged) {
  const std::string text = "11010119800101001x";
  std::string copy = text;
  IsDigitShape(copy, 18);
  Upgrade15To18("110101800101001");
  CheckIdNumber(copy);
  EXPECT_EQ(copy, text);
}

TEST(Upgrade15To18, InsertsCenturyAndAppendsTheCheckCharacter) {
  const std::pair<std::string, std::string> cases[] = {
      {"110101800101001", "110101198001010010"},
      {"320102900307002", "320102199003070025"},
      {"110101800101007", "11010119800101007x"},  // remainder 2: lower-case x
      // The date is not looked at: impossible dates are carried over.
      {"110101801301001", "110101198013010018"},
      {"110101800001001", "110101198000010019"},
      {"110101800100001", "110101198001000015"},
  };
  for (const auto& [old, upgraded] : cases) {
    EXPECT_EQ(Upgrade15To18(old), upgraded) << old;
  }
}

TEST(Upgrade15To18, UpgradedNumbersAreValidExactlyWhenTheirDateIs) {
  EXPECT_EQ(CheckIdNumber(Upgrade15To18("110101800101001")), "1");
  EXPECT_EQ(CheckIdNumber(Upgrade15To18("110101800101007")), "1");
  EXPECT_EQ(CheckIdNumber(Upgrade15To18("110101000229001")), "1");  // 1900 is a leap year here
  EXPECT_EQ(CheckIdNumber(Upgrade15To18("110101801301001")), "0");  // month 13
  EXPECT_EQ(CheckIdNumber(Upgrade15To18("110101800001001")), "0");  // month 00
  EXPECT_EQ(CheckIdNumber(Upgrade15To18("110101800100001")), "0");  // day 00
}

TEST(Upgrade15To18, WrongShapeGivesNine) {
  for (const std::string text : {"", "11010180010100", "1101018001010011", "11010180010100a0",
                                 "a10101800101001", "1101018001010a1", "110101800101001001"}) {
    EXPECT_EQ(Upgrade15To18(text), "9") << text;
  }
}

TEST(Upgrade15To18, NonDigitFifteenthCharacterRaisesConversionError) {
  for (const char last : {'x', 'X', ' ', '+', '-', '\xd6'}) {
    const std::string text = std::string("11010180010100") + last;
    try {
      Upgrade15To18(text);
      ADD_FAILURE() << "no error for " << text;
    } catch (const ConversionError& error) {
      EXPECT_EQ(std::string(error.what()),
                "'" + std::string(1, last) + "' is not a valid integer value");
    }
  }
}

TEST(Upgrade15To18Into, MatchesTheStringForm) {
  char out[18] = {};
  EXPECT_FALSE(Upgrade15To18Into("11010180010100", out));
  ASSERT_TRUE(Upgrade15To18Into("110101800101007", out));
  EXPECT_EQ(std::string(out, 18), "11010119800101007x");
  EXPECT_THROW(Upgrade15To18Into("11010180010100x", out), ConversionError);
  EXPECT_EQ(CheckIdNumberCode("11010119800101007x"), '1');
  EXPECT_EQ(CheckIdNumberCode("11010119800101007X"), '1');
  EXPECT_EQ(CheckIdNumberCode("11010119800101007"), '9');
  EXPECT_TRUE(IsDigitShapeView("1380013800a", 11));
  EXPECT_FALSE(IsDigitShapeView("1380013800a", 12));
}

TEST(Form18AndJudge, AgreesWithTheShapeTestUpgradeAndCheck) {
  for (const std::string entry :
       {"110101800101007", "110101801301001", "110101000229001", "11010180010100",
        "a10101800101001", "11010119800101007x", "11010119800101007X", "110101198001010071",
        "110101199013010010", "11010119800101007", "1101011980010100 x", "11010119800101007xx",
        ""}) {
    char out[18] = {};
    const bool shaped = IsDigitShape(entry, 15) || IsDigitShape(entry, 18);
    const std::string form = entry.size() == 15 ? Upgrade15To18(entry) : entry;
    EXPECT_EQ(Form18AndJudge(entry, out).Code(), shaped ? CheckIdNumber(form)[0] : '9') << entry;
    if (shaped) {
      EXPECT_EQ(std::string(out, 18), form) << entry;
    }
  }
}

// The verdict names what decided it: the refused date's rule, the expected and
// found check characters, or where the shape broke.
TEST(Form18AndJudge, VerdictCarriesItsReason) {
  using Kind = Verdict::Kind;
  struct Case {
    const char* entry;
    Kind kind;
    DateRule date;
    char expected, found;
    int position;
  };
  const Case cases[] = {
      {"11010519491231002X", Kind::kValid, DateRule::kAccepted, 'x', 'X', 0},
      {"11010519491231002x", Kind::kValid, DateRule::kAccepted, 'x', 'x', 0},
      {"110105491231002", Kind::kValid, DateRule::kAccepted, 'x', 'x', 0},
      {"110101198001010071", Kind::kInvalid, DateRule::kAccepted, 'x', '1', 0},
      {"110101199002300014", Kind::kInvalid, DateRule::kFebruary30, '4', '4', 0},
      {"110105491331003", Kind::kInvalid, DateRule::kMonth, 'x', 'x', 0},
      // A 15th character that is no digit: a wrong shape, not a conversion error.
      {"11010580010101x", Kind::kWrongShape, DateRule::kAccepted, 0, 0, 15},
      {"110105800101 01", Kind::kWrongShape, DateRule::kAccepted, 0, 0, 13},
      {"a10105491231002", Kind::kWrongShape, DateRule::kAccepted, 0, 0, 1},
      {"1101051949123100a1", Kind::kWrongShape, DateRule::kAccepted, 0, 0, 17},
      {"1101051949123100", Kind::kWrongShape, DateRule::kAccepted, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    char out[18];
    const Verdict verdict = Form18AndJudge(c.entry, out);
    EXPECT_EQ(verdict.kind, c.kind);
    EXPECT_EQ(verdict.date, c.date);
    EXPECT_EQ(verdict.expected, c.expected);
    EXPECT_EQ(verdict.found, c.found);
    EXPECT_EQ(verdict.position, c.position);
    if (std::string_view(c.entry).size() == 18) {
      EXPECT_EQ(JudgeIdNumber(c.entry).Code(), verdict.Code());
      EXPECT_EQ(CheckIdNumber(c.entry), std::string(1, verdict.Code()));
    }
  }
  // A direct caller of the upgrade still gets the conversion error.
  EXPECT_THROW(Upgrade15To18("11010580010101x"), ConversionError);
}

TEST(CheckIdNumber, DateAndCheckCharacterRules) {
  const std::pair<std::string, std::string> cases[] = {
      {"110101198001010010", "1"},
      {"320102199003070025", "1"},
      {"110101198001010011", "0"},  // wrong check character, valid date
      // Remainder 2: x, as printed on cards also X.
      {"11010119800103002x", "1"},
      {"11010119800103002X", "1"},
      {"11010119800103002", "9"},
      {"110101198001030020", "0"},
      {"11010119800103001X", "0"},  // X where 0 is expected
      {"11010119800132002X", "0"},  // refused date
      {"110101198001320027", "0"},  // right check character, refused date
      // 29 February: every year divisible by 4, centuries included.
      {"110101190002290011", "1"},
      {"110101190402290010", "1"},
      {"110101200002290018", "1"},
      {"110101210002290017", "1"},
      {"110101190102290019", "0"},
      {"11010119800230001x", "0"},  // 30 February never
      // The 31st only in long months.
      {"110101198002310015", "0"},
      {"110101198004310019", "0"},
      {"110101198006310012", "0"},
      {"110101198009310018", "0"},
      {"110101198011310017", "0"},
      {"110101198007310014", "1"},
      {"110101198001320019", "0"},  // day 32
      // Years 1900..2100 inclusive.
      {"11010118991231001x", "0"},
      {"110101189901010011", "0"},
      {"110101190001010014", "1"},
      {"110101210012310018", "1"},
      {"110101210101010017", "0"},
      // Month and day ranges, with a right check character.
      {"110101198013010018", "0"},
      {"110101198000010019", "0"},
      {"110101198001000015", "0"},
      // Shape passes, last byte is no check character.
      {"11010119800101001 ", "0"},
      {"11010119800101001a", "0"},
      // Wrong shape.
      {"11010119800101001", "9"},
      {"1101011980010100100", "9"},
      {"11010119800101a010", "9"},
      {"", "9"},
      {"1101011980010100\xd6\xd0", "9"},
  };
  for (const auto& [number, code] : cases) {
    EXPECT_EQ(CheckIdNumber(number), code) << number;
  }
}

}  // namespace
}  // namespace brisalo
