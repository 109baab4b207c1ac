// Kadrimo's workbook export of 1,000,000 rows against Save of the same list:
// time, and the peak memory of each measured in a fresh process.
#include "bench/idtool/benchsupport.h"
#include "formats/workbook.h"
#include "idtool/listsession.h"
#include "idtool/spreadsheet.h"
#include "platform/progress.h"
#include "platform/qt/codec.h"

#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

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
// The export of kRows rows, in wall time.
constexpr double kExportTarget = 8.0;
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

void BM_ExportWorkbook(benchmark::State& state) {
  const EntryListSession& tool = RunList();
  const bool masked = state.range(0) != 0;
  const fs::path out = TempPath("export.xlsx");
  for (auto _ : state) {
    // With a watcher, as the window exports: the packing then runs beside it.
    StageClock clock;
    Export(tool, out, masked, &clock);
    stages[masked].push_back(clock.Spent());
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

  std::printf("\nSummary (targets in brackets), %zu rows, median wall time:\n", kRows);
  const auto save = medians.find("BM_Save");
  for (const bool masked : {false, true}) {
    const auto exported = medians.find("BM_ExportWorkbook/masked:" + std::to_string(masked));
    if (exported == medians.end()) continue;
    std::printf("  workbook export%s: %.2f s (<= %.1f s: %s)", masked ? ", masked" : "",
                exported->second, kExportTarget,
                exported->second <= kExportTarget ? "met" : "missed");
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
