/*
 * Pins the explanations given for an ID number: why it is refused, which digits its place was read
 * from, and what the tips, the run summary and the clipboard make of that. The first tests call
 * ValidityReason and RegionReason directly; the later ones go through a session that imports
 * lines, runs, and is then queried. Tips and counts come from the results of the last Run, so an
 * EditEntry after it takes that row out of both. Expected texts are written in UTF-8 and pass
 * through Cp936 before they are compared.
 */
#include "idtool/reasons.h"
#include "idtool/listsession.h"

#include "rules/idcore.h"
#include "rules/idrules.h"
#include "support/cp936.h"

#include <gtest/gtest.h>

#include <string>

namespace brisalo {
namespace {

using testing::Cp936;

struct ReasonCase {
  const char* number;
  const char* reason;  // UTF-8
};

// Adjacent literals join into one number: seventeen digits, then the check character. For
// 11010119900101001 the weighted digit sum is 106, 106 mod 11 is 7, and (12 - 7) mod 11 gives the
// expected 5. A number that breaks both rules gets both reasons, the date first, with a line feed
// between.
TEST(ValidityReason, NamesTheRefusedDateRuleAndTheCheckCharacter) {
  const ReasonCase cases[] = {
      {"11010119900101001"
       "5",
       ""},
      {"11010119000229001"
       "1",
       ""},  // every fourth year is a leap year, 1900 included
      {"11010118991231001"
       "x",
       "出生日期 18991231 不成立：年份不在 1900 至 2100 之间。"},
      {"11010119901331001"
       "5",
       "出生日期 19901331 不成立：月份不在 1 至 12 之间。"},
      {"11010119901200001"
       "5",
       "出生日期 19901200 不成立：日不在 1 至 31 之间。"},
      {"11010119900431001"
       "3",
       "出生日期 19900431 不成立：4 月没有 31 日。"},
      {"11010119900230001"
       "4",
       "出生日期 19900230 不成立：2 月没有 30 日。"},
      {"11010119990229001"
       "8",
       "出生日期 19990229 不成立：1999 年不能被 4 整除，2 月没有 29 日。"},
      {"11010119900101001"
       "7",
       "校验码应为 5，实为 7。"},
      {"11010119900101100"
       "X",
       ""},  // an upper-case X where x is expected
      {"11010119900101001"
       "X",
       "校验码应为 5，实为 X。"},
      {"11010119900101001"
       " ",
       "校验码应为 5，实为 空格。"},
      {"11010119900230001"
       "0",
       "出生日期 19900230 不成立：2 月没有 30 日。\n校验码应为 4，实为 0。"},
  };
  for (const ReasonCase& c : cases)
    EXPECT_EQ(ValidityReason(c.number), Cp936(c.reason)) << c.number;
}

TEST(ValidityReason, IsEmptyExactlyWhenTheNumberIsValid) {
  // Every month and day around the edges, in leap, common and out-of-range years.
  for (const int year : {1899, 1900, 1999, 2000, 2004, 2100, 2101}) {
    for (int month = 0; month <= 13; ++month) {
      for (int day = 0; day <= 32; ++day) {
        // 6 + 4 + 2 + 2 + 3 digits make 17, so 18 bytes just leave room for the terminating NUL.
        char digits[18];
        std::snprintf(digits, sizeof digits, "110101%04d%02d%02d001", year, month, day);
        std::string number(digits, 17);
        // With a matching check character on each number, the date alone decides the verdict in
        // all 7 x 14 x 33 = 3234 combinations.
        number += detail::CheckCharOf(digits);
        EXPECT_EQ(ValidityReason(number).empty(), CheckIdNumber(number) == "1") << number;
      }
    }
  }
}

TEST(RegionReason, SaysWhichDigitsThePlaceCameFrom) {
  const ReasonCase cases[] = {
      {"110101199001010015", ""},
      {"110000199001010015", ""},
      {"110199199001010015", "区划代码 110199 不在代码表中，归属地只按前四位 1101 得出。"},
      {"119999199001010015", "区划代码 119999 不在代码表中，归属地只按前两位 11 得出。"},
      {"990101199001010015", "区划代码 990101 不在代码表中，前两位 99 也没有对应的地区。"},
  };
  for (const ReasonCase& c : cases) EXPECT_EQ(RegionReason(c.number), Cp936(c.reason)) << c.number;
}

TEST(IdToolTips, FollowTheCellsOfTheLastRun) {
  EntryListSession tool;
  // Four rows, not six: the first two numbers are split literals without a comma between their
  // parts. The last is a 15-digit number, whose region code 119999 has only its first two digits
  // in the table.
  tool.ImportLines(
      {"11010119900101001"
       "5",
       "11010119900230001"
       "4",
       "abc", "119999900230001"});
  tool.Run(RunOptions{});
  EXPECT_EQ(tool.ValidityTip(0), "");
  EXPECT_EQ(tool.ValidityTip(1), Cp936("出生日期 19900230 不成立：2 月没有 30 日。"));
  EXPECT_EQ(tool.ValidityTip(2), ShapeReason());
  EXPECT_EQ(tool.RegionTip(2), "");
  EXPECT_EQ(tool.RegionTip(3),
            Cp936("地址码未见于 1981 年以来的区划代码表\n") + RegionReason("11999919900230001x"));
  EXPECT_FALSE(tool.RegionTip(3).empty());

  // An edited row has lost its results, and with them its tips.
  tool.EditEntry(0, "abc");
  // The same text in row 2 was explained by ShapeReason, but only because a Run had judged it.
  EXPECT_EQ(tool.ValidityTip(0), "");
  // An empty cell has nothing to explain.
  RunOptions none{false, false, false, false, false};
  tool.Run(none);
  EXPECT_EQ(tool.ValidityTip(1), "");
  EXPECT_EQ(tool.RegionTip(3), "");
}

TEST(IdToolRun, SummaryCountsVerdictsWhateverTheOptions) {
  EntryListSession tool;
  tool.ImportLines(
      {"11010119900101001"
       "5",
       "11010119900230001"
       "4",
       "abc", "", "110105491231002", "11010519491231002X", "11010580010101x"});
  tool.Run(RunOptions{false, false, false, false, false});
  const RunSummary summary = tool.Summary();
  // Seven rows: valid are the first, the 15-digit one and the one ending in X; invalid is 30
  // February; not applicable are "abc", the empty row and the 15-character one ending in x.
  EXPECT_EQ(summary.rows, 7u);
  EXPECT_EQ(summary.valid, 3u);
  EXPECT_EQ(summary.invalid, 1u);
  EXPECT_EQ(summary.notApplicable, 3u);
  tool.EditEntry(0, "abc");  // no longer run: not counted
  EXPECT_EQ(tool.Summary().rows, 6u);
}

TEST(IdToolTips, NameTheCharacterThatIsNoDigit) {
  EntryListSession tool;
  // Positions count characters, not bytes: 北 takes two bytes in CP936, so that row is 18 bytes
  // long, yet 北 is reported as character 13. Rows of 10 or 17 characters fit neither length and
  // get the general ShapeReason.
  tool.ImportLines({"11010580010101x", "1101058001010 1", "11010519491231002X",
                    "110105194912" + Cp936("北") + "002X", "1101051949", "11010519491231002"});
  tool.Run(RunOptions{});
  EXPECT_EQ(tool.ValidityTip(0), Cp936("第 15 位“x”不是数字，未作处理。"));
  EXPECT_EQ(tool.ValidityTip(1), Cp936("第 14 位“空格”不是数字，未作处理。"));
  EXPECT_EQ(tool.ValidityTip(2), "");
  EXPECT_EQ(tool.ValidityTip(3), Cp936("第 13 位“北”不是数字，未作处理。"));
  EXPECT_EQ(tool.ValidityTip(4), ShapeReason());
  EXPECT_EQ(tool.ValidityTip(5), ShapeReason());
}

TEST(IdToolClipboard, CopiesSixCellsPerRowAndPastesLikeAnImport) {
  EntryListSession tool;
  // The lone \r after "abc" ends that line and the following \r\n ends an empty one, hence three
  // rows; the final break adds no fourth.
  EXPECT_EQ(tool.PasteText("320102198001010016\r\nabc\r\r\n"), 3u);
  EXPECT_EQ(tool.HasUnrunRows(), 1);
  EXPECT_EQ(tool.PasteText(""), 0u);
  tool.Run(RunOptions{true, false, true, true, true});
  // Rows come out in the order asked for, not in list order. The switched-off birth date leaves an
  // empty cell between two tabs, while "abc" shows N/A even in that column.
  EXPECT_EQ(tool.CopyText({1, 0}),
            "abc\tN/A\tN/A\tN/A\tN/A\tN/A\n"
            "320102198001010016\t" +
                Cp936("江苏省南京市玄武区") + "\t\t" + Cp936("男") +
                "\t320102198001010016\ttrue\n");
  EXPECT_EQ(tool.CopyText({}), "");
  EXPECT_EQ(tool.Entries().Cell(2, EntryList::kEntry), "");
}

}  // namespace
}  // namespace brisalo
