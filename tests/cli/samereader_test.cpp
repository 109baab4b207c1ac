// Delimited files read by Kadrimo's table import and by `brisalo id`: the
// same cells, the same warnings and the same refusals, row named, for the
// same file.

#include <sys/wait.h>
#include <unistd.h>

#include "formats/delimited.h"
#include "formats/tables/tablereader.h"
#include "idtool/listsession.h"
#include "lists/tablecolumns.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace samereader {

namespace fs = std::filesystem;
using Rows = std::vector<std::vector<std::string>>;

// What a reader made of a file: its rows (the header first), and the words
// about them from "第 N 行" on: a warning, or the refusal that ended it.
struct Verdict {
  Rows rows;
  // CommandLine fills one of these at most, by exit status; Window sets the warning only once the
  // import has gone through.
  std::string warning, refusal;
};

// Drops what each program puts before the row number, so that only the shared wording is compared.
// A message without "第 " is kept whole, and line ends at its end go in either case.
std::string FromRow(const std::string& message) {
  const std::size_t at = message.find("第 ");
  std::string tail = at == std::string::npos ? message : message.substr(at);
  while (!tail.empty() && tail.back() == '\n') tail.pop_back();
  return tail;
}

// Empty cells at the end of a row carry no difference here: "𠮷田,11010519491231002X," and the same
// row without its last comma both come to two cells. Both verdicts pass through this before they
// are compared.
void TrimRow(std::vector<std::string>& row) {
  while (!row.empty() && row.back().empty()) row.pop_back();
}

// Goes the way of an import: open, propose columns, add to a new session. The session starts
// empty, so the entries from 0 to added are the file's rows in order, and the header is taken from
// the source of the first. With nothing added, no header is reported either.
Verdict Window(const fs::path& file) {
  Verdict verdict;
  // A TableError from opening, proposing or importing becomes the refusal; another kind of
  // exception leaves the function and fails the test.
  try {
    const auto reader = brisalo::TableReader::Open(file);
    const brisalo::TableColumns columns =
        brisalo::ProposeTable(*reader, brisalo::EntryListSession::EntryColumnGuess());
    brisalo::EntryListSession tool;
    const std::size_t added = tool.ImportTable(*reader, columns);
    // Asked for after the import, since a fault such as an open quote in row 3 shows only once the
    // rows are read.
    verdict.warning = reader->Remark().empty() ? "" : FromRow(reader->Remark());
    const brisalo::EntryList& entries = tool.Entries();
    if (added > 0 && !entries.SourceOf(0)->header.empty())
      verdict.rows.push_back(entries.SourceOf(0)->header);
    for (std::size_t i = 0; i < added; ++i) {
      const auto cells = entries.SourceCells(i);
      verdict.rows.emplace_back(cells.begin(), cells.end());
    }
  } catch (const brisalo::TableError& error) {
    verdict.refusal = FromRow(error.what());
  }
  for (auto& row : verdict.rows) TrimRow(row);
  return verdict;
}

// Reads raw bytes, white space and NUL included. A file that can't be opened gives an empty
// string.
std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The input cells of `brisalo id`'s CSV: its five answers follow the
// header's columns, a wider row's further cells after them.
Verdict CommandLine(const fs::path& file) {
  const fs::path out = file.string() + ".out", err = file.string() + ".err";
  // The UTF-8 locale keeps the messages in the encoding of the literals they are compared with.
  // The single quotes let paths hold spaces, but no path may hold a single quote itself.
  const std::string command = "LC_ALL=C.UTF-8 '" BRISALO_CLI "' id '" + file.string() + "' >'" +
                              out.string() + "' 2>'" + err.string() + "'";
  const int status = std::system(command.c_str());
  Verdict verdict;
  // Exit status 0 makes the words on stderr a warning; another status, or an end by signal, makes
  // them a refusal.
  const std::string said = ReadFile(err);
  (WIFEXITED(status) && WEXITSTATUS(status) == 0 ? verdict.warning : verdict.refusal) =
      said.empty() ? "" : FromRow(said);
  std::vector<std::string_view> cells;
  std::string scratch;
  std::size_t width = 0;
  // The output read here is a temporary that lives until the call returns, so each row is copied
  // into strings before the views into it end.
  brisalo::ForEachRecord(ReadFile(out), ',', [&](std::string_view record) {
    brisalo::SplitRecord(record, ',', cells, scratch);
    // Only the first record, the header, sets the width: 8 cells less 5 answers leave 3 columns.
    // It must have at least five cells, as the subtraction is unsigned.
    if (verdict.rows.empty()) width = cells.size() - 5;
    std::vector<std::string> row(cells.begin(), cells.begin() + std::min(width, cells.size()));
    // With width 3, the row of five input cells is written as 10: three, the five answers, then
    // two more. Cells 8 and 9 are put back behind the first three.
    if (cells.size() > width + 5) row.insert(row.end(), cells.begin() + width + 5, cells.end());
    verdict.rows.push_back(std::move(row));
  });
  for (auto& row : verdict.rows) TrimRow(row);
  // A refused file's rows before the fault are written; the window adds none.
  if (!verdict.refusal.empty()) verdict.rows.clear();
  return verdict;
}

// ASCII text as UTF-16LE with its mark.
std::string Utf16Le(const std::string& ascii) {
  std::string bytes = "\xFF\xFE";
  // The braces make a string of two characters, the letter and a zero high byte, so "i" becomes 69
  // 00. This holds for ASCII alone.
  for (const char c : ascii) bytes += std::string{c, '\0'};
  return bytes;
}

