// Kadrimo at scale: the run per entry against the plain three-scan run; import,
// run and save of 1,000,000 and 10,000,000 lines, timed against the floor of
// reading the same file and writing one of the export's size, and their peak
// memory, each measured in a fresh process.
#include "bench/idtool/benchsupport.h"
#include "idtool/idtool.h"
#include "idtool/regionscan.h"
#include "idtool/regiontable.h"
#include "platform/files.h"
#include "rules/idcore.h"
#include "rules/idrules.h"

#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace brisalo {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kLines[] = {1'000'000, 10'000'000};
constexpr std::size_t kLiteralSample = 20'000;
constexpr double kMemoryTargetPerLine = 90.0;  // bytes: 90 MB a million lines
constexpr double kTimeTarget = 2.0;            // times the floor
constexpr char kMemoryFlag[] = "--kadrimo-memory";

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double MB(double bytes) { return bytes / 1e6; }

fs::path TempPath(const std::string& name) {
  return fs::temp_directory_path() / ("bench_kadrimo_" + std::to_string(::getpid()) + "_" + name);
}

fs::path MakeImportFile(std::size_t lines) {
  const fs::path file = TempPath(std::to_string(lines) + ".txt");
  bench::MakeImportFile(file, lines);
  return file;
}

// ---- Run per entry -------------------------------------------------------

// The run done the plain way, one std::string at a time, with the three-scan lookup.
void LiteralRun(const std::vector<std::string>& entries, std::vector<std::string>& cells) {
  cells.clear();
  for (const std::string& entry : entries) {
    if (!IsDigitShape(entry, 15) && !IsDigitShape(entry, 18)) {
      cells.insert(cells.end(), 5, "N/A");
      continue;
    }
    const std::string number = entry.size() == 15 ? Upgrade15To18(entry) : entry;
    cells.push_back(LookupRegionByScan(RegionTable(), number));
    cells.push_back(number.substr(6, 8));
    cells.push_back((number[16] - '0') % 2 ? "M" : "F");
    cells.push_back(number);
    cells.push_back(CheckIdNumber(number) == "1" ? "true" : "false");
  }
}

void PerEntry(benchmark::State& state, std::size_t entries) {
  state.counters["per_entry"] = benchmark::Counter(
      static_cast<double>(entries),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

fs::path runFile;  // the 1,000,000-line import file

void BM_Run(benchmark::State& state) {
  IdTool tool;
  const std::size_t rows = tool.ImportFile(runFile);
  for (auto _ : state) tool.Run({});
  PerEntry(state, rows);
}
BENCHMARK(BM_Run)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(9);

void BM_LiteralRun(benchmark::State& state) {
  bench::EntryMaker maker;
  std::vector<std::string> sample;
  for (std::size_t i = 0; i < kLiteralSample; ++i) sample.push_back(maker.Next());
  std::vector<std::string> cells;
  for (auto _ : state) {
    LiteralRun(sample, cells);
    benchmark::DoNotOptimize(cells.data());
  }
  PerEntry(state, kLiteralSample);
}
BENCHMARK(BM_LiteralRun)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

// Keeps the median time per entry of each benchmark for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.aggregate_name != "median") continue;
      const auto counter = run.counters.find("per_entry");
      if (counter != run.counters.end())
        perEntry[run.run_name.function_name] = counter->second.value;
    }
  }
  std::map<std::string, double> perEntry;  // seconds
};

// ---- Memory ----------------------------------------------------------------

// Runs in a fresh process of its own: the peak resident size is set back to
// the present one, so what is counted starts with the import.
void MeasureMemory(const fs::path& file) {
  bench::ResetPeakMemory();
  const long base = bench::StatusKiB("VmRSS");
  IdTool tool;
  tool.ImportFile(file);
  tool.Run({});
  const std::uint64_t size = tool.ExportSize();
  const fs::path out = file.string() + ".out";
  tool.SaveExport(out, size);
  const long peak = bench::StatusKiB("VmHWM");
  fs::remove(out);
  const double rows = static_cast<double>(tool.Entries().Size());
  const double above = (peak - base) * 1024.0;
  std::printf(
      "%.0f lines, memory: peak of import + run + save %.1f MB above the %.1f MB before the "
      "import (target <= %.0f MB); the data's own size: import file %.1f MB, export %.1f MB\n",
      rows, MB(above), MB(base * 1024.0), MB(rows * kMemoryTargetPerLine),
      MB(static_cast<double>(fs::file_size(file))), MB(static_cast<double>(size)));
}

