// Kadrimo's workbook export of 1,000,000 rows against Save of the same list
// and against the library's floor measured in the same run (a minimal writer
// of the same cells through libxlsxwriter in its constant-memory mode): time,
// and the peak memory of each measured in a fresh process.
#include "bench/idtool/benchsupport.h"
#include "formats/workbook.h"
#include "idtool/listsession.h"
#include "idtool/spreadsheet.h"
#include "platform/progress.h"
#include "text/codepage.h"

#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

namespace brisalo {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kRows = 1'000'000;
// The export of kRows rows, in wall time, times the library's floor.
constexpr double kExportTarget = 1.2;
constexpr char kMemoryFlag[] = "--workbook-memory";

fs::path TempPath(const std::string& name) {
  return fs::temp_directory_path() / ("bench_workbook_" + std::to_string(::getpid()) + "_" + name);
}

fs::path importFile;  // made once, shared with the memory processes

// The list of the import file, run with every option.
EntryListSession& RunList() {
  static EntryListSession* const tool = [] {
    auto* made = new EntryListSession;
    made->ImportFile(importFile);
    made->Run({});
    return made;
  }();
  return *tool;
}

WorkbookExport Options(const EntryListSession& tool, bool masked) {
  WorkbookExport options;
  options.captions = {"原身份证号码", "归属地", "生日", "性别", "18位身份证号码", "效验"};
  options.masked = masked;
  options.textBytes = tool.ExportSize();
  return options;
}

void Save(const EntryListSession& tool, const fs::path& out) {
  tool.SaveExport(out, tool.ExportSize());
}

// The stages of the export: writing the rows, the library packing the zip,
// reading it back, putting it in place.
constexpr std::array<const char*, 4> kStages = {"rows", "packing", "reading back",
                                                "putting in place"};
using StageTimes = std::array<double, kStages.size()>;

// Notes when each stage starts, from the fraction the export reports, as the
// window's progress sees it: wall time, and the CPU time of the whole process
// (all its threads), which a machine busy with other work changes less.
class StageClock : public Progress {
 public:
  StageClock() { started_[0] = Now(); }
  bool Tick(std::uint64_t, double fraction) override {
    const double from[] = {0.0, kWorkbookPackingAt, kWorkbookReadBackAt, kWorkbookPlacingAt};
    for (std::size_t stage = 1; stage < kStages.size(); ++stage)
      if (fraction >= from[stage] && started_[stage].wall == 0.0) started_[stage] = Now();
    return true;
  }
  // Seconds of each stage, the last one ending now: wall, then CPU.
  std::pair<StageTimes, StageTimes> Spent() const {
    StageTimes wall{}, cpu{};
    Moment end = Now();
    for (std::size_t stage = kStages.size(); stage-- > 0;) {
      if (started_[stage].wall == 0.0) continue;
      wall[stage] = end.wall - started_[stage].wall;
      cpu[stage] = end.cpu - started_[stage].cpu;
      end = started_[stage];
    }
    return {wall, cpu};
  }

 private:
  struct Moment {
    double wall = 0.0, cpu = 0.0;
  };
  static Moment Now() {
    timespec cpu{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    return {
        std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(),
        static_cast<double>(cpu.tv_sec) + static_cast<double>(cpu.tv_nsec) * 1e-9};
  }
  std::array<Moment, kStages.size()> started_{};
};

void Export(const EntryListSession& tool, const fs::path& out, bool masked,
            Progress* progress = nullptr) {
  WorkbookExport options = Options(tool, masked);
  options.progress = progress;
  ExportWorkbook(tool.Entries(), out, options);
}

// The medians of the repetitions, in seconds, for the summary.
std::map<std::string, double> medians;
std::map<bool, std::vector<std::pair<StageTimes, StageTimes>>> stages;  // by masked

class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (run.aggregate_name == "median")
        medians[run.run_name.function_name +
                (run.run_name.args.empty() ? "" : "/" + run.run_name.args)] =
            run.GetAdjustedRealTime() / 1e3;
  }
};

