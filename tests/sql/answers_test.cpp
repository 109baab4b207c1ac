// What both SQL extensions answer, checked without an engine: the UTF-8 cells,
// the birth dates the calendar has, and JSON that any reader takes.
#include "sql/answers.h"

#include <gtest/gtest.h>

namespace brisalo::sql {
namespace {

TEST(SqlAnswers, IdCellsInUtf8) {
  const IdAnswer valid = AnswerId("11010519491231002X", false);
  EXPECT_EQ(valid.region, "北京市市辖区朝阳区");
  EXPECT_EQ(valid.sex, "女");
  EXPECT_EQ(valid.Number18(), "11010519491231002X");
  ASSERT_TRUE(valid.valid.has_value());
  EXPECT_TRUE(*valid.valid);
  EXPECT_TRUE(valid.reason.empty());
  EXPECT_EQ(IdJson(valid), R"({"region":"北京市市辖区朝阳区","birth":"1949-12-31","sex":"女",)"
                           R"("id18":"11010519491231002X","valid":true,"reason":null})");

  // A value is read as a table's cell: blanks around it go, full-width digits are digits.
  const IdAnswer cell = AnswerId("\xC2\xA0 １１０１０５１９４９１２３１００２Ｘ　", false);
  EXPECT_EQ(cell.Number18(), "11010519491231002X");
  ASSERT_TRUE(cell.valid.has_value());
  EXPECT_TRUE(*cell.valid);

  const IdAnswer none = AnswerId("身份证 110105", false);
  EXPECT_EQ(none.region, "N/A");
  EXPECT_EQ(none.Number18(), "N/A");
  EXPECT_FALSE(none.valid.has_value());
  EXPECT_FALSE(none.birth.has_value());
  EXPECT_FALSE(none.reason.empty());
}

TEST(SqlAnswers, BirthDatesTheCalendarHas) {
  struct Case {
    const char* entry;
    bool dated;
  } cases[] = {
      {"110105200002290012", true},   // 2000 is a leap year
      {"110105190002290018", false},  // the rules take 1900 as one, the calendar does not
      {"110105199902300019", false},  // refused by the rules
      {"110105000229001", false},     // 15 digits: 1900 too
      {"110105960229001", true},
  };
  for (const Case& c : cases) {
    const std::optional<Date> date = BirthDateOf(EntryCells(c.entry, false));
    EXPECT_EQ(date.has_value(), c.dated) << c.entry;
  }
  EXPECT_EQ(IsoDate({2000, 2, 29}), "2000-02-29");
}

TEST(SqlAnswers, PhoneCellsAndEscapedJson) {
  const PhoneAnswer mobile = AnswerPhone("+86 138-1234-5678");
  EXPECT_EQ(mobile.number, "13812345678");
  EXPECT_FALSE(mobile.place.empty());
  // The cleaned number keeps bytes it does not know; JSON escapes them.
  const std::string json = PhoneJson(AnswerPhone("a\"b\\c\x01"));
  EXPECT_NE(json.find(R"("number":"a\"b\\c\u0001")"), std::string::npos) << json;
}

}  // namespace
}  // namespace brisalo::sql
