#include "idtool/spreadsheet.h"

#include "idtool/listsession.h"
#include "platform/files.h"
#include "platform/progress.h"
#include "support/cp936.h"

#include <gtest/gtest.h>
#include <minizip/unzip.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace brisalo {
namespace {

using testing::Cp936;

TEST(MaskNumberTest, KeepsSixAndFourCharactersAndTheLength) {
  const struct {
    const char* text;
    const char* masked;
  } cases[] = {
      {"110105194912310021", "110105********0021"},
      {"11010519491231002X", "110105********002X"},
      {"11010519491231002x", "110105********002x"},
      {"110105491231002", "110105*****1002"},
      {"12345678901", "123456*8901"},  // the shortest text with anything hidden
      // Ten characters or fewer: keeping six and four would hide nothing.
      {"1234567890", "**********"},
      {"abc", "***"},
      {"", ""},
      // A double-byte character is one character, hidden by one "*".
      {"单击此处输入需要查询的身份证号码", "单击此处输入******份证号码"},
      {"埇桥区1101051949", "埇桥区110***1949"},
      {"埇桥", "**"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MaskNumber(Cp936(c.text)), Cp936(c.masked)) << c.text;
  }
  // A lead byte at the very end has no partner: it still counts as one.
  EXPECT_EQ(MaskNumber("12345678901\x81"), "123456**901\x81");
}

TEST(MaskNumberTest, MasksTheEntryAndTheNumberButNotNotApplicable) {
  EntryListSession tool;
  tool.ImportText("110105491231002\r\nabc\r\n");
  tool.Run({});
  std::string scratch;
  auto cell = [&](std::size_t row, int column, bool masked) {
    return std::string(SpreadsheetCell(tool.Entries(), row, column, masked, scratch));
  };
  EXPECT_EQ(cell(0, EntryList::kEntry, true), "110105*****1002");
  EXPECT_EQ(cell(0, EntryList::kNumber18, true), "110105********002x");
  // The birth date is the hidden characters 7-14 again: hidden as well.
  EXPECT_EQ(cell(0, EntryList::kBirthDate, true), "********");
  EXPECT_EQ(cell(0, EntryList::kBirthDate, false), "19491231");
  EXPECT_EQ(cell(1, EntryList::kBirthDate, true), "N/A");
  EXPECT_EQ(cell(0, EntryList::kNumber18, false), "11010519491231002x");
  EXPECT_EQ(cell(1, EntryList::kEntry, true), "***");
  EXPECT_EQ(cell(1, EntryList::kNumber18, true), "N/A");
  EXPECT_EQ(tool.CopyText({0}, true),
            Cp936("110105*****1002\t北京市市辖区朝阳区\t********\t女\t110105********002x\ttrue\n"));
}

TEST(MaskNumberTest, MaskedSaveWritesTheMaskedCellsAndPlainSaveTheList) {
  EntryListSession tool;
  tool.ImportText(Cp936("110105491231002\r\nabc\r\n北京110105194912310021\r\n"));
  tool.Run({});
  const std::string expected = Cp936(
      "110105*****1002,北京市市辖区朝阳区,********,女,110105********002x,true\r\n"
      "***,N/A,N/A,N/A,N/A,N/A\r\n"
      "北京1101**********0021,N/A,N/A,N/A,N/A,N/A\r\n");
  // Named for this process: the same test may run at once from another build.
  const auto file = std::filesystem::temp_directory_path() /
                    ("brisalo-masked-save-" + std::to_string(::getpid()) + ".txt");
  EXPECT_EQ(tool.ExportSize(nullptr, true), expected.size());
  tool.SaveExport(file, tool.ExportSize(nullptr, true), nullptr, true);
  EXPECT_EQ(ReadWholeFile(file), expected);
  tool.SaveExport(file, tool.ExportSize());
  EXPECT_EQ(ReadWholeFile(file), tool.ExportText());
  std::filesystem::remove(file);
  // A row without results stops the masked save before anything is written, as the plain one.
  tool.NewEntry();
  EXPECT_THROW(tool.ExportSize(nullptr, true), ListIndexError);
}

// The parts of a workbook by name, their text as the zip holds it, but for the
// time of its making.
std::map<std::string, std::string> PartsOf(const std::filesystem::path& file) {
  std::map<std::string, std::string> parts;
  const std::unique_ptr<void, int (*)(unzFile)> zip(unzOpen64(file.c_str()), &unzClose);
  if (!zip) return parts;
  for (int at = unzGoToFirstFile(zip.get()); at == UNZ_OK; at = unzGoToNextFile(zip.get())) {
    char name[256] = {};
    unzGetCurrentFileInfo64(zip.get(), nullptr, name, sizeof name, nullptr, 0, nullptr, 0);
    if (std::string_view(name) == "docProps/core.xml" || unzOpenCurrentFile(zip.get()) != UNZ_OK)
      continue;
    std::string& text = parts[name];
    char piece[1 << 16];
    for (int got; (got = unzReadCurrentFile(zip.get(), piece, sizeof piece)) > 0;)
      text.append(piece, static_cast<std::size_t>(got));
    unzCloseCurrentFile(zip.get());
  }
  return parts;
}

// Rows typed and from two tables whose columns match by header text: rows
// wider than their header and short ones, an entry read from a cell of other
// text, numbers to mask in other columns, cells the workbook escapes.
EntryList MixedList(std::size_t rows) {
  EntryList list;
  const std::size_t first = list.AddTable({{"姓名", "身份证号", "备注"}, 1, 3});
  const std::size_t second = list.AddTable({{"手机", "姓名", "身份证号"}, 2, 4});
  for (std::size_t i = 0; i < rows; ++i) {
    const std::string digits = std::to_string(100000 + i % 900000);
    const std::string number = "110105" + std::string("1949") + digits.substr(2, 4) + "0021";
    switch (i % 6) {
      case 0:
        list.Add(number);
        break;
      case 1:
        list.AddTableRow(first, {"张三" + digits, number, "_x0041_ " + digits});
        break;
      case 2:
        list.AddTableRow(first, {"王五", " '" + number + " ", "110105194912310021"}, number);
        break;
      case 3:
        list.AddTableRow(second, {"138" + digits + "00", "李四", number, "多出的格 " + digits});
        break;
      case 4:
        list.AddTableRow(first, {"赵六"});
        break;
      default:
        list.Add(Cp936("北京") + digits);
    }
  }
  return list;
}

// Ticks after every row and answers false from the `stopAt`-th tick on.
class StoppingProgress : public Progress {
 public:
  explicit StoppingProgress(std::size_t stopAt) : Progress(1), stopAt_(stopAt) {}
  bool Tick(std::uint64_t, double) override { return ++ticks_ < stopAt_; }

