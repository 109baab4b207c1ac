#include "idtool/idtool.h"

#include <cerrno>
#include <new>

#include "idtool/maskedexport.h"
#include "idtool/reasons.h"
#include "idtool/regionhistory.h"
#include "idtool/spreadsheet.h"
#include "platform/files.h"
#include "platform/textform.h"

#include <algorithm>
#include <utility>

namespace brisalo {

void IdTool::NewEntry() {
  undo_.Forget();
  unrunFlag_ = 1;
  entries_.Add(kPlaceholder);
}

void IdTool::Clear() {
  if (!entries_.Empty()) {
    undo_.Cleared(std::exchange(entries_, EntryList{}), unrunFlag_);
  } else if (undo_.Empty()) {
    // Frees the bytes of rows removed earlier; while a step can put such rows
    // back, their bytes stay with the list.
    entries_.Clear();
  }
  unrunFlag_ = 0;
}

void IdTool::Run(const RunOptions& options, Progress* progress) {
  undo_.Forget();
  unrunFlag_ = 0;
  entries_.Run(options, progress);
}

RunSummary IdTool::Summary() const {
  RunSummary summary;
  for (std::size_t row = 0; row < entries_.Size(); ++row) {
    const std::optional<Verdict> verdict = entries_.VerdictOf(row);
    if (!verdict) continue;
    ++summary.rows;
    if (verdict->WrongShape()) {
      ++summary.notApplicable;
    } else if (verdict->Valid()) {
      ++summary.valid;
    } else {
      ++summary.invalid;
    }
  }
  return summary;
}

bool IdTool::EditEntry(std::size_t row, std::string_view text) {
  if (!entries_.SetEntry(row, text)) return false;
  unrunFlag_ = 1;
  return true;
}

std::size_t IdTool::RowsAdded(std::size_t before) {
  const std::size_t added = entries_.Size() - before;
  if (added > 0) {
    undo_.Added(before, unrunFlag_);
    unrunFlag_ = 1;
  }
  return added;
}

std::size_t IdTool::ImportLines(const std::vector<std::string>& lines) {
  const std::size_t before = entries_.Size();
  entries_.Append(lines);
  return RowsAdded(before);
}

std::size_t IdTool::ImportText(std::string bytes) {
  const std::size_t before = entries_.Size();
  entries_.AppendText(std::move(bytes));
  return RowsAdded(before);
}

std::size_t IdTool::PasteText(std::string_view bytes) { return ImportText(std::string(bytes)); }

std::size_t IdTool::DeleteRows(std::vector<std::size_t> rows) {
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  rows.erase(std::lower_bound(rows.begin(), rows.end(), entries_.Size()), rows.end());
  if (rows.empty()) return 0;
  undo_.Removed(entries_.Remove(rows), unrunFlag_);
  return rows.size();
}

bool IdTool::Undo() {
  if (undo_.Empty()) return false;
  undo_.Undo(entries_, unrunFlag_);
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
  const std::optional<Verdict> verdict = entries_.VerdictOf(row);
  // An empty cell has nothing to explain.
  if (!verdict || entries_.Cell(row, EntryList::kValidity).empty()) return {};
  return VerdictReason(*verdict, entries_.Cell(row, EntryList::kEntry), entries_.RunNumber(row));
}

std::string IdTool::RegionTip(std::size_t row) const {
  const std::string_view number = entries_.RunNumber(row);
  const std::string_view cell = entries_.Cell(row, EntryList::kRegion);
  if (number.empty() || cell.empty()) return {};
  return RegionHistoryTip(number, entries_.Cell(row, EntryList::kEntry).size(), cell);
}

std::size_t IdTool::ImportFile(const std::filesystem::path& file, Progress* progress,
                               TextConverter convert) {
  stoppedAtNul_ = false;
  bool nul = false;
  try {
    // The list takes all of the text or, short of memory, none of it.
    const std::size_t before = entries_.Size();
    LargeBytes bytes = ReadLargeTextFile(file, progress, &nul);
    const TextEncoding encoding =
        convert == nullptr ? TextEncoding::kCodePage
                           : DetectTextForm(std::string_view(bytes.data(), bytes.size())).encoding;
    if (encoding == TextEncoding::kCodePage) {
      entries_.AppendText(std::move(bytes), progress);
    } else {
      // UTF-16 characters hold NUL bytes: its file is read whole, and the text
      // list ends at the first NUL character instead.
      const bool utf16 = encoding != TextEncoding::kUtf8;
      std::string text = utf16 ? ReadWholeFile(file) : std::string(bytes.data(), bytes.size());
      bytes = LargeBytes();
      text = convert(std::move(text));
      if (utf16) {
        const std::size_t end = text.find('\0');
        nul = end != std::string::npos;
        if (nul) text.resize(end);
      }
      entries_.AppendText(std::move(text));
    }
    const std::size_t added = RowsAdded(before);
    stoppedAtNul_ = nul;
    return added;
  } catch (const std::bad_alloc&) {
    throw OpenError(file, EFBIG);
  }
}

std::uint64_t IdTool::ExportSize(Progress* progress, bool masked) const {
  return masked ? MaskedExportSize(entries_, progress) : entries_.ExportSize(progress);
}

void IdTool::SaveExport(const std::filesystem::path& file, std::uint64_t size, Progress* progress,
                        bool masked) const {
  WriteFileAtomically(file, size, [&](const ByteWriter& write) {
    if (masked) {
      MaskedExport(entries_, write, progress);
    } else {
      entries_.Export(write, progress);
    }
  });
}

}  // namespace brisalo
