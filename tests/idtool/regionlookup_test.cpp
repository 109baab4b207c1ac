#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "idtool/regionlayout.h"
#include "idtool/regionscan.h"
#include "idtool/regiontable.h"
#include "support/cp936.h"

namespace brisalo {
namespace {

using testing::Cp936;

TEST(LookupRegion, Examples) {
  const std::pair<std::string, const char*> cases[] = {
      {"110101198001010010", "北京市市辖区东城区"},
      {"320102199003070025", "江苏省南京市玄武区"},
      {"110000198001010010", "北京市北京市北京市"},
      {"110100198001010010", "北京市市辖区市辖区"},
      {"119999198001010010", "北京市"},
      {"110199198001010010", "北京市市辖区"},  // four digits known, six not
      {"341302198001010010", "安徽省宿州市埇桥区"},
      {"310102198001010010", "上海市市辖区黄浦区（南市区）"},
      {"530925", "云南省临沧市双江拉祜族佤族布朗族傣族自治县"},
      {"11010", "北京市市辖区"},  // too short to match on 6
      {"11", "北京市"},
  };
  for (const auto& [number, region] : cases) {
    EXPECT_EQ(RegionOf(number), Cp936(region)) << number;
  }
  for (const std::string number : {"990101198001010010", "000000000000000000", "", "1",
                                   "a10101198001010010", "\xb1\xb1\xbe\xa9"}) {
    EXPECT_EQ(RegionOf(number), "N/A") << number;
  }
}

TEST(RegionOf, GivesOneLastingStringPerAnswer) {
  const std::string_view first = RegionOf("110101198001010010");
  EXPECT_EQ(RegionOf("11010119900101001x").data(), first.data());
  EXPECT_EQ(RegionOf("110101").data(), first.data());
}

// The reference scan on a small table where table order and truncation show.
TEST(LookupRegionByScan, TakesFirstRowInTableOrder) {
  const std::vector<std::string> table = {
      "",     "120100,B", "120000,A",
      "",     "120100,C", "130000,0123456789012345678901234567890123456789",
      "1401",
  };
  EXPECT_EQ(LookupRegionByScan(table, "120100"), "BBB");
  EXPECT_EQ(LookupRegionByScan(table, "120000"), "BAA");
  EXPECT_EQ(LookupRegionByScan(table, "1201"), "BB");
  const std::string name32 = "01234567890123456789012345678901";  // names stop after 32 bytes
  EXPECT_EQ(LookupRegionByScan(table, "130000"), name32 + name32 + name32);
  EXPECT_EQ(LookupRegionByScan(table, "140100"), "");  // a row too short for a name
  EXPECT_EQ(LookupRegionByScan(table, "99"), "N/A");
  EXPECT_EQ(LookupRegionByScan(table, ""), "N/A");  // empty rows match nothing
  EXPECT_EQ(LookupRegionByScan(table, "1"), "N/A");
}

// The index built from a table answers as the scan does, table order and
// truncation included, for texts of digits and others.
TEST(RegionCodeIndex, AnswersAsTheScanOfItsTable) {
  const std::vector<std::string> table = {
      "",       "120100,B", "120000,A",
      "",       "120100,C", "130000,0123456789012345678901234567890123456789",
      "140100",
  };
  const std::string block = region_detail::BuildRegionIndexBlock(table);
  const RegionCodeIndex index(block);
  for (const std::string number : {"120100", "120000", "1201", "120199", "12", "130000x", "140100",
                                   "1401x", "1201x0", "12a", "99", "1", "", "a20100"})
    EXPECT_EQ(index.Name(index.IdOfText(number)), LookupRegionByScan(table, number)) << number;
  EXPECT_THROW(region_detail::BuildRegionIndexBlock({"1401,X"}), std::runtime_error);
  EXPECT_THROW(RegionCodeIndex(std::string_view(block).substr(0, block.size() - 1)),
               std::runtime_error);
}

void ExpectAgreement(const std::vector<std::string>& table, const std::string& number) {
  const std::string expected = LookupRegionByScan(table, number);
  EXPECT_EQ(RegionOf(number), expected) << number;
}

std::string SixDigits(int code) {
  std::string text = std::to_string(code);
  return std::string(6 - text.size(), '0') + text;
}

TEST(LookupRegion, AgreesWithScanOnEveryCode) {
  const std::vector<std::string>& table = RegionTable();
  for (const std::string& row : table) {
    if (row.empty()) continue;
    ExpectAgreement(table, row.substr(0, 6) + "198001010010");
    ExpectAgreement(table, row.substr(0, 6));
    ExpectAgreement(table, row.substr(0, 4));
    ExpectAgreement(table, row.substr(0, 5) + "x");  // a non-digit in the first six
  }
}

TEST(LookupRegion, AgreesWithScanOnPrefixesWithoutRows) {
  const std::vector<std::string>& table = RegionTable();
  // Every six-digit code under every four-digit prefix that has rows.
  for (const std::string& row : table) {
    if (row.empty() || row.compare(4, 2, "00") != 0) continue;
    for (int last = 0; last < 100; ++last)
      ExpectAgreement(table, row.substr(0, 4) + SixDigits(last).substr(4));
  }
  // A spread over all six-digit prefixes, and every two-digit one.
  for (int code = 0; code < 1000000; code += 97)
    ExpectAgreement(table, SixDigits(code) + "19800101001x");
  for (int two = 0; two < 100; ++two) ExpectAgreement(table, SixDigits(two * 10000).substr(0, 2));
}

}  // namespace
}  // namespace brisalo
