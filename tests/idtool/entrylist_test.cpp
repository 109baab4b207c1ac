/*
 * Takes ID numbers through an EntryList, from adding them to Run, the result cells, the verdicts
 * and the exported text, and compares these with expected bytes in code page 936. Results exist
 * only after a Run: an edit drops those of its row, and an export that reaches a row without
 * results throws. RunOne and ResultsOf serve the tests of single numbers, while the export and
 * thread tests build whole lists and compare their joined text. The thread count is a static
 * setting shared by all lists, so each test that changes it sets 0 again at its end.
 */
#include "idtool/entrylist.h"

#include "idtool/regiontable.h"
#include "rules/idcore.h"
#include "rules/idrules.h"
#include "support/cp936.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace brisalo {
namespace {

using testing::Cp936;
using Cells = std::array<std::string, 5>;

// Reads the five columns that follow one another from kRegion: region, birth date, sex,
// 18-character number, validity. The cells are copied into strings because RunOne returns them
// after its own list is gone.
Cells ResultsOf(const EntryList& list, std::size_t row) {
  Cells cells;
  for (int i = 0; i < 5; ++i) cells[i] = std::string(list.Cell(row, EntryList::kRegion + i));
  return cells;
}

// Runs a list of a single row, so the row is always 0. It also checks in passing that the entry
// cell still reads as typed after the run, whatever the number became in the result cells.
Cells RunOne(const std::string& entry, const RunOptions& options = {}) {
  EntryList list;
  list.Add(entry);
  list.Run(options);
  EXPECT_EQ(list.Cell(0, EntryList::kEntry), entry);
  return ResultsOf(list, 0);
}

// What a row shows when its entry has the wrong shape. A well-shaped number that breaks a rule
// gets "false" in the last cell instead and keeps its other cells.
const Cells kNotApplicable{"N/A", "N/A", "N/A", "N/A", "N/A"};

// The weighted sum of the first 17 digits, modulo 11, picks the check character: 32010219800101001
// sums to 127, remainder 6, character 6; 11010519491231002 sums to 167, remainder 2, character x.
// The 17th digit gives the sex, odd for male: 1 in the first number, 2 in the second.
TEST(EntryListRun, FillsFiveCellsOfAnEighteenCharacterNumber) {
  EXPECT_EQ(RunOne("320102198001010016"), (Cells{Cp936("江苏省南京市玄武区"), "19800101",
                                                 Cp936("男"), "320102198001010016", "true"}));
  EXPECT_EQ(RunOne("11010519491231002x"), (Cells{Cp936("北京市市辖区朝阳区"), "19491231",
                                                 Cp936("女"), "11010519491231002x", "true"}));
}

TEST(EntryListRun, UpgradesFifteenDigitsAndKeepsTheEntry) {
  // Birth date gets "19", the sex follows the 15th digit, the check character is computed.
  EXPECT_EQ(RunOne("110105491231002"), (Cells{Cp936("北京市市辖区朝阳区"), "19491231", Cp936("女"),
                                              "11010519491231002x", "true"}));
  // The check character is computed to fit the upgraded number, so only the date can make this one
  // false.
  EXPECT_EQ(RunOne("110105491331003")[4], "false");  // month 13 carried over, refused
  // The sex is still filled in for a refused date: the 15th digit is 3, odd, so male.
  EXPECT_EQ(RunOne("110105491231003")[2], Cp936("男"));
}

TEST(EntryListRun, ShowsEntryAsTypedAndJudgesItsCheckCharacter) {
  // An upper-case X stands for x, as cards print it; the cell shows it as typed.
  EXPECT_EQ(RunOne("11010519491231002X")[3], "11010519491231002X");
  EXPECT_EQ(RunOne("11010519491231002X")[4], "true");
  // With 3 as the 17th digit the sum is 169, remainder 4, which asks for 8, so X is refused.
  EXPECT_EQ(RunOne("11010519491231003X")[4], "false");
  // The length is 18 and the first 17 are digits, so the shape passes; the space is then judged as
  // a check character and fails. That gives "false", not N/A.
  const Cells spaced = RunOne("32010219800101001 ");  // 17 digits and a space
  EXPECT_EQ(spaced[3], "32010219800101001 ");
  EXPECT_EQ(spaced[4], "false");
  EXPECT_EQ(RunOne("320102198001010017")[4], "false");  // wrong check character
}

TEST(EntryListRun, WrongShapesGetNotApplicableWhateverTheOptions) {
  const RunOptions none{false, false, false, false, false};
  // Length is counted in bytes, and a Chinese or full-width character takes two. So the full-width
  // X makes 19 bytes, while the entry starting with 北京 has exactly 18 (4 + 14) and is refused for
  // its content. The last entry is built with an explicit length of 18, since its zero byte would
  // otherwise end the string after six digits.
  for (const std::string& entry :
       {std::string(), Cp936("单击此处输入需要查询的身份证号码"), std::string("1101054912310"),
        std::string("1101051949123100"), std::string("11010519491231002"),
        std::string("1101051949123100211"), std::string("110105491231002 "),
        std::string("a10105491231002"), std::string("11010519491231002") + Cp936("Ｘ"),
        Cp936("１１０１０５４９１２３１００２"), Cp936("北京11010519491231"),
        std::string("110105\0"
                    "9491231002x",
                    18)}) {
    SCOPED_TRACE(entry);
    EXPECT_EQ(RunOne(entry), kNotApplicable);
    // Unchecked options blank the cells of a well-shaped number only; a wrong shape shows N/A even
    // in the columns left out.
    EXPECT_EQ(RunOne(entry, none), kNotApplicable);
  }
}

TEST(EntryListRun, OptionsDecideWhichCellsAreFilled) {
  // An option that is off leaves its cell empty. The flags stand in the order of the cells, so the
  // next case, with the first and third on, fills region and sex.
  EXPECT_EQ(RunOne("320102198001010016", {false, false, false, false, false}), Cells{});
  EXPECT_EQ(RunOne("320102198001010016", {true, false, true, false, false}),
            (Cells{Cp936("江苏省南京市玄武区"), "", Cp936("男"), "", ""}));
  EXPECT_EQ(RunOne("320102198001010016", {false, true, false, true, true}),
            (Cells{"", "19800101", "", "320102198001010016", "true"}));
}

TEST(EntryListRun, RegionByTwoFourAndSixCharacters) {
  // An unknown region does not make a number invalid: the region cell says N/A while the validity
  // is still true.
  EXPECT_EQ(RunOne("990101199001011230")[0], "N/A");
  EXPECT_EQ(RunOne("990101199001011230")[4], "true");
  // The names found for the first two, four and six characters are joined: 11, 1100 and 110000
  // each give 北京市 here. In the last case below, 119999, only 11 is known, so one name remains.
  EXPECT_EQ(RunOne("110000199001011235")[0], Cp936("北京市北京市北京市"));
  EXPECT_EQ(RunOne("110100199001011230")[0], Cp936("北京市市辖区市辖区"));
  EXPECT_EQ(RunOne("119999199001011234")[0], Cp936("北京市"));
}

TEST(EntryListRun, FifteenBytesEndingInANonDigitAreNotApplicableAndTheRunGoesOn) {
  EntryList list;
  list.Append({"320102198001010016", "11010580010101x", "11010519491231002X"});
  list.Run({});
  EXPECT_EQ(ResultsOf(list, 0)[4], "true");
  EXPECT_EQ(ResultsOf(list, 1), kNotApplicable);
  // Positions count from 1: the x is the 15th and last byte.
  EXPECT_EQ(list.VerdictOf(1)->position, 15);
  EXPECT_EQ(ResultsOf(list, 2)[4], "true");
  EXPECT_EQ(list.ExportText(), Cp936("320102198001010016,江苏省南京市玄武区,19800101,男,"
                                     "320102198001010016,true\r\n"
                                     "11010580010101x,N/A,N/A,N/A,N/A,N/A\r\n"
                                     "11010519491231002X,北京市市辖区朝阳区,19491231,女,"
                                     "11010519491231002X,true\r\n"));
}

TEST(EntryListRun, VerdictIsKeptWhateverTheOptions) {
  EntryList list;
  list.Append({"110101199002300014", "abc"});
  // Before the first run a row has no verdict at all, which differs from a verdict that refuses
  // it.
  EXPECT_FALSE(list.VerdictOf(0));
  list.Run({false, false, false, false, false});
  EXPECT_EQ(list.Cell(0, EntryList::kValidity), "");
  const std::optional<Verdict> refused = list.VerdictOf(0);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->kind, Verdict::Kind::kInvalid);
  EXPECT_EQ(refused->date, DateRule::kFebruary30);
  // The first 17 digits sum to 140, remainder 8, character 4, and 4 is what stands there. The
  // check character fits, so February 30 alone refuses the number.
  EXPECT_EQ(refused->expected, '4');
  EXPECT_EQ(refused->found, '4');
  EXPECT_TRUE(list.VerdictOf(1)->WrongShape());
  EXPECT_EQ(list.VerdictOf(1)->position, 0);
}

