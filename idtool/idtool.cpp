#include "idtool/idtool.h"

#include "idtool/reasons.h"
#include "idtool/spreadsheet.h"
#include "platform/files.h"
#include "rules/idcore.h"

namespace brisalo {

void IdTool::NewEntry() {
  tag_ = 1;
  entries_.Add(kPlaceholder);
}

void IdTool::Clear() {
  tag_ = 0;
  entries_.Clear();
}

void IdTool::Run(const RunOptions& options) {
  tag_ = 0;
  failedRow_.reset();
  try {
    entries_.Run(options);
  } catch (const ConversionError&) {
    // The run goes top-down and stops at the first entry whose upgrade fails.
    for (std::size_t row = 0; row < entries_.Size(); ++row) {
      const std::string_view entry = entries_.Cell(row, EntryList::kEntry);
      if (IsDigitShapeView(entry, 15) && detail::DigitValue(entry[14]) > 9) {
        failedRow_ = row;
        break;
      }
    }
    throw;
  }
}

RunSummary IdTool::Summary() const {
  RunSummary summary;
  for (std::size_t row = 0; row < entries_.Size(); ++row) {
    if (!entries_.HasResults(row)) continue;
    ++summary.rows;
    const std::string_view number = entries_.RunNumber(row);
    if (number.empty()) {
      ++summary.notApplicable;
    } else if (CheckIdNumberCode(number) == '1') {
      ++summary.valid;
    } else {
      ++summary.invalid;
    }
  }
  return summary;
}

void IdTool::EditEntry(std::size_t row, std::string_view text) { entries_.SetEntry(row, text); }

std::size_t IdTool::ImportLines(const std::vector<std::string>& lines) {
  entries_.Append(lines);
  if (!lines.empty()) tag_ = 1;
  return lines.size();
}

std::size_t IdTool::ImportText(std::string bytes) {
  const std::size_t added = entries_.AppendText(std::move(bytes));
  if (added > 0) tag_ = 1;
  return added;
}

std::size_t IdTool::PasteText(std::string_view bytes) { return ImportText(std::string(bytes)); }

std::string IdTool::CopyText(const std::vector<std::size_t>& rows, bool masked) const {
  std::string text;
  std::string scratch;
  for (const std::size_t row : rows) {
    for (int column = EntryList::kEntry; column < EntryList::kColumnCount; ++column) {
      if (column != EntryList::kEntry) text += '\t';
      text += SpreadsheetCell(entries_, row, column, masked, scratch);
    }
    text += '\n';
  }
  return text;
}

std::string IdTool::ValidityTip(std::size_t row) const {
  const std::string_view cell = entries_.Cell(row, EntryList::kValidity);
  if (cell == "false") return ValidityReason(entries_.RunNumber(row));
  if (cell == "N/A") return ShapeReason();
  return {};
}

std::string IdTool::RegionTip(std::size_t row) const {
  const std::string_view number = entries_.RunNumber(row);
  if (number.empty() || entries_.Cell(row, EntryList::kRegion).empty()) return {};
  return RegionReason(number);
}

std::size_t IdTool::ImportFile(const std::filesystem::path& file) {
  return ImportText(ReadTextFile(file));
}

void IdTool::SaveExport(const std::filesystem::path& file, std::uint64_t size) const {
  WriteFileAtomically(file, size, [this](const ByteWriter& write) { entries_.Export(write); });
}

}  // namespace brisalo
