// The table reader at scale: 1,000,000 rows of name, identity number and
// mobile number read into rows of cells from an .xlsx workbook (shared
// strings, as spreadsheets save them) and from CSV in code page 936 and in
// UTF-8, timed against Kadrimo's text import of the same numbers; then five
// columns of values (shared strings, numbers, dates in a date format, amounts)
// as .xlsx and as .ods. The peak memory of each read measured in a fresh process.
#include "bench/idtool/benchsupport.h"
#include "formats/tables/tablereader.h"
#include "idtool/listsession.h"
#include "text/codepage.h"

#include <benchmark/benchmark.h>
#include <minizip/zip.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace brisalo {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// One sheet holds at most 1,048,576 rows, so 1,000,000 plus a header row still fits; a larger
// count has to stay below that limit or the workbook writer refuses the extra rows.
constexpr std::size_t kRows = 1'000'000;
constexpr double kXlsxSeconds = 6.0;
constexpr double kXlsxMegabytes = 150.0;
constexpr double kCsvTimesText = 2.0;
// The five-column workbooks, against the three-column .xlsx read before the
// reader learned dates and number formats: 1.47 s and 22.2 MB on the
// development machine (15 cores). Their memory is held to the three-column
// .xlsx of the same run (a peak varies by a few per cent from run to run).
constexpr double kValuesSecondsBefore = 1.47;
// Times the earlier figure: 1.5 x 1.47 s allows 2.205 s, for the .xlsx and the .ods alike.
constexpr double kValuesTimes = 1.5;
// Applied to the peak of the three-column .xlsx in this run, not to a stored figure: a peak of
// 22.2 MB there would allow 23.3 MB here.
constexpr double kValuesMemoryMargin = 1.05;
// As the first of two arguments, this makes the program measure one file and exit; PeakMegabytes
// passes it and main looks for it.
constexpr char kMemoryFlag[] = "--tables-memory";

// Paths shared by the makers, the benchmarks and the clean-up. MakeFiles fills them, so it has to
// run first. A measuring child never does, which is why it gets its path as an argument.
struct Files {
  fs::path text, csv, csvUtf8, xlsx, values, valuesOds;
} files;

// The process id keeps two runs at once from writing the same files. It also means that a child
// could not work out its parent's names by itself.
fs::path TempPath(const std::string& name) {
  return fs::temp_directory_path() / ("bench_tables_" + std::to_string(::getpid()) + "_" + name);
}

// The same rows for every file: a name, the identity number of the import
// mix, an eleven-digit mobile number.
void MakeFiles() {
  static const char* const names[] = {"张三", "李四", "王五", "赵六", "钱七",
                                      "孙八", "周九", "吴十", "郑丽", "冯伟"};
  // Assigned by position, so the order has to follow the members of Files.
  files = {TempPath("list.txt"),  TempPath("gbk.csv"),     TempPath("utf8.csv"),
           TempPath("book.xlsx"), TempPath("values.xlsx"), TempPath("values.ods")};
  std::FILE* text = std::fopen(files.text.c_str(), "wb");
  std::FILE* csv = std::fopen(files.csv.c_str(), "wb");
  std::FILE* utf8 = std::fopen(files.csvUtf8.c_str(), "wb");
  // The default mode keeps a shared string table. The constant-memory mode would write the strings
  // into the cells instead, and the reader's shared-string path would go unmeasured.
  lxw_workbook* book = workbook_new(files.xlsx.c_str());
  lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
  worksheet_write_string(sheet, 0, 0, "姓名", nullptr);
  worksheet_write_string(sheet, 0, 1, "身份证号", nullptr);
  worksheet_write_string(sheet, 0, 2, "手机", nullptr);
  std::fputs("姓名,身份证号,手机\r\n", utf8);
  std::fputs(Utf8ToCodePage("姓名,身份证号,手机\r\n").c_str(), csv);
  bench::EntryMaker maker;
  for (std::size_t i = 0; i < kRows; ++i) {
    const std::string id = maker.Next();  // code page 936, as the core holds it
    const std::string idUtf8 = CodePageToUtf8(id);
    const char* name = names[i % std::size(names)];
    // A double holds whole numbers exactly up to 2^53, so eleven digits lose nothing: i = 42 gives
    // 13800000042.
    const double mobile = 13'800'000'000.0 + static_cast<double>(i);
    const std::string line = std::string(name) + "," + idUtf8 + "," + bench::Digits(138, 3) +
                             bench::Digits(static_cast<unsigned>(i), 8) + "\r\n";
    std::fputs(line.c_str(), utf8);
    std::fputs(Utf8ToCodePage(line).c_str(), csv);
    // The list gets the code page 936 bytes as the maker gave them, without the trip through UTF-8
    // that the CSV lines take.
    std::fputs((id + "\r\n").c_str(), text);
    // Row 0 holds the headings.
    const auto row = static_cast<lxw_row_t>(i + 1);
    worksheet_write_string(sheet, row, 0, name, nullptr);
    worksheet_write_string(sheet, row, 1, idUtf8.c_str(), nullptr);
    worksheet_write_number(sheet, row, 2, mobile, nullptr);
  }
  std::fclose(text);
  std::fclose(csv);
  std::fclose(utf8);
  // The .xlsx file is put together only here, and the book and its sheet are freed, so neither may
  // be used afterwards.
  if (workbook_close(book) != LXW_NO_ERROR) std::fprintf(stderr, "workbook not written\n");
}

