// The workbook readers: Office Open XML through the zip and sheet XML parts,
// Excel 97-2003 through freexl.

#include <freexl.h>

#include <algorithm>
#include <cstring>

#include "formats/tables/tableparts.h"
#include "platform/files.h"

namespace brisalo::tables {
namespace {

constexpr std::string_view kOle2Magic("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);

bool StartsAsOle2(const std::filesystem::path& file) {
  auto source = FileSource(file);
  char head[8] = {};
  std::size_t got = 0;
  while (got < sizeof head) {
    const std::size_t more = source->Read(head + got, sizeof head - got);
    if (more == 0) break;
    got += more;
  }
  return std::string_view(head, got) == kOle2Magic;
}

// An Office document a password protects is an OLE2 file holding the
// workbook as a stream of this name (its directory entries are UTF-16).
bool HoldsEncryptedPackage(const std::filesystem::path& file) {
  const std::string_view name("E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0", 32);
  auto source = FileSource(file);
  std::string window;
  std::vector<char> piece(std::size_t{1} << 20);
  for (;;) {
    const std::size_t got = source->Read(piece.data(), piece.size());
    if (got == 0) return false;
    window.append(piece.data(), got);
    if (window.find(name) != std::string::npos) return true;
    window.erase(0, window.size() - std::min(window.size(), name.size()));
  }
}

class XlsxTable : public TableReader {
 public:
  explicit XlsxTable(const std::filesystem::path& file) : zip_(file, Quote(file.string())) {
    sheets_ = XlsxSheets(zip_, &active_);
    if (active_ >= sheets_.size()) active_ = 0;
    for (const XlsxSheet& sheet : sheets_) hidden_.push_back(sheet.hidden);
    const std::string sharedPart = XlsxSharedStringsPart(zip_);
    if (zip_.Has(sharedPart))
      shared_ = ReadSharedStrings(zip_.Open(sharedPart), zip_.Label(), zip_.PackedSize(sharedPart));
    for (const XlsxSheet& sheet : sheets_) names_.push_back(Utf8ToCodePage(sheet.name));
    SelectSheet(0);
  }

  std::vector<std::string> SheetNames() const override { return names_; }

  void SelectSheet(std::size_t index) override {
    if (index >= sheets_.size())
      Fail(zip_.Label() + "中没有第 " + std::to_string(index + 1) + " 个工作表。");
    rows_.reset();
    // A chart sheet or a missing part has no rows.
    if (zip_.Has(sheets_[index].part))
      rows_ = XlsxSheetRows(zip_.Open(sheets_[index].part), shared_, zip_.Label(), longNumbers_);
  }

  bool NextRow(TableRow& row) override { return rows_ != nullptr && rows_->Next(row); }

 private:
  ZipArchive zip_;
  std::vector<XlsxSheet> sheets_;
  std::vector<std::string> names_;
  SharedStrings shared_;
  std::unique_ptr<SheetRows> rows_;
};

class XlsTable : public TableReader {
 public:
  explicit XlsTable(const std::filesystem::path& file) : label_(Quote(file.string())) {
    FileSource(file);  // a file that cannot be read says so as any other
    const int opened = freexl_open(file.c_str(), &handle_);
    if (opened != FREEXL_OK) {
      handle_ = nullptr;
      if (opened == FREEXL_INSUFFICIENT_MEMORY) throw std::bad_alloc();
      Fail(label_ + "不是有效的 Excel 97-2003 工作簿，或已损坏。");
    }
    unsigned int password = 0, count = 0;
    freexl_get_info(handle_, FREEXL_BIFF_PASSWORD, &password);
    if (password == FREEXL_BIFF_OBFUSCATED) Fail(EncryptedMessage(label_));
    freexl_get_info(handle_, FREEXL_BIFF_SHEET_COUNT, &count);
    for (unsigned short i = 0; i < count; ++i) {
      const char* name = nullptr;
      freexl_get_worksheet_name(handle_, i, &name);
      names_.push_back(name != nullptr ? Utf8ToCodePage(name) : std::string());
    }
    if (names_.empty()) Fail(label_ + "中没有工作表。");
    SelectSheet(0);
  }
  ~XlsTable() override {
    if (handle_ != nullptr) freexl_close(handle_);
  }

  std::vector<std::string> SheetNames() const override { return names_; }

  void SelectSheet(std::size_t index) override {
    if (index >= names_.size())
      Fail(label_ + "中没有第 " + std::to_string(index + 1) + " 个工作表。");
    rowCount_ = 0;
    columns_ = 0;
    next_ = 0;
    if (freexl_select_active_worksheet(handle_, static_cast<unsigned short>(index)) != FREEXL_OK ||
        freexl_worksheet_dimensions(handle_, &rowCount_, &columns_) != FREEXL_OK)
      Fail(label_ + "不是有效的 Excel 97-2003 工作簿，或已损坏。");
  }

  bool NextRow(TableRow& row) override {
    if (next_ >= rowCount_) return false;
    row.clear();
    for (unsigned short column = 0; column < columns_; ++column) {
      FreeXL_CellValue value{};
      if (freexl_get_cell_value(handle_, next_, column, &value) != FREEXL_OK) continue;
      cell_.clear();
      switch (value.type) {
        case FREEXL_CELL_INT:
          if (AppendNumber(static_cast<double>(value.value.int_value), cell_)) ++longNumbers_;
          break;
        case FREEXL_CELL_DOUBLE:
          if (AppendNumber(value.value.double_value, cell_)) ++longNumbers_;
          break;
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
        case FREEXL_CELL_TIME:
          if (value.value.text_value != nullptr) text_.Append(value.value.text_value, cell_);
          break;
        default:
          break;
      }
      if (cell_.empty()) continue;
      row.resize(column + 1u);
      row.back().swap(cell_);
    }
    ++next_;
    return true;
  }

 private:
  std::string label_;
  const void* handle_ = nullptr;
  std::vector<std::string> names_;
  CellText text_;
  std::string cell_;
  unsigned int rowCount_ = 0, next_ = 0;
  unsigned short columns_ = 0;
};

}  // namespace

std::unique_ptr<TableReader> XlsxReader(const std::filesystem::path& file) {
  if (StartsAsOle2(file)) {
    if (HoldsEncryptedPackage(file)) Fail(EncryptedMessage(Quote(file.string())));
    // An older workbook under the newer name.
    return XlsReader(file);
  }
  {
    // A zip told by its first bytes may be an OpenDocument spreadsheet.
    ZipArchive zip(file, Quote(file.string()));
    if (!zip.Has("xl/workbook.xml") && zip.Has("content.xml")) return OdsReader(file);
  }
  return std::make_unique<XlsxTable>(file);
}

std::unique_ptr<TableReader> XlsReader(const std::filesystem::path& file) {
  return std::make_unique<XlsTable>(file);
}

}  // namespace brisalo::tables
