// The table reader against the reference readers over a corpus of real
// workbooks: every cell of every sheet that python3-openpyxl (.xlsx, .xlsm)
// or python3-xlrd (.xls) reads, compared under the reader's rules; the files
// where a reference is wrong are listed, with why, in corpus_exceptions.txt.

#include "formats/tables/tablereader.h"
#include "text/codepage.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace brisalo {
namespace {

namespace fs = std::filesystem;
using Rows = std::vector<TableRow>;

// The name is held in the code page, as the reader's SheetNames gives names, while the cells stay
// in UTF-8; both can then be compared without converting.
struct ReferenceSheet {
  std::string name;
  Rows rows;
};
struct ReferenceBook {
  // Goes false at an ERROR line of the script's output; the test then treats the book as one
  // without a reference.
  bool read = true;
  std::vector<ReferenceSheet> sheets;
};

// Undoes the backslash escapes of one field: a\tb, four characters, becomes a, a tab and b. An
// escape it does not know gives the character itself, so a doubled backslash gives one, and a
// backslash at the very end is kept.
std::string Unescaped(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char c = text[++i];
    out += c == 't' ? '\t' : c == 'r' ? '\r' : c == 'n' ? '\n' : c;
  }
  return out;
}

// Splits at the tabs before unescaping, so an escaped tab inside a cell does not cut it. Even an
// empty line gives one field, which is why callers may look at the first without a check.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    fields.push_back(Unescaped(line.substr(start, tab - start)));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

// Runs the Python script once over all the books and parses the lines it leaves in a temporary
// file, named by process id so that runs at the same time do not share it. The lines must come in
// order: FILE sets the book that ERROR and SHEET act on, and a ROW goes to the last sheet.
std::map<std::string, ReferenceBook> ReadReferences(const std::vector<fs::path>& books) {
  const fs::path out = fs::temp_directory_path() / ("brisalo-corpus-" + std::to_string(::getpid()));
  std::string command = std::string("'") + BRISALO_PYTHON + "' '" + BRISALO_READ_REFERENCE + "' '" +
                        out.string() + "'";
  for (const fs::path& book : books) command += " '" + book.string() + "'";
  command += " 2>/dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::map<std::string, ReferenceBook> references;
  std::ifstream in(out);
  std::string line;
  ReferenceBook* book = nullptr;
  while (std::getline(in, line)) {
    const std::vector<std::string> fields = Fields(line);
    if (fields[0] == "FILE") {
      // The pointer stays good while more books are added, since a std::map does not move its
      // elements.
      book = &references[fields.at(1)];
    } else if (fields[0] == "ERROR") {
      book->read = false;
    } else if (fields[0] == "SHEET") {
      book->sheets.push_back({Utf8ToCodePage(fields.at(1)), {}});
    } else if (fields[0] == "ROW") {
      TableRow row;
      for (std::size_t i = 1; i < fields.size(); ++i) row.push_back(fields[i]);
      // A ROW line with one empty field means a row without cells, which the reader gives as an
      // empty row.
      if (row.size() == 1 && row[0].empty()) row.clear();
      book->sheets.back().rows.push_back(std::move(row));
    }
  }
  fs::remove(out);
  return references;
}

// "<file>\t<sheet or *>\t<why>" lines; # starts a comment.
std::map<std::string, std::string> Exceptions() {
  std::map<std::string, std::string> exceptions;
  std::ifstream in(fs::path(BRISALO_TABLE_CORPUS).parent_path() / "corpus_exceptions.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string> fields = Fields(line);
    // A line with fewer than three fields is passed over, so an exception without its reason
    // excuses nothing.
    if (fields.size() >= 3) exceptions[fields[0] + "\t" + fields[1]] = fields[2];
  }
  return exceptions;
}