void ReportMemory(const fs::path& file) {
  std::fflush(stdout);
  const pid_t child = ::fork();
  if (child < 0) return;
  if (child == 0) {
    ::execl("/proc/self/exe", "bench_kadrimo", kMemoryFlag, file.c_str(), nullptr);
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
}

// ---- Time ------------------------------------------------------------------

struct Timing {
  double import, run, save, readFloor, writeFloor;
  std::uint64_t exportBytes;
};

// One round: the floor (read the file whole; write a file of the export's size
// through the same atomic write, from one reused chunk), then the real thing.
Timing Round(const fs::path& file, std::uint64_t exportBytes) {
  const fs::path out = file.string() + ".out";
  Timing t{};
  auto start = Clock::now();
  {
    const std::string bytes = ReadWholeFile(file);
    benchmark::DoNotOptimize(bytes.data());
  }
  t.readFloor = SecondsSince(start);
  if (exportBytes > 0) {
    const std::string chunk(EntryList::kExportChunk, 'x');
    start = Clock::now();
    WriteFileAtomically(out, exportBytes, [&](const ByteWriter& write) {
      for (std::uint64_t left = exportBytes; left > 0;) {
        const std::size_t piece =
            static_cast<std::size_t>(std::min<std::uint64_t>(left, chunk.size()));
        write(std::string_view(chunk.data(), piece));
        left -= piece;
      }
    });
    t.writeFloor = SecondsSince(start);
  }

  IdTool tool;
  start = Clock::now();
  tool.ImportFile(file);
  t.import = SecondsSince(start);
  start = Clock::now();
  tool.Run({});
  t.run = SecondsSince(start);
  start = Clock::now();
  t.exportBytes = tool.ExportSize();
  tool.SaveExport(out, t.exportBytes);
  t.save = SecondsSince(start);
  return t;
}

// Gives the time per line of import + run + save.
double ReportTime(const fs::path& file, std::size_t lines, double perLineAt1M) {
  const int rounds = lines > 1'000'000 ? 3 : 7;
  std::uint64_t exportBytes = Round(file, 0).exportBytes;  // warms the page cache as well
  std::vector<double> import, run, save, total, floor, read, write;
  for (int i = 0; i < rounds; ++i) {
    const Timing t = Round(file, exportBytes);
    import.push_back(t.import);
    run.push_back(t.run);
    save.push_back(t.save);
    total.push_back(t.import + t.run + t.save);
    read.push_back(t.readFloor);
    write.push_back(t.writeFloor);
    floor.push_back(t.readFloor + t.writeFloor);
    exportBytes = t.exportBytes;
  }
  fs::remove(file.string() + ".out");
  const double perLine = Median(total) / static_cast<double>(lines);
  std::printf(
      "%zu lines, time, median of %d rounds: import + run + save %.0f ms (import %.0f + run %.0f "
      "+ save %.0f) = %.0f ns a line; floor: read the file %.0f + write %.1f MB %.0f = %.0f ms; "
      "%.2f times the floor (target <= %.0f)\n",
      lines, rounds, Median(total) * 1e3, Median(import) * 1e3, Median(run) * 1e3,
      Median(save) * 1e3, perLine * 1e9, Median(read) * 1e3, MB(static_cast<double>(exportBytes)),
      Median(write) * 1e3, Median(floor) * 1e3, Median(total) / Median(floor), kTimeTarget);
  if (perLineAt1M > 0)
    std::printf("%zu lines, time a line %.2f times that at 1,000,000 lines (target <= 1)\n", lines,
                perLine / perLineAt1M);
  return perLine;
}

}  // namespace
}  // namespace brisalo

int main(int argc, char** argv) {
  using namespace brisalo;
  if (argc == 3 && std::string(argv[1]) == kMemoryFlag) {
    MeasureMemory(argv[2]);
    return 0;
  }
  double perLineAt1M = 0;
  for (const std::size_t lines : kLines) {
    const fs::path file = MakeImportFile(lines);
    ReportMemory(file);
    const double perLine = ReportTime(file, lines, perLineAt1M);
    if (lines == 1'000'000) {
      perLineAt1M = perLine;
      runFile = file;
    } else {
      fs::remove(file);
    }
  }

  benchmark::Initialize(&argc, argv);
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  fs::remove(runFile);
  const auto run = reporter.perEntry.find("BM_Run");
  const auto literal = reporter.perEntry.find("BM_LiteralRun");
  if (run != reporter.perEntry.end() && literal != reporter.perEntry.end()) {
    std::printf(
        "Run, median per entry: %.4f us (target <= 0.03 us); the plain three-scan run: %.2f us "
        "an entry; %.0f times faster\n",
        run->second * 1e6, literal->second * 1e6, literal->second / run->second);
  }
  return 0;
}
