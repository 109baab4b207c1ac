/*
 * Checks how a region code is named from the year-by-year history, and how that name reaches the
 * region cell, its tip and the exported text. One table of cases is run with the history option
 * off and on, so each number shows both the 2005 table's answer and the completed one. A second
 * group rereads the source CSV and compares the indexed lookup with a plain scan, code by code and
 * year by year. The scan states the selection rule on its own: the record in use in the birth
 * year, else the nearest, the earlier start on a tie.
 */
#include "idtool/regionhistory.h"
#include "idtool/foreigncard.h"
#include "idtool/listsession.h"
#include "idtool/regiontable.h"
#include "platform/files.h"
#include "support/cp936.h"
#include "text/textlist.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace brisalo {
namespace {

using testing::Cp936;

// One number with its expected results under both settings. The texts are UTF-8 and are converted
// by Cp936 only when compared.
struct Case {
  const char* entry;
  const char* cellOff;     // the region cell as the 2005 table gives it
  const char* cellOn;      // with the history option on
  const char* tip;         // lines the tool tip holds, "\n" between them
  // Must be absent from the tip while the option is off; left empty where the option adds no line
  // of its own.
  const char* tipOn = "";  // and with the option on
};

// Every number is valid: the region never decides the validity.
const Case kCases[] = {
    {"110118199003070027", "北京市市辖区", "北京市密云区", "110118 北京市密云区 2015–"},
    {"110228198001010016", "北京市县密云县", "北京市县密云县",
     "110228 北京市密云县 1981–2015 → 110118 北京市密云区"},
    {"412723198506120032", "河南省", "河南省周口地区商水县",
     "412723 河南省周口地区商水县 1981–2000 → 412701 河南省周口地区周口市（1984 年）；"
     "411623 河南省周口市商水县\n"
     "　今属 411602 河南省周口市川汇区；411623 河南省周口市商水县"},
    // Two names by year; the 2005 table knows the code, so the cell keeps its name.
    {"130502202101010043", "河北省邢台市桥东区", "河北省邢台市桥东区",
     "130502 河北省邢台市桥东区 1983–2020\n130502 河北省邢台市襄都区 2020–"},
    // Two names by year of a code the 2005 table lacks: the birth year picks.
    {"132426199001010014", "河北省", "河北省保定地区完县",
     "132426 河北省保定地区完县 1981–1993\n132426 河北省保定地区顺平县 1993–1994"},
    {"132426199301010016", "河北省", "河北省保定地区顺平县", ""},
    {"13242620000101001x", "河北省", "河北省保定地区顺平县", "", "取 1993 年所用名称"},
    // In use 1981-1982 and 1986-1992: the nearest year, the earlier on a tie.
    {"132201198401010010", "河北省", "河北省邢台地区邢台市", "", "取 1982 年所用名称"},
    {"132201198501010018", "河北省", "河北省邢台地区南宫市", "", "取 1986 年所用名称"},
    {"321119199001010027", "江苏省镇江市", "江苏省镇江市",
     "地址码未见于 1981 年以来的区划代码表\n区划代码 321119 不在代码表中，"},
    {"830000199001010020", "N/A", "台湾居民居住证", "港澳台居民居住证（台湾）"},
    {"810000199001010027", "香港特别行政区香港特别行政区香港特别行政区", "香港居民居住证",
     "港澳台居民居住证（香港）\n810000 香港特别行政区 1997–"},
    {"820000199001010029", "澳门特别行政区澳门特别行政区澳门特别行政区", "澳门居民居住证",
     "港澳台居民居住证（澳门）"},
    {"911398199012310021", "N/A", "外国人永久居留身份证：受理地 北京市，国籍 哈萨克斯坦（398）",
     "外国人永久居留身份证：受理地 北京市，国籍 哈萨克斯坦（398）"},
    {"911999199012310020", "N/A", "外国人永久居留身份证：受理地 北京市，国籍 999",
     "外国人永久居留身份证：受理地 北京市，国籍 999"},
    // The old 15-digit form never was a foreigner's card.
    {"911398901231002", "N/A", "N/A", "地址码未见于 1981 年以来的区划代码表"},
};

// Imports the cases in table order, so row i of the session belongs to kCases[i]; the tests below
// index both with the same number.
EntryListSession RunCases(bool history) {
  EntryListSession tool;
  std::vector<std::string> entries;
  for (const Case& c : kCases) entries.emplace_back(c.entry);
  tool.ImportLines(entries);
  RunOptions options;
  options.regionHistory = history;
  tool.Run(options);
  return tool;
}

TEST(RegionHistory, CellsAndTipsOfTheCases) {
  for (const bool history : {false, true}) {
    const EntryListSession tool = RunCases(history);
    for (std::size_t row = 0; row < std::size(kCases); ++row) {
      const Case& c = kCases[row];
      SCOPED_TRACE(std::string(c.entry) + (history ? " on" : " off"));
      EXPECT_EQ(tool.Entries().Cell(row, EntryList::kRegion),
                Cp936(history ? c.cellOn : c.cellOff));
      EXPECT_EQ(tool.Entries().Cell(row, EntryList::kValidity), "true");
      const std::string tip = tool.RegionTip(row);
      // Only the presence of each line is checked, not the order or what else the tip holds. An
      // empty piece, as left by an empty tip or tipOn, is found in any string and so checks
      // nothing.
      const std::string lines = std::string(c.tip) + "\n" + (history ? c.tipOn : "");
      for (const std::string& line : SplitTextLines(Cp936(lines.c_str()), LineBreaks::kLf))
        EXPECT_NE(tip.find(line), std::string::npos) << line;
      // The test for an empty tipOn is needed: find("") returns 0, not npos, and the expectation
      // would fail.
      if (!history && *c.tipOn) {
        EXPECT_EQ(tip.find(Cp936(c.tipOn)), std::string::npos);
      }
    }
  }
}

TEST(RegionHistory, TipSaysHowTheCellCameAbout) {
  const EntryListSession off = RunCases(false);
  const EntryListSession on = RunCases(true);
  // 110118: the 2005 table knows only the first four digits.
  EXPECT_NE(off.RegionTip(0).find(Cp936("归属地只按前四位 1101 得出。")), std::string::npos);
  EXPECT_EQ(on.RegionTip(0).find(Cp936("归属地只按前四位")), std::string::npos);
  // The birth year is 1990 but 110118 came into use in 2015, so the nearest year with a name is
  // 2015, and the tip says so.
  EXPECT_NE(on.RegionTip(0).find(Cp936("归属地按历年区划补全，取 2015 年所用名称。")),
            std::string::npos);
}

TEST(RegionHistory, SavedFileHoldsTheCells) {
  for (const bool history : {false, true}) {
    const EntryListSession tool = RunCases(history);
    std::string expected;
    // The loop variable must stay a reference: &c - kCases below yields the row number only while
    // c is the array element itself, not a copy.
    for (const Case& c : kCases) {
      const std::string entry = c.entry;
      const std::string region = Cp936(history ? c.cellOn : c.cellOff);
      // Birth date, sex and 18-digit number are taken from the session's own cells; entry, region,
      // the final true, the separators and the CRLF are what is checked independently.
      expected += entry + "," + region + "," +
                  std::string(tool.Entries().Cell(&c - kCases, EntryList::kBirthDate)) + "," +
                  std::string(tool.Entries().Cell(&c - kCases, EntryList::kSex)) + "," +
                  std::string(tool.Entries().Cell(&c - kCases, EntryList::kNumber18)) + ",true\r\n";
    }
    EXPECT_EQ(tool.ExportText(), expected);
  }
}

TEST(RegionHistory, RegionOptionOffLeavesTheCellEmpty) {
  EntryListSession tool;
  tool.ImportLines({"110118199003070027"});
  RunOptions options;
  options.region = false;
  // The history option alone fills nothing: with region off, even a code the history could
  // complete leaves cell and tip empty.
  options.regionHistory = true;
  tool.Run(options);
  EXPECT_EQ(tool.Entries().Cell(0, EntryList::kRegion), "");
  EXPECT_EQ(tool.RegionTip(0), "");
}

TEST(RegionHistory, NumberStartingWithNineWithoutAProvinceIsNoCard) {
  for (const bool history : {false, true}) {
    EntryListSession tool;
    // A foreigner's card reads as 9, two digits of province, three of country. 972398 has a known
    // country, 398, but 72 is no province, so neither number may be taken for a card.
    tool.ImportLines({"999999198001010011", "972398199012310026"});
    RunOptions options;
    options.regionHistory = history;
    tool.Run(options);
    for (std::size_t row = 0; row < 2; ++row) {
      SCOPED_TRACE(row);
      EXPECT_EQ(tool.Entries().Cell(row, EntryList::kRegion), "N/A");
      const std::string tip = tool.RegionTip(row);
      EXPECT_EQ(tip.find(Cp936("外国人")), std::string::npos) << tip;
      EXPECT_NE(tip.find(Cp936("地址码未见于 1981 年以来的区划代码表")), std::string::npos);
    }
  }
}

TEST(RegionHistory, CountryNames) {
  EXPECT_EQ(CountryName("398"), Cp936("哈萨克斯坦"));
  EXPECT_EQ(CountryName("156"), Cp936("中国"));
  EXPECT_EQ(CountryName("999"), "");
  EXPECT_EQ(CountryName("39"), "");
  // An issuing place without a name is printed as its digits, here 99, so a text from this
  // function does not show that the region cell would accept the number as a card.
  EXPECT_EQ(ForeignerCardText("999398199012310021"),
            Cp936("外国人永久居留身份证：受理地 99，国籍 哈萨克斯坦（398）"));
}

// ---- The lookup against a plain scan of the source list ---------------------

struct SourceRow {
  std::string code, province, prefecture, name, level, successors;
  // `end` is the first year the row was no longer in use, or 0 while it still is.
  int start, end;
};

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  // The added comma keeps an empty last field: getline would otherwise stop before it, and a row
  // without successors would have no f[8] to read.
  std::istringstream in(line + ",");
  for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
  return fields;
}

