// The table reader's parts, shared by its files and by the fuzzers: the byte
// sources, the delimited-text reader of a source, the XML of sheets and the way a
// number reads. Not for the rest of the project: it reads tables through
// formats/tables/tablereader.h.
#pragma once

#include "formats/tables/tablereader.h"
#include "text/codepage.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

struct unz_file_info64_s;

namespace brisalo::tables {

// A spreadsheet's columns and rows; a row or cell beyond them is refused or
// not read, so that no input makes a row without bound.
inline constexpr std::size_t kColumnLimit = 16'384;
inline constexpr std::size_t kRowLimit = 1'048'576;
// The sheets of a workbook: far more than a spreadsheet program makes, and a
// bound on what their names and parts cost.
inline constexpr std::size_t kSheetLimit = 65'536;
[[noreturn]] void FailTooManySheets(const std::string& label);
// The bytes of one cell and of one row: far beyond any real table's, and the
// bound of what a row holds in memory.
inline constexpr std::size_t kCellByteLimit = std::size_t{8} << 20;
inline constexpr std::size_t kRowByteLimit = std::size_t{32} << 20;

// "“<name>”" for messages; the name is UTF-8.
std::string Quote(const std::string& name);
[[noreturn]] void Fail(const std::string& message);
// A row that grew past the limits above.
[[noreturn]] void FailTooWide(const std::string& label, std::uint64_t row);
// `quotes` for delimited text, where an unclosed quote makes one cell of the rest.
[[noreturn]] void FailCellTooLarge(const std::string& label, std::uint64_t row,
                                   bool quotes = false);
std::string EncryptedMessage(const std::string& label);

// Appends a numeric cell as a person sees its digits: an integer stored as
// digits keeps them; any other number is read and written as an integer of up
// to 15 digits, as the digits of a longer integer, else as the shortest decimal
// that reads back as the same number. Text that is no number is appended as it
// stands. True for an integer of 16 digits or more.
bool AppendNumber(std::string_view stored, std::string& out);
bool AppendNumber(double value, std::string& out);

// What a number format makes of a cell's number: Office's built-in format
// `id`, else its `code` (a custom format) decides.
// kElapsed: hours past a day keep counting ([h]:mm:ss).
enum class NumberKind : std::uint8_t { kNumber, kDate, kDateTime, kTime, kElapsed };
NumberKind FormatKind(int id, std::string_view code);
// Appends a serial day number (days since the workbook's epoch, the day's
// fraction its time) as YYYY-MM-DD, YYYY-MM-DD HH:MM:SS or HH:MM:SS by `kind`,
// not kNumber; false, nothing appended, for a number no date can be.
bool AppendSerialDate(double serial, NumberKind kind, bool date1904, std::string& out);

// Bytes in order, piece by piece; 0 at the end. Throws TableError or
// FileOpenError.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::size_t Read(char* buffer, std::size_t size) = 0;
  // A second reader of the same bytes from `offset` on, where the source can
  // give one; the reads of this one go on where they were.
  virtual std::unique_ptr<ByteSource> From(std::uint64_t offset) const {
    (void)offset;
    return nullptr;
  }
};

// Reads until `size` bytes came or the source ended: a source may give less at a time.
std::size_t FillPiece(ByteSource& source, char* buffer, std::size_t size);

// `source` read ahead by a thread of its own (a few pieces of it held), what it
// throws thrown by the reads here; read here as it comes where no thread can be had.
std::unique_ptr<ByteSource> ReadAhead(std::unique_ptr<ByteSource> source);

class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::string bytes, std::size_t at = 0)
      : bytes_(std::make_shared<const std::string>(std::move(bytes))), at_(at) {}
  std::size_t Read(char* buffer, std::size_t size) override;
  std::unique_ptr<ByteSource> From(std::uint64_t offset) const override;
  const std::string& Bytes() const { return *bytes_; }

 private:
  MemorySource(std::shared_ptr<const std::string> bytes, std::size_t at)
      : bytes_(std::move(bytes)), at_(at) {}
  std::shared_ptr<const std::string> bytes_;
  std::size_t at_;
};

