#include "idtool/listsession.h"

#include "platform/files.h"
#include "platform/largealloc.h"
#include "rules/idrules.h"
#include "support/child.h"
#include "support/cp936.h"
#include "support/faketable.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace brisalo {
namespace {

namespace fs = std::filesystem;
using testing::Cp936;

class IdToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A folder of its own: the same test may run at once from another build.
    std::string name = (fs::temp_directory_path() / "idtool-XXXXXX").string();
    ASSERT_NE(::mkdtemp(name.data()), nullptr);
    folder_ = name;
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Binary mode keeps CR, LF and NUL as given. The stream is a temporary that closes at the end of
  // the statement, so the bytes are written before an import gets the path.
  fs::path File(const std::string& name, const std::string& bytes) {
    const fs::path file = folder_ / name;
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  }

  std::vector<std::string> Entries() const {
    std::vector<std::string> entries;
    for (std::size_t i = 0; i < tool_.Entries().Size(); ++i)
      entries.emplace_back(tool_.Entries().Cell(i, EntryList::kEntry));
    return entries;
  }

  fs::path folder_;
  EntryListSession tool_;
};

TEST_F(IdToolTest, UnrunFlagFollowsTheCommands) {
  EXPECT_EQ(tool_.HasUnrunRows(), 0);
  tool_.NewEntry();
  tool_.NewEntry();
  EXPECT_EQ(tool_.HasUnrunRows(), 1);
  EXPECT_EQ(Entries(), std::vector<std::string>(2, std::string(EntryListSession::kPlaceholder)));
  EXPECT_TRUE(tool_.SaveRefused());
  tool_.Run({});
  EXPECT_EQ(tool_.HasUnrunRows(), 0);
  EXPECT_FALSE(tool_.EditEntry(0, std::string(EntryListSession::kPlaceholder)));  // unchanged
  EXPECT_EQ(tool_.HasUnrunRows(), 0);
  EXPECT_TRUE(tool_.EditEntry(0, "320102198001010016"));
  EXPECT_EQ(tool_.HasUnrunRows(), 1);  // the edited row is unrun again
  EXPECT_TRUE(tool_.SaveRefused());
  tool_.Run({});
  EXPECT_EQ(tool_.HasUnrunRows(), 0);
  EXPECT_EQ(tool_.ImportLines({}), 0u);
  EXPECT_EQ(tool_.HasUnrunRows(), 0);
  EXPECT_EQ(tool_.ImportLines({"1"}), 1u);
  EXPECT_EQ(tool_.HasUnrunRows(), 1);
  tool_.Clear();
  EXPECT_EQ(tool_.HasUnrunRows(), 0);
  EXPECT_TRUE(tool_.Entries().Empty());
  EXPECT_EQ(tool_.ExportText(), "");
  tool_.NewEntry();
  tool_.Run({});
  EXPECT_FALSE(tool_.SaveRefused());
  EXPECT_EQ(tool_.ExportText(),
            Cp936("单击此处输入需要查询的身份证号码") + ",N/A,N/A,N/A,N/A,N/A\r\n");
}

TEST_F(IdToolTest, RunOnEmptyListOnlyClearsTheFlag) {
  tool_.ImportLines({"x"});
  tool_.Clear();
  tool_.NewEntry();
  tool_.Clear();
  tool_.Run({});
  EXPECT_EQ(tool_.HasUnrunRows(), 0);
  EXPECT_TRUE(tool_.Entries().Empty());
}

TEST_F(IdToolTest, NoEntryStopsTheRun) {
  // The middle entry has fifteen characters but ends in x, which only an eighteen-character number
  // may do. It must come out as N/A and not keep the row after it from being run.
  tool_.ImportLines({"320102198001010016", "11010549123100x", "110105491231002"});
  tool_.Run({});
  EXPECT_EQ(tool_.HasUnrunRows(), 0);
  for (std::size_t row = 0; row < 3; ++row) EXPECT_TRUE(tool_.Entries().HasResults(row)) << row;
  EXPECT_EQ(tool_.Entries().Cell(1, EntryList::kValidity), "N/A");
  EXPECT_FALSE(tool_.SaveRefused());
  EXPECT_NO_THROW((void)tool_.ExportText());
}

