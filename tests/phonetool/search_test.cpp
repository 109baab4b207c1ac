/*
 * Holds the index search and the plain scan over the rows to the same lines and the same passes. A
 * table of hand-written cases runs through both, over a small set of rows and an enlarged one; a
 * further test compares the two with each other on rows that stress the direct answers for
 * mobiles. PaneResult turns what the index returns into the form the scan gives, so the two can be
 * compared field by field. The last tests cover an empty table and access to single rows.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "phonetool/phoneindex.h"
#include "phonetool/phonescan.h"
#include "support/cp936.h"

namespace brisalo {
namespace {

using testing::Cp936;

// Rows are converted before use because prefixes and the place limit are counted in bytes of code
// page 936, not of UTF-8.
std::vector<std::string> Rows(std::initializer_list<const char*> utf8) {
  std::vector<std::string> rows;
  for (const char* row : utf8) rows.push_back(Cp936(row));
  return rows;
}

// What the pane receives for a number: the opening lines, then the given lines.
std::vector<std::string> Pane(const std::string& number, std::initializer_list<const char*> utf8) {
  std::vector<std::string> lines{"", Cp936("您所查的号码是：") + number};
  for (const char* line : utf8) lines.push_back(Cp936(line));
  return lines;
}

std::vector<std::string> NotFound(const std::string& number) {
  std::vector<std::string> lines{"", Cp936("您所查的号码是：") + number};
  lines.push_back(Cp936("没有找到") + number + Cp936("的记录。"));
  return lines;
}

// Longer than the 100 bytes a place may take in the pane, so the cut shows.
const std::string kLongPlace(120, 'p');

std::vector<std::string> Fixture() {
  std::vector<std::string> rows = Rows({
      "01051013800,北京铁路通信",
      "01051020000,北京昌平南口",
      "01058800000,北京师范大学",
      "01058800000,北京师范大学",
      "0105880000123456,很长的键",
      "0202220****,广州市经济技术开发区",
      "02156107026,上海市宝山区宝扬,双城路",
      "0312-7944028,河北省保定市南2环",
      "0731234",
      "021649350XX,上海市闵行区莘松路上海康城",
  });
  // Added separately because its text is built at run time, while Rows takes literals.
  rows.push_back("07710000000," + kLongPlace);
  return rows;
}

// The same rows with over a hundred more that share exactly six bytes with the
// numbers below, so that lookups go through the index's large groups; the
// expected lines stay the same.
std::vector<std::string> FixtureWithLargeGroups() {
  // Adds 4 × 40 = 160 rows. Their seventh byte is "#", so they can match only in a pass at 6, and
  // the cases with these prefixes are all answered at 7 or more. A new case that reaches 6 with
  // one of them would get the extra rows too.
  std::vector<std::string> rows = Fixture();
  for (const char* six : {"010588", "020222", "021561", "077100"})
    for (int k = 0; k < 40; ++k) rows.push_back(std::string(six) + "#" + std::to_string(k) + ",x");
  return rows;
}

struct Case {
  const char* name;
  std::string number;
  bool autoPrecision;
  std::vector<std::string> lines;
  // The prefix lengths tried, in order; after a hit the last one is the length that matched.
  std::vector<int> passes;
};

// With automatic precision the passes count down from the number's length to 6 and stop at the
// first length at which a row shares that many leading bytes. 0216493501X agrees with 021649350XX
// in nine bytes, so 11 and 10 fail and 9 answers. A number of five characters gets no pass at all.
// Without automatic precision there is a single pass at 6, whatever the length.
std::vector<Case> Cases() {
  return {
      {"full length match", "01051013800", true, Pane("01051013800", {"北京铁路通信"}), {11}},
      {"fixed precision reports every row sharing six",
       "01051013800",
       false,
       Pane("01051013800", {"北京铁路通信", "北京昌平南口"}),
       {6}},
      {"last character untested",
       "0105101380a",
       true,
       Pane("0105101380a", {"北京铁路通信"}),
       {11, 10}},
      {"twelfth byte of the row is its comma",
       "010510138001",
       true,
       Pane("010510138001", {"北京铁路通信"}),
       {12, 11}},
      {"comma as last character matches the row's comma",
       "01051013800,",
       true,
       Pane("01051013800,", {"北京铁路通信"}),
       {12}},
      {"duplicates reported each time",
       "01058800000",
       true,
       Pane("01058800000", {"北京师范大学", "北京师范大学"}),
       {11}},
      {"masked row reached at seven",
       "020222012345",
       true,
       Pane("020222012345", {"广州市经济技术开发区"}),
       {12, 11, 10, 9, 8, 7}},
      {"masked characters match only themselves",
       "0216493501X",
       true,
       Pane("0216493501X", {"上海市闵行区莘松路上海康城"}),
       {11, 10, 9}},
      {"only the first comma splits",
       "02156107026",
       true,
       Pane("02156107026", {"上海市宝山区宝扬,双城路"}),
       {11}},
      {"hyphenated key never shares six digits",
       "03127944028",
       true,
       NotFound("03127944028"),
       {11, 10, 9, 8, 7, 6}},
      {"not found", "99999999999", true, NotFound("99999999999"), {11, 10, 9, 8, 7, 6}},
      {"not found at fixed precision", "99999999999", false, NotFound("99999999999"), {6}},
      {"row shorter than n and without comma",
       "07312345678",
       true,
       Pane("07312345678", {"0731234"}),
       {11, 10, 9, 8, 7}},
      {"place cut at 100 bytes",
       "07710000000",
       true,
       {"", Cp936("您所查的号码是：07710000000"), kLongPlace.substr(0, 100)},
       {11}},
      // Inputs the shape test keeps away from the lookup must still behave.
      {"too short for any pass", "01051", true, NotFound("01051"), {}},
      {"too short for the fixed pass", "01051", false, NotFound("01051"), {6}},
      {"longer than twelve", "0105880000123", true, Pane("0105880000123", {"很长的键"}), {13}},
      {"long number sharing only twelve",
       "01058800001299999",
       true,
       Pane("01058800001299999", {"很长的键"}),
       {17, 16, 15, 14, 13, 12}},
  };
}

TEST(SearchPhone, IndexAndScanGiveTheDocumentedLines) {
  for (const std::vector<std::string>& rows : {Fixture(), FixtureWithLargeGroups()}) {
    // Built once per set of rows and used for all the cases, so one search must not affect the
    // next.
    const PhoneIndex index(rows);
    for (const Case& c : Cases()) {
      SCOPED_TRACE(std::string(c.name) + " in " + std::to_string(rows.size()) + " rows");
      const SearchResult byIndex =
          PaneResult(c.number, index.SearchPhone(c.number, c.autoPrecision));
      EXPECT_EQ(byIndex.lines, c.lines);
      EXPECT_EQ(byIndex.passes, c.passes);
      const SearchResult byScan = SearchPhoneByScan(rows, c.number, c.autoPrecision);
      EXPECT_EQ(byScan.lines, c.lines);
      EXPECT_EQ(byScan.passes, c.passes);
    }
  }
}

// Mobile numbers answered from the first seven digits, and those that are not:
// a tie, a row whose eighth byte is a digit, a number whose eighth byte is not.
// The mobile rows are dense enough for a direct table, up to a key of six
// digits above the last of seven.
TEST(SearchPhone, DirectAnswersAgreeWithTheScan) {
  // The keys are laid out for particular outcomes. 13000201234 ties between 三 and 四 at seven
  // digits. 13000591234 has no row at seven and falls to 6, where 八, 九 and 十 all share 130005. No
  // row begins with 130008, a gap inside the range.
  const std::vector<std::string> rows = Rows({
      "1300000****,一",
      "130001*****,二",
      "1300020****,三",
      "1300020****,四",
      "13000301234,五",
      "1300040****,六",
      "130004,七",
      "1300050****,八",
      "1300051****,九",
      "1300052****,十",
      "1300060****,十三",
      "1300070****,十四",
      "130009*****,十五",
      "010200*****,十",
      "010201*****,十一",
      "0102015****,十二",
  });
  const PhoneIndex index(rows);
  // Odd shapes are included on purpose. 1300000*123 shares eight bytes with the key 1300000****,
  // star included, so it is found at 8, one pass before 13000001234 would be. Others are shorter
  // than a mobile, lie outside the rows' range or have a letter among the digits.
  for (const char* number :
       {"13000001234", "130000012345", "13000101234", "13000201234", "13000301234", "13000309999",
        "13000401234", "13000501234",  "13000511234", "13000591234", "13000801234", "13000901234",
        "13000991234", "13900001234",  "12999991234", "1300000*123", "1300000",     "13000000",
        "130000",      "1400000123",   "13000x01234", "01020012345", "01020112345", "01020151234",
        "0102009",     "010300123456", "0102001234x"}) {
    SCOPED_TRACE(number);
    for (const bool autoPrecision : {true, false}) {
      const SearchResult byIndex = PaneResult(number, index.SearchPhone(number, autoPrecision));
      const SearchResult byScan = SearchPhoneByScan(rows, number, autoPrecision);
      EXPECT_EQ(byIndex.lines, byScan.lines);
      EXPECT_EQ(byIndex.passes, byScan.passes);
      EXPECT_EQ(byIndex.found, byScan.found);
    }
  }
  // Agreement alone would also hold if both searches were wrong in the same way, so two answers
  // are spelled out: 一 is found at seven digits, 二 only at six because its seventh byte is a star.
  EXPECT_EQ(PaneResult("13000001234", index.SearchPhone("13000001234", true)).lines,
            Pane("13000001234", {"一"}));
  EXPECT_EQ(PaneResult("13000101234", index.SearchPhone("13000101234", true)).lines,
            Pane("13000101234", {"二"}));
}

TEST(SearchPhone, EmptyTableFindsNothing) {
  const PhoneIndex index({});
  EXPECT_EQ(index.Count(), 0u);
  const SearchResult result = PaneResult("01051013800", index.SearchPhone("01051013800", true));
  EXPECT_EQ(result.lines, NotFound("01051013800"));
  // The passes are listed even though there are no rows to compare.
  EXPECT_EQ(result.passes, (std::vector<int>{11, 10, 9, 8, 7, 6}));
}

// Rows keep their positions and duplicates aren't merged: the fixture holds 01058800000 twice and
// both count. One past the last row throws.
TEST(PhoneIndex, KeepsRowsInOrder) {
  const std::vector<std::string> rows = Fixture();
  const PhoneIndex index(rows);
  ASSERT_EQ(index.Count(), rows.size());
  for (std::size_t j = 0; j < rows.size(); ++j) EXPECT_EQ(index.Row(j), rows[j]);
  EXPECT_THROW(index.Row(rows.size()), std::out_of_range);
}

}  // namespace
}  // namespace brisalo