// Five columns a row: a name and an identity number as shared strings, a
// mobile number, a date of joining in a date format, an amount with cents;
// the same rows as .xlsx (libxlsxwriter) and as .ods (its content part
// written here, zipped by minizip).
void MakeValueFiles() {
  static const char* const names[] = {"张三", "李四", "王五", "赵六", "钱七",
                                      "孙八", "周九", "吴十", "郑丽", "冯伟"};
  lxw_workbook* book = workbook_new(files.values.c_str());
  lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
  // Owned by the workbook, which frees it on closing.
  lxw_format* date = workbook_add_format(book);
  // A date in .xlsx is a plain serial number; this format is what marks the column as dates, and
  // so makes the reader look at number formats.
  format_set_num_format(date, "yyyy-mm-dd");
  zipFile ods = zipOpen64(files.valuesOds.c_str(), 0);
  // An OpenDocument package wants this entry first and uncompressed, hence method 0 and its place
  // before content.xml.
  zipOpenNewFileInZip64(ods, "mimetype", nullptr, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0);
  const std::string mimetype = "application/vnd.oasis.opendocument.spreadsheet";
  zipWriteInFileInZip(ods, mimetype.data(), static_cast<unsigned>(mimetype.size()));
  zipCloseFileInZip(ods);
  // The final 1 turns on zip64 for the entry: its size is unknown while it is being streamed, and
  // without zip64 an entry may not pass 4 GiB.
  zipOpenNewFileInZip64(ods, "content.xml", nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                        Z_DEFAULT_COMPRESSION, 1);
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content "
      "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
      "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
      "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body>"
      "<office:spreadsheet><table:table table:name=\"Sheet1\">";
  // Hands the XML to the zip entry in pieces of about 1 MiB, so the whole document is never held
  // in memory. Called after each row, it does nothing until the piece is large enough; `always` is
  // for the tail.
  const auto flush = [&](bool always) {
    if (!always && xml.size() < (std::size_t{1} << 20)) return;
    zipWriteInFileInZip(ods, xml.data(), static_cast<unsigned>(xml.size()));
    xml.clear();
  };
  // The text goes in unescaped, so it has to be free of `<` and `&`.
  const auto odsText = [&](const std::string& text) {
    xml += "<table:table-cell office:value-type=\"string\"><text:p>" + text +
           "</text:p></table:table-cell>";
  };
  bench::EntryMaker maker;
  for (std::size_t i = 0; i < kRows; ++i) {
    const std::string id = CodePageToUtf8(maker.Next());
    const char* name = names[i % std::size(names)];
    const double mobile = 13'800'000'000.0 + static_cast<double>(i);
    const double joined = 40'000 + static_cast<double>(i % 5000);  // 2009 to 2022
    // Repeats every 100,000 rows, from 0.50 to 1000.49; row 12,345 gets 123.95.
    const double amount = static_cast<double>(i % 100'000) / 100.0 + 0.5;
    // No heading row in these workbooks, so the data starts at row 0.
    const auto row = static_cast<lxw_row_t>(i);
    worksheet_write_string(sheet, row, 0, name, nullptr);
    worksheet_write_string(sheet, row, 1, id.c_str(), nullptr);
    worksheet_write_number(sheet, row, 2, mobile, nullptr);
    worksheet_write_number(sheet, row, 3, joined, date);
    worksheet_write_number(sheet, row, 4, amount, nullptr);
    char numbers[160];
    // With an eleven-digit number the two cells take 147 characters and the terminator, of 160. A
    // longer pair would be cut off and leave broken XML. The date here is the same in each row,
    // while the .xlsx column runs through 5,000 serials.
    std::snprintf(numbers, sizeof numbers,
                  "<table:table-cell office:value-type=\"float\" office:value=\"%.0f\"/>"
                  "<table:table-cell office:value-type=\"date\" office:date-value=\"%s\"/>",
                  mobile, "2021-06-24");
    xml += "<table:table-row>";
    odsText(name);
    odsText(id);
    xml += numbers;
    std::snprintf(numbers, sizeof numbers,
                  "<table:table-cell office:value-type=\"float\" office:value=\"%.2f\"/>", amount);
    xml += numbers;
    xml += "</table:table-row>";
    flush(false);
  }
  xml += "</table:table></office:spreadsheet></office:body></office:document-content>";
  // The order matters: the remaining XML goes in while the entry is open, then the entry is
  // closed, then the archive, which writes its directory last.
  flush(true);
  zipCloseFileInZip(ods);
  zipClose(ods, nullptr);
  if (workbook_close(book) != LXW_NO_ERROR) std::fprintf(stderr, "workbook not written\n");
}

// Reads to the end with one row object reused throughout. The reader is destroyed before the
// return, so the times taken around this call include closing the file.
std::size_t ReadTable(const fs::path& file) {
  const auto reader = TableReader::Open(file);
  TableRow row;
  std::size_t rows = 0;
  while (reader->NextRow(row)) ++rows;
  return rows;
}

std::map<std::string, double> best;  // seconds, the best repetition of each

// Takes the time first, before touching the map, then keeps the smallest value per name: 1.60,
// 1.47 and 1.52 s leave 1.47. The names are the keys main looks up.
void Record(const std::string& name, Clock::time_point start) {
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  auto [at, added] = best.emplace(name, seconds);
  if (!added) at->second = std::min(at->second, seconds);
}

void BM_TextImport(benchmark::State& state) {
  for (auto _ : state) {
    const auto start = Clock::now();
    // Made inside the timed span but destroyed after Record, so the recorded time covers its
    // construction and not its teardown.
    EntryListSession tool;
    benchmark::DoNotOptimize(tool.ImportFile(files.text));
    Record("text", start);
  }
}
BENCHMARK(BM_TextImport)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void BM_ReadCsv(benchmark::State& state) {
  const bool utf8 = state.range(0) != 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    benchmark::DoNotOptimize(ReadTable(utf8 ? files.csvUtf8 : files.csv));
    Record(utf8 ? "csv-utf8" : "csv", start);
  }
}
BENCHMARK(BM_ReadCsv)
    ->ArgName("utf8")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);