TEST_F(IdToolTest, ImportSplitsLinesOnEveryLineEnd) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases{
      {"crlf", "a\r\nb\r\nc", {"a", "b", "c"}},
      {"crlf-end", "a\r\nb\r\nc\r\n", {"a", "b", "c"}},
      {"lf", "a\nb\nc\n", {"a", "b", "c"}},
      {"cr", "a\rb\rc", {"a", "b", "c"}},
      {"mixed", "a\n\rb\r\r\nc", {"a", "", "b", "", "c"}},
      {"blank", "a\r\n\r\nc", {"a", "", "c"}},
      {"space", "110105491231002 \r\n", {"110105491231002 "}},
      {"nul", std::string("a\nb\0c\nd", 7), {"a", "b"}},
      {"lone-end", "\r\n", {""}},
  };
  // Also cut in parts at each line end, as a long text is split over the cores.
  for (const unsigned threads : {1u, 3u, 9u})
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name + std::string(" on threads: ") + std::to_string(threads));
      EntryList::SetThreadsForTesting(threads);
      EntryListSession tool;
      tool.NewEntry();
      tool.Run({});
      EXPECT_EQ(tool.ImportFile(File(c.name, c.bytes)), c.lines.size());
      EXPECT_EQ(tool.HasUnrunRows(), 1);
      ASSERT_EQ(tool.Entries().Size(), c.lines.size() + 1);
      for (std::size_t i = 0; i < c.lines.size(); ++i) {
        EXPECT_EQ(tool.Entries().Cell(i + 1, EntryList::kEntry), c.lines[i]);
        EXPECT_FALSE(tool.Entries().HasResults(i + 1));
      }
      EXPECT_TRUE(tool.Entries().HasResults(0));
    }
  EntryList::SetThreadsForTesting(0);
}

TEST_F(IdToolTest, ImportAppendsTheSameFileTwice) {
  const fs::path file = File("two.txt", "1\r\n2\r\n");
  tool_.ImportLines({"0"});
  tool_.ImportFile(file);
  tool_.ImportFile(file);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"0", "1", "2", "1", "2"}));
}

TEST_F(IdToolTest, ImportThatAddsNothingKeepsListAndFlag) {
  tool_.ImportLines({"a"});
  tool_.Run({});
  EXPECT_EQ(tool_.ImportFile(File("empty.txt", "")), 0u);
  EXPECT_EQ(tool_.ImportFile(File("nul.txt", std::string("\0abc", 4))), 0u);
  EXPECT_EQ(tool_.HasUnrunRows(), 0);
  for (const fs::path& bad : {folder_ / "missing.txt", folder_}) {
    SCOPED_TRACE(bad.string());
    try {
      tool_.ImportFile(bad);
      FAIL() << "no error";
    } catch (const FileOpenError& error) {
      // rfind with position 0 can match only at the start, so this compares a prefix and leaves
      // open the reason that follows it.
      EXPECT_EQ(std::string(error.what()).rfind("无法打开文件“" + bad.string() + "”。", 0), 0u)
          << error.what();
    }
  }
  EXPECT_EQ(Entries(), std::vector<std::string>{"a"});
  EXPECT_EQ(tool_.HasUnrunRows(), 0);
}

TEST_F(IdToolTest, AnImportEndsAtANulAndSaysSo) {
  // The literal is cut after \0 because \04 would be read as one octal escape. The explicit length
  // keeps the NUL inside the string, and 12 bytes reach up to the 5, so there is text behind the
  // NUL that must not arrive.
  EXPECT_EQ(tool_.ImportFile(File("nul.txt", std::string("1\r\n2\r\n3\0"
                                                         "4\r\n5\r\n",
                                                         12))),
            3u);
  EXPECT_TRUE(tool_.ImportStoppedAtNul());
  EXPECT_EQ(tool_.ImportFile(File("plain.txt", "6\r\n")), 1u);
  EXPECT_FALSE(tool_.ImportStoppedAtNul());
  EXPECT_EQ(Entries(), (std::vector<std::string>{"1", "2", "3", "6"}));
}

