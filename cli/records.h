#pragma once

// Input records of the command line: lines of a plain list, records of
// delimited text (RFC 4180 quoting), cut from a stream a block at a time.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/textlist.h"

namespace brisalo::cli {

// Where a block of stream bytes may be cut so it holds whole records: just
// after the last record end, or npos when there is none. A plain list
// (`separator` 0) ends lines at CR, LF or CR LF; delimited text at an LF
// outside quotes. `atEnd` tells that no bytes follow the block: all of it is
// whole records then, an unclosed quote ending with the block.
std::size_t RecordsEnd(std::string_view block, char separator, bool atEnd);

// The separator of delimited text by its first line (tab, comma or semicolon,
// outside quotes), or 0 for a plain list.
char SniffSeparator(std::string_view firstBytes);

// The cells of one record of delimited text, unquoted; the views point into
// the record or into `scratch`, which the next call reuses.
void SplitRecord(std::string_view record, char separator, std::vector<std::string_view>& cells,
                 std::string& scratch);

// Calls `record(std::string_view)` for every record of a block of whole
// records, in order; a final record end adds no empty record.
template <class Record>
void ForEachRecord(std::string_view block, char separator, Record&& record) {
  if (separator == 0) {
    ForEachTextLine(block, record);
    return;
  }
  std::size_t start = 0;
  bool quoted = false;
  for (std::size_t i = 0; i < block.size(); ++i) {
    const char c = block[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (c == '\n' && !quoted) {
      std::size_t end = i;
      if (end > start && block[end - 1] == '\r') --end;
      record(block.substr(start, end - start));
      start = i + 1;
    }
  }
  if (start < block.size()) {
    std::string_view last = block.substr(start);
    if (!last.empty() && last.back() == '\r') last.remove_suffix(1);
    record(last);
  }
}

// Appends a field of delimited output, quoted where it holds the separator, a
// quote, CR or LF.
void PutDelimitedField(std::string& out, std::string_view field, char separator);
// Appends a JSON string (the quotes included) for UTF-8 text.
void PutJsonString(std::string& out, std::string_view utf8);

}  // namespace brisalo::cli
