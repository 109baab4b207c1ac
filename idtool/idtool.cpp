#include "idtool/idtool.h"

#include <cerrno>
#include <new>

#include "idtool/reasons.h"
#include "idtool/regionhistory.h"
#include "idtool/spreadsheet.h"
#include "platform/files.h"
#include "rules/idcore.h"

#include <algorithm>
#include <utility>

namespace brisalo {

void IdTool::NewEntry() {
  undo_.Forget();
  tag_ = 1;
  entries_.Add(kPlaceholder);
}

void IdTool::Clear() {
  if (!entries_.Empty()) undo_.Cleared(std::exchange(entries_, EntryList{}), tag_);
  tag_ = 0;
  entries_.Clear();
}

void IdTool::Run(const RunOptions& options, Progress* progress) {
  undo_.Forget();
  tag_ = 0;
  failedRow_.reset();
  try {
    entries_.Run(options, progress);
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
  const std::size_t before = entries_.Size();
  entries_.Append(lines);
  if (!lines.empty()) {
    undo_.Added(before, tag_);
    tag_ = 1;
  }
  return lines.size();
}

std::size_t IdTool::ImportText(std::string bytes) {
  const std::size_t before = entries_.Size();
  const std::size_t added = entries_.AppendText(std::move(bytes));
  if (added > 0) {
    undo_.Added(before, tag_);
    tag_ = 1;
  }
  return added;
}

std::size_t IdTool::PasteText(std::string_view bytes) { return ImportText(std::string(bytes)); }

std::size_t IdTool::DeleteRows(std::vector<std::size_t> rows) {
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  rows.erase(std::lower_bound(rows.begin(), rows.end(), entries_.Size()), rows.end());
  if (rows.empty()) return 0;
  undo_.Removed(entries_.Remove(rows), tag_);
  return rows.size();
}

bool IdTool::Undo() {
  if (undo_.Empty()) return false;
  undo_.Undo(entries_, tag_);
  return true;
}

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
  const std::string_view cell = entries_.Cell(row, EntryList::kRegion);
  if (number.empty() || cell.empty()) return {};
  return RegionHistoryTip(number, entries_.Cell(row, EntryList::kEntry).size(), cell);
}

std::size_t IdTool::ImportFile(const std::filesystem::path& file, Progress* progress) {
  stoppedAtNul_ = false;
  bool nul = false;
  try {
    // The list takes all of the text or, short of memory, none of it.
    const std::size_t before = entries_.Size();
    const std::size_t added =
        entries_.AppendText(ReadLargeTextFile(file, progress, &nul), progress);
    if (added > 0) {
      undo_.Added(before, tag_);
      tag_ = 1;
    }
    stoppedAtNul_ = nul;
    return added;
  } catch (const std::bad_alloc&) {
    throw OpenError(file, EFBIG);
  }
}

void IdTool::SaveExport(const std::filesystem::path& file, std::uint64_t size,
                        Progress* progress) const {
  WriteFileAtomically(file, size,
                      [&](const ByteWriter& write) { entries_.Export(write, progress); });
}

}  // namespace brisalo