// A file the list has no memory for is a file error, and the list stays as it was.
TEST_F(IdToolTest, AnImportTooLargeForMemoryIsTheFileTooLargeError) {
#if defined(__SANITIZE_ADDRESS__) || defined(__has_feature)
#if defined(__SANITIZE_ADDRESS__) || __has_feature(address_sanitizer)
  GTEST_SKIP() << "the address sanitizer's own memory does not live under a memory limit";
#endif
#endif
  tool_.ImportLines({"a"});
  tool_.Run({});
  std::string lines;
  for (int i = 0; i < 8 << 20; ++i) lines += "1\n";
  const fs::path file = File("many.txt", lines);
  lines = {};
  // The limit is set in a child, so it does not bind later tests. The first function prepares the
  // child, the second does the work and returns how it ended: 2 if the import went through, 3 for
  // a wrong message, 4 for a changed list or flag, 0 for success.
  const int status = testing::RunInChild(
      [] {
        // Room for the file's bytes, not for the rows it makes.
        std::ifstream status("/proc/self/status");
        std::string word;
        std::uint64_t kib = 0;
        while (status >> word && word != "VmSize:") {
        }
        status >> kib;
        // VmSize is in KiB, and << 10 makes it bytes. Of the 96 MiB on top, the 16 MiB file leaves
        // 80 MiB for 8,388,608 rows, about 10 bytes a row.
        const rlim_t limit = (kib << 10) + (96 << 20);
        const rlimit rl{limit, limit};
        // If VmSize was not found, kib stays 0, and the test is skipped instead of running under a
        // meaningless limit.
        return kib > 0 && ::setrlimit(RLIMIT_AS, &rl) == 0;
      },
      [&] {
        try {
          tool_.ImportFile(file);
          return 2;
        } catch (const FileOpenError& error) {
          if (std::string(error.what()) != "无法打开文件“" + file.string() + "”。文件太大。")
            return 3;
        }
        return Entries() == std::vector<std::string>{"a"} && tool_.HasUnrunRows() == 0 ? 0 : 4;
      });
  if (status == testing::kCannotSetUp) GTEST_SKIP() << "cannot limit the memory here";
  EXPECT_EQ(status, 0);
}

// A line longer than an entry can hold is a file error naming the file, in
// Chinese; the list stays as it was. The longest entry is lowered for the
// test: the real one is 4 GB, which would make the test a matter of free memory.
TEST_F(IdToolTest, ALineLongerThanAnEntryCanBeIsAFileError) {
  EXPECT_EQ(EntryList::LongestEntry(), 4294967295u);
  EntryList::SetLongestEntryForTesting(1000);
  const fs::path file = File("long.txt", "1\n" + std::string(1001, '1') + "\n2\n");
  tool_.ImportLines({"a"});
  try {
    tool_.ImportFile(file);
    ADD_FAILURE() << "imported";
  } catch (const FileOpenError& error) {
    EXPECT_EQ(std::string(error.what()),
              "无法打开文件“" + file.string() + "”。其中有一行超过 1000 个字节，太长。");
  }
  EXPECT_EQ(Entries(), std::vector<std::string>{"a"});
  // A line of the longest length is an entry.
  EXPECT_EQ(tool_.ImportFile(File("longest.txt", std::string(1000, '1') + "\n")), 1u);
  EntryList::SetLongestEntryForTesting(0);
}

// A table import keeps every row's cells: rows of large cells that would pass
// the free memory stop it before they do, the list as it was.
TEST_F(IdToolTest, ATableImportStopsBeforeItsRowsPassTheFreeMemory) {
  tool_.ImportLines({"a"});
  const TableRow large{"11010519491231002X", std::string(std::size_t{1} << 20, ' ')};
  testing::FakeTable table({{"s", std::vector<TableRow>(64, large)}});
  SetAvailableMemoryForTesting(std::uint64_t{100} << 20);
  EXPECT_THROW(tool_.ImportTable(table, TableColumns{}), std::bad_alloc);
  EXPECT_EQ(Entries(), std::vector<std::string>{"a"});
  // With room for them, the same rows come in.
  SetAvailableMemoryForTesting(std::uint64_t{1} << 30);
  EXPECT_EQ(tool_.ImportTable(table, TableColumns{}), 64u);
  SetAvailableMemoryForTesting(0);
}