std::string Repeat(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

// Both expected texts are empty for a file that is read without remark. The bytes are a
// std::string because some cases hold a NUL.
struct Case {
  const char* what;
  const char* extension;
  std::string bytes;
  std::string warning, refusal;  // the window's, from "第 N 行" on
};

TEST(SameReader, DelimitedFilesReadAlikeInTheWindowAndOnTheCommandLine) {
  const std::string header = "姓名,身份证号,部门\n";
  const std::string valid = "11010519491231002X";
  // Row numbers count records, the header being row 1: after a record whose quoted cell spans two
  // lines, the next is row 3 although it starts on the fourth line. The last case puts about 1.1
  // MB of valid UTF-8 (40000 rows of 28 bytes) before its GBK row.
  const std::vector<Case> cases = {
      {"UTF-8, characters outside GBK kept", ".csv",
       header + "王䶮," + valid + ",财务\n𠮷田," + valid + ",\n", "", ""},
      {"TSV with CR LF", ".tsv", "姓名\t身份证号\r\n张三\t" + valid + "\r\n李四\t1\r\n", "", ""},
      {"quoted cells with a separator, a quote and a line end", ".csv",
       header + "\"张,三\"," + valid + ",\"甲\"\"乙\"\"\n丙\"\n李四," + valid + ",x\n", "", ""},
      {"a row wider than the header", ".csv", header + "张三," + valid + ",财务,多,出\n", "", ""},
      {"GBK", ".csv", "\xD0\xD5\xC3\xFB,\xBA\xC5\xC2\xEB\n\xD5\xC5\xC8\xFD," + valid + "\n", "",
       ""},
      {"GB 18030, four bytes a character", ".csv",
       "\xD0\xD5\xC3\xFB,\xBA\xC5\xC2\xEB\n\xCD\xF5\x82\x35\x87\x38," + valid + "\n", "", ""},
      {"UTF-16 with its mark", ".csv", Utf16Le("id,name\n" + valid + ",x\n"), "", ""},
      {"an unterminated quote takes the rest as one cell", ".csv",
       header + "张三," + valid + ",x\n\"李四,1\n王五,2\n",
       "第 3 行的引号没有结束，其后的内容都读作了一个单元格。", ""},
      {"a NUL byte", ".csv", header + "张三," + valid + ",x\nab" + std::string(1, '\0') + "c,1\n",
       "", "第 3 行含有 NUL 字节，不是文本。"},
      {"a NUL byte in a quoted cell of two lines: the record's first line", ".csv",
       header + "张三," + valid + ",\"x\ny" + std::string(1, '\0') + "\"\n", "",
       "第 2 行含有 NUL 字节，不是文本。"},
      {"bytes neither UTF-8 nor GBK", ".csv",
       header + "张三," + valid + ",x\n李四," + valid + ",y\n\xFF\xFF,1\n", "",
       "第 4 行既不是有效的 UTF-8 文本，也不是有效的 GBK 文本。"},
      {"a NUL after a quoted line end: rows named as a spreadsheet numbers them", ".csv",
       header + "张三," + valid + ",\"x\ny\"\nab" + std::string(1, '\0') + "c,1\n", "",
       "第 3 行含有 NUL 字节，不是文本。"},
      {"bad bytes after a quoted line end", ".csv",
       header + "张三," + valid + ",\"x\ny\"\n李四," + valid + ",y\n\xFF\xFF,1\n", "",
       "第 4 行既不是有效的 UTF-8 文本，也不是有效的 GBK 文本。"},
      {"bad bytes after a UTF-8 mark", ".csv",
       "\xEF\xBB\xBF" + header + "张三," + valid + ",x\n李四," + valid + ",y\n\xFF\xFF,1\n", "",
       "第 4 行既不是有效的 UTF-8 文本，也不是有效的 GBK 文本。"},
      {"UTF-8 over more than a block, then a GBK row: the file is judged whole, as no UTF-8",
       ".csv",
       header + Repeat("张三," + valid + ",x\n", 40000) + "\xC0\xEE\xCB\xC4," + valid + "\n", "",
       ""},
  };
  // The process id keeps test runs that go on at the same time out of each other's files.
  const fs::path dir =
      fs::path(::testing::TempDir()) / ("samereader-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  int n = 0;
  for (const Case& c : cases) {
    const fs::path file = dir / ("case" + std::to_string(++n) + c.extension);
    // The stream is a temporary, closed at the end of this statement, so the bytes are on file
    // before either reader opens it. Binary mode leaves CR LF as given.
    std::ofstream(file, std::ios::binary) << c.bytes;
    const Verdict window = Window(file), line = CommandLine(file);
    // The expected words are checked against the window, and the command line against the window's
    // result, which shows which of the two has moved.
    EXPECT_EQ(window.warning, c.warning) << c.what;
    EXPECT_EQ(window.refusal, c.refusal) << c.what;
    EXPECT_EQ(line.warning, window.warning) << c.what;
    EXPECT_EQ(line.refusal, window.refusal) << c.what;
    EXPECT_EQ(line.rows, window.rows) << c.what;
    // Two empty row lists would compare equal, so a file that is accepted must also have given
    // rows.
    if (c.refusal.empty()) {
      EXPECT_FALSE(window.rows.empty()) << c.what;
    }
  }
  // Takes the .out and .err files along, which CommandLine writes beside each case.
  fs::remove_all(dir);
}

}  // namespace samereader
