#include "idtool/spreadsheet.h"

#include "idtool/listsession.h"
#include "platform/files.h"
#include "support/cp936.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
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

}  // namespace
}  // namespace brisalo