TEST_F(IdToolTest, ArbitraryEntryBytesSurviveImportRunAndSave) {
  // Every byte but NUL, CR and LF, cut GBK lead bytes, the user-defined area and a 1 MB line.
  std::string all;
  for (int b = 1; b < 256; ++b)
    if (b != '\r' && b != '\n') all += static_cast<char>(b);
  const std::vector<std::string> entries{all,
                                         "\x81",
                                         "\xfe\xfe\xaa\xa1\xa1\x40\xff",
                                         ",,\"\t",
                                         std::string(1 << 20, '7'),
                                         "11010519491231002x"};
  std::string file;
  for (const auto& entry : entries) file += entry + "\n";
  tool_.ImportFile(File("bytes.txt", file));
  tool_.Run({});
  const fs::path saved = folder_ / "saved.txt";
  WriteFileAtomically(saved, tool_.ExportText());

  EntryListSession reread;
  reread.ImportFile(saved);
  ASSERT_EQ(reread.Entries().Size(), entries.size());
  for (std::size_t i = 0; i + 1 < entries.size(); ++i)
    EXPECT_EQ(reread.Entries().Cell(i, EntryList::kEntry), entries[i] + ",N/A,N/A,N/A,N/A,N/A");
  EXPECT_EQ(reread.Entries().Cell(5, EntryList::kEntry),
            "11010519491231002x," + Cp936("北京市市辖区朝阳区") + ",19491231," + Cp936("女") +
                ",11010519491231002x,true");
}

TEST_F(IdToolTest, UndoTakesBackOneClearDeleteOrAdditionWithItsFlag) {
  tool_.ImportText("a\nb\nc\nd\ne\n");
  tool_.Run({});
  tool_.EditEntry(2, "110101199001010015");  // an edited row goes back as edited
  tool_.Run({});
  const std::string exported = tool_.ExportText();

  // Delete: rows out in any order, indices past the end ignored, the flag kept.
  EXPECT_EQ(tool_.DeleteRows({4, 0, 2, 2, 99}), 3u);
  // Rows 0, 2 and 4 go: the doubled 2 counts once and 99 lies past the five rows, hence 3 removed.
  // The others keep their order.
  EXPECT_EQ(Entries(), (std::vector<std::string>{"b", "d"}));
  EXPECT_EQ(tool_.HasUnrunRows(), 0);
  ASSERT_TRUE(tool_.Undo());
  EXPECT_EQ(tool_.ExportText(), exported);  // places, entries and result cells
  EXPECT_FALSE(tool_.Undo());               // one step only

  // Clear, with the flag as it was.
  tool_.PasteText("f");
  ASSERT_EQ(tool_.HasUnrunRows(), 1);
  tool_.Clear();
  EXPECT_TRUE(Entries().empty());
  ASSERT_TRUE(tool_.Undo());
  EXPECT_EQ(Entries().size(), 6u);
  EXPECT_EQ(tool_.HasUnrunRows(), 1);

  // Rows added at the end go again, with the flag from before them.
  tool_.Run({});
  tool_.ImportText("g\nh\n");
  ASSERT_TRUE(tool_.Undo());
  EXPECT_EQ(Entries().size(), 6u);
  EXPECT_EQ(tool_.HasUnrunRows(), 0);

  // New entry and Run forget the step; a Clear of an empty list makes none.
  tool_.DeleteRows({0});
  tool_.NewEntry();
  EXPECT_FALSE(tool_.CanUndo());
  tool_.DeleteRows({0});
  tool_.Run({});
  EXPECT_FALSE(tool_.Undo());
  EXPECT_EQ(tool_.DeleteRows({}), 0u);
  // Five rows are left at this point, so this empties the list. The Clear that follows removes
  // nothing and must not overwrite the step that Undo needs.
  tool_.DeleteRows({0, 1, 2, 3, 4});
  tool_.Clear();
  ASSERT_TRUE(tool_.Undo());  // the Delete, not the empty Clear
  EXPECT_EQ(Entries().size(), 5u);
}

