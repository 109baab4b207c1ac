// A table reader over rows in memory, for tests.
#pragma once

#include "formats/tables/tablereader.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace brisalo::testing {

// A table reader over rows held in memory, for the imports' tests: sheets by
// name, a bad content met at a given row, long numeric cells counted.
class FakeTable : public TableReader {
 public:
  struct Sheet {
    std::string name;
    std::vector<TableRow> rows;
    // Of each row, the columns that held numbers of 16 digits or more.
    std::vector<std::vector<std::size_t>> longColumns = {};
  };

  // `longNumbers` are counted as met when a sheet's reading ends.
  explicit FakeTable(std::vector<Sheet> sheets, std::size_t longNumbers = 0)
      : sheets_(std::move(sheets)), longNumbersInSheet_(longNumbers) {}

  std::vector<std::string> SheetNames() const override {
    std::vector<std::string> names;
    for (const Sheet& sheet : sheets_) names.push_back(sheet.name);
    return names;
  }
  void SelectSheet(std::size_t index) override {
    if (index >= sheets_.size()) throw TableError("no such sheet");
    sheet_ = index;
    next_ = 0;
  }
  bool NextRow(TableRow& row) override {
    if (next_ == failAt) throw TableError("bad content");
    const std::vector<TableRow>& rows = sheets_[sheet_].rows;
    if (next_ >= rows.size()) {
      if (next_++ == rows.size()) longNumbers_ += longNumbersInSheet_;
      return false;
    }
    const std::vector<std::vector<std::size_t>>& longColumns = sheets_[sheet_].longColumns;
    longColumns_ = next_ < longColumns.size() ? longColumns[next_] : std::vector<std::size_t>{};
    row = rows[next_++];
    return true;
  }

  // Which sheets the workbook hides and which it shows first.
  void SetSheetStates(std::vector<bool> hidden, std::size_t active) {
    hidden_ = std::move(hidden);
    active_ = active;
  }

  // The row whose reading throws TableError.
  std::size_t failAt = static_cast<std::size_t>(-1);

 private:
  std::vector<Sheet> sheets_;
  std::size_t sheet_ = 0;
  std::size_t next_ = 0;
  std::size_t longNumbersInSheet_;
};

}  // namespace brisalo::testing