// A zip archive's entries, read one at a time; an entry that expands past
// 4 GiB or a thousand times its packed size is refused while it inflates, an
// encrypted one at once. Throws TableError, FileOpenError.
class ZipArchive {
 public:
  ZipArchive(const std::filesystem::path& file, std::string label);
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  // Whether the entry is there; it is then the one Open and PackedSize find.
  bool Has(const std::string& name);
  // The entry's bytes; the source of the entry opened before ends here.
  std::unique_ptr<ByteSource> Open(const std::string& name);
  // The bytes the entry takes in the archive, as its directory records them.
  std::uint64_t PackedSize(const std::string& name);
  const std::string& Label() const { return label_; }

  struct Io;

 private:
  class Entry;
  bool Info(unz_file_info64_s& info, bool& zip64, std::uint64_t& header);
  void* zip_;
  std::string label_;
  std::unique_ptr<Io> io_;
  std::uint64_t fileSize_ = 0;
  // Each entry's place in the directory and its number there.
  std::unordered_map<std::string, std::pair<std::uint64_t, std::uint64_t>> places_;
  Entry* current_ = nullptr;
};

// The bytes an XML part is read in at a time, more for a token that long.
inline constexpr std::size_t kXmlPieceBytes = std::size_t{64} << 10;

// An XML part parsed as it streams in, by expat: no external entity is
// loaded, and a document type or entity declaration is refused. Handlers
// run inside Advance; an exception they throw comes out of it.
class XmlStream {
 public:
  XmlStream(std::unique_ptr<ByteSource> source, std::string label);
  virtual ~XmlStream();
  XmlStream(const XmlStream&) = delete;
  XmlStream& operator=(const XmlStream&) = delete;

  // Parses on until a handler pauses or the document ends; false at its end.
  bool Advance();
  // Parses `bytes` as the document's next part, `last` when none follows: for
  // a stream made without a source, whose handlers do not pause. Throws as
  // Advance does.
  void Feed(std::string_view bytes, bool last);
  const std::string& Label() const { return label_; }
  // How deep the elements open between two events lie: 0 outside the root.
  int OpenDepth() const { return Depth(); }
  // For a stream that takes up a document after its start: the lines before
  // the bytes it is given, as its messages count them (may be negative: the
  // lines of what it was given in place of the document's start), and the
  // size of the first piece Advance reads, so that the pieces after it fall
  // where those of a stream of the whole document fall.
  void TakeUpAt(std::int64_t lines, std::size_t firstPiece);

 protected:
  // Element names without their namespace.
  virtual void Start(std::string_view name, const char** attributes) = 0;
  virtual void End(std::string_view name) = 0;
  virtual void Text(std::string_view text) = 0;
  // Stops Advance after the present handler, to go on where it stopped.
  void Pause();
  // How deep the element now starting or ending lies: 1 for the root.
  int Depth() const;
  // Where the event being handled starts among the bytes parsed so far, and
  // how many bytes it takes.
  std::uint64_t EventOffset() const;
  std::size_t EventBytes() const;
  // The value of the attribute of that local name, or null.
  static const char* Attribute(const char** attributes, std::string_view name);
  // A name without its prefix.
  static std::string_view LocalName(const char* name);

 private:
  struct Parser;
  // After a parse: a token past the limit, what a handler threw or expat's
  // error thrown; true when a handler paused the parse.
  void CheckTokens(int status) const;
  bool Settle(int status);
  std::unique_ptr<ByteSource> source_;
  std::string label_;
  std::unique_ptr<Parser> parser_;
};

// Calls `element` with the name and attributes of each element of a small
// part, read whole.
void ReadElements(std::unique_ptr<ByteSource> source, const std::string& label,
                  const std::function<void(std::string_view, const char**)>& element);

// Text of a cell or string as its runs come, bounded by the cell limit.
class TextCollector {
 public:
  explicit TextCollector(const std::string& label) : label_(label) {}
  void Add(std::string_view text, std::uint64_t row) {
    if (utf8_.size() + text.size() > kCellByteLimit) FailCellTooLarge(label_, row);
    utf8_ += text;
  }
  void Clear() { utf8_.clear(); }
  bool Empty() const { return utf8_.empty(); }
  std::string& Utf8() { return utf8_; }

 private:
  const std::string& label_;
  std::string utf8_;
};

// A cell's text as the file holds it: UTF-8, every character kept.
class CellText {
 public:
  void Append(std::string_view utf8, std::string& out);
};

// The strings a workbook's cells share, in UTF-8, packed in one block.
class SharedStrings {
 public:
  void Add(std::string_view text);
  std::size_t Size() const { return ends_.size(); }
  std::string_view At(std::size_t index) const;