void BM_Save(benchmark::State& state) {
  const EntryListSession& tool = RunList();
  const fs::path out = TempPath("save.txt");
  for (auto _ : state) Save(tool, out);
  state.counters["MB"] = static_cast<double>(fs::file_size(out)) / 1e6;
  fs::remove(out);
}
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// ---- The library's floor ----------------------------------------------------

// The cells the export writes, in UTF-8, made once before any timing.
struct FloorCells {
  std::vector<std::string> header;
  std::string bytes;                   // every cell, one after the other
  std::vector<std::uint32_t> offsets;  // where each cell starts, and the end
  std::size_t columns = 0;
};

const FloorCells& CellsOfList() {
  static const FloorCells* const cells = [] {
    auto* made = new FloorCells;
    const EntryListSession& tool = RunList();
    made->header = Options(tool, false).captions;
    made->columns = made->header.size();
    std::string utf8;
    for (std::size_t row = 0; row < tool.Entries().Size(); ++row)
      for (int column = 0; column < static_cast<int>(made->columns); ++column) {
        CodePageToUtf8(tool.Entries().Cell(row, column), utf8);
        made->offsets.push_back(static_cast<std::uint32_t>(made->bytes.size()));
        made->bytes += utf8;
        made->bytes += '\0';
      }
    made->offsets.push_back(static_cast<std::uint32_t>(made->bytes.size()));
    return made;
  }();
  return *cells;
}

// The least a program can do to write these cells as the export does: one
// sheet in constant-memory mode, a bold text header, every cell a string in
// the text format (a blank one blank), the library's own close. No reading
// back, no file put in place.
void LibraryFloor(const fs::path& out) {
  const FloorCells& cells = CellsOfList();
  const std::string where = fs::temp_directory_path().string();
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  options.tmpdir = const_cast<char*>(where.c_str());
  lxw_workbook* book = workbook_new_opt(out.c_str(), &options);
  lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
  lxw_format* text = workbook_add_format(book);
  format_set_num_format(text, "@");
  lxw_format* caption = workbook_add_format(book);
  format_set_num_format(caption, "@");
  format_set_bold(caption);
  for (std::size_t column = 0; column < cells.columns; ++column)
    worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(column), cells.header[column].c_str(),
                           caption);
  worksheet_freeze_panes(sheet, 1, 0);
  for (std::size_t i = 0; i + 1 < cells.offsets.size(); ++i) {
    const auto row = static_cast<lxw_row_t>(i / cells.columns + 1);
    const auto column = static_cast<lxw_col_t>(i % cells.columns);
    const char* cell = cells.bytes.data() + cells.offsets[i];
    if (*cell == '\0')
      worksheet_write_blank(sheet, row, column, text);
    else
      worksheet_write_string(sheet, row, column, cell, text);
  }
  if (workbook_close(book) != LXW_NO_ERROR) std::fprintf(stderr, "floor workbook not written\n");
}

// The floor's seconds measured after each export, by masked.
std::map<bool, std::vector<double>> floorSeconds;

void BM_ExportWorkbook(benchmark::State& state) {
  const EntryListSession& tool = RunList();
  const bool masked = state.range(0) != 0;
  const fs::path out = TempPath("export.xlsx");
  CellsOfList();  // made before any timing
  for (auto _ : state) {
    // With a watcher, as the window exports: the packing then runs beside it.
    StageClock clock;
    Export(tool, out, masked, &clock);
    stages[masked].push_back(clock.Spent());
    // The floor right after each export, so that the pair sees the same machine.
    state.PauseTiming();
    const fs::path floorOut = TempPath("floor.xlsx");
    const auto start = std::chrono::steady_clock::now();
    LibraryFloor(floorOut);
    floorSeconds[masked].push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    fs::remove(floorOut);
    state.ResumeTiming();
  }
  state.counters["MB"] = static_cast<double>(fs::file_size(out)) / 1e6;
  fs::remove(out);
}
BENCHMARK(BM_ExportWorkbook)
    ->ArgName("masked")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);