std::vector<SourceRow> ReadSource() {
  std::vector<SourceRow> rows;
  const std::vector<std::string> lines = SplitTextLines(ReadWholeFile(BRISALO_REGION_HISTORY_CSV));
  // Starts at 1 to skip the header line.
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string> f = Fields(lines[i]);
    rows.push_back({f[0], f[1], f[2], f[3], f[4], f[8], std::atoi(f[6].c_str()),
                    f[7].empty() ? 0 : std::atoi(f[7].c_str())});
  }
  return rows;
}

// Builds the name the table should hold: a province stands alone, a prefecture follows its
// province, and a county follows both. The placeholder 直辖 is left out, so 北京市, 直辖, 密云区 gives
// 北京市密云区.
std::string FullName(const SourceRow& row) {
  if (row.level == "省级") return Cp936(row.name.c_str());
  if (row.level == "地级") return Cp936((row.province + row.name).c_str());
  const std::string prefecture = row.prefecture == "直辖" ? "" : row.prefecture;
  return Cp936((row.province + prefecture + row.name).c_str());
}

// Distance of `year` from the years a row was in use.
int Distance(const SourceRow& row, int year) {
  if (year < row.start) return row.start - year;
  // A row used 1981-1982 has end 1983, so for 1984 the distance is 1984 - 1982 = 2. A row starting
  // in 1986 is also 2 away, and the tie goes to the earlier one.
  if (row.end != 0 && year >= row.end) return year - (row.end - 1);
  return 0;
}

