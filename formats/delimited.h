// Delimited text (CSV, TSV; RFC 4180 quoting), read the one way both the
// table reader and the command line read it. A quote opens a quoted cell only
// at the cell's start; inside it a doubled quote is one quote and a single one
// closes it, what follows joining the cell as it stands. Outside quotes a CR,
// an LF or a CR LF ends a record, and a quote is text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text/textlist.h"

namespace brisalo {

// The separator of delimited text by its first lines: of tab, comma and
// semicolon outside quotes, the one on most of the first 20 lines, then in the
// most cells; a comma where none shows.
char FindSeparator(std::string_view head);
// The same, or 0 when the first line holds none of them: a plain list, one
// number a line.
char SniffSeparator(std::string_view head);

// The records of a block of whole records of delimited text and their cells,
// unquoted, read in one pass over its bytes: the one reader of the table
// import and the command line. A final record end adds no empty record; a
// NUL byte ends the records before the one that holds it, unless `nulIsText`.
// A `separator` of 0 reads a plain list: each line one record of one cell,
// quotes as text.
class DelimitedRecords {
 public:
  void Read(std::string_view block, char separator, bool nulIsText = false);

  std::size_t Count() const { return records_.size(); }
  // Record `index`'s bytes, without its end.
  std::string_view Record(std::size_t index) const {
    return {base_ + records_[index].start, records_[index].end - records_[index].start};
  }
  std::size_t CellCount(std::size_t index) const { return records_[index].cells; }
  // Whether record `index`'s bytes are its cells each as PutDelimitedField
  // writes it with the separator read: no quote where none is needed, every
  // quoted cell quoted that way.
  bool AsWritten(std::size_t index) const { return records_[index].asWritten; }
  // Cell `k` (below CellCount) of record `index`.
  std::string_view Cell(std::size_t index, std::size_t k) const {
    const CellAt& cell = cells_[records_[index].firstCell + k];
    return {(cell.scratch ? scratch_.data() : base_) + cell.start, cell.size};
  }
  // Replaces `cells` with the cells of record `index`.
  void CellsOf(std::size_t index, std::vector<std::string_view>& cells) const {
    cells.clear();
    const std::size_t count = CellCount(index);
    for (std::size_t k = 0; k < count; ++k) cells.push_back(Cell(index, k));
  }
  // The record, from 0, that holds the block's first NUL byte; npos for none.
  std::size_t NulRecord() const { return nulRecord_; }
  // The bytes before that record, or the whole block.
  std::size_t BytesRead() const { return bytesRead_; }
  // Whether the last record runs to the block's end without a record end,
  // and whether it does so inside quotes (an unclosed quote took the rest).
  bool EndsOpen() const { return endsOpen_; }
  bool EndsInQuotes() const { return endsInQuotes_; }
  // Lets go of the room of a block of unusually many records.
  void Trim();
  // Whether the records read hold no byte above 0x7F.
  bool Ascii() const { return ascii_; }

 private:
  struct RecordAt {
    std::uint32_t start, end, firstCell, cells;
    bool asWritten;
  };
  struct CellAt {
    std::uint32_t start : 31, scratch : 1;
    std::uint32_t size;
  };

  // Called for every cell and record: inlined where the records are read.
  __attribute__((always_inline)) void EndCell(const char* at);
  __attribute__((always_inline)) void EndRecord(const char* at);
  // A quoted cell that is no single run of its bytes, unquoted into the scratch text.
  void UnquoteCell(const char* from, const char* to);

  const char* base_ = nullptr;
  std::vector<RecordAt> records_;
  std::vector<CellAt> cells_;
  std::string scratch_;
  const char* cellStart_ = nullptr;
  const char* recordStart_ = nullptr;
  const char* closedAt_ = nullptr;  // the closing quote of the present cell
  std::uint32_t firstCell_ = 0;     // of the present record
  bool quotedCell_ = false, doubled_ = false;
  // The present cell holds a quote as text, or quotes a separator or line end;
  // the present record is as written so far.
  bool textQuote_ = false, quotesSpecial_ = false, asWritten_ = true;
  std::size_t nulRecord_ = std::string_view::npos, bytesRead_ = 0;
  bool endsOpen_ = false, endsInQuotes_ = false, ascii_ = true;
};

// Where a block of text may be cut so it holds whole records: just after the
// last record end, or npos when there is none. A plain list (`separator` 0)
// ends lines at CR, LF or CR LF, as delimited text does outside quotes.
// `atEnd` tells that no bytes follow the block: all of it is whole records
// then, an unclosed quote ending with the block.
std::size_t RecordsEnd(std::string_view block, char separator, bool atEnd);

// The cells of one record of delimited text, unquoted; the views point into
// the record or into `scratch`, which the next call reuses.
void SplitRecord(std::string_view record, char separator, std::vector<std::string_view>& cells,
                 std::string& scratch);

// Calls `record(std::string_view)` for every record of a block of whole
// records, in order, without its end; a final record end adds no empty record.
template <class Record>
void ForEachRecord(std::string_view block, char separator, Record&& record) {
  // Without quotes, the records are the lines.
  if (separator == 0 || block.find('"') == std::string_view::npos) {
    ForEachTextLine(block, record);
    return;
  }
  DelimitedRecords records;
  records.Read(block, separator, true);
  for (std::size_t i = 0; i < records.Count(); ++i) record(records.Record(i));
}

// Appends a field of delimited text, quoted where it holds the separator, a
// quote, CR or LF, so that it reads back as it was.
void PutDelimitedField(std::string& out, std::string_view field, char separator);

}  // namespace brisalo
