#include "idtool/idtool.h"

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

std::size_t IdTool::ImportFile(const std::filesystem::path& file) {
  return ImportText(ReadWholeFile(file));
}

void IdTool::SaveExport(const std::filesystem::path& file, std::uint64_t size) const {
  WriteFileAtomically(file, size, [this](const ByteWriter& write) { entries_.Export(write); });
}

}  // namespace brisalo
