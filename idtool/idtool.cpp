#include "idtool/idtool.h"

#include "idtool/reasons.h"
#include "platform/files.h"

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
  entries_.Run(options);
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
  tag_ = 1;
  return true;
}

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

std::string IdTool::CopyText(const std::vector<std::size_t>& rows) const {
  std::string text;
  for (const std::size_t row : rows) {
    for (int column = EntryList::kEntry; column < EntryList::kColumnCount; ++column) {
      if (column != EntryList::kEntry) text += '\t';
      text += entries_.Cell(row, column);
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
  if (number.empty() || entries_.Cell(row, EntryList::kRegion).empty()) return {};
  return RegionReason(number);
}

std::size_t IdTool::ImportFile(const std::filesystem::path& file, TextFileReader read) {
  return ImportText(read(file));
}

void IdTool::SaveExport(const std::filesystem::path& file, std::uint64_t size) const {
  WriteFileAtomically(file, size, [this](const ByteWriter& write) { entries_.Export(write); });
}

}  // namespace brisalo