// In a fresh process: the list's own memory, then the peak of one command above it.
void MeasureMemory(const std::string& command) {
  const long start = bench::StatusKiB("VmRSS");
  const EntryListSession& tool = RunList();
  const long list = bench::StatusKiB("VmRSS");
  bench::ResetPeakMemory();
  const fs::path out = TempPath("memory.out");
  if (command == "save") {
    Save(tool, out);
  } else {
    Export(tool, out, false);
  }
  const long peak = bench::StatusKiB("VmHWM");
  fs::remove(out);
  std::printf(
      "%zu rows, %s: peak %.1f MB above the list's %.1f MB (the process before the "
      "list: %.1f MB)\n",
      tool.Entries().Size(), command == "save" ? "Save (text file)" : "workbook export",
      (peak - list) / 1024.0, (list - start) / 1024.0, start / 1024.0);
}

void ReportMemory(const char* command) {
  std::fputs(bench::RunFreshProcess({kMemoryFlag, command, importFile.string()}).c_str(), stdout);
}

}  // namespace
}  // namespace brisalo

int main(int argc, char** argv) {
  using namespace brisalo;
  if (argc == 4 && std::string(argv[1]) == kMemoryFlag) {
    importFile = argv[3];
    MeasureMemory(argv[2]);
    return 0;
  }
  importFile = TempPath("list.txt");
  bench::MakeImportFile(importFile, kRows);
  ReportMemory("save");
  ReportMemory("export");
  benchmark::Initialize(&argc, argv);
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  fs::remove(importFile);

  double load[3] = {};
  const int loads = ::getloadavg(load, 3);
  std::printf(
      "\nSummary (targets in brackets), %zu rows, median wall time, load average %.2f %.2f "
      "%.2f:\n",
      kRows, loads > 0 ? load[0] : -1.0, loads > 1 ? load[1] : -1.0, loads > 2 ? load[2] : -1.0);
  const auto save = medians.find("BM_Save");
  for (const bool masked : {false, true}) {
    const auto exported = medians.find("BM_ExportWorkbook/masked:" + std::to_string(masked));
    if (exported == medians.end()) continue;
    std::printf("  workbook export%s: %.2f s", masked ? ", masked" : "", exported->second);
    if (std::vector<double> floor = floorSeconds[masked]; !floor.empty()) {
      std::sort(floor.begin(), floor.end());
      const double seconds = floor[floor.size() / 2], ratio = exported->second / seconds;
      std::printf(
          ", %.2f times the library's floor of %.2f s (the same cells in constant-memory mode, "
          "after each export; <= %.1f: %s)",
          ratio, seconds, kExportTarget, ratio <= kExportTarget ? "met" : "missed");
    }
    if (save != medians.end())
      std::printf("; Save of the same list %.2f s, the export %.1f times as long", save->second,
                  exported->second / save->second);
    std::printf("\n    where the time goes, the median of each stage (wall / CPU of all threads):");
    auto& runs = stages[masked];
    for (std::size_t stage = 0; stage < kStages.size() && !runs.empty(); ++stage) {
      std::vector<double> wall, cpu;
      for (const auto& run : runs) {
        wall.push_back(run.first[stage]);
        cpu.push_back(run.second[stage]);
      }
      std::sort(wall.begin(), wall.end());
      std::sort(cpu.begin(), cpu.end());
      std::printf("%s %s %.2f / %.2f s", stage == 0 ? "" : ",", kStages[stage],
                  wall[wall.size() / 2], cpu[cpu.size() / 2]);
    }
    std::printf("\n");
  }
  return 0;
}
