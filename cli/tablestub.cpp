// Stand-ins until the table reader lands.
#include "platform/tablereader.h"

#include <algorithm>

namespace brisalo {

// Goes by the extension alone, in any case: DATA.CSV gives kCsv.
TableFormat TableFormatOf(const std::filesystem::path& file, std::string_view) {
  std::string extension = file.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
  if (extension == ".csv" || extension == ".tsv") return TableFormat::kCsv;
  if (extension == ".xlsx") return TableFormat::kXlsx;
  return TableFormat::kNone;
}

std::unique_ptr<TableReader> TableReader::Open(const std::filesystem::path&, TableFormat) {
  throw TableError("not yet");
}

// Counts the fitting cells of each column over all rows and gives the fullest column, or -1 when
// none fits. On a tie the leftmost wins: counts 2, 5, 5 give 1.
int ProposeColumn(const std::vector<TableRow>& rows,
                  const std::function<bool(std::string_view cell)>& fits) {
  std::vector<int> counts;
  for (const auto& row : rows)
    for (std::size_t k = 0; k < row.size(); ++k) {
      // Rows may differ in length; added counts start at 0.
      if (counts.size() <= k) counts.resize(k + 1);
      if (fits(row[k])) ++counts[k];
    }
  if (counts.empty()) return -1;
  const auto best = std::max_element(counts.begin(), counts.end());
  return *best > 0 ? static_cast<int>(best - counts.begin()) : -1;
}

// A header cell holds no ASCII digit, so an empty one passes. A column of -1 becomes a huge index
// and gives false.
bool FirstRowIsHeader(const std::vector<TableRow>& rows, int column) {
  if (rows.empty() || static_cast<std::size_t>(column) >= rows[0].size()) return false;
  const std::string& cell = rows[0][static_cast<std::size_t>(column)];
  return std::none_of(cell.begin(), cell.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace brisalo
