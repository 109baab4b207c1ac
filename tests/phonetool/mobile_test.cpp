/*
 * Checks the built-in index's answers for mobile numbers against expectations worked out from two
 * data files, without going through the index. Each file becomes a map from prefix to name, the
 * longest prefix matching a seven-digit block wins, and the place and carrier so found make up the
 * expected pane lines. A second test checks the shape of the mobile keys in the phone table
 * itself.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "phonetool/phoneindex.h"
#include "phonetool/phonetable.h"
#include "phonetool/searchlines.h"
#include "platform/files.h"
#include "support/cp936.h"

namespace brisalo {
namespace {

using testing::Cp936;

// "prefix,name" lines after a header line, as the data folder keeps them (UTF-8).
std::unordered_map<std::string, std::string> ReadPrefixFile(const char* name) {
  const std::string text = ReadWholeFile(std::string(BRISALO_DATA_DIR) + "/" + name);
  std::unordered_map<std::string, std::string> map;
  // Without any line break, find gives npos and adding 1 wraps to 0, so the whole text is read as
  // data.
  std::size_t pos = text.find('\n') + 1;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t comma = line.find(',');
    // Only the first comma splits, so a name may hold commas. A line without one is dropped, and
    // of two lines with the same prefix the first is kept.
    if (comma != std::string::npos) map.emplace(line.substr(0, comma), line.substr(comma + 1));
    pos = end + 1;
  }
  return map;
}

const std::string* Longest(const std::unordered_map<std::string, std::string>& map,
                           const std::string& block, std::size_t shortest, std::size_t longest) {
  // Tries the longer prefix first: for 1380013 with lengths 4 to 7 that is 1380013, 138001, 13800,
  // then 1380. n is unsigned, so shortest must be at least 1 for the loop to end by its condition.
  for (std::size_t n = longest; n >= shortest; --n)
    if (const auto found = map.find(block.substr(0, n)); found != map.end()) return &found->second;
  return nullptr;
}

// Every 7-digit mobile block, a few numbers each, against the answer taken
// straight from the two files: place and carrier, "归属地未收录" and carrier,
// the place alone, or the not-found line.
TEST(MobileBlocks, EveryBlockAnswersFromThePlacesAndCarriersFiles) {
  const auto places = ReadPrefixFile("cn-mobile-places.csv");
  const auto carriers = ReadPrefixFile("cn-mobile-carriers.csv");
  ASSERT_EQ(places.size(), 129818u);
  ASSERT_EQ(carriers.size(), 64u);  // 161 中国广电 since 2025
  const std::unique_ptr<const PhoneIndex> index = BuiltInPhoneIndex();

  std::map<std::string, std::string> inCodePage;  // few distinct answers, converted once
  const std::string lead = Cp936("您所查的号码是：");
  const std::string notFoundLead = Cp936("没有找到");
  const std::string notFoundTail = Cp936("的记录。");
  std::map<std::string, int> answered;
  int wrong = 0;
  // The limit is tested once a block, so a broken index reports at most 12 numbers (9 and then a
  // block's three) instead of millions.
  for (int b = 1300000; b <= 1999999 && wrong < 10; ++b) {
    const std::string block = std::to_string(b);
    const std::string* place = Longest(places, block, 4, 7);
    const std::string* carrier = Longest(carriers, block, 2, 4);
    std::string answer;
    if (place && carrier)
      answer = *place + " " + *carrier;
    else if (carrier)
      answer = "归属地未收录 " + *carrier;
    else if (place)
      answer = *place;
    ++answered[!place ? (carrier ? "carrier only" : "none") : (carrier ? "both" : "place only")];
    auto [it, fresh] = inCodePage.try_emplace(answer);
    if (fresh && !answer.empty()) it->second = Cp936(answer.c_str());

    char tail[5];
    // Spreads the third number's last four digits over the blocks: 1300001 gives 7919, 1300002
    // gives 5838. The largest product, 9999 * 7919, still fits an int.
    std::snprintf(tail, sizeof tail, "%04d", (b % 10000) * 7919 % 10000);
    for (const std::string& suffix :
         {std::string("0000"), std::string("9999"), std::string(tail)}) {
      const std::string number = block + suffix;
      std::vector<std::string> expected{"", lead + number};
      expected.push_back(answer.empty() ? notFoundLead + number + notFoundTail : it->second);
      const SearchResult result = PaneResult(number, index->SearchPhone(number, true));
      // found must be the opposite of answer.empty(), so the two being equal is an error even when
      // the lines agree.
      if (result.lines != expected || result.found == answer.empty()) {
        ADD_FAILURE() << number << " expected " << answer;
        ++wrong;
      }
    }
  }
  // Each kind of answer occurs.
  for (const char* kind : {"both", "carrier only", "place only", "none"})
    EXPECT_GT(answered[kind], 0) << kind;
}

// Every mobile key has at least six digits before its first "*", or no pass could reach it.
TEST(MobileBlocks, KeysAreSixOrSevenDigitsThenStars) {
  std::size_t mobile = 0;
  for (const std::string& row : PhoneTable()) {
    if (row.empty() || row[0] != '1') continue;
    ++mobile;
    const std::string key = row.substr(0, row.find(','));
    // A key without a star gives npos here and fails the check for 6 or 7 below.
    const std::size_t digits = key.find('*');
    ASSERT_EQ(key.size(), 11u) << row;
    ASSERT_TRUE(digits == 6 || digits == 7) << row;
    EXPECT_EQ(key.find_first_not_of("0123456789"), digits) << row;
    EXPECT_EQ(key.find_first_not_of('*', digits), std::string::npos) << row;
  }
  EXPECT_EQ(mobile, 178181u);  // with the 161 block of 2025
}

}  // namespace
}  // namespace brisalo
