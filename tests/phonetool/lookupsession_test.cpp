/*
 * Pins the helpers around a lookup and the state a LookupSession carries from one Run to the next.
 * The session tests use an in-memory index of one or two rows, so the pass at which a number
 * matches can be counted by hand. Every successful Run replaces the precision label and the found
 * flag, while a refused number leaves both as they were.
 */
#include "phonetool/lookupsession.h"

#include "support/cp936.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace brisalo {
namespace {

using testing::Cp936;

TEST(PrecisionLabel, NamesEachPrecision) {
  const struct {
    int n;
    const char* label;
  } cases[] = {{6, "当前搜索精度：低"},   {7, "当前搜索精度：中低"}, {8, "当前搜索精度：中"},
               {9, "当前搜索精度：中高"}, {10, "当前搜索精度：高"},  {11, "当前搜索精度：高"},
               {12, "当前搜索精度：高"}};
  for (const auto& c : cases) EXPECT_EQ(PrecisionLabel(c.n), Cp936(c.label)) << c.n;
}

TEST(IsLookupNumber, TakesElevenOrTwelveCharactersWithTheLastUntested) {
  EXPECT_TRUE(IsLookupNumber("01051013800"));
  EXPECT_TRUE(IsLookupNumber("010510138001"));
  EXPECT_TRUE(IsLookupNumber("0105101380a"));
  EXPECT_FALSE(IsLookupNumber("0105101380"));
  EXPECT_FALSE(IsLookupNumber("010510138a0"));
  EXPECT_FALSE(IsLookupNumber("0105101380012"));
  // Twelve bytes, but not digits.
  EXPECT_FALSE(IsLookupNumber(Cp936("在此输入号码")));
}

// A missing final line break is added but a present one isn't doubled: "typed" and "typed\n" give
// the same file. An empty pane stays an empty file.
TEST(ResultsFileBytes, EndsEveryLineWithCrLf) {
  const struct {
    const char* pane;
    const char* file;
  } cases[] = {
      {"", ""},
      {"\n", "\r\n"},
      {"typed", "typed\r\n"},
      {"typed\n", "typed\r\n"},
      {"\nnumber\nplace\n", "\r\nnumber\r\nplace\r\n"},
      {"a\n\n\nb", "a\r\n\r\n\r\nb\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(ResultsFileBytes(c.pane), c.file) << c.pane;
}

class LookupSessionTest : public ::testing::Test {
 protected:
  // The two keys share six bytes, "010510", and part at the seventh, so a pass at 6 finds both
  // rows and any longer pass at most one.
  LookupSessionTest()
      : session_(std::make_unique<PhoneIndex>(std::vector<std::string>{
            Cp936("01051013800,北京铁路通信"), Cp936("01051020000,北京昌平南口")})) {}

  LookupSession session_;
};

TEST_F(LookupSessionTest, KeepsTheLastPassLabelAndTheFoundFlag) {
  EXPECT_EQ(session_.Precision(), Cp936("当前搜索精度：低"));
  EXPECT_EQ(session_.FoundFlag(), 0);

  EXPECT_EQ(
      session_.Run("01051013800", true),
      (std::vector<std::string>{"", Cp936("您所查的号码是：01051013800"), Cp936("北京铁路通信")}));
  EXPECT_EQ(session_.Precision(), Cp936("当前搜索精度：高"));
  EXPECT_EQ(session_.FoundFlag(), 1);

  // Found at 7 after passes from 12 down.
  EXPECT_EQ(session_.Run("010510199999", true).back(), Cp936("北京铁路通信"));
  EXPECT_EQ(session_.Precision(), Cp936("当前搜索精度：中低"));

  // The flag starts at 0 with each lookup.
  EXPECT_EQ(session_.Run("99999999999", true).back(), Cp936("没有找到99999999999的记录。"));
  EXPECT_EQ(session_.Precision(), Cp936("当前搜索精度：低"));
  EXPECT_EQ(session_.FoundFlag(), 0);

  // Without automatic precision: one pass at 6 finds both rows.
  EXPECT_EQ(session_.Run("01051013800", false).size(), 4u);
  EXPECT_EQ(session_.Precision(), Cp936("当前搜索精度：低"));
  EXPECT_EQ(session_.FoundFlag(), 1);
}

TEST(LookupSession, TheFoundFlagComesFromTheSearchNotFromTheLastLine) {
  // A place text that reads like the not-found line is still a place.
  const std::string lookalike = Cp936("没有找到01099999999的记录。");
  LookupSession session(
      std::make_unique<PhoneIndex>(std::vector<std::string>{"01099999999," + lookalike}));
  EXPECT_EQ(session.Run("01099999999", true).back(), lookalike);
  EXPECT_EQ(session.FoundFlag(), 1);
  EXPECT_EQ(session.Run("01099999998", false).back(), lookalike);
  EXPECT_EQ(session.FoundFlag(), 1);
}

TEST_F(LookupSessionTest, RefusesWhatItCannotLookUp) {
  // A successful run comes first so that label and flag differ from their starting values; a
  // refusal that reset them would show below.
  session_.Run("01051013800", true);
  EXPECT_THROW(session_.Run("0105101380", true), std::invalid_argument);
  EXPECT_EQ(session_.Precision(), Cp936("当前搜索精度：高"));
  EXPECT_EQ(session_.FoundFlag(), 1);

  // The number is one Run accepted above, so the exception here comes from the released rows, not
  // from the number's shape.
  session_.ReleaseRows();
  EXPECT_EQ(session_.Rows(), nullptr);
  EXPECT_THROW(session_.Run("01051013800", true), std::logic_error);
}

}  // namespace
}  // namespace brisalo