// Empty rows at the end are dropped but those between stay, so that row numbers still match the
// reference's.
Rows ReadSheet(TableReader& reader) {
  Rows rows;
  TableRow row;
  while (reader.NextRow(row)) rows.push_back(row);
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

TEST(TableCorpus, EverySheetAReferenceReadsAgrees) {
  std::vector<fs::path> books, referenced;
  for (const auto& entry : fs::directory_iterator(BRISALO_TABLE_CORPUS)) {
    const std::string extension = entry.path().extension().string();
    if (extension == ".md") continue;
    books.push_back(entry.path());
    // OpenDocument books have no reference reader here; they are only opened and read.
    if (extension != ".ods") referenced.push_back(entry.path());
  }
  // A directory is listed in no set order; sorting keeps the output the same from run to run.
  std::sort(books.begin(), books.end());
  ASSERT_EQ(books.size(), 120u);
  const std::map<std::string, ReferenceBook> references = ReadReferences(referenced);
  const std::map<std::string, std::string> exceptions = Exceptions();
  std::set<std::string> used;
  std::size_t compared = 0, agreed = 0;
  for (const fs::path& file : books) {
    const std::string name = file.filename().string();
    SCOPED_TRACE(name);
    const auto found = references.find(name);
    const bool hasReference = found != references.end() && found->second.read;
    std::unique_ptr<TableReader> reader;
    try {
      reader = TableReader::Open(file);
    } catch (const TableError& error) {
      std::printf("refused: %s\n", error.what());
      // A workbook the reader refuses: a reference that reads it must be wrong.
      const std::string key = name + "\t*";
      if (hasReference && !exceptions.count(key)) ADD_FAILURE() << "refused: " << error.what();
      // Marked even when no exception has this key: the last loop only looks up the exceptions'
      // own keys.
      used.insert(key);
      continue;
    }
    const std::vector<std::string> names = reader->SheetNames();
    for (std::size_t sheet = 0; sheet < names.size(); ++sheet) {
      Rows rows;
      try {
        reader->SelectSheet(sheet);
        rows = ReadSheet(*reader);
      } catch (const TableError& error) {
        std::printf("sheet refused: %s\n", error.what());
        // The refusal stands in as the sheet's one row, so it shows up as a difference from the
        // reference and the remaining sheets are still read.
        rows = {{"refused: " + std::string(error.what())}};
      }
      // Skipped only after the reading, so any exception but a TableError fails the test for these
      // books too.
      if (!hasReference) continue;
      const std::string key = name + "\t" + CodePageToUtf8(names[sheet]);
      // The references leave out chart sheets, which have no cells.
      const std::vector<ReferenceSheet>& all = found->second.sheets;
      std::vector<ReferenceSheet> theirs;
      std::copy_if(all.begin(), all.end(), std::back_inserter(theirs),
                   [&](const ReferenceSheet& s) { return s.name == names[sheet]; });
      if (theirs.empty() && rows.empty()) continue;
      const bool same = !theirs.empty() && theirs[0].rows == rows;
      ++compared;
      agreed += same ? 1 : 0;
      const bool excepted = exceptions.count(key) != 0 || exceptions.count(name + "\t*") != 0;
      if (excepted) {
        // A sheet's own exception goes before the one for the whole file, and only the one chosen
        // is marked.
        used.insert(exceptions.count(key) ? key : name + "\t*");
        continue;
      }
      if (same) continue;
      std::string first = "no sheet";
      if (!theirs.empty()) {
        const Rows& expected = theirs[0].rows;
        // This stays the message when the shared rows are equal and one side just has more.
        first = "rows " + std::to_string(rows.size()) + " vs " + std::to_string(expected.size());
        for (std::size_t r = 0; r < std::min(rows.size(), expected.size()); ++r) {
          if (rows[r] == expected[r]) continue;
          first = "row " + std::to_string(r + 1) + ":";
          // Goes to the wider of the two rows, with a missing cell taken as empty. Rows that
          // differ only by empty cells at the end therefore report the row number and no column.
          for (std::size_t c = 0; c < std::max(rows[r].size(), expected[r].size()); ++c) {
            const std::string ours = c < rows[r].size() ? rows[r][c] : "";
            const std::string ref = c < expected[r].size() ? expected[r][c] : "";
            if (ours != ref)
              first +=
                  " col " + std::to_string(c + 1) + " ours [" + ours + "] reference [" + ref + "]";
          }
          break;
        }
      }
      ADD_FAILURE() << "sheet " << CodePageToUtf8(names[sheet]) << ": " << first;
    }
  }
  // An exception left unmarked names a book that was not refused or a sheet that was not compared,
  // as a misspelled name would.
  for (const auto& [key, why] : exceptions)
    EXPECT_TRUE(used.count(key)) << "an exception no sheet needs: " << key;
  std::printf("%zu of %zu sheets a reference reads agree with it\n", agreed, compared);
}

}  // namespace
}  // namespace brisalo
