#include "idtool/idtool.h"

#include "platform/files.h"

namespace brisalo {

std::vector<std::string> ReadEntryFile(const std::filesystem::path& file) {
  // The file's bytes are released before the caller makes rows of the lines.
  return ReadTextLines(file);
}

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

std::size_t IdTool::ImportFile(const std::filesystem::path& file) {
  return ImportLines(ReadEntryFile(file));
}

}  // namespace brisalo