TEST(RegionHistory, AgreesWithAPlainScanOfTheSourceList) {
  const std::vector<SourceRow> source = ReadSource();
  // Pins the size of the source list; adding or removing a row there means changing this number
  // too.
  ASSERT_EQ(source.size(), 6824u);
  ASSERT_EQ(RegionHistoryTable().size(), source.size());
  std::set<std::string> in2005;
  for (const std::string& row : RegionTable())
    if (row.size() > 6) in2005.insert(row.substr(0, 6));
  std::set<std::string> codes;
  for (const SourceRow& row : source) codes.insert(row.code);
  // Reaches well outside the recorded years, 0 and 9999 included, because the lookup must answer
  // with the nearest record for any year.
  const int years[] = {0,    1900, 1950, 1980, 1981, 1983, 1986, 1990, 1993, 1997,
                       2000, 2005, 2010, 2015, 2019, 2020, 2024, 2025, 2100, 9999};
  for (const std::string& code : codes) {
    std::vector<const SourceRow*> rows;
    for (const SourceRow& row : source)
      if (row.code == code) rows.push_back(&row);
    ASSERT_EQ(RegionHistory(code).size(), rows.size()) << code;
    for (const int year : years) {
      // The row in use that year, else the nearest; the earlier start on a tie.
      const SourceRow* best = nullptr;
      for (const SourceRow* row : rows) {
        // Comparing starts on equal distance makes the choice independent of the order of rows in
        // the source.
        if (best == nullptr || Distance(*row, year) < Distance(*best, year) ||
            (Distance(*row, year) == Distance(*best, year) && row->start < best->start))
          best = row;
      }
      const HistoryRecord* found = HistoryNameFor(code, year);
      // ASSERT rather than EXPECT, since the lines below dereference the pointer.
      ASSERT_NE(found, nullptr) << code;
      ASSERT_EQ(found->fullName, FullName(*best)) << code << " " << year;
      ASSERT_EQ(found->start, best->start) << code << " " << year;
      ASSERT_EQ(found->end, best->end) << code << " " << year;
      ASSERT_EQ(found->successors, best->successors) << code << " " << year;
      // Years outside 1900 to 2100 are no valid birth years, and codes starting with 8 can be
      // residence cards, whose cell holds a card text instead of a history name. For these only
      // the lookup itself is compared.
      if (year < 1900 || year > 2100 || code.starts_with("8")) continue;
      // The cell with the option on: the history's name where the 2005 table
      // lacks the code, the 2005 table's text where it has it.
      std::string number = code + std::to_string(year) + "0101001";
      // Code, year and 0101001 make 17 characters; the eighteenth is a fixed 0, not a computed
      // check character. A null result means the 2005 table has the code and the cell keeps that
      // table's text.
      const std::string* completed = CompletedRegion(number + "0", 18);
      if (in2005.contains(code)) {
        EXPECT_EQ(completed, nullptr) << code;
      } else {
        ASSERT_NE(completed, nullptr) << code;
        EXPECT_EQ(*completed, FullName(*best)) << code << " " << year;
      }
    }
  }
  // Codes no list names.
  for (const char* code : {"321119", "430419", "632824", "000000", "999999", "11011"})
    EXPECT_TRUE(RegionHistory(code).empty()) << code;
}

