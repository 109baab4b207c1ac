// Kadrimo's workbook export of 1,000,000 rows against Save of the same list:
// time, and the peak memory of each measured in a fresh process.
#include "bench/idtool/benchsupport.h"
#include "idtool/idtool.h"
#include "idtool/spreadsheet.h"
#include "platform/qt/codec.h"

#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace brisalo {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kRows = 1'000'000;
constexpr char kMemoryFlag[] = "--workbook-memory";

fs::path TempPath(const std::string& name) {
  return fs::temp_directory_path() / ("bench_workbook_" + std::to_string(::getpid()) + "_" + name);
}

fs::path importFile;  // made once, shared with the memory processes

// The list of the import file, run with every option.
IdTool& RunList() {
  static IdTool* const tool = [] {
    auto* made = new IdTool;
    made->ImportFile(importFile);
    made->Run({});
    return made;
  }();
  return *tool;
}

WorkbookExport Options(const IdTool& tool, bool masked) {
  WorkbookExport options;
  options.captions = {"原身份证号码", "归属地", "生日", "性别", "18位身份证号码", "效验"};
  options.masked = masked;
  options.textBytes = tool.ExportSize();
  return options;
}

void Save(const IdTool& tool, const fs::path& out) { tool.SaveExport(out, tool.ExportSize()); }

void Export(const IdTool& tool, const fs::path& out, bool masked) {
  ExportWorkbook(tool.Entries(), out, Options(tool, masked), &Cp936ToUtf8);
}

void BM_Save(benchmark::State& state) {
  const IdTool& tool = RunList();
  const fs::path out = TempPath("save.txt");
  for (auto _ : state) Save(tool, out);
  state.counters["MB"] = static_cast<double>(fs::file_size(out)) / 1e6;
  fs::remove(out);
}
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void BM_ExportWorkbook(benchmark::State& state) {
  const IdTool& tool = RunList();
  const bool masked = state.range(0) != 0;
  const fs::path out = TempPath("export.xlsx");
  for (auto _ : state) Export(tool, out, masked);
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
  const IdTool& tool = RunList();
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
  std::fflush(stdout);
  const pid_t child = ::fork();
  if (child < 0) return;
  if (child == 0) {
    ::execl("/proc/self/exe", "bench_workbook", kMemoryFlag, command, importFile.c_str(), nullptr);
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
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
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove(importFile);
  return 0;
}