 private:
  std::size_t stopAt_, ticks_ = 0;
};

class WorkbookExportTest : public ::testing::Test {
 protected:
  void TearDown() override {
    EntryList::SetThreadsForTesting(0);
    for (const auto& file : {File(1), File(2)}) std::filesystem::remove(file);
  }
  // Named for this process: the same test may run at once from another build.
  static std::filesystem::path File(unsigned threads) {
    return std::filesystem::temp_directory_path() /
           ("brisalo-export-" + std::to_string(::getpid()) + "-" + std::to_string(threads) +
            ".xlsx");
  }
  static WorkbookExport Options(const EntryList& list, bool masked) {
    WorkbookExport options;
    options.captions = {"原身份证号码", "归属地", "生日", "性别", "18位身份证号码", "效验"};
    options.masked = masked;
    options.sheetRows = 7000;
    options.textBytes = list.ExportSize();
    return options;
  }
};

TEST_F(WorkbookExportTest, RowsMadeOnAnotherCoreGiveTheSameWorkbook) {
  // Batches of rows go between the cores: more rows than a batch takes, over several sheets.
  EntryList list = MixedList(20'000);
  list.Run({});
  for (const bool masked : {false, true}) {
    std::map<std::string, std::string> parts[2];
    for (const unsigned threads : {1u, 2u}) {
      EntryList::SetThreadsForTesting(threads);
      EXPECT_EQ(ExportWorkbook(list, File(threads), Options(list, masked)), 3u);
      parts[threads - 1] = PartsOf(File(threads));
    }
    ASSERT_TRUE(parts[0].count("xl/worksheets/sheet3.xml")) << masked;
    EXPECT_GT(parts[0]["xl/worksheets/sheet1.xml"].size(), 1'000'000u);
    for (const auto& [name, text] : parts[0]) EXPECT_TRUE(text == parts[1][name]) << name;
    EXPECT_EQ(parts[0].size(), parts[1].size());
  }
}

TEST_F(WorkbookExportTest, AStopWhileRowsAreMadeOnAnotherCoreWritesNothing) {
  EntryList list = MixedList(20'000);
  list.Run({});
  EntryList::SetThreadsForTesting(2);
  // Early, while the maker waits for a batch to come back, and late.
  for (const std::size_t stopAt : {3u, 15'000u}) {
    StoppingProgress progress(stopAt);
    WorkbookExport options = Options(list, false);
    options.progress = &progress;
    EXPECT_THROW(ExportWorkbook(list, File(2), options), WorkStopped);
    EXPECT_FALSE(std::filesystem::exists(File(2)));
  }
}

}  // namespace
}  // namespace brisalo
