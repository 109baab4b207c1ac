#include "lists/listsession.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace brisalo {

std::size_t ListSession::PasteTable(std::string text) {
  const std::unique_ptr<TableReader> reader = TableReader::FromText(std::move(text), '\t');
  return ImportTable(*reader, ProposeTable(*reader, TableGuess()));
}

std::vector<std::size_t> RowsToDelete(std::vector<std::size_t> rows, std::size_t size) {
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  rows.erase(std::lower_bound(rows.begin(), rows.end(), size), rows.end());
  return rows;
}

}  // namespace brisalo
