#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "phonetool/listlookup.h"
#include "phonetool/numberclean.h"
#include "phonetool/phoneindex.h"
#include "phonetool/phonescan.h"
#include "phonetool/phonetable.h"
#include "support/cp936.h"

namespace brisalo {
namespace {

using testing::Cp936;

// Numbers as the lookup meets them and beyond: the start of a shipped row
// (key, comma and all) with a random tail, 11 or 12 characters, sometimes
// with a letter, comma, star or blank as the untested last character. Mobile
// rows (key starting with "1") and the others are drawn equally often.
class NumberMaker {
 public:
  NumberMaker(const std::vector<std::string>& rows, std::uint64_t seed)
      : rows_(rows), random_(seed) {
    for (std::size_t j = 0; j < rows.size(); ++j) {
      if (rows[j].find_first_not_of("0123456789") < rows[j].find(',')) oddKeys_.push_back(j);
      (rows[j].starts_with('1') ? mobile_ : other_).push_back(j);
    }
  }

  std::string Next() {
    const std::size_t length = Pick(0, 1) ? 12 : 11;
    std::string number;
    if (Pick(0, 19) > 0) {
      const std::vector<std::size_t>& from = Pick(0, 4) == 0 && !oddKeys_.empty()  ? oddKeys_
                                             : Pick(0, 1) == 0 && !mobile_.empty() ? mobile_
                                             : other_.empty()                      ? mobile_
                                                                                   : other_;
      const std::string& row = rows_[from[Pick(0, from.size() - 1)]];
      number = row.substr(0, Pick(0, std::min(length, row.size())));
    }
    while (number.size() < length) number += static_cast<char>('0' + Pick(0, 9));
    if (Pick(0, 3) == 0) {
      static constexpr char kLast[] = "aXx,* 9";
      number.back() = kLast[Pick(0, sizeof kLast - 2)];
    }
    return number;
  }

  bool Coin(std::size_t outOf) { return Pick(0, outOf - 1) == 0; }

 private:
  std::size_t Pick(std::size_t low, std::size_t high) {
    return std::uniform_int_distribution<std::size_t>(low, high)(random_);
  }

  const std::vector<std::string>& rows_;
  std::vector<std::size_t> oddKeys_;
  std::vector<std::size_t> mobile_;
  std::vector<std::size_t> other_;
  std::mt19937_64 random_;
};

// Only rows sharing a number's first six bytes can match it, since every pass
// compares at least six: the plain scan over just those rows (picked here by
// plain string comparison, in table order) gives what it gives over the whole
// table, at a fraction of the time. Whole-table scans check that too.
class ScanRows {
 public:
  explicit ScanRows(const std::vector<std::string>& rows) : rows_(rows) {
    for (const std::string& row : rows)
      if (row.size() >= 6) bySix_[row.substr(0, 6)].push_back(row);
  }
  const std::vector<std::string>& For(const std::string& number, bool wholeTable) const {
    static const std::vector<std::string> kNone;
    if (wholeTable) return rows_;
    const auto found = bySix_.find(number.substr(0, 6));
    return found == bySix_.end() ? kNone : found->second;
  }

