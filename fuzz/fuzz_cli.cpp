// The command line's row path: any bytes as a block of input records, cut
// where the stream reader would cut them, through every layout. The output
// must read back as the rows written, each with every column (and a row wider
// than the layout with its further cells after them), and the records before
// a fault must all be there.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "cli/rowpath.h"
#include "formats/delimited.h"
#include "text/textform.h"

namespace {

using brisalo::cli::Batch;
using brisalo::cli::Layout;

std::size_t CountRecords(std::string_view text, char separator) {
  std::size_t count = 0;
  brisalo::ForEachRecord(text, separator, [&](std::string_view) { ++count; });
  return count;
}

void Check(const Layout& layout, std::string_view text, std::size_t skip) {
  Batch batch;
  batch.text = std::string(text);
  batch.skip = skip;
  brisalo::cli::ProcessBatch(layout, batch);
  if (batch.written > batch.records) std::abort();
  if (batch.fault == Batch::Fault::kNone &&
      batch.records + std::min(skip, CountRecords(text, layout.separator)) !=
          CountRecords(text, layout.separator))
    std::abort();
  if (batch.fault != Batch::Fault::kNone && batch.badRecord != batch.records) std::abort();
  const std::string_view out = batch.out;
  if (!out.empty() && out.back() != '\n') std::abort();
  if (!layout.gbk && !brisalo::IsStrictUtf8(out)) std::abort();
  if (layout.format == brisalo::cli::OutputFormat::kNdjson) {
    std::size_t lines = 0;
    for (std::size_t start = 0; start < out.size(); ++lines) {
      const std::size_t end = out.find('\n', start);
      if (out[start] != '{' || out[end - 1] != '}') std::abort();
      start = end + 1;
    }
    if (lines != batch.written) std::abort();
    return;
  }
  // Every row reads back with all of its columns, a wider one with more.
  const char separator = layout.format == brisalo::cli::OutputFormat::kTsv ? '\t' : ',';
  std::size_t rows = 0;
  std::vector<std::string_view> cells;
  std::string scratch;
  brisalo::ForEachRecord(out, separator, [&](std::string_view record) {
    brisalo::SplitRecord(record, separator, cells, scratch);
    if (cells.size() < layout.names.size()) std::abort();
    ++rows;
  });
  if (rows != batch.written) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const unsigned mode = data[0] | (data[1] << 8);
  Layout layout;
  layout.command = mode & 1 ? brisalo::cli::Command::kPhone : brisalo::cli::Command::kId;
  static constexpr char kSeparators[] = {0, ',', '\t', ';'};
  layout.separator = kSeparators[(mode >> 1) & 3];
  static constexpr brisalo::cli::OutputFormat kFormats[] = {
      brisalo::cli::OutputFormat::kCsv, brisalo::cli::OutputFormat::kTsv,
      brisalo::cli::OutputFormat::kNdjson, brisalo::cli::OutputFormat::kCsv};
  layout.format = kFormats[(mode >> 3) & 3];
  layout.gbk = (mode >> 5) & 1 && layout.format != brisalo::cli::OutputFormat::kNdjson;
  if (layout.command == brisalo::cli::Command::kId) {
    layout.mask = (mode >> 6) & 1;
    layout.invalid = (mode >> 7) & 1;
    layout.history = (mode >> 8) & 1;
  }
  layout.width = layout.separator == 0 ? 1 : 1 + ((mode >> 9) & 3);
  layout.column = layout.separator == 0 ? 0 : ((mode >> 11) & 3) % layout.width;
  for (std::size_t k = 0; k < layout.width; ++k) layout.names.push_back("c" + std::to_string(k));
  for (std::string& name : brisalo::cli::AnswerNames(layout.command)) layout.names.push_back(name);
  const std::size_t skip = (mode >> 13) & 1;

  const std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);
  // Cut as the stream reader cuts: whole records first, then the rest at the end.
  const std::size_t cut = brisalo::RecordsEnd(text, layout.separator, false);
  if (cut == std::string_view::npos) {
    Check(layout, text, skip);
  } else {
    Check(layout, text.substr(0, cut), skip);
    Check(layout, text.substr(cut), 0);
  }
  return 0;
}