// Numbers of 16 digits or more stored as numbers: the first rows named, and
// an entry that is one says in its tip that its last digits were lost.
TEST_F(IdToolTest, NumbersThatLostDigitsInTheSpreadsheetAreNamed) {
  std::vector<TableRow> rows{{Cp936("姓名"), Cp936("身份证号")}};
  std::vector<std::vector<std::size_t>> longColumns{{}};
  for (int i = 0; i < 6; ++i) {
    rows.push_back(
        {"n", i % 2 == 0 ? "110105194912310000" : "11010519491231002X", "1234567890123456"});
    longColumns.push_back(i % 2 == 0 ? std::vector<std::size_t>{1, 2}
                                     : std::vector<std::size_t>{2});
  }
  rows.push_back({"n", "110105194912310021"});
  testing::FakeTable table({{"s", rows, longColumns}});
  tool_.ImportLines({"typed"});
  ASSERT_EQ(tool_.ImportTable(table, {0, 1, 1}), 7u);
  EXPECT_EQ(tool_.ImportLongNumberRows(), (std::vector<std::uint64_t>{2, 3, 4}));
  EXPECT_EQ(LongNumberNote(9, tool_.ImportLongNumberRows()),
            "有 9 个号码以数值形式保存，末几位可能已丢失。第 2、3、4 行……");
  EXPECT_EQ(LongNumberNote(2, {3, 7}), "有 2 个号码以数值形式保存，末几位可能已丢失。第 3、7 行。");
  EXPECT_EQ(LongNumberNote(0, {}), "");
  tool_.Run({});
  const std::string lost =
      Cp936("此号码在电子表格中以数值形式保存，末几位已丢失，不是原来的号码。");
  // The mark follows the row through Delete and Undo; the rules judge as always.
  tool_.DeleteRows({0});
  ASSERT_TRUE(tool_.Undo());
  EXPECT_EQ(tool_.ValidityTip(1).substr(0, lost.size()), lost);
  EXPECT_NE(tool_.ValidityTip(1), lost);  // the check character's reason follows
  EXPECT_EQ(tool_.ValidityTip(2).find(lost), std::string::npos);
  EXPECT_EQ(tool_.ValidityTip(7).find(lost), std::string::npos);
  EXPECT_EQ(tool_.ValidityTip(0).find(lost), std::string::npos);
}

testing::FakeTable StaffTable() {
  return testing::FakeTable({{"", {{"x"}}},
                             {"员工",
                              {{"姓名", "工号", "身份证号", "<b>"},
                               {"张三", "7", "110105491231002", "a&b"},
                               {},
                               {"", "", "", ""},
                               {"李四", "", "11010519491231002x"}}}},
                            2);
}

TEST_F(IdToolTest, TableRowsKeepTheirOtherCellsAndShowThemInTheEntryTip) {
  tool_.ImportLines({"typed"});
  testing::FakeTable table = StaffTable();
  // Rows without a filled cell are left out.
  EXPECT_EQ(tool_.ImportTable(table, {1, 2, 1}), 2u);
  EXPECT_EQ(tool_.ImportLongNumbers(), 2u);
  EXPECT_EQ(Entries(),
            (std::vector<std::string>{"typed", "110105491231002", "11010519491231002x"}));
  EXPECT_EQ(tool_.EntryTip(0), "");
  // Under their headers, in UTF-8 as read; empty cells left out.
  EXPECT_EQ(tool_.EntryTip(1), "姓名：张三；工号：7；<b>：a&b");
  EXPECT_EQ(tool_.EntryTip(2), "姓名：李四");
  EXPECT_TRUE(tool_.HasUnrunRows());

  // Without a header, the column's number names it.
  testing::FakeTable bare = StaffTable();
  EXPECT_EQ(tool_.ImportTable(bare, {1, 2, 0}), 3u);
  EXPECT_EQ(tool_.EntryTip(3), "第 1 列：姓名；第 2 列：工号；第 4 列：<b>");

  // Delete, Ctrl+Z, an edit, Clear and Ctrl+Z: the cells stay with their rows.
  tool_.Run({});
  EXPECT_EQ(tool_.DeleteRows({0, 2}), 2u);
  EXPECT_EQ(tool_.EntryTip(0), "姓名：张三；工号：7；<b>：a&b");
  EXPECT_TRUE(tool_.Undo());
  EXPECT_EQ(tool_.EntryTip(2), "姓名：李四");
  EXPECT_TRUE(tool_.EditEntry(1, "320102198001010016"));
  EXPECT_EQ(tool_.EntryTip(1), "姓名：张三；工号：7；<b>：a&b");
  tool_.Clear();
  EXPECT_TRUE(tool_.Undo());
  EXPECT_EQ(tool_.EntryTip(2), "姓名：李四");
}

