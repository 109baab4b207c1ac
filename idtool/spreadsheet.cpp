#include "idtool/spreadsheet.h"

#include <array>
#include <functional>
#include <string>
#include <unordered_map>

namespace brisalo {
namespace {

constexpr std::size_t kKeptHead = 6;
constexpr std::size_t kKeptTail = 4;

// The byte length of the code page 936 character at the text's start: a lead
// byte takes the byte after it.
std::size_t CharLength(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  return lead >= 0x81 && lead <= 0xFE && text.size() > 1 ? 2 : 1;
}

void AppendEscaped(std::string& html, std::string_view cell) {
  // Trail bytes of code page 936 are 0x40 and above, so these bytes are always characters.
  for (const char c : cell) {
    switch (c) {
      case '&':
        html += "&amp;";
        break;
      case '<':
        html += "&lt;";
        break;
      case '>':
        html += "&gt;";
        break;
      case '"':
        html += "&quot;";
        break;
      case '\'':
        html += "&#39;";
        break;
      default:
        html += c;
    }
  }
}

// Converts cells to UTF-8, keeping the conversions of the short texts that
// repeat down a column; bounded, it starts over when full.
class ConversionMemo {
 public:
  explicit ConversionMemo(const Utf8Converter& toUtf8) : toUtf8_(toUtf8) {}

  std::string_view Fresh(std::string_view cell, std::string& utf8) {
    toUtf8_(cell, utf8);
    return utf8;
  }
  // Valid until NextRow; a long text goes to `utf8` as Fresh does.
  std::string_view Kept(std::string_view cell, std::string& utf8) {
    if (cell.size() > kLongest) return Fresh(cell, utf8);
    if (const auto found = kept_.find(cell); found != kept_.end()) return found->second;
    std::string converted;
    toUtf8_(cell, converted);
    return kept_.emplace(std::string(cell), std::move(converted)).first->second;
  }
  void NextRow() {
    if (kept_.size() >= kMostKept) kept_.clear();
  }

 private:
  static constexpr std::size_t kLongest = 64;
  static constexpr std::size_t kMostKept = 1 << 16;
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
      return std::hash<std::string_view>{}(text);
    }
  };
  const Utf8Converter& toUtf8_;
  // Its texts stay where they are while it grows.
  std::unordered_map<std::string, std::string, Hash, std::equal_to<>> kept_;
};

}  // namespace

std::string MaskNumber(std::string_view cp936) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < cp936.size(); i += CharLength(cp936.substr(i))) starts.push_back(i);
  const std::size_t chars = starts.size();
  if (chars <= kKeptHead + kKeptTail) return std::string(chars, '*');
  const std::size_t tail = starts[chars - kKeptTail];
  std::string masked(cp936.substr(0, starts[kKeptHead]));
  masked.append(chars - kKeptHead - kKeptTail, '*');
  masked.append(cp936.substr(tail));
  return masked;
}

std::string_view SpreadsheetCell(const EntryList& entries, std::size_t row, int column, bool masked,
                                 std::string& scratch) {
  const std::string_view cell = entries.Cell(row, column);
  const bool number = column == EntryList::kEntry ||
                      (column == EntryList::kNumber18 && !entries.RunNumber(row).empty());
  if (!masked || !number || cell.empty()) return cell;
  scratch = MaskNumber(cell);
  return scratch;
}

std::size_t ExportWorkbook(const EntryList& entries, const std::filesystem::path& file,
                           const WorkbookExport& options, const Utf8Converter& toUtf8) {
  WorkbookLayout layout;
  layout.header = options.captions;
  layout.sheetRows = options.sheetRows;
  // Chinese characters take three bytes in UTF-8 for two here.
  layout.textBytes = options.textBytes / 2 * 3;
  layout.rowCount = entries.Size();
  layout.progress = options.progress;
  return WriteTextWorkbook(file, layout, [&](const RowWriter& write) {
    std::string scratch;
    std::array<std::string, EntryList::kColumnCount> utf8;
    std::array<std::string_view, EntryList::kColumnCount> cells;
    // Places, dates, sexes and verdicts repeat: each is converted once.
    ConversionMemo memo(toUtf8);
    for (std::size_t row = 0; row < entries.Size(); ++row) {
      memo.NextRow();
      for (int column = 0; column < EntryList::kColumnCount; ++column) {
        const std::string_view cell =
            SpreadsheetCell(entries, row, column, options.masked, scratch);
        cells[column] = column == EntryList::kEntry || column == EntryList::kNumber18
                            ? memo.Fresh(cell, utf8[column])
                            : memo.Kept(cell, utf8[column]);
      }
      write(cells);
    }
  });
}

std::string CopyHtml(const EntryList& entries, const std::vector<std::size_t>& rows, bool masked) {
  // Excel and WPS keep a cell marked with mso-number-format "@" and x:str as text, so all
  // 18 digits stay; LibreOffice Calc reads only its own sdnum mark, with the same "@".
  std::string html =
      "<html xmlns:x=\"urn:schemas-microsoft-com:office:excel\">\n<head>\n"
      "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n"
      "<style>td {mso-number-format:\"\\@\";}</style>\n</head>\n<body>\n<table>\n";
  std::string scratch;
  for (const std::size_t row : rows) {
    html += "<tr>";
    for (int column = EntryList::kEntry; column < EntryList::kColumnCount; ++column) {
      html += "<td style='mso-number-format:\"\\@\"' x:str sdnum=\"1033;0;@\">";
      AppendEscaped(html, SpreadsheetCell(entries, row, column, masked, scratch));
      html += "</td>";
    }
    html += "</tr>\n";
  }
  html += "</table>\n</body>\n</html>\n";
  return html;
}

}  // namespace brisalo
