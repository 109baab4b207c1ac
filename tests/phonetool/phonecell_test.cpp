/*
 * Checks how a whole list cell, with its text, separators, extensions and several numbers, is
 * turned into a number, place, carrier and note, and how the same cell is masked. A table of cells
 * is run through one shared lookup on the built-in index, through the masking function, and
 * through the function that answers a single cell. Two further tests cover the masked form of the
 * number column and the ids under which equal answers are stored. Texts are written in UTF-8 and
 * converted to code page 936 before they reach the lookup or are compared.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "phonetool/listlookup.h"
#include "phonetool/phonecell.h"
#include "phonetool/phoneindex.h"
#include "phonetool/phonetable.h"
#include "support/cp936.h"

namespace brisalo {
namespace {

using testing::Cp936;

struct CellCase {
  const char* cell;  // UTF-8 here, code page 936 to the lookup
  // Cleaned of separators and country code, with several numbers joined by "；". A cell with no
  // number in it gives its own text, as "张三" does, and one of blanks gives an empty string.
  const char* number;
  // With several numbers, place and carrier hold one entry for each, in order. An empty entry
  // keeps its "；", so "95588, 10086" has the carrier "；中国移动", but when all are empty the whole
  // text is empty.
  const char* place;
  const char* carrier;
  // The count of numbers comes first, then the notes of the single numbers, all joined with "；".
  const char* note;
  // Stars replace digits one for one and leave separators where they are: "021-62288888" becomes
  // "021-6****888". Full-width digits get full-width stars.
  const char* masked;  // the cell with its numbers masked; nullptr: unchanged
};

// Cells as people fill a customer sheet's 电话 column, through the one lookup
// that both the list window and the command line answer their rows with.
const CellCase kCells[] = {
    // Incomplete numbers get no place.
    {"1391234567", "1391234567", "", "", "号码位数不对", "139***4567"},
    {"0216228888", "0216228888", "", "", "号码位数不对", "0216***888"},
    {"0755-1234567", "07551234567", "", "", "号码位数不对", "0755-1***567"},
    {"138123", "138123", "", "", "号码位数不对", nullptr},
    // Text around a number.
    {"13800138000微信同号", "13800138000", "北京市", "中国移动", "", "138****8000微信同号"},
    {"张先生 13800138000", "13800138000", "北京市", "中国移动", "", "张先生 138****8000"},
    {"１３８００１３８０００", "13800138000", "北京市", "中国移动", "", "１３８＊＊＊＊８０００"},
    // Extensions.
    {"021-62288888转123", "02162288888", "上海市", "", "分机 123", "021-6****888转123"},
    {"021-62288888-分机123", "02162288888", "上海市", "", "分机 123", "021-6****888-分机123"},
    {"021-62288888 ext. 123", "02162288888", "上海市", "", "分机 123", "021-6****888 ext. 123"},
    {"021-62288888 EXT 9", "02162288888", "上海市", "", "分机 9", "021-6****888 EXT 9"},
    {"021-62288888x123", "02162288888", "上海市", "", "分机 123", "021-6****888x123"},
    {"021-62288888#123", "02162288888", "上海市", "", "分机 123", "021-6****888#123"},
    {"021-62288888-123", "02162288888", "上海市", "", "分机 123", "021-6****888-123"},
    // Several numbers.
    {"13800138000；13900139000", "13800138000；13900139000", "北京市；上海市", "中国移动；中国移动",
     "有 2 个号码", "138****8000；139****9000"},
    {"13800138000/13900139000", "13800138000；13900139000", "北京市；上海市", "中国移动；中国移动",
     "有 2 个号码", "138****8000/139****9000"},
    {"13800138000、13900139000", "13800138000；13900139000", "北京市；上海市", "中国移动；中国移动",
     "有 2 个号码", "138****8000、139****9000"},
    {"13800138000 13900139000", "13800138000；13900139000", "北京市；上海市", "中国移动；中国移动",
     "有 2 个号码", "138****8000 139****9000"},
    {"手机:13800138000 宅:021-62288888转8", "13800138000；02162288888", "北京市；上海市",
     "中国移动；", "有 2 个号码；分机 8", "手机:138****8000 宅:021-6****888转8"},
    {"95588, 10086", "95588；10086", "", "；中国移动", "有 2 个号码；客服号码；运营商客服号码",
     nullptr},
    // Abroad.
    {"+85223456789", "+85223456789", "", "", "境外号码（香港）", "+8522****789"},
    {"00852 2345 6789", "+85223456789", "", "", "境外号码（香港）", "00852 2*** *789"},
    {"+853 2812 3456", "+85328123456", "", "", "境外号码（澳门）", "+853 2*** *456"},
    {"+886 2 2345 6789", "+886223456789", "", "", "境外号码（台湾）", "+886 2 **** *789"},
    {"+1 415 555 2671", "+14155552671", "", "", "境外号码", "+1 4** *** *671"},
    {"+1 415 555 2671 00000", "+1415555267100000", "", "", "不是电话号码", nullptr},
    // At home after the country code.
    {"+86 138-1234-5678", "13812345678", "江苏省连云港市", "中国移动", "", "+86 138-****-5678"},
    {"0086 10 5101 3800", "01051013800", "北京铁路通信", "", "", "0086 10 5*** *800"},
    // Numbers of services, not looked up; the public ones are never masked.
    {"400-820-8820", "4008208820", "", "", "全国统一号码", nullptr},
    {"800-810-8888", "8008108888", "", "", "全国统一号码", nullptr},
    {"95588", "95588", "", "", "客服号码", nullptr},
    {"96123", "96123", "", "", "客服号码", nullptr},
    {"10000", "10000", "", "中国电信", "运营商客服号码", nullptr},
    {"10010", "10010", "", "中国联通", "运营商客服号码", nullptr},
    {"10086", "10086", "", "中国移动", "运营商客服号码", nullptr},
    {"10099", "10099", "", "中国广电", "运营商客服号码", nullptr},
    {"10050", "10050", "", "", "运营商客服号码", nullptr},
    {"12345", "12345", "", "", "政府服务号码", nullptr},
    {"12315", "12315", "", "", "政府服务号码", nullptr},
    {"12306", "12306", "", "", "政府服务号码", nullptr},
    {"110", "110", "", "", "紧急号码", nullptr},
    {"119", "119", "", "", "紧急号码", nullptr},
    {"120", "120", "", "", "紧急号码", nullptr},
    {"122", "122", "", "", "紧急号码", nullptr},
    {"10690000123", "10690000123", "", "", "短信端口号码", nullptr},
    // 2025's block of 中国广电.
    {"16100000000", "16100000000", "归属地未收录", "中国广电", "", "161****0000"},
    // Nothing at all.
    {"", "", "", "", "", nullptr},
    {"   ", "", "", "", "", nullptr},
    // Near misses.
    {"138001380001", "138001380001", "", "", "号码位数不对", "138****80001"},
    {"12345678901", "12345678901", "", "", "没有找到该号码的记录", "1*******901"},
    {"2021-06-24", "20210624", "", "", "不是电话号码", nullptr},
    {"1,380.00", "1,38000", "", "", "不是电话号码", nullptr},
    {"11010519491231002X", "11010519491231002X", "", "", "不是电话号码", nullptr},
    {"110105194912310021", "110105194912310021", "", "", "不是电话号码", nullptr},
    {"张三", "张三", "", "", "不是电话号码", nullptr},
    {"1234", "1234", "", "", "不是电话号码", nullptr},
};

const PhoneIndex& BuiltIn() {
  // Built on the first call and then shared by the tests, since the index is the same for all of
  // them. The static keeps ownership, so the returned reference stays good until the program ends.
  static const std::unique_ptr<const PhoneIndex> index = BuiltInPhoneIndex();
  return *index;
}

TEST(PhoneCellTest, CellsAreReadToldApartAndMasked) {
  // One lookup serves the whole table, so an answer kept from an earlier cell would show up here
  // if it were wrongly given to a later one.
  ListLookup lookup(BuiltIn());
  for (const CellCase& c : kCells) {
    const std::string cell = Cp936(c.cell);
    const ListRowAnswer row = lookup.AnswerCell(cell);
    EXPECT_EQ(row.number, Cp936(c.number)) << c.cell;
    EXPECT_EQ(row.answer.place, Cp936(c.place)) << c.cell;
    EXPECT_EQ(row.answer.carrier, Cp936(c.carrier)) << c.cell;
    EXPECT_EQ(std::string(row.answer.NoteText()), Cp936(c.note)) << c.cell;
    // A null masked means the cell must come back exactly as it went in.
    EXPECT_EQ(MaskPhoneCell(cell), Cp936(c.masked ? c.masked : c.cell)) << c.cell;
    // The one function for callers of a cell at a time gives the same.
    const ListRowAnswer alone = AnswerPhoneCell(cell);
    // Comparing with the row above is enough, as its place and note have just been held against
    // the table.
    EXPECT_EQ(alone.answer.place, row.answer.place) << c.cell;
    EXPECT_EQ(alone.answer.note, row.answer.note) << c.cell;
  }
}

TEST(PhoneCellTest, TheNumberColumnHidesWhatTheCellHides) {
  ListLookup lookup(BuiltIn());
  // With true as second argument the number is masked in its cleaned form, not as the cell has it:
  // the name and the hyphen are gone, so the second number reads "0216****888" and not
  // "021-6****888".
  EXPECT_EQ(lookup.AnswerCell(Cp936("张先生 13800138000；021-62288888"), true).number,
            Cp936("138****8000；0216****888"));
  // A public service number stays readable in the column too. Plain ASCII is the same in code page
  // 936, so it needs no conversion.
  EXPECT_EQ(lookup.AnswerCell("95588", true).number, "95588");
}

// Equal cells share their answer, also when they are read rather than plain digits.
TEST(PhoneCellTest, JoinedAnswersAreKeptOnce) {
  ListLookup lookup(BuiltIn());
  const std::uint32_t first = lookup.LookCell(Cp936("13800138000；021-62288888转1"));
  // Taken after the first cell, so that whatever it added is already counted and only the next two
  // can change the number.
  const std::size_t answers = lookup.AnswerCount();
  // Other numbers, other separators and blanks around "转", yet the same id: both cells come to the
  // same places, carriers and notes, and the numbers themselves are not part of the stored answer.
  EXPECT_EQ(lookup.LookCell(Cp936("13800138001，021 6228 8880 转 1")), first);
  // The extension is part of the note, so "转2" in place of "转1" needs an answer of its own.
  EXPECT_NE(lookup.LookCell(Cp936("13800138000；021-62288888转2")), first);
  // Exactly one more: the equal cell added nothing and the one with the other extension added one.
  EXPECT_EQ(lookup.AnswerCount(), answers + 1);
  EXPECT_EQ(lookup.LookCell(""), ListLookup::kEmptyId);
}

}  // namespace
}  // namespace brisalo