// A table of many rows is read ahead of the rows the list keeps: they come
// in their order with their cells, and a fault or a stop far into the table
// still leaves the list as it was.
TEST_F(IdToolTest, ALongTableComesInOrderAndAFaultOrStopFarIntoItAddsNothing) {
  constexpr std::size_t kRows = 50000;
  std::vector<TableRow> rows{{"姓名", "身份证号"}};
  std::vector<std::vector<std::size_t>> longColumns(kRows + 1);
  for (std::size_t i = 0; i < kRows; ++i)
    rows.push_back({"名" + std::to_string(i), std::to_string(110105194912310000 + i)});
  rows[30000] = {};  // an empty row is left out
  longColumns[40000] = {1};
  testing::FakeTable table({{"s", rows, longColumns}});
  tool_.ImportLines({"typed"});
  ASSERT_EQ(tool_.ImportTable(table, {0, 1, 1}), kRows - 1);
  EXPECT_EQ(tool_.ImportLongNumberRows(), std::vector<std::uint64_t>{40001});
  const EntryList& list = tool_.Entries();
  for (const std::size_t row :
       {std::size_t{1}, std::size_t{29999}, std::size_t{30000}, kRows - 1}) {
    const std::size_t source = row < 30000 ? row : row + 1;
    EXPECT_EQ(list.Cell(row, EntryList::kEntry), rows[source][1]) << row;
    EXPECT_EQ(tool_.EntryTip(row), "姓名：" + rows[source][0]) << row;
  }
  EXPECT_TRUE(list.LostDigits(39999));
  EXPECT_FALSE(list.LostDigits(40000));

  testing::FakeTable bad({{"s", rows}});
  bad.failAt = 45000;
  EXPECT_THROW(tool_.ImportTable(bad, {0, 1, 1}), TableError);
  EXPECT_EQ(list.Size(), kRows);

  struct StopAt : Progress {
    StopAt() : Progress(1000) {}
    bool Tick(std::uint64_t done, double) override { return done < 35000; }
  } stop;
  testing::FakeTable stopped({{"s", rows}});
  EXPECT_THROW(tool_.ImportTable(stopped, {0, 1, 1}, &stop), WorkStopped);
  EXPECT_EQ(list.Size(), kRows);
  ASSERT_TRUE(tool_.Undo());
  EXPECT_EQ(Entries(), std::vector<std::string>{"typed"});
}

TEST_F(IdToolTest, ATableThatTurnsOutBadAddsNothing) {
  tool_.ImportLines({"typed"});
  tool_.Run({});
  testing::FakeTable table = StaffTable();
  table.failAt = 4;
  EXPECT_THROW(tool_.ImportTable(table, {1, 2, 1}), TableError);
  EXPECT_EQ(Entries(), std::vector<std::string>{"typed"});
  EXPECT_FALSE(tool_.HasUnrunRows());
  EXPECT_THROW(tool_.ImportTable(table, {5, 0, 1}), TableError);
  EXPECT_EQ(tool_.Entries().Size(), 1u);
}

TEST(IdToolShape, EntryColumnsHoldFifteenOrEighteenCharacterNumbers) {
  for (const char* cell : {"110105491231002", "11010519491231002x", "11010519491231002X"})
    EXPECT_TRUE(EntryListSession::FitsEntryColumn(cell)) << cell;
  for (const char* cell : {"", "13800000000", "1101054912310021", "11010519491231002xx",
                           "1101051949123100xx", "\xd5\xc5\xc8\xfd"})
    EXPECT_FALSE(EntryListSession::FitsEntryColumn(cell)) << cell;
}

}  // namespace
}  // namespace brisalo
