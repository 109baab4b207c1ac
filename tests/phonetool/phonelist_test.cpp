#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "phonetool/listlookup.h"
#include "phonetool/listsession.h"
#include "phonetool/phoneindex.h"
#include "phonetool/phonelist.h"
#include "phonetool/phonetable.h"
#include "platform/files.h"
#include "platform/largealloc.h"
#include "platform/progress.h"
#include "support/cp936.h"
#include "support/faketable.h"

namespace {
// Atomic because operator new may run on any thread. It counts the whole program, so a thread
// allocating during a measurement would add to the result.
std::atomic<long> allocations{0};
}  // namespace

// Counted, for the list lookup's promise of no allocation per number.
void* operator new(std::size_t size) {
  // The default array form of new forwards here and is counted too. A request for 0 bytes asks
  // malloc for 1, since malloc(0) may return null and that would look like a failure.
  ++allocations;
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
// Memory now comes from malloc, so both the plain and the sized delete must hand it to free.
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace brisalo {
namespace {

using testing::Cp936;

// The index lives until the program ends, so the reference stays valid for every lookup and list
// built on it.
const PhoneIndex& BuiltIn() {
  static const std::unique_ptr<const PhoneIndex> index = BuiltInPhoneIndex();
  return *index;
}

// A table import keeps every row's cells: rows of large cells that would pass
// the free memory stop it before they do, the list as it was.
TEST(PhoneListSessionTest, ATableImportStopsBeforeItsRowsPassTheFreeMemory) {
  PhoneListSession session(BuiltIn());
  const TableRow large{"13812345678", std::string(std::size_t{1} << 20, ' ')};
  testing::FakeTable table({{"s", std::vector<TableRow>(64, large)}});
  SetAvailableMemoryForTesting(std::uint64_t{100} << 20);
  EXPECT_THROW(session.ImportTable(table, TableColumns{}), std::bad_alloc);
  EXPECT_EQ(session.List().Size(), 0u);
  SetAvailableMemoryForTesting(std::uint64_t{1} << 30);
  EXPECT_EQ(session.ImportTable(table, TableColumns{}), 64u);
  SetAvailableMemoryForTesting(0);
}

struct ListCase {
  const char* cell;  // UTF-8 here, code page 936 to the lookup
  const char* number;
  const char* place;
  const char* carrier;
  const char* note;
};

TEST(ListLookupTest, CellsAreCleanedLookedUpAndSplit) {
  const ListCase cases[] = {
      // Fixed lines with their area code, as people write them.
      {"(010) 6552-9988", "01065529988", "北京市", "", ""},
      {"0571-8888 9999", "057188889999", "浙江省杭州市", "", ""},
      {"＋８６ ０１０ ６５５２ ９９８８", "01065529988", "北京市", "", ""},
      // Without it: only the table's few local keys are known.
      {"8946 0000", "89460000", "北京市顺义区南彩镇", "", ""},
      {"6552 9988", "65529988", "", "", "没有找到该号码的记录"},
      // Mobiles, with the country code and full-width digits.
      {"+86 138-1234-5678", "13812345678", "江苏省连云港市", "中国移动", ""},
      {"0086 138 1234 5678", "13812345678", "江苏省连云港市", "中国移动", ""},
      {"１３８１２３４５６７８", "13812345678", "江苏省连云港市", "中国移动", ""},
      {"【13812345678】", "13812345678", "江苏省连云港市", "中国移动", ""},
      // A block the table gives a carrier but no place.
      {"130 0003 1234", "13000031234", "归属地未收录", "中国联通", ""},
      {"19990012345", "19990012345", "归属地未收录", "中国电信", ""},
      // A mobile's first digits alone: no place for an incomplete number.
      {"138123", "138123", "", "", "号码位数不对"},
      // Rows of one place twice count once.
      {"01058800000", "01058800000", "北京师范大学", "", ""},
      // Not numbers.
      {"", "", "", "", ""},
      {"张三", "张三", "", "", "不是电话号码"},
      {"0105101380a", "0105101380", "", "", "号码位数不对"},
      {"1381234567890", "1381234567890", "", "", "不是电话号码"},
      {"99999999999", "99999999999", "", "", "没有找到该号码的记录"},
  };
  ListLookup lookup(BuiltIn());
  for (const ListCase& c : cases) {
    const ListRowAnswer row = lookup.AnswerCell(Cp936(c.cell));
    EXPECT_EQ(row.number, Cp936(c.number)) << c.cell;
    EXPECT_EQ(row.answer.place, Cp936(c.place)) << c.cell;
    EXPECT_EQ(row.answer.carrier, Cp936(c.carrier)) << c.cell;
    EXPECT_EQ(std::string(row.answer.NoteText()), Cp936(c.note)) << c.cell;
  }
}

// Without a blank the whole text is the place and the carrier is empty; the comma in the second
// text doesn't split it.
TEST(ListLookupTest, ARowTextSplitsAtItsLastBlank) {
  EXPECT_EQ(SplitPlaceText(Cp936("北京市 中国移动")).place, Cp936("北京市"));
  EXPECT_EQ(SplitPlaceText(Cp936("北京市 中国移动")).carrier, Cp936("中国移动"));
  EXPECT_EQ(SplitPlaceText(Cp936("上海市宝山区宝扬,双城路")).carrier, "");
  EXPECT_EQ(SplitPlaceText(Cp936("上海市宝山区宝扬,双城路")).place,
            Cp936("上海市宝山区宝扬,双城路"));
}

TEST(ListLookupTest, EqualAnswersShareOneId) {
  ListLookup lookup(BuiltIn());
  const std::uint32_t first = lookup.Look("13812345678");
  EXPECT_EQ(lookup.Look("13812340000"), first);
  EXPECT_EQ(lookup.Look("abc"), ListLookup::kNotNumberId);
  EXPECT_EQ(lookup.Look("99999999999"), ListLookup::kNotFoundId);
  // With the answers of no lookup: not found, not a number, an empty cell.
  EXPECT_EQ(lookup.AnswerCount(), 4u);
}

// Once an answer is known, a number costs no allocation: a mobile answered by
// one load, a fixed line through the groups, a cell that needs cleaning.
TEST(ListLookupTest, KnownAnswersTakeNoAllocation) {
  ListLookup lookup(BuiltIn());
  const std::string cells[] = {"13812345678",       "19912345678",    "01058800000",
                               "+86 138 1234 5679", "0571-8888 9999", "abc"};
  std::vector<std::uint32_t> ids;
  // This first round makes every answer known and fills ids, so those allocations fall before the
  // count is taken.
  for (const std::string& cell : cells) ids.push_back(lookup.LookCell(cell));
  const long before = allocations;
  for (std::size_t i = 0; i < std::size(cells); ++i) EXPECT_EQ(lookup.LookCell(cells[i]), ids[i]);
  EXPECT_EQ(allocations - before, 0);
}

TEST(PhoneListTest, TextAndTableRowsKeepTheirSourceAndExportAsCsv) {
  PhoneList list(BuiltIn());
  EXPECT_EQ(list.AppendText(Cp936("+86 138-1234-5678\r\n张三\n8946 0000")), 3u);
  // The 1 is the zero-based column of the number; the cells beside it are kept with the row.
  list.AppendTableRow({Cp936("李四"), "010-65529988", "x,\"y\""}, 1);
  ASSERT_EQ(list.Size(), 4u);
  EXPECT_EQ(list.Source(0), "+86 138-1234-5678");
  EXPECT_EQ(list.Number(0), "13812345678");
  EXPECT_EQ(list.Source(3), "010-65529988");
  EXPECT_EQ(list.NumberColumn(3), 1u);
  ASSERT_EQ(list.TableCells(3).size(), 3u);
  EXPECT_EQ(list.TableCells(3)[0], Cp936("李四"));
  EXPECT_TRUE(list.TableCells(0).empty());
  EXPECT_EQ(list.SourceWidth(), 3u);
  // The export holds only the number and its answer: the other cells of the table row, such as 李四,
  // don't appear. Fields left empty still keep their commas.
  EXPECT_EQ(list.ExportCsvText(), Cp936("号码,归属地,原运营商,说明\r\n"
                                        "13812345678,江苏省连云港市,中国移动,\r\n"
                                        "张三,,,不是电话号码\r\n"
                                        "89460000,北京市顺义区南彩镇,,\r\n"
                                        "01065529988,北京市,,\r\n"));
  // A place with a comma is quoted.
  PhoneList quoted(BuiltIn());
  quoted.AppendText("02156107026");
  EXPECT_EQ(quoted.ExportCsvText(), Cp936("号码,归属地,原运营商,说明\r\n"
                                          "02156107026,\"上海市宝山区宝扬,双城路\",,\r\n"));
}

TEST(PhoneListTest, RemovedRowsGoBackToTheirPlaces) {
  PhoneList list(BuiltIn());
  list.AppendText("1\n2\n3\n4\n5");
  // Positions 1 and 3 hold "2" and "4", so "1", "3", "5" remain and "3" moves up to position 1.
  // PutBack must restore the old order, not append.
  PhoneList::RemovedRows removed = list.Remove({1, 3});
  ASSERT_EQ(list.Size(), 3u);
  EXPECT_EQ(list.Source(1), "3");
  list.PutBack(std::move(removed));
  ASSERT_EQ(list.Size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(list.Source(i), std::to_string(i + 1));
}

class StopAt : public Progress {
 public:
  explicit StopAt(std::uint64_t rows) : Progress(1), rows_(rows) {}
  // Returning false asks the work to stop. With a limit of 2, a tick at 1 row goes on and a tick
  // at 2 rows stops.
  bool Tick(std::uint64_t rows, double) override { return rows < rows_; }

 private:
  std::uint64_t rows_;
};

TEST(PhoneListTest, AStoppedImportAddsNothingAndAStoppedExportEnds) {
  PhoneList list(BuiltIn());
  list.AppendText("13812345678");
  StopAt stop(2);
  EXPECT_THROW(list.AppendText("1\n2\n3\n4", &stop), WorkStopped);
  ASSERT_EQ(list.Size(), 1u);
  EXPECT_EQ(list.Source(0), "13812345678");
  // Without a progress object the same text goes in whole, which gives the export below five rows
  // to be stopped in.
  list.AppendText("1\n2\n3\n4");
  std::string written;
  EXPECT_THROW(list.ExportCsv([&](std::string_view piece) { written += piece; }, &stop),
               WorkStopped);
  // The stop comes before the first piece reaches the sink, so no partial text is written.
  EXPECT_TRUE(written.empty());
}

// Fenlowa's session reads a text list file as Kadrimo does: converted from
// UTF-8, and refused as too large, adding nothing, where the memory could not hold it.
TEST(PhoneListTest, ASessionReadsATextFileWithTheMemoryCheck) {
  std::string folder = (std::filesystem::temp_directory_path() / "brisalo-list-XXXXXX").string();
  ASSERT_NE(::mkdtemp(folder.data()), nullptr);
  const std::filesystem::path file = std::filesystem::path(folder) / "list.txt";
  std::ofstream(file, std::ios::binary) << "\xEF\xBB\xBF"
                                           "13812345678\r\n\xE5\xBC\xA0\xE4\xB8\x89\n";
  PhoneListSession session(BuiltIn());
  EXPECT_EQ(session.ImportFile(file), 2u);
  EXPECT_EQ(session.List().Source(1), Cp936("张三"));
  SetAvailableMemoryForTesting(16);
  try {
    session.ImportFile(file);
    ADD_FAILURE() << "imported";
  } catch (const FileOpenError& error) {
    EXPECT_EQ(std::string(error.what()), "无法打开文件“" + file.string() + "”。文件太大。");
  }
  SetAvailableMemoryForTesting(0);
  EXPECT_EQ(session.List().Size(), 2u);
  EXPECT_THROW(session.ImportFile(std::filesystem::path(folder) / "missing.txt"), FileOpenError);
  std::filesystem::remove_all(folder);
}

// A roster under a title: the header text 手机 names the column though its
// cells are messy, and the title above the header is neither a number nor a name.
TEST(PhoneListSessionTest, ATableIsReadFromUnderItsHeaderRow) {
  PhoneListSession session(BuiltIn());
  testing::FakeTable table({{Cp936("花名册"),
                             {{"2026年员工花名册"},
                              {},
                              {"姓名", "手机"},
                              {"张三", "138 1234 5678 (宅)"},
                              {"李四", "无"},
                              {"王五", "13000031234"}}}});
  EXPECT_TRUE(PhoneListSession::FitsNumberColumn("13000031234"));
  std::vector<TableRow> rows;
  const TableColumns proposed = ProposeTable(table, PhoneListSession::NumberColumnGuess(), &rows);
  EXPECT_EQ(proposed.column, 1u);
  EXPECT_EQ(proposed.headerRow, 3u);
  EXPECT_EQ(session.ImportTable(table, proposed), 3u);
  EXPECT_EQ(session.List().SourceColumns(), (std::vector<std::string>{"姓名", "手机"}));
  EXPECT_EQ(session.List().Source(0), Cp936("138 1234 5678 (宅)"));
  EXPECT_EQ(session.List().Number(2), "13000031234");
}

}  // namespace
}  // namespace brisalo
