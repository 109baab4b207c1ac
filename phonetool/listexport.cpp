#include "phonetool/listexport.h"

#include <algorithm>
#include <vector>

#include "phonetool/phonecell.h"
#include "phonetool/phonelist.h"
#include "phonetool/texts.h"
#include "platform/files.h"
#include "text/codepage.h"

namespace brisalo {

std::size_t ExportPhoneWorkbook(const PhoneList& list, const std::filesystem::path& file,
                                Progress* progress, std::size_t sheetRows, bool masked) {
  using namespace phonetool_text;
  // A row read from text puts its source in the column a table's rows keep their numbers in.
  std::size_t textColumn = 0;
  for (std::size_t row = 0; row < list.Size(); ++row)
    if (!list.TableCells(row).empty()) {
      textColumn = list.NumberColumn(row);
      break;
    }
  const std::size_t sources =
      std::max({list.SourceWidth(), list.SourceColumns().size(), textColumn + 1});
  const std::size_t width = sources + PhoneList::kColumnCount;

  WorkbookLayout layout;
  layout.header.assign(sources, {});
  if (!list.SourceColumns().empty()) {
    for (std::size_t i = 0; i < list.SourceColumns().size(); ++i)
      layout.header[i] = list.SourceColumns()[i];
  } else {
    CodePageToUtf8(kColumnSource, layout.header[textColumn]);
  }
  for (const std::string_view caption : {kColumnNumber, kColumnPlace, kColumnCarrier, kColumnNote})
    CodePageToUtf8(caption, layout.header.emplace_back());
  layout.sheetRows = sheetRows;
  layout.rowCount = list.Size();
  // About 40 bytes of UTF-8 a row: the number, a place, a carrier.
  layout.textBytes = list.Size() * 40;
  CodePageToUtf8(kNoteSheet, layout.noteSheet);
  CodePageToUtf8(kCarrierNote, layout.noteLines.emplace_back());

  return WriteTextWorkbook(file, layout, [&](const RowWriter& write) {
    std::vector<std::string> utf8(width);
    std::vector<std::string_view> cells(width);
    Ticker ticker(progress, list.Size(), true);
    for (std::size_t row = 0; row < list.Size(); ++row) {
      ticker.Step();
      for (std::string& cell : utf8) cell.clear();
      const std::vector<std::string_view> table = list.TableCells(row);
      if (table.empty()) {
        CodePageToUtf8(masked ? MaskPhoneCell(list.Source(row)) : list.Source(row),
                       utf8[textColumn]);
      } else {
        // The number is in the core's text (masked when asked), the other cells in UTF-8 as read.
        const std::size_t number = list.NumberColumn(row);
        for (std::size_t i = 0; i < table.size() && i < sources; ++i) {
          if (i == number) {
            CodePageToUtf8(masked ? MaskPhoneCell(table[i]) : table[i], utf8[i]);
          } else {
            utf8[i].assign(table[i]);
          }
        }
      }
      for (int column = 0; column < PhoneList::kColumnCount; ++column)
        CodePageToUtf8(list.Cell(row, column, masked),
                       utf8[sources + static_cast<std::size_t>(column)]);
      for (std::size_t i = 0; i < width; ++i) cells[i] = utf8[i];
      write(cells);
    }
  });
}

void SavePhoneCsv(const PhoneList& list, const std::filesystem::path& file, Progress* progress,
                  bool masked) {
  // Made in memory first: its size is what the safe write needs, and a million
  // rows take some 40 MB.
  std::string bytes;
  list.ExportCsv([&](std::string_view piece) { bytes += piece; }, progress, masked);
  WriteFileAtomically(file, bytes);
}

}  // namespace brisalo
