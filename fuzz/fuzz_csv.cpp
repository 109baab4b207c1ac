// The delimited-text reader against a reference written from the rules, for
// ASCII text (other bytes go through the code page converter first): a quote
// opens a cell only at its start, a doubled quote inside is one quote, CR LF,
// CR or LF ends a row outside quotes, trailing empty cells are dropped. The
// text reaches the reader in small pieces, so cells and line ends fall across
// them. The command line's way of reading it, blocks of whole records cut from
// the stream as it comes and read by the block reader, must give the same rows.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "formats/delimited.h"
#include "formats/tables/tableparts.h"

namespace {

using brisalo::TableRow;

std::vector<TableRow> Reference(const std::string& text, char separator, bool& open) {
  std::vector<TableRow> rows;
  TableRow row{""};
  bool quoted = false, atStart = true, any = false;
  open = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    any = true;
    if (quoted) {
      if (c != '"') {
        row.back() += c;
      } else if (i + 1 < text.size() && text[i + 1] == '"') {
        row.back() += '"';
        ++i;
      } else {
        quoted = false;
      }
      continue;
    }
    if (c == separator) {
      row.emplace_back();
      atStart = true;
    } else if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      rows.push_back(row);
      row = {""};
      atStart = true;
      any = false;
    } else if (c == '"' && atStart) {
      quoted = true;
      atStart = false;
    } else {
      row.back() += c;
      atStart = false;
    }
  }
  if (any) rows.push_back(row);
  open = quoted;
  for (TableRow& r : rows)
    while (!r.empty() && r.back().empty()) r.pop_back();
  return rows;
}

// The rows of the text cut into blocks of whole records as `piece` bytes at a
// time come, and each record split.
std::vector<TableRow> CutAndSplit(const std::string& text, char separator, std::size_t piece) {
  std::vector<TableRow> rows;
  std::vector<std::string_view> cells;
  std::string scratch, pending;
  brisalo::DelimitedRecords records;
  for (std::size_t at = 0; !pending.empty() || at < text.size();) {
    pending.append(text, at, piece);
    at = std::min(at + piece, text.size());
    const std::size_t cut = brisalo::RecordsEnd(pending, separator, at == text.size());
    if (cut == std::string_view::npos) continue;
    records.Read(std::string_view(pending).substr(0, cut), separator);
    for (std::size_t i = 0; i < records.Count(); ++i) {
      records.CellsOf(i, cells);
      while (!cells.empty() && cells.back().empty()) cells.pop_back();
      rows.emplace_back(cells.begin(), cells.end());
    }
    // Each record split alone, as the first rows are, gives the same cells.
    for (std::size_t i = 0; i < records.Count(); ++i) {
      brisalo::SplitRecord(records.Record(i), separator, cells, scratch);
      while (!cells.empty() && cells.back().empty()) cells.pop_back();
      if (TableRow(cells.begin(), cells.end()) != rows[rows.size() - records.Count() + i])
        std::abort();
    }
    pending.erase(0, cut);
  }
  return rows;
}

// The text, handed out a few bytes at a time.
class Pieces : public brisalo::tables::ByteSource {
 public:
  Pieces(std::shared_ptr<const std::string> text, std::size_t piece, std::size_t at = 0)
      : text_(std::move(text)), piece_(piece), at_(at) {}
  std::size_t Read(char* buffer, std::size_t size) override {
    const std::size_t n = std::min({size, piece_, text_->size() - at_});
    std::memcpy(buffer, text_->data() + at_, n);
    at_ += n;
    return n;
  }
  std::unique_ptr<ByteSource> From(std::uint64_t offset) const override {
    return std::make_unique<Pieces>(text_, piece_, std::min<std::size_t>(offset, text_->size()));
  }

 private:
  std::shared_ptr<const std::string> text_;
  std::size_t piece_, at_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const char separator = ",\t;\0"[data[0] % 4];
  const std::size_t piece = 1 + data[1] % 16;
  auto text =
      std::make_shared<const std::string>(reinterpret_cast<const char*>(data) + 2, size - 2);
  std::vector<TableRow> rows;
  std::string remark;
  try {
    auto reader =
        brisalo::tables::CsvReader(std::make_unique<Pieces>(text, piece), "fuzz", separator);
    TableRow row;
    while (reader->NextRow(row)) {
      if (!row.empty() && row.back().empty()) std::abort();  // trailing empty cell kept
      rows.push_back(row);
    }
    remark = reader->Remark();
  } catch (const brisalo::TableError&) {
    return 0;
  }
  const bool ascii =
      std::all_of(text->begin(), text->end(), [](char c) { return (c & 0x80) == 0; });
  if (!ascii || separator == 0) return 0;
  bool open = false;
  if (Reference(*text, separator, open) != rows) std::abort();
  if (open == remark.empty()) std::abort();
  if (CutAndSplit(*text, separator, piece) != rows) std::abort();
  return 0;
}
