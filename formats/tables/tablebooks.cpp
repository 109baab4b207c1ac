// The Office Open XML workbook reader, through the zip and sheet XML parts.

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

class XlsxTable : public TableReader {
 public:
  explicit XlsxTable(const std::filesystem::path& file) : zip_(file, Quote(file.string())) {
    sheets_ = XlsxSheets(zip_, &active_);
    if (active_ >= sheets_.size()) active_ = 0;
    for (const XlsxSheet& sheet : sheets_) hidden_.push_back(sheet.hidden);
    const std::string sharedPart = XlsxSharedStringsPart(zip_);
    if (zip_.Has(sharedPart))
      shared_ = ReadSharedStrings(zip_.Open(sharedPart), zip_.Label(), zip_.PackedSize(sharedPart));
    if (const std::string stylesPart = XlsxStylesPart(zip_); zip_.Has(stylesPart))
      styles_ = ReadCellStyles(zip_.Open(stylesPart), zip_.Label());
    styles_.date1904 = XlsxDate1904(zip_);
    for (const XlsxSheet& sheet : sheets_) names_.push_back(Utf8ToCodePage(sheet.name));
    SelectSheet(0);
  }

  std::vector<std::string> SheetNames() const override { return names_; }

  void SelectSheet(std::size_t index) override {
    if (index >= sheets_.size())
      Fail(zip_.Label() + "中没有第 " + std::to_string(index + 1) + " 个工作表。");
    rows_.reset();
    if (!zip_.Has(sheets_[index].part))
      FailDamaged(zip_.Label(),
                  "缺少工作表“" + sheets_[index].name + "”的部分 " + sheets_[index].part);
    // A large sheet's XML is parsed beside the reading of its rows.
    rows_ = XlsxSheetRows(zip_.Open(sheets_[index].part), shared_, zip_.Label(), longNumbers_,
                          &styles_, SplitFor(zip_.PackedSize(sheets_[index].part)));
  }

  bool NextRow(TableRow& row) override {
    if (rows_ == nullptr || !rows_->Next(row)) return false;
    longColumns_ = rows_->LongColumns();
    return true;
  }

 private:
  ZipArchive zip_;
  std::vector<XlsxSheet> sheets_;
  std::vector<std::string> names_;
  SharedStrings shared_;
  CellStyles styles_;
  std::unique_ptr<SheetRows> rows_;
};

}  // namespace

std::unique_ptr<TableReader> XlsxReader(const std::filesystem::path& file) {
  // An older workbook under the newer name, or a protected one: an OLE2
  // file whose directory holds the encrypted package.
  if (StartsAsOle2(file)) return XlsReader(file);
  {
    // A zip told by its first bytes may be an OpenDocument spreadsheet.
    ZipArchive zip(file, Quote(file.string()));
    if (!zip.Has("xl/workbook.xml") && zip.Has("content.xml")) return OdsReader(file);
  }
  return std::make_unique<XlsxTable>(file);
}

}  // namespace brisalo::tables