TEST(EntryListRun, EditingAnEntryDropsItsResults) {
  EntryList list;
  list.Append({"320102198001010016", "110105491231002"});
  list.Run({});
  EXPECT_FALSE(list.SetEntry(0, "320102198001010016"));  // the same text: nothing changes
  EXPECT_TRUE(list.HasResults(0));
  EXPECT_TRUE(list.SetEntry(0, "edited"));
  EXPECT_EQ(list.Cell(0, EntryList::kEntry), "edited");
  EXPECT_FALSE(list.HasResults(0));
  EXPECT_EQ(list.Cell(0, EntryList::kNumber18), "");
  EXPECT_FALSE(list.VerdictOf(0));
  EXPECT_TRUE(list.HasResults(1));
  // One row without results is enough to stop the whole export, though row 1 still has its own.
  EXPECT_THROW((void)list.ExportText(), ListIndexError);
  list.Run({});
  EXPECT_EQ(list.ExportText(), "edited,N/A,N/A,N/A,N/A,N/A\r\n" +
                                   Cp936("110105491231002,北京市市辖区朝阳区,19491231,女,"
                                         "11010519491231002x,true\r\n"));
}

TEST(EntryListExport, JoinsSixFieldsWithoutQuoting) {
  EntryList list;
  list.Append({"320102198001010016", "a,b", ""});
  list.Run({true, false, true, true, false});
  // The comma in "a,b" is written as it is, so that line splits into seven fields rather than six.
  // The empty entry gives a line that begins with its comma.
  EXPECT_EQ(list.ExportText(),
            Cp936("320102198001010016,江苏省南京市玄武区,,男,320102198001010016,\r\n") +
                "a,b,N/A,N/A,N/A,N/A,N/A\r\n,N/A,N/A,N/A,N/A,N/A\r\n");
  // A new run replaces the earlier cells: those now unchecked become empty, while the N/A rows
  // stay as they were.
  list.Run({false, false, false, false, false});
  EXPECT_EQ(list.ExportText(),
            "320102198001010016,,,,,\r\na,b,N/A,N/A,N/A,N/A,N/A\r\n,N/A,N/A,N/A,N/A,N/A\r\n");
}