void BM_ReadXlsx(benchmark::State& state) {
  for (auto _ : state) {
    const auto start = Clock::now();
    benchmark::DoNotOptimize(ReadTable(files.xlsx));
    Record("xlsx", start);
  }
}
BENCHMARK(BM_ReadXlsx)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void BM_ReadValues(benchmark::State& state) {
  const bool ods = state.range(0) != 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    benchmark::DoNotOptimize(ReadTable(ods ? files.valuesOds : files.values));
    Record(ods ? "values-ods" : "values-xlsx", start);
  }
}
BENCHMARK(BM_ReadValues)
    ->ArgName("ods")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);

// In a fresh process: the peak above the process's start while one file is read.
void MeasureMemory(const fs::path& file) {
  // The reset comes before the starting figure and the read, so that a peak reached during
  // start-up is not counted. For example, 8,192 KiB at the start and a peak of 30,925 KiB print as
  // 22.2.
  bench::ResetPeakMemory();
  const long start = bench::StatusKiB("VmRSS");
  const std::size_t rows = ReadTable(file);
  const long peak = bench::StatusKiB("VmHWM");
  std::printf("%s %zu %.1f\n", file.extension().c_str(), rows, (peak - start) / 1024.0);
}

// Parses the line MeasureMemory prints, so the two formats have to change together. If the figure
// is missing the result stays -1, which main's checks for `>= 0` report as missed.
double PeakMegabytes(const fs::path& file) {
  const std::string line = bench::RunFreshProcess({kMemoryFlag, file.string()});
  double megabytes = -1;
  char kind[32];
  std::size_t rows = 0;
  std::sscanf(line.c_str(), "%31s %zu %lf", kind, &rows, &megabytes);
  return megabytes;
}