 private:
  const std::vector<std::string>& rows_;
  std::unordered_map<std::string, std::vector<std::string>> bySix_;
};

struct Tally {
  std::map<int, int> endedAt;  // precision of the last pass that found rows, 0 for none
  int mobile = 0;
};

// Runs both lookups on the numbers; every `wholeEvery`-th one scans the whole table.
Tally ExpectSameResults(const std::vector<std::string>& rows, int lookups, std::uint64_t seed,
                        int wholeEvery) {
  const PhoneIndex index(rows);
  const ScanRows scanRows(rows);
  NumberMaker maker(rows, seed);
  const std::string notFoundLead = Cp936("没有找到");
  const std::string notFoundTail = Cp936("的记录。");
  Tally tally;
  for (int i = 0; i < lookups; ++i) {
    const std::string number = maker.Next();
    const bool autoPrecision = !maker.Coin(5);
    const SearchResult byIndex = PaneResult(number, index.SearchPhone(number, autoPrecision));
    const SearchResult byScan =
        SearchPhoneByScan(scanRows.For(number, i % wholeEvery == 0), number, autoPrecision);
    EXPECT_EQ(byIndex.lines, byScan.lines) << number << " auto " << autoPrecision;
    EXPECT_EQ(byIndex.passes, byScan.passes) << number << " auto " << autoPrecision;
    EXPECT_EQ(byIndex.found, byScan.found) << number << " auto " << autoPrecision;
    if (byIndex.lines != byScan.lines || byIndex.passes != byScan.passes) break;
    const bool found = byScan.lines.back() != notFoundLead + number + notFoundTail;
    EXPECT_EQ(byScan.found, found) << number;
    ++tally.endedAt[found ? byScan.passes.back() : 0];
    if (number.starts_with('1')) ++tally.mobile;
  }
  return tally;
}

TEST(PhoneIndex, AgreesWithThePlainScanOnTheShippedTable) {
  const Tally tally = ExpectSameResults(PhoneTable(), 100'000, 20240611, 100);
  // The mix reaches every pass length and the not-found ending, mobile numbers among them.
  for (int n : {0, 6, 7, 8, 9, 10, 11, 12}) EXPECT_GT(tally.endedAt.at(n), 0) << "precision " << n;
  EXPECT_GT(tally.mobile, 30'000);
  EXPECT_LT(tally.mobile, 70'000);
  for (const auto& [n, count] : tally.endedAt)
    std::printf("precision %2d: %6d lookups\n", n, count);
  std::printf("mobile numbers: %d\n", tally.mobile);
}

// Thousands of rows under a few six-byte prefixes, in no particular order, with
// masks, hyphens, duplicates, short rows and rows without a comma.
std::vector<std::string> CrowdedTable() {
  std::mt19937_64 random(99);
  const auto pick = [&](std::size_t high) {
    return std::uniform_int_distribution<std::size_t>(0, high)(random);
  };
  static constexpr const char* kSix[] = {"010510", "010511", "020222", "0312-7"};
  static constexpr char kTail[] = "0123456789*Xx- ";
  std::vector<std::string> rows;
  while (rows.size() < 4000) {
    if (!rows.empty() && pick(9) == 0) {
      rows.push_back(rows[pick(rows.size() - 1)]);
      continue;
    }
    std::string row = kSix[pick(3)];
    for (std::size_t k = pick(10); k > 0; --k) row += kTail[pick(sizeof kTail - 2)];
    if (pick(9) > 0) row += ",place" + std::to_string(rows.size());
    rows.push_back(row);
  }
  return rows;
}

TEST(PhoneIndex, AgreesWithThePlainScanOnCrowdedPrefixes) {
  const Tally tally = ExpectSameResults(CrowdedTable(), 20'000, 7, 1);
  for (int n : {0, 6, 7, 8, 9, 10, 11, 12}) EXPECT_GT(tally.endedAt.at(n), 0) << "precision " << n;
}

// The list's cells of a lookup as the list made them from the pane's lines
// before the index gave answers of its own: the places split from their
// carriers at the last blank, each text once, joined with "；".
ListAnswer CellsOfPane(const SearchResult& pane) {
  if (!pane.found) return {{}, {}, Cp936("没有找到该号码的记录")};
  std::vector<std::string> places, carriers;
  const auto addOnce = [](std::vector<std::string>& texts, const std::string& text) {
    if (!text.empty() && std::find(texts.begin(), texts.end(), text) == texts.end())
      texts.push_back(text);
  };
  for (std::size_t i = 2; i < pane.lines.size(); ++i) {
    const std::string& line = pane.lines[i];
    const std::size_t blank = line.rfind(' ');
    const bool split = blank != std::string::npos && blank > 0 && blank + 1 < line.size();
    const std::string place = split ? line.substr(0, blank) : line;
    if (place != Cp936("归属地未收录")) addOnce(places, place);
    addOnce(carriers, split ? line.substr(blank + 1) : "");
  }
  const auto joined = [](const std::vector<std::string>& texts) {
    std::string text;
    for (const std::string& one : texts) {
      if (!text.empty()) text += Cp936("；");
      text += one;
    }
    return text;
  };
  return {places.empty() ? Cp936("归属地未收录") : joined(places), joined(carriers),
          places.size() > 1 ? Cp936("多个归属地") : std::string()};
}

// A list cell made from a number: as it is, cut short, or written as people
// paste numbers (country code, blanks, brackets, full-width digits).
std::string CellOf(const std::string& number, std::mt19937_64& random) {
  const auto pick = [&](std::size_t high) {
    return std::uniform_int_distribution<std::size_t>(0, high)(random);
  };
  switch (pick(6)) {
    case 0:
      return number.substr(0, 3 + pick(number.size() - 3));
    case 1:
      return std::string("+86 ")
          .append(number, 0, 3)
          .append(" ")
          .append(number, 3, 4)
          .append(" ")
          .append(number, 7);
    case 2:
      return std::string("86").append(number);
    case 3:
      return std::string("0086").append(number, number.starts_with('0') ? 1 : 0);
    case 4:
      return std::string("(").append(number, 0, 4).append(")-").append(number, 4);
    case 5: {
      std::string wide;
      for (const char c : number)
        wide += c >= '0' && c <= '9' ? std::string{'\xA3', static_cast<char>(0xB0 + c - '0')}
                                     : std::string(1, c);
      return wide;
    }
    default:
      return number;
  }
}

// The list lookup's table answers against the cells made from the plain
// scan's lines, for numbers as pasted and cleaned.
std::map<std::string, int> ExpectSameListCells(const std::vector<std::string>& rows, int lookups,
                                               std::uint64_t seed) {
  const PhoneIndex index(rows);
  const ScanRows scanRows(rows);
  NumberMaker maker(rows, seed);
  std::mt19937_64 random(seed);
  ListLookup lookup(index);
  std::map<std::string, int> notes;
  for (int i = 0; i < lookups; ++i) {
    const std::string cell = CellOf(maker.Next(), random);
    const std::string cleaned = CleanPastedNumber(cell);
    const bool isNumber = cleaned.size() >= 3 && cleaned.size() <= 12 &&
                          cleaned.find_first_not_of("0123456789") == std::string::npos;
    const ListAnswer expected =
        isNumber ? CellsOfPane(SearchPhoneByScan(scanRows.For(cleaned, false), cleaned, true))
                 : ListAnswer{{}, {}, Cp936("不是电话号码")};
    const ListAnswer& answer = lookup.Answer(lookup.Look(cleaned));
    EXPECT_EQ(answer.place, expected.place) << cell;
    EXPECT_EQ(answer.carrier, expected.carrier) << cell;
    EXPECT_EQ(answer.note, expected.note) << cell;
    if (answer.place != expected.place || answer.carrier != expected.carrier) break;
    ++notes[answer.note];
  }
  return notes;
}

TEST(ListLookup, AgreesWithTheCellsOfThePlainScan) {
  for (auto notes : {ExpectSameListCells(PhoneTable(), 100'000, 5),
                     ExpectSameListCells(CrowdedTable(), 20'000, 6)})
    for (const char* note : {"", "没有找到该号码的记录", "不是电话号码", "多个归属地"})
      EXPECT_GT(notes[Cp936(note)], 0) << note;
}

// Every key of the shipped index's direct answers, from the block built with
// the program: the seven leading digits of every mobile number and, with every
// seventh, the six of every fixed-line one, at lengths of 8, 11 and 12 digits,
// against the plain scan; and each number's list answer, an 11-digit mobile
// number's as a cell, alone and after "+86".
TEST(PhoneIndex, EveryDirectKeyOfTheShippedIndexAgreesWithThePlainScan) {
  const std::unique_ptr<const PhoneIndex> index = BuiltInPhoneIndex();
  const ScanRows scanRows(PhoneTable());
  ListLookup lookup(*index);
  PhoneCellReader reader;
  std::map<int, int> endedAt;
  for (std::uint32_t key = 0; key < 2'000'000; ++key) {
    char digits[13];
    std::snprintf(digits, sizeof digits, "%07u%05u", key, key * 7919 % 100'000);
    static constexpr std::size_t kLengths[] = {11, 8, 12};
    const std::string number(digits, kLengths[key % 3]);
    const SearchResult byIndex = PaneResult(number, index->SearchPhone(number, true));
    const SearchResult byScan = SearchPhoneByScan(scanRows.For(number, false), number, true);
    ASSERT_EQ(byIndex.lines, byScan.lines) << number;
    ASSERT_EQ(byIndex.passes, byScan.passes) << number;
    ASSERT_EQ(byIndex.found, byScan.found) << number;
    ++endedAt[byScan.found ? byScan.passes.back() : 0];
    const bool cell = number.size() == 11 && number[0] == '1' && number[1] >= '3';
    const std::uint32_t id = cell ? lookup.LookCell(number) : lookup.Look(number);
    if (cell) {
      // With the country code in front, as the cell reader reads it.
      for (const std::string& pasted : {"+86 " + number, "+86" + number}) {
        reader.Read(pasted);
        ASSERT_EQ(reader.Count(), 1u) << pasted;
        ASSERT_EQ(reader.Number(0).number, number);
        ASSERT_EQ(reader.Number(0).kind, NumberKind::kLookUp);
        ASSERT_EQ(reader.Number(0).extension, "");
        ASSERT_EQ(lookup.LookCell(pasted), id) << pasted;
      }
    }
    const ListAnswer& answer = lookup.Answer(id);
    const ListAnswer expected = CellsOfPane(byScan);
    ASSERT_EQ(answer.place, expected.place) << number;
    ASSERT_EQ(answer.carrier, expected.carrier) << number;
    ASSERT_EQ(answer.note, expected.note) << number;
  }
  for (int n : {0, 6, 7}) EXPECT_GT(endedAt[n], 0) << "precision " << n;
}

}  // namespace
}  // namespace brisalo
