// Fenlowa's list exported as a workbook of text cells.
#pragma once

#include <cstddef>
#include <filesystem>

#include "formats/workbook.h"
#include "platform/progress.h"

namespace brisalo {

class PhoneList;

// The list as a workbook of text cells: the source's columns (a table's own,
// under its header, or the text a row was read from under "原号码"), then
// 号码, 归属地, 原运营商 and 说明; a last sheet "说明" holds the note on the
// carrier column. Gives the number of data sheets. With `progress`, a tick
// answered false writes nothing and throws WorkStopped. Throws FileCreateError.
// With `masked`, the middles of the numbers are hidden, in the number's source
// cell too (its other text as it was).
std::size_t ExportPhoneWorkbook(const PhoneList& list, const std::filesystem::path& file,
                                Progress* progress = nullptr,
                                std::size_t sheetRows = kSheetRowLimit - 1, bool masked = false);

// The CSV of the list's answer columns written to the file through the safe
// write: a stopped or failed save leaves the old file whole.
void SavePhoneCsv(const PhoneList& list, const std::filesystem::path& file,
                  Progress* progress = nullptr, bool masked = false);

}  // namespace brisalo