TEST(EntryListExport, EmptyListGivesNoBytesAndUnrunRowStops) {
  EntryList list;
  EXPECT_EQ(list.ExportText(), "");
  list.Add("x");
  try {
    (void)list.ExportText();
    FAIL() << "no list index error";
  } catch (const ListIndexError& error) {
    // The number in the message is the index of the row without results, counted from 0.
    EXPECT_EQ(error.what(), Cp936("列表索引越界 (0)。"));
  }
}

TEST(EntryListExport, HandsTheTextInChunksWithLongCellsWhole) {
  // Unchecked options leave empty cells between the filled ones.
  const std::string longEntry(EntryList::kExportChunk + 5, '7');
  std::vector<std::string> entries(30'000, "320102198001010016");
  entries[100] = longEntry;
  entries[101] = "a,b";
  EntryList list;
  list.Append(entries);
  list.Run({true, false, true, false, false});
  std::string expected;
  for (const std::string& entry : entries) {
    expected += entry == "320102198001010016" ? entry + Cp936(",江苏省南京市玄武区,,男,,\r\n")
                                              : entry + ",N/A,N/A,N/A,N/A,N/A\r\n";
  }

  // Formatted on this thread, and on another one while this one writes.
  for (const unsigned threads : {1u, 2u}) {
    SCOPED_TRACE(threads);
    EntryList::SetThreadsForTesting(threads);
    std::vector<std::string> pieces;
    // Each piece is only a view, so it is copied for the checks after the export.
    list.Export([&pieces](std::string_view piece) { pieces.emplace_back(piece); });
    std::string joined;
    for (const std::string& piece : pieces) {
      EXPECT_FALSE(piece.empty());
      // The long cell is the one piece allowed to pass the chunk size.
      if (piece != longEntry) {
        EXPECT_LE(piece.size(), EntryList::kExportChunk);
      }
      joined += piece;
    }
    EXPECT_GT(pieces.size(), 3u);
    EXPECT_EQ(std::count(pieces.begin(), pieces.end(), longEntry), 1);
    // Compared inside EXPECT_TRUE because a failing EXPECT_EQ would print both texts, each over a
    // megabyte: 30,000 rows of about 45 bytes.
    EXPECT_TRUE(joined == expected);
    EXPECT_EQ(list.ExportSize(), expected.size());
  }
  EntryList::SetThreadsForTesting(0);
}

// A write that fails, or a row without results, ends the export formatted on
// another thread as it ends the one formatted on this thread.
TEST(EntryListExport, FailuresEndTheExportWhereverItIsFormatted) {
  EntryList list;
  list.Append(std::vector<std::string>(200'000, "320102198001010016"));
  list.Run({});
  // Added after the run, so the only row without results is the last, behind many full chunks.
  list.Add("unrun");
  for (const unsigned threads : {1u, 2u}) {
    SCOPED_TRACE(threads);
    EntryList::SetThreadsForTesting(threads);
    int pieces = 0;
    EXPECT_THROW(list.Export([&pieces](std::string_view) {
      if (++pieces == 2) throw std::runtime_error("disk full");
    }),
                 std::runtime_error);
    // After the callback throws it is not called again, also when the text is formatted on the
    // other thread. The same list can then be exported once more.
    EXPECT_EQ(pieces, 2);
    std::uint64_t bytes = 0;
    EXPECT_THROW(list.Export([&bytes](std::string_view piece) { bytes += piece.size(); }),
                 ListIndexError);
    // Every full chunk before the unrun row is written.
    EXPECT_GT(bytes, 200'000u * 50 - EntryList::kExportChunk);
  }
  EntryList::SetThreadsForTesting(0);
}

// A 15-digit entry keeps its upgraded number through later runs, edits to
// other rows, a removal and its return, and an edit of its own.
TEST(EntryListRun, FifteenDigitNumbersSurviveRerunsRemovalAndEdits) {
  EntryList list;
  list.Append({"110105491231002", "320102198001010016", "110105491231003"});
  list.Run({});
  const std::string first = list.ExportText();
  RunOptions fewer;
  fewer.region = fewer.sex = false;
  list.Run(fewer);
  EXPECT_EQ(list.Cell(2, EntryList::kNumber18), "110105194912310038");
  list.Run({});
  EXPECT_EQ(list.ExportText(), first);

  // The rows behind the removed one move up: row 1 is now the former row 2, born 19491231, and no
  // longer the one born 19800101.
  EntryList::RemovedRows removed = list.Remove({0});
  EXPECT_EQ(list.Cell(1, EntryList::kBirthDate), "19491231");
  list.PutBack(std::move(removed));
  // Equal text also shows that the row came back to its old place with its results, since a row
  // without them would make ExportText throw.
  EXPECT_EQ(list.ExportText(), first);

  EXPECT_TRUE(list.SetEntry(2, "110105500101002"));
  list.Run({});
  EXPECT_EQ(list.Cell(2, EntryList::kEntry), "110105500101002");
  EXPECT_EQ(list.Cell(2, EntryList::kNumber18), "110105195001010020");
  // The new number of row 2 must not disturb the upgraded number held for row 0.
  EXPECT_EQ(list.Cell(0, EntryList::kNumber18), "11010519491231002x");
}

// A million rows of every kind (18 and 15 digits, wrong shapes, table rows
// with kept cells) run on one thread and on two give the same bytes, run
// again and with the region history as well.
TEST(EntryListRun, TwoThreadsGiveTheBytesOfOne) {
  const auto make = [] {
    EntryList list;
    std::vector<std::string> typed;
    std::uint64_t state = 42;
    const auto next = [&state] {
      // The seed is fixed, so each call of make builds the same list. The unsigned product wraps
      // around by definition, and the shift takes the high bits, which repeat far less soon than
      // the low ones.
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      return static_cast<unsigned>(state >> 33);
    };
    // 110110 is a code of the years before 2005 only.
    const char* const regions[] = {"110105", "320102", "440300", "990000", "110110"};
    for (std::size_t i = 0; i < 1'000'000; ++i) {
      std::string entry = regions[next() % 5];
      const unsigned kind = next() % 8;
      if (kind < 4) {
        // Months run from 01 to 09 and days from 10 to 19, so these dates all exist. With the
        // region and three more digits this makes the 17 characters that the weights below need.
        entry += std::to_string(1950 + next() % 60) + "0" + std::to_string(1 + next() % 9) + "1" +
                 std::to_string(next() % 10) + std::to_string(100 + next() % 900);
        unsigned sum = 0;
        for (int k = 0; k < 17; ++k)
          sum += static_cast<unsigned>(entry[k] - '0') * static_cast<unsigned>(IdWeights[k]);
        // Kind 0 always gets 0, which fits only when the remainder is 1, so most of these numbers
        // are refused by their check character.
        entry += kind == 0 ? '0' : CheckChars[sum % 11];
      } else if (kind < 6) {
        // Six digits from 500101 to 900100 and three more complete the 15. Many of them hold
        // impossible months, such as 567890 with month 78, so refused dates are upgraded too.
        entry += std::to_string(500101 + next() % 400000) + std::to_string(100 + next() % 900);
      } else if (kind == 6) {
        entry += "12x";
      }
      typed.push_back(std::move(entry));
    }
    list.Append(typed);
    const std::size_t table = list.AddTable({{"a", "b"}, 1});
    // Every third entry comes in again as a table row that keeps its index as the other cell:
    // 333,334 rows on top of the million.
    for (std::size_t i = 0; i < typed.size(); i += 3)
      list.AddTableRow(table, {std::to_string(i), typed[i]});
    return list;
  };
  RunOptions history;
  history.regionHistory = true;
  std::string texts[2][2];
  std::size_t kept[2] = {};
  for (const unsigned threads : {1u, 2u}) {
    EntryList::SetThreadsForTesting(threads);
    EntryList list = make();
    list.Run({});
    texts[threads - 1][0] = list.ExportText();
    EXPECT_EQ(list.ExportSize(), texts[threads - 1][0].size()) << threads;
    list.Run(history);
    texts[threads - 1][1] = list.ExportText();
    kept[threads - 1] = list.KeptBytes();
  }
  EntryList::SetThreadsForTesting(0);
  EXPECT_GT(texts[0][0].size(), 50'000'000u);
  // The history must change something, or the second pair of texts would prove nothing beyond the
  // first.
  EXPECT_TRUE(texts[0][0] != texts[0][1]);
  EXPECT_TRUE(texts[0][0] == texts[1][0]);
  EXPECT_TRUE(texts[0][1] == texts[1][1]);
  EXPECT_EQ(kept[0], kept[1]);
}

// Both cores meet the foreigners' cards of many offices and nationalities at
// once, each text made when first met.
TEST(EntryList, ForeignerCardsOnTwoCoresGiveTheCellsOfOne) {
  std::vector<std::string> cards;
  for (const int office : {11, 12, 13, 14, 15, 21, 22, 23, 31, 32, 33, 34, 35, 36, 37, 41,
                           42, 43, 44, 45, 46, 50, 51, 52, 53, 54, 61, 62, 63, 64, 65})
    for (int country = 0; country < 1000; ++country) {
      // Room for 17 digits and the closing zero: 9, two for the office, three for the country,
      // eleven fixed.
      char number[19];
      std::snprintf(number, sizeof number, "9%02d%03d19800101001", office, country);
      unsigned sum = 0;
      for (int k = 0; k < 17; ++k)
        sum += static_cast<unsigned>(number[k] - '0') * static_cast<unsigned>(IdWeights[k]);
      cards.push_back(number + std::string(1, CheckChars[sum % 11]));
    }
  // Each half of the list holds every card, the second in the other order, so
  // that both cores make texts and look them up together all along.
  std::vector<std::string> entries = cards;
  entries.insert(entries.end(), cards.rbegin(), cards.rend());
  RunOptions history;
  history.regionHistory = true;
  std::string texts[2];
  // Two threads go first: if the texts outlived a run, a run on one thread before it would leave
  // none to be made by both at once.
  for (const unsigned threads : {2u, 1u}) {
    EntryList::SetThreadsForTesting(threads);
    EntryList list;
    list.Append(entries);
    list.Run(history);
    texts[threads - 1] = list.ExportText();
  }
  EntryList::SetThreadsForTesting(0);
  EXPECT_TRUE(texts[0] == texts[1]);
  EXPECT_NE(texts[0].find(Cp936("外国人永久居留身份证：受理地 北京市")), std::string::npos);
}

TEST(EntryList, ClearEmptiesTheList) {
  EntryList list;
  list.Append({"1", "2"});
  list.Clear();
  EXPECT_TRUE(list.Empty());
  list.Add("3");
  EXPECT_EQ(list.Cell(0, EntryList::kEntry), "3");
  EXPECT_FALSE(list.HasResults(0));
}

TEST(EntryList, AnswersAtOnceAreItsCellsAndAListClearedForMoreRunsAlike) {
  const std::string first =
      "11010519491231002X\n110105491231002\n12\n11010519491231002\"\n652824198001011234\n";
  const std::string second = "652824198001011234\n110105491231002\nabc\n";
  EntryList list;
  // Five lines, then three, then five again in the same list, so anything left over from the text
  // before would show against the fresh list.
  for (const std::string* text : {&first, &second, &first}) {
    list.ClearKeepingMemory();
    ASSERT_EQ(list.AppendTextKept(*text),
              static_cast<std::size_t>(std::count(text->begin(), text->end(), '\n')));
    list.Run({});
    EntryList fresh;
    fresh.AppendText(*text);
    fresh.Run({});
    for (std::size_t row = 0; row < list.Size(); ++row) {
      EXPECT_EQ(ResultsOf(list, row), ResultsOf(fresh, row)) << row;
      const EntryList::Answers answers = list.AnswersOf(row);
      EXPECT_EQ(answers.entry, fresh.Cell(row, EntryList::kEntry));
      // N/A in the region cell is taken here as the sign of a wrong shape. A well-shaped number of
      // an unknown region shows it too, as 990101199001011230 does above, so keep such numbers out
      // of these texts.
      if (list.Cell(row, EntryList::kRegion) == "N/A") {
        EXPECT_EQ(answers.kind, EntryList::Answers::kNotAvailable) << row;
        continue;
      }
      ASSERT_EQ(answers.kind, EntryList::Answers::kNumber) << row;
      // The length is given explicitly, so nothing here relies on a closing zero after the 18
      // characters.
      EXPECT_EQ(std::string_view(answers.number, 18), list.Cell(row, EntryList::kNumber18));
      EXPECT_EQ(answers.valid, list.Cell(row, EntryList::kValidity) == "true");
      EXPECT_EQ(RegionCodes().Name(answers.region), list.Cell(row, EntryList::kRegion));
    }
  }
  // A run that leaves a cell out gives its cells one by one.
  list.Run({.sex = false});
  EXPECT_EQ(list.AnswersOf(0).kind, EntryList::Answers::kNone);
}

using Views = std::vector<std::string_view>;

// A table of three rows whose entries stand in the second column; the third
// row is short of it, and one cell is long enough for a two-byte length.
EntryList TableList() {
  EntryList list;
  list.Add("typed");
  // The 1 is the entry's column, counted from 0. Rows need not match the three headings: the
  // second row below has four cells and the third only one.
  const std::size_t table = list.AddTable({{Cp936("姓名"), Cp936("身份证号"), Cp936("手机")}, 1});
  list.AddTableRow(table, {Cp936("张三"), "110105491231002", "13800000000"});
  list.AddTableRow(table, {"", "11010519491231002x", "", std::string(300, 'x')});
  list.AddTableRow(table, {Cp936("李四")});
  return list;
}

TEST(EntryListKeptCells, StayWithTheirRowsThroughRunEditsAndRemoval) {
  EntryList list = TableList();
  ASSERT_EQ(list.Size(), 4u);
  EXPECT_EQ(list.SourceOf(0), nullptr);
  EXPECT_TRUE(list.KeptCells(0).empty());
  EXPECT_TRUE(list.SourceCells(0).empty());
  ASSERT_NE(list.SourceOf(1), nullptr);
  EXPECT_EQ(list.SourceOf(1)->column, 1u);
  EXPECT_EQ(list.Cell(1, EntryList::kEntry), "110105491231002");
  // Kept cells are the row without its entry; SourceCells puts the current entry back into its
  // column.
  EXPECT_EQ(list.KeptCells(1), (Views{Cp936("张三"), "13800000000"}));
  EXPECT_EQ(list.KeptCells(2), (Views{"", "", std::string(300, 'x')}));
  EXPECT_EQ(list.Cell(3, EntryList::kEntry), "");
  EXPECT_EQ(list.KeptCells(3), (Views{Cp936("李四")}));
  // The row ends before the entry's column, so the entry appears there as an empty cell.
  EXPECT_EQ(list.SourceCells(3), (Views{Cp936("李四"), ""}));
  const std::size_t kept = list.KeptBytes();
  // 张三 takes 4 bytes, the phone number 11 and the long cell 300; 16 more for each of three rows
  // makes 363. The lengths and the 4 bytes of 李四 must fit into that allowance.
  EXPECT_LE(kept, 4 + 11 + 300 + 3 * 16);

  // A 15-digit entry is copied at its run, with its cells' pointer.
  list.Run({});
  list.Run({});
  EXPECT_EQ(list.Cell(1, EntryList::kNumber18), "11010519491231002x");
  EXPECT_EQ(list.SourceCells(1), (Views{Cp936("张三"), "110105491231002", "13800000000"}));
  EXPECT_TRUE(list.SetEntry(2, "320102198001010016"));
  EXPECT_EQ(list.SourceCells(2), (Views{"", "320102198001010016", "", std::string(300, 'x')}));

  // Indexes refer to the list before the removal: the typed row and the edited one go, and the
  // former rows 1 and 3 become 0 and 1.
  EntryList::RemovedRows removed = list.Remove({0, 2});
  EXPECT_EQ(list.KeptCells(0), (Views{Cp936("张三"), "13800000000"}));
  EXPECT_EQ(list.KeptCells(1), (Views{Cp936("李四")}));
  list.PutBack(std::move(removed));
  EXPECT_EQ(list.KeptCells(2), (Views{"", "", std::string(300, 'x')}));
  EXPECT_TRUE(list.KeptCells(0).empty());

  // Save's text stays six fields.
  list.Run({});
  EXPECT_EQ(list.ExportText().substr(0, 6), "typed,");
  // The row starts with its entry right after the line end, so 张三 from the table's first column is
  // not written before it.
  EXPECT_NE(list.ExportText().find("\r\n110105491231002,"), std::string::npos);
  list.Clear();
  EXPECT_EQ(list.KeptBytes(), 0u);
}

}  // namespace
}  // namespace brisalo