 private:
  std::string bytes_;
  std::vector<std::uint64_t> ends_;
};
// At most a few strings per byte of the part's packed entry (`packedBytes`):
// more are refused before their count costs memory; a string over the cell
// limit is refused by its place in the part.
SharedStrings ReadSharedStrings(std::unique_ptr<ByteSource> source, const std::string& label,
                                std::uint64_t packedBytes);

// Spreadsheets' "_xHHHH_" escapes of the characters XML cannot hold, read back.
void UnescapeText(std::string& utf8);

// A sheet's rows, read as its XML streams in.
class SheetRows {
 public:
  virtual ~SheetRows() = default;
  virtual bool Next(TableRow& row) = 0;
  // The columns of the row Next gave last that held numbers of 16 digits or more.
  const std::vector<std::size_t>& LongColumns() const { return longColumns_; }

 protected:
  std::vector<std::size_t> longColumns_;
};

// What an Office Open XML workbook's styles make of numbers: the kind of
// each cell format (the s attribute), and the epoch of its serial dates.
struct CellStyles {
  std::vector<NumberKind> kinds;
  bool date1904 = false;
};
CellStyles ReadCellStyles(std::unique_ptr<ByteSource> source, const std::string& label);
// How a worksheet's XML is read over the cores: cut at row starts into
// pieces of about `pieceBytes`, each parsed by one of `workers` threads beside
// the thread that reads the rows, in order; with no workers, on that thread.
struct SheetSplit {
  unsigned workers = 0;
  std::size_t pieceBytes = std::size_t{512} << 10;
};
// How a sheet whose part takes `packedBytes` in its zip is read: in pieces
// when it is large and more than one CPU can be had.
SheetSplit SplitFor(std::uint64_t packedBytes);
// An Office Open XML worksheet; `longNumbers` counts the long numeric cells
// of the rows read.
std::unique_ptr<SheetRows> XlsxSheetRows(std::unique_ptr<ByteSource> source,
                                         const SharedStrings& shared, const std::string& label,
                                         std::size_t& longNumbers,
                                         const CellStyles* styles = nullptr, SheetSplit split = {});
// The `sheet`th table of an OpenDocument content part.
std::unique_ptr<SheetRows> OdsSheetRows(std::unique_ptr<ByteSource> source, std::size_t sheet,
                                        const std::string& label, std::size_t& longNumbers,
                                        SheetSplit split = {});
// The names of an OpenDocument content part's tables, in UTF-8; with
// `hidden`, whether each table's style keeps it from display.
std::vector<std::string> OdsSheetNames(std::unique_ptr<ByteSource> source, const std::string& label,
                                       std::vector<bool>* hidden = nullptr);
// The name of the table an OpenDocument settings part shows first (its
// ActiveTable), UTF-8; empty when it names none.
std::string OdsActiveTable(std::unique_ptr<ByteSource> source, const std::string& label);

// An Office Open XML workbook: its sheets' names (UTF-8) and parts, in order,
// whether each is hidden, and in `active` the sheet its first view shows.
struct XlsxSheet {
  std::string name, part;
  bool hidden = false;
};
std::vector<XlsxSheet> XlsxSheets(ZipArchive& zip, std::size_t* active = nullptr);
std::string XlsxSharedStringsPart(ZipArchive& zip);
// The styles part (empty when the workbook names none) and whether its dates
// count from 1904.
std::string XlsxStylesPart(ZipArchive& zip);
bool XlsxDate1904(ZipArchive& zip);
// "<label>已损坏：<what>。": a workbook whose parts do not fit together.
[[noreturn]] void FailDamaged(const std::string& label, const std::string& what);

// Delimited text read from a source: the encoding found on the way, the
// separator from the first lines when none is given.
std::unique_ptr<TableReader> CsvReader(std::unique_ptr<ByteSource> source, std::string label,
                                       char separator);
// A file read piece by piece, never whole.
std::unique_ptr<ByteSource> FileSource(const std::filesystem::path& file);

std::unique_ptr<TableReader> XlsxReader(const std::filesystem::path& file);
std::unique_ptr<TableReader> OdsReader(const std::filesystem::path& file);
std::unique_ptr<TableReader> XlsReader(const std::filesystem::path& file);
// The workbook stream of an .xls file (its BIFF5 or BIFF8 records), already
// out of its OLE2 container.
std::unique_ptr<TableReader> XlsStreamReader(std::string stream, std::string label);

}  // namespace brisalo::tables
