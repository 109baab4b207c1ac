/*
 * Checks the region table from three sides: its shape, chosen rows, and agreement with a source
 * list. Rows are code page 936 strings of a six-digit code, a comma and a name, with empty rows as
 * separators. Small predicates tell a row's level from the zeros in its code, and the row tests
 * build on them. Expected text is written in UTF-8 and passed through Cp936, so comparisons are
 * made on encoded bytes. The last test looks at the raw bytes instead of the parsed rows.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "data/embedded.h"
#include "idtool/regiontable.h"
#include "support/cp936.h"

namespace brisalo {
namespace {

using testing::Cp936;

// Needs a row of at least two bytes: compare throws std::out_of_range on an empty separator, so
// callers test empty() first.
bool IsProvince(const std::string& row) { return row.compare(2, 4, "0000") == 0; }
bool IsPrefecture(const std::string& row) {
  // A province code such as 110000 also ends in 00, so it has to be ruled out before 320100 counts
  // as a prefecture.
  return !IsProvince(row) && row.compare(4, 2, "00") == 0;
}

bool IsCodeRow(const std::string& row) {
  return row.size() > 7 && row[6] == ',' &&
         std::all_of(row.begin(), row.begin() + 6, [](char c) { return c >= '0' && c <= '9'; });
}

TEST(RegionTable, RowsAndLevels) {
  const std::vector<std::string>& table = RegionTable();
  ASSERT_EQ(table.size(), 3558u);
  EXPECT_EQ(table.front(), Cp936("110000,北京市"));
  EXPECT_EQ(table.back(), Cp936("820000,澳门特别行政区"));

  int empty = 0, provinces = 0, prefectures = 0, counties = 0;
  std::string previous_code;
  std::set<std::string> codes;
  for (const std::string& row : table) {
    if (row.empty()) {
      ++empty;
      continue;
    }
    ASSERT_TRUE(IsCodeRow(row)) << row;
    const std::string code = row.substr(0, 6);
    // The empty starting value sorts below any code. Separators don't reset it, so the order holds
    // across provinces and a repeated code fails too.
    EXPECT_LT(previous_code, code) << "not strictly ascending at " << code;
    previous_code = code;
    codes.insert(code);
    IsProvince(row) ? ++provinces : IsPrefecture(row) ? ++prefectures : ++counties;

    // Names: double-byte characters only, 2 to 30 bytes.
    const std::string name = row.substr(7);
    EXPECT_TRUE(name.size() >= 2 && name.size() <= 30 && name.size() % 2 == 0) << code;
    // Steps over lead bytes only, because a trail byte can lie in the ASCII range, as in \xb3\x7e.
    for (std::size_t i = 0; i < name.size(); i += 2) {
      EXPECT_GE(static_cast<unsigned char>(name[i]), 0x81) << code;
    }
  }
  // The four counts add up to the table size: 34 + 34 + 345 + 3145 = 3558.
  EXPECT_EQ(empty, 34);
  EXPECT_EQ(provinces, 34);
  EXPECT_EQ(prefectures, 345);
  EXPECT_EQ(counties, 3145);
  // Every code's province and prefecture rows are there (and so come first).
  for (const std::string& code : codes) {
    EXPECT_TRUE(codes.contains(code.substr(0, 2) + "0000")) << code;
    EXPECT_TRUE(codes.contains(code.substr(0, 4) + "00")) << code;
  }
}

TEST(RegionTable, SeparatorsStandBeforeProvinces) {
  const std::vector<std::string>& table = RegionTable();
  const std::string ningxia = Cp936("640000,宁夏回族自治区");
  for (std::size_t i = 1; i < table.size(); ++i) {
    if (!table[i].empty() && IsProvince(table[i])) {
      EXPECT_TRUE(table[i - 1].empty()) << table[i];
      // Two separators stand before this one province and one before the others. With none before
      // the first row, 33 + 1 gives the 34 empty rows.
      EXPECT_EQ(table[i - 2].empty(), table[i] == ningxia) << table[i];
    }
    if (table[i].empty()) {
      ASSERT_LT(i + 1, table.size());
      // The first of two adjacent separators has to look two rows ahead to reach its province.
      const std::string& next = table[i + 1].empty() ? table[i + 2] : table[i + 1];
      EXPECT_TRUE(IsProvince(next)) << "separator at row " << i;
    }
  }
  EXPECT_FALSE(table.front().empty());
  EXPECT_FALSE(table.back().empty());
}

TEST(RegionTable, NamedRows) {
  const std::vector<std::string>& table = RegionTable();
  for (const char* row :
       {"110000,北京市", "710000,台湾省", "110100,市辖区", "110200,县", "320100,南京市",
        "110101,东城区", "429004,仙桃市", "469039,中沙群岛的岛礁及其海域", "110103,崇文区",
        "120107,塘沽区", "500384,南川市", "659004,五家渠市", "310102,黄浦区（南市区）",
        "410304,廛河回族区",
        // Characters beyond GB2312.
        "341302,埇桥区", "411502,浉河区", "420104,硚口区", "420505,猇亭区"}) {
    EXPECT_EQ(std::count(table.begin(), table.end(), Cp936(row)), 1) << row;
  }
  EXPECT_EQ(Cp936("埇浉硚猇"), "\x88\xac\x9b\xb8\xb3\x7e\xaa\x56");

  std::map<std::size_t, std::vector<std::string>> by_length;
  for (const std::string& row : table) by_length[row.size()].push_back(row);
  const std::vector<std::string> longest = {Cp936("530925,双江拉祜族佤族布朗族傣族自治县"),
                                            Cp936("622927,积石山保安族东乡族撒拉族自治县")};
  // The map sorts by byte length, so its last entry holds the longest rows, in table order: 7
  // bytes of code and comma plus 15 double-byte characters, 37 in all.
  EXPECT_EQ(by_length.rbegin()->second, longest);
}

// Every name, encoded by the same codec the windows use, equals the shipped
// bytes: the generator's codec agrees with windows-936 throughout.
TEST(RegionTable, AgreesWithSourceList) {
  std::ifstream source(BRISALO_REGION_SOURCE_CSV);
  ASSERT_TRUE(source) << BRISALO_REGION_SOURCE_CSV;
  std::vector<std::string> expected;
  for (std::string line; std::getline(source, line);) expected.push_back(Cp936(line.c_str()));
  ASSERT_EQ(expected.size(), 3523u);

  std::vector<std::string> rows;
  for (const std::string& row : RegionTable()) {
    // Leaves out the separators and the one row the source list lacks: 3558 - 34 - 1 = 3523.
    if (!row.empty() && row != Cp936("310102,黄浦区（南市区）")) rows.push_back(row);
  }
  EXPECT_EQ(rows, expected);
}

TEST(RegionTable, EmbeddedBytesEndEveryRowWithLineFeed) {
  const std::string_view bytes = RegionTableBytes();
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(bytes.back(), '\n');
  EXPECT_EQ(bytes.find('\r'), std::string_view::npos);
  // A separator is a bare line feed, so it counts as a row here. No double-byte character contains
  // the byte 0x0A, so names can't distort the count.
  EXPECT_EQ(static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n')),
            RegionTable().size());
}

}  // namespace
}  // namespace brisalo
