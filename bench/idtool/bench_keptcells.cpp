// Kadrimo's rows read from a table: the memory their other cells take beside
// the list, and the time to add them, for 1,000,000 rows of three columns
// (name, number, mobile number); and Kadrimo's import of those rows from a CSV
// file, against its text import of the same numbers. The memory is measured against the same
// numbers read from a table of one column, whose rows grow the list the same
// way but keep no other cell; those rows' own pointer and cell count (9 bytes)
// are added back, as they belong to the kept cells.

#include "benchsupport.h"

#include "formats/tables/tablereader.h"
#include "idtool/entrylist.h"
#include "idtool/listsession.h"
#include "text/codepage.h"

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace brisalo {
namespace {

constexpr std::size_t kRows = 1'000'000;
// The other cells may take their bytes and this much a row: what they took
// when they were held in code page 936.
constexpr double kTargetPerRow = 10.7;

struct Table {
  std::vector<TableRow> rows;
  std::vector<std::string> entries;
  std::size_t otherBytes = 0;
};

// Names of one to three characters and 11-digit mobile numbers beside the mix of entries.
const Table& StaffTable() {
  static const Table table = [] {
    Table made;
    bench::EntryMaker maker;
    // UTF-8, as the reader gives the cells beside the entry; one outside GBK.
    static const char* const names[] = {"张三", "李四", "王五六", "王䶮"};
    made.rows.reserve(kRows);
    made.entries.reserve(kRows);
    for (std::size_t i = 0; i < kRows; ++i) {
      TableRow row{names[i % 4], maker.Next(), "13" + bench::Digits(static_cast<unsigned>(i), 9)};
      made.otherBytes += row[0].size() + row[2].size();
      made.entries.push_back(row[1]);
      made.rows.push_back(std::move(row));
    }
    return made;
  }();
  return table;
}

EntryList::TableSource StaffSource() { return {{"姓名", "身份证号", "手机"}, 1}; }

void AddRows(EntryList& list) {
  const std::size_t table = list.AddTable(StaffSource());
  for (const TableRow& row : StaffTable().rows) list.AddTableRow(table, row);
}

// The same numbers as a table of one column.
void AddNumbers(EntryList& list) {
  const std::size_t table = list.AddTable({{"身份证号"}, 0});
  TableRow row(1);
  for (const std::string& entry : StaffTable().entries) {
    row[0] = entry;
    list.AddTableRow(table, row);
  }
}
// What a row of one column keeps: the pointer to its record and a count of no cells.
constexpr double kOneColumnRecord = sizeof(const char*) + 1;

// Resident bytes the list takes once built, measured in a process of its own
// so that no list built before leaves memory for it to reuse; `counted` gets
// its KeptBytes.
template <class Build>
double ResidentBytes(Build&& build, double& counted) {
  StaffTable();
  int pipe[2];
  if (::pipe(pipe) != 0) return 0;
  const pid_t child = ::fork();
  if (child == 0) {
    const long before = bench::StatusKiB("VmRSS");
    EntryList list;
    build(list);
    const double figures[2] = {static_cast<double>(bench::StatusKiB("VmRSS") - before) * 1024.0,
                               static_cast<double>(list.KeptBytes())};
    const bool written = ::write(pipe[1], figures, sizeof figures) == sizeof figures;
    ::_exit(written ? 0 : 1);
  }
  ::close(pipe[1]);
  double figures[2] = {0, 0};
  const bool read = ::read(pipe[0], figures, sizeof figures) == sizeof figures;
  ::close(pipe[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  counted = read ? figures[1] : 0;
  return figures[0];
}

void BM_AddTableRows(benchmark::State& state) {
  for (auto _ : state) {
    EntryList list;
    AddRows(list);
    benchmark::DoNotOptimize(list.Size());
  }
  state.counters["per_row_ns"] = benchmark::Counter(
      static_cast<double>(kRows) * 1e-9,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AddTableRows)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

void BM_AppendTextRows(benchmark::State& state) {
  for (auto _ : state) {
    EntryList list;
    list.Append(StaffTable().entries);
    benchmark::DoNotOptimize(list.Size());
  }
}
BENCHMARK(BM_AppendTextRows)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

// The staff table as a CSV file in code page 936, and its numbers as a text list.
struct ImportFiles {
  std::filesystem::path csv, text;
};

ImportFiles WriteImportFiles() {
  const std::filesystem::path folder = std::filesystem::temp_directory_path();
  ImportFiles files{folder / "bench_keptcells.csv", folder / "bench_keptcells.txt"};
  std::ofstream csv(files.csv, std::ios::binary);
  std::ofstream text(files.text, std::ios::binary);
  // A UTF-8 CSV, as spreadsheets write it; the list's entries are code page 936.
  csv << "姓名,身份证号,手机\r\n";
  for (const TableRow& row : StaffTable().rows) {
    csv << row[0] << ',' << CodePageToUtf8(row[1]) << ',' << row[2] << "\r\n";
    text << row[1] << "\r\n";
  }
  return files;
}

// Seconds of one import into a fresh list.
template <class Import>
double Seconds(Import&& import) {
  EntryListSession tool;
  const auto start = std::chrono::steady_clock::now();
  import(tool);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  benchmark::DoNotOptimize(tool.Entries().Size());
  return seconds;
}

}  // namespace
}  // namespace brisalo

int main(int argc, char** argv) {
  using namespace brisalo;
  const Table& table = StaffTable();
  double base = 0;
  const double numbers = ResidentBytes(AddNumbers, base);
  double counted = 0;
  const double text = ResidentBytes([&](EntryList& list) { list.Append(table.entries); }, counted);
  const double kept = ResidentBytes(AddRows, counted);
  const double rows = static_cast<double>(kRows);
  const double target = static_cast<double>(table.otherBytes) + rows * kTargetPerRow;
  const double resident = kept - numbers + rows * kOneColumnRecord;
  const double cells = static_cast<double>(table.otherBytes);

  const ImportFiles files = WriteImportFiles();
  // The shortest of five runs each, taken in turns: the machine may be shared.
  double csvSeconds = 1e9, textSeconds = 1e9;
  for (int run = 0; run < 5; ++run) {
    csvSeconds = std::min(csvSeconds, Seconds([&](EntryListSession& tool) {
                            const std::unique_ptr<TableReader> reader =
                                TableReader::Open(files.csv);
                            tool.ImportTable(*reader, {0, 1, 1});
                          }));
    textSeconds = std::min(textSeconds,
                           Seconds([&](EntryListSession& tool) { tool.ImportFile(files.text); }));
  }
  std::filesystem::remove(files.csv);
  std::filesystem::remove(files.text);

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  std::printf("\nSummary (targets in brackets):\n");
  std::printf(
      "  %.0f rows of 3 cells, the other two %.1f MB: kept cells %.1f MB resident, %.1f bytes a "
      "row above their own [<= %.1f: %s]; the list counts %.1f bytes a row above them\n",
      rows, cells / 1e6, resident / 1e6, (resident - cells) / rows, kTargetPerRow,
      resident <= target ? "met" : "missed", (counted - cells) / rows);
  std::printf("  One column's rows keep %.1f bytes a row; both against text rows: %.1f MB\n",
              base / rows, (kept - text) / 1e6);
  std::printf(
      "  Import of the rows from CSV, the other cells kept: %.3f s, %.2f times the text import of "
      "the same numbers (%.3f s) [<= 2: %s]\n",
      csvSeconds, csvSeconds / textSeconds, textSeconds,
      csvSeconds <= 2 * textSeconds ? "met" : "missed");
  return 0;
}
