// The command line's row path: a batch of input records becomes the output
// rows, each input cell as it was followed by the answers. Batches are
// independent, so several run at once and are written in input order.
#pragma once

#include "cli/options.h"
#include "formats/tables/tablereader.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace brisalo::cli {

// How every batch of one run is read and written.
struct Layout {
  Command command = Command::kId;
  OutputFormat format = OutputFormat::kCsv;
  bool gbk = false;  // text output in code page 936
  bool history = false;
  bool mask = false;
  bool invalid = false;
  char separator = 0;  // of delimited input; 0 for a plain list
  // Delimited input judged as a whole to be no UTF-8 (a file, as the table
  // reader judges it): no batch of it is read as UTF-8.
  bool notUtf8 = false;
  // Delimited input judged as a whole to be UTF-8: its batches need no check of their own.
  bool utf8 = false;
  std::size_t column = 0;  // the number's cell, from 0
  // Input cells written per row before the answers (the header's, to its last
  // named cell); a row's cells past it follow its answers.
  std::size_t width = 1;
  // The row that names the columns, from 1; 0 for none. It and the rows
  // above it (a title, a note) are no data.
  std::size_t headerRow = 0;
  // The output's column names in UTF-8 (the input's, then the answers'):
  // blank where the input's header cell is, NDJSON then keying "第 N 列".
  std::vector<std::string> names;
};

// Bytes that grow without being filled first: the row path writes each of
// them once, megabytes a batch.
class ByteBuffer {
 public:
  const char* data() const { return bytes_.get(); }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  void clear() { size_ = 0; }
  operator std::string_view() const { return {bytes_.get(), size_}; }

  // Room for at least `more` bytes after the size, the bytes kept: gives
  // where it starts; Commit then sets the size.
  char* Room(std::size_t more);
  // Room for `capacity` bytes in all, no more, the bytes kept: for a size
  // known ahead, where doubling would hold twice the memory.
  void Reserve(std::size_t capacity);
  void Commit(std::size_t size) { size_ = size; }
  char* Start() { return bytes_.get(); }

 private:
  std::unique_ptr<char[]> bytes_;
  std::size_t size_ = 0, capacity_ = 0;
};

// The answer columns of a command, in UTF-8.
std::vector<std::string> AnswerNames(Command command);
// The name of a plain list's own column, in UTF-8.
std::string ListColumnName(Command command);

struct Batch {
  // Input: a block of whole records (bytes as read), or rows of a table.
  std::string text;
  std::vector<TableRow> rows;  // UTF-8 cells
  bool table = false;
  // Leading records left out (the header row and those above it, in the first batch).
  std::size_t skip = 0;
  // The memory the input of a table batch holds (its rows and cells), for the
  // bound on the bytes in flight; text batches count text.capacity().
  std::size_t rowBytes = 0;

  // Output: the formatted bytes (CSV, TSV, NDJSON), or for a workbook the
  // UTF-8 cells of each written row, rowSizes[i] cells for row i (a row
  // wider than the header has more than Layout::names.size()).
  ByteBuffer out;
  std::vector<std::string> cells;
  std::vector<std::size_t> rowSizes;
  std::size_t records = 0;  // input rows taken
  std::size_t written = 0;  // rows written
  // The first record whose bytes are neither UTF-8 nor code page 936, or that
  // holds a NUL byte, counted from the batch's first; the records before it are
  // done. npos when none.
  std::size_t badRecord = std::string::npos;
  enum class Fault { kNone, kEncoding, kNul } fault = Fault::kNone;
};

// Reads the batch's input and fills its output.
void ProcessBatch(const Layout& layout, Batch& batch);

// The header line of a text format (none for NDJSON), in the output's encoding.
std::string HeaderLine(const Layout& layout);

}  // namespace brisalo::cli