const char* MetOrMissed(bool met) { return met ? "met" : "MISSED"; }

}  // namespace
}  // namespace brisalo

int main(int argc, char** argv) {
  using namespace brisalo;
  // Has to come before all else: a child that went on would make its own files and start children
  // in turn.
  if (argc == 3 && std::string(argv[1]) == kMemoryFlag) {
    MeasureMemory(argv[2]);
    return 0;
  }
  std::printf("Making the files of %zu rows...\n", kRows);
  MakeFiles();
  MakeValueFiles();
  // Each peak comes from a child of its own, so neither the memory this process used to make the
  // files nor an earlier read counts towards it.
  const double xlsxMemory = PeakMegabytes(files.xlsx);
  const double valuesMemory = PeakMegabytes(files.values);
  const double valuesOdsMemory = PeakMegabytes(files.valuesOds);
  const double csvMemory = PeakMegabytes(files.csv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // A name without a recorded time yields 0 here, so the spelling has to match the calls to
  // Record.
  const double text = best["text"], csv = best["csv"], csvUtf8 = best["csv-utf8"];
  const double xlsx = best["xlsx"];
  std::printf("\nSummary, %zu rows x 3 columns (targets in brackets):\n", kRows);
  std::printf("  .xlsx read: %.2f s [<= %.0f s] %s; peak %.1f MB above the start [<= %.0f MB] %s\n",
              xlsx, kXlsxSeconds, MetOrMissed(xlsx <= kXlsxSeconds), xlsxMemory, kXlsxMegabytes,
              MetOrMissed(xlsxMemory >= 0 && xlsxMemory <= kXlsxMegabytes));
  std::printf("  CSV read (code page 936): %.3f s, %.2fx the text import's %.3f s [<= %.0fx] %s\n",
              csv, csv / text, text, kCsvTimesText, MetOrMissed(csv <= kCsvTimesText * text));
  std::printf("  CSV read (UTF-8): %.3f s, %.2fx the text import [<= %.0fx] %s\n", csvUtf8,
              csvUtf8 / text, kCsvTimesText, MetOrMissed(csvUtf8 <= kCsvTimesText * text));
  std::printf("  CSV peak memory: %.1f MB above the start (one row at a time)\n", csvMemory);
  std::printf("Five columns of values (shared strings, numbers, dates, amounts):\n");
  const double limit = kValuesTimes * kValuesSecondsBefore;
  // std::tuple deduces `const char*` for the labels and keys, which gives both entries one type
  // although the strings differ in length; the braced list needs that.
  for (const auto& [label, key, memory] : {std::tuple{".xlsx", "values-xlsx", valuesMemory},
                                           std::tuple{".ods", "values-ods", valuesOdsMemory}}) {
    const double seconds = best[key];
    std::printf(
        "  %s read: %.2f s, %.2fx the earlier .xlsx figure of %.2f s [<= %.1fx] %s; peak %.1f MB "
        "[<= the 3-column .xlsx's %.1f MB] %s\n",
        label, seconds, seconds / kValuesSecondsBefore, kValuesSecondsBefore, kValuesTimes,
        MetOrMissed(seconds <= limit), memory, xlsxMemory,
        MetOrMissed(memory >= 0 && memory <= kValuesMemoryMargin * xlsxMemory));
  }
  // Only the parent gets here, after its children have finished with the files. Removing a file
  // that does not exist is not an error.
  for (const fs::path& file :
       {files.text, files.csv, files.csvUtf8, files.xlsx, files.values, files.valuesOds})
    fs::remove(file);
  return 0;
}