// Chongqing's 2025 change: two districts abolished, one new.
TEST(RegionHistory, CodesOf2025) {
  for (const char* code : {"500105", "500112"}) {
    const std::span<const HistoryRecord> records = RegionHistory(code);
    ASSERT_EQ(records.size(), 1u) << code;
    EXPECT_EQ(records[0].end, 2025) << code;
  }
  // Successors of an abolished code are joined by semicolons. A code that stays in use but gave up
  // area carries the year in brackets, as in 440608[2025] below.
  EXPECT_EQ(RegionHistory("500112")[0].successors, "500157;500109");
  const HistoryRecord* created = HistoryNameFor("500157", 2025);
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(created->fullName, Cp936("重庆市两江新区"));
  EXPECT_EQ(created->start, 2025);
  EXPECT_EQ(created->end, 0);
  // 2025's moves of area between codes in use, named in the region cell's tip.
  EXPECT_EQ(RegionHistory("441204")[0].successors, "440608[2025]");
  EXPECT_EQ(RegionHistory("500109")[0].successors, "500157[2025]");
  // Looks only for the successor's code in the tip, so the wording around it may change.
  for (const auto& [number, successor] :
       {std::pair{"441204199001010010", "440608"}, std::pair{"500109199001010010", "500157"}})
    EXPECT_NE(RegionHistoryTip(number, 18, "").find(successor), std::string::npos)
        << number << ": " << RegionHistoryTip(number, 18, "");
}

}  // namespace
}  // namespace brisalo
