/*
 * Checks the phone table embedded in the program and the index built over it, on the real rows
 * instead of samples. The text comes first: its order, line ends, code page and a set of known
 * rows whose number and order the lookup depends on. Then the index block is rebuilt from the same
 * text and compared with the embedded one, and numbers are looked up through the built-in index.
 * Each test fetches the table or index itself, so the tests can run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "data/embedded.h"
#include "phonetool/indexlayout.h"
#include "phonetool/phoneindex.h"
#include "phonetool/phonetable.h"
#include "phonetool/searchlines.h"
#include "platform/qt/codec.h"
#include "support/cp936.h"
#include "tools/phonecollation.h"

namespace brisalo {
namespace {

using testing::Cp936;

TEST(PhoneTable, RowsAreInTheTableCollationWithIdenticalRowsTogether) {
  const std::vector<std::string>& rows = PhoneTable();
  // An exact count, so adding or removing a row means changing it here too.
  ASSERT_EQ(rows.size(), 207396u);  // with the 161 block of 2025
  const QCollator collator = PhoneTableCollator();
  std::set<std::string> seen;
  for (std::size_t j = 0; j < rows.size(); ++j) {
    if (j > 0) {
      const int order = collator.compare(PhoneCollationText(FromCp936(rows[j - 1])),
                                         PhoneCollationText(FromCp936(rows[j])));
      EXPECT_LE(order, 0) << "row " << j;
      // The collator may call two different rows equal, so the order check alone would let A, B, A
      // pass. A row unlike the one before it starts a new run and must not have been seen earlier.
      if (rows[j] != rows[j - 1]) {
        EXPECT_FALSE(seen.count(rows[j])) << "row " << j << " apart";
      }
    }
    seen.insert(rows[j]);
  }
}

TEST(PhoneTable, EveryLineEndsWithLfAndRoundTripsThroughTheCodePage) {
  const std::string_view bytes = PhoneTableBytes();
  // back() on an empty view is undefined, so the test has to end here if there are no bytes.
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(bytes.back(), '\n');
  EXPECT_EQ(bytes.find('\r'), std::string_view::npos);
  for (const std::string& row : PhoneTable()) {
    EXPECT_NE(row.find(','), std::string::npos) << row;
    // A character the code page cannot hold would come back changed, and its row would no longer
    // match itself.
    EXPECT_EQ(ToCp936(FromCp936(row)), row);
  }
}

TEST(PhoneTable, HoldsTheKnownRowsAsOftenAsTheyOccur) {
  const std::vector<std::string>& rows = PhoneTable();
  EXPECT_EQ(rows.front(), Cp936("000190852201,北京市朝阳区"));
  EXPECT_EQ(rows.back(), Cp936("89460000,北京市顺义区南彩镇"));
  const struct {
    const char* row;
    long count;
  } known[] = {
      {"01051013800,北京铁路通信", 1},
      {"01051020000,北京昌平南口", 1},
      {"01051524153,北京海淀区西庄路69", 1},
      {"010515241535,北京海淀区西庄路69", 1},
      {"01058800000,北京师范大学", 2},
      {"0202220****,广州市经济技术开发区", 1},
      {"02156107026,上海市宝山区宝扬,双城路", 1},
      {"02163737888,上海市卢湾区黄坡南路888号", 1},
      {"02163737888,上海市卢湾区黄陂南路888号", 1},
      {"021649350XX,上海市闵行区莘松路上海康城", 1},
      {"0312-7944028,河北省保定市南2环", 1},
      {"03127943823,河北保定", 1},
      {"03128036238,河北保定市清苑县阳城镇", 1},
      {"07713276429 ,广西南宁市广西国际商务职业技术学院", 1},
  };
  // Whole rows are compared, blanks and signs in the key included: 07713276429 counts only with
  // the blank before its comma.
  for (const auto& k : known)
    EXPECT_EQ(std::count(rows.begin(), rows.end(), Cp936(k.row)), k.count) << k.row;

  // Orders the lookup's output rests on.
  const auto at = [&](const char* row) {
    // A row that is absent gives rows.size(), which would pass as the later one. Each row asked
    // for below is also in the list above, where its absence is reported.
    return std::find(rows.begin(), rows.end(), Cp936(row)) - rows.begin();
  };
  EXPECT_LT(at("02163737888,上海市卢湾区黄陂南路888号"),
            at("02163737888,上海市卢湾区黄坡南路888号"));
  EXPECT_LT(at("01051524153,北京海淀区西庄路69"), at("010515241535,北京海淀区西庄路69"));
  // Plain byte order would put the hyphen before any digit and so 0312-7944028 first. Here it
  // falls between 03127943823 and 03128036238, where its digits alone would place it.
  EXPECT_LT(at("03127943823,河北保定"), at("0312-7944028,河北省保定市南2环"));
  EXPECT_LT(at("0312-7944028,河北省保定市南2环"), at("03128036238,河北保定市清苑县阳城镇"));
}

TEST(PhoneTable, TheIndexBuiltWithTheProgramFitsTheTable) {
  // The build indexes the same text the same way as the program would itself.
  const std::string_view text = PhoneTableBytes();
  const std::vector<std::uint64_t> block =
      phone_detail::BuildIndexBlock(text, phone_detail::RowStartsOfLines(text));
  // The block is made of 64-bit words, so its size times 8 gives the bytes to compare.
  const std::string_view built(reinterpret_cast<const char*>(block.data()), block.size() * 8);
  EXPECT_TRUE(built == PhoneIndexBytes());

  // Its rows are the table's, in order.
  const std::unique_ptr<const PhoneIndex> index = BuiltInPhoneIndex();
  const std::vector<std::string>& rows = PhoneTable();
  // Row() throws past the count, so the sizes must agree before the loop.
  ASSERT_EQ(index->Count(), rows.size());
  for (std::size_t j = 0; j < rows.size(); ++j) ASSERT_EQ(index->Row(j), rows[j]) << j;
  EXPECT_THROW(index->Row(rows.size()), std::out_of_range);

  // An index of another text is refused.
  EXPECT_THROW(PhoneIndex(text.substr(0, text.size() - 1), PhoneIndexBytes()), std::runtime_error);
  EXPECT_THROW(PhoneIndex(text, PhoneIndexBytes().substr(0, 64)), std::runtime_error);
  // The embedded bytes are a read-only view; the changed bit needs a copy.
  std::string shifted(PhoneIndexBytes());
  shifted[0] ^= 1;
  EXPECT_THROW(PhoneIndex(text, shifted), std::runtime_error);
}

TEST(PhoneTable, LookupsOnTheShippedRows) {
  const std::unique_ptr<const PhoneIndex> built = BuiltInPhoneIndex();
  const PhoneIndex& index = *built;
  // Drops the pane's first two lines and keeps what follows, so the result must have at least two
  // lines.
  const auto places = [&](const std::string& number) {
    const SearchResult result = PaneResult(number, index.SearchPhone(number, true));
    return std::vector<std::string>(result.lines.begin() + 2, result.lines.end());
  };
  // Only the first comma splits key and place.
  EXPECT_EQ(places("02156107026"), std::vector<std::string>{Cp936("上海市宝山区宝扬,双城路")});
  // The row is in the table twice and the pane shows both, while the list lookup gives that place
  // once.
  EXPECT_EQ(places("01058800000"), std::vector<std::string>(2, Cp936("北京师范大学")));
  // Rows of one key come in table order.
  EXPECT_EQ(places("02163737888"), (std::vector<std::string>{Cp936("上海市卢湾区黄陂南路888号"),
                                                             Cp936("上海市卢湾区黄坡南路888号")}));
  // A number inside an area-code block finds the block's place at six characters.
  EXPECT_EQ(places("031123456789"), std::vector<std::string>{Cp936("河北省石家庄市")});
  // A miss is a line of its own, not an empty result.
  EXPECT_EQ(places("99999999999"), std::vector<std::string>{Cp936("没有找到99999999999的记录。")});
  // Mobile blocks: place and carrier, carrier alone, place alone.
  EXPECT_EQ(places("13812345678"), std::vector<std::string>{Cp936("江苏省连云港市 中国移动")});
  // A missing place is spelled out before the carrier, while a missing carrier, as in the next
  // case, adds nothing after the place.
  EXPECT_EQ(places("19912345678"), std::vector<std::string>{Cp936("归属地未收录 中国电信")});
  EXPECT_EQ(places("13490001234"), std::vector<std::string>{Cp936("北京市")});
}

}  // namespace
}  // namespace brisalo
