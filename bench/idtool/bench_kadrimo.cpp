// Kadrimo at scale: the run per entry against a bare MOD 11-2 check of every
// entry and against the plain three-scan run; import, run and save of
// 1,000,000 and 10,000,000 lines, timed against the raw floor of the system
// calls alone (read() of the file into huge-page memory; write() of the
// export's size, each 8 MB sent on to the disk as it is written, and fsync)
// and, beside it, against the project's own read and write; and their peak
// memory, each measured in a fresh process.
#include "bench/idtool/benchsupport.h"
#include "idtool/listsession.h"
#include "idtool/regionscan.h"
#include "idtool/regiontable.h"
#include "platform/cpus.h"
#include "platform/files.h"
#include "platform/largealloc.h"
#include "rules/idcore.h"
#include "rules/idrules.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace brisalo {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kLines[] = {1'000'000, 10'000'000};
constexpr std::size_t kLiteralSample = 20'000;
constexpr double kMemoryTargetPerLine = 90.0;  // bytes: 90 MB a million lines
constexpr double kTimeTarget[] = {1.8, 2.0};   // times the raw floor, at 1M and 10M lines
constexpr double kRunTarget = 2.0;             // times the MOD 11-2 floor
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

// On one core, to be set against the floor, and on two.
void BM_Run(benchmark::State& state) {
  EntryListSession tool;
  const std::size_t rows = tool.ImportFile(runFile);
  EntryList::SetThreadsForTesting(static_cast<unsigned>(state.range(0)));
  for (auto _ : state) tool.Run({});
  EntryList::SetThreadsForTesting(0);
  PerEntry(state, rows);
}
BENCHMARK(BM_Run)
    ->ArgName("threads")
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(9);
// In wall time: the CPU time counted is this thread's alone.
BENCHMARK(BM_Run)
    ->ArgName("threads")
    ->Arg(2)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(9);

fs::path historyFile;  // 1,000,000 lines over the codes in use since 1981 as well

// The same run over codes of every year since 1981, with the region history
// option off and on.
void BM_RunHistoryCodes(benchmark::State& state) {
  EntryListSession tool;
  const std::size_t rows = tool.ImportFile(historyFile);
  RunOptions options;
  options.regionHistory = state.range(0) != 0;
  EntryList::SetThreadsForTesting(1);
  for (auto _ : state) tool.Run(options);
  EntryList::SetThreadsForTesting(0);
  PerEntry(state, rows);
}
BENCHMARK(BM_RunHistoryCodes)
    ->ArgName("history")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(9);
// The floor of a run: the MOD 11-2 check character of every 18-byte entry's
// first 17 bytes compared with its 18th, entry by entry where the list keeps
// it (a pointer and a size, into the imported file's bytes), as the run meets
// them; no shape test, no upgrade, no region, no cells written.
void BM_Mod112Floor(benchmark::State& state) {
  EntryListSession tool;
  const std::size_t rows = tool.ImportFile(runFile);
  std::vector<std::string_view> entries(rows);
  for (std::size_t i = 0; i < rows; ++i) entries[i] = tool.Entries().Cell(i, EntryList::kEntry);
  std::size_t right = 0;
  for (auto _ : state) {
    right = 0;
    for (const std::string_view entry : entries) {
      if (entry.size() != 18) continue;
      unsigned sum = 0;
      for (int k = 0; k < 17; ++k)
        sum += static_cast<unsigned>(entry[k] - '0') * static_cast<unsigned>(IdWeights[k]);
      right += entry[17] == CheckChars[sum % 11];
    }
    benchmark::DoNotOptimize(right);
  }
  PerEntry(state, rows);
}
BENCHMARK(BM_Mod112Floor)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(9);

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
        perEntry[run.run_name.function_name +
                 (run.run_name.args.empty() ? "" : "/" + run.run_name.args)] =
            counter->second.value;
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
  EntryListSession tool;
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
  std::fputs(bench::RunFreshProcess({kMemoryFlag, file.string()}).c_str(), stdout);
}

// ---- Time ------------------------------------------------------------------

// Wall time and the process's CPU time (user and system), in seconds. The
// machine may be shared: the CPU time is the steadier of the two.
struct Span {
  double wall = 0, cpu = 0;
};

double CpuSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

template <class Step>
Span Measure(Step&& step) {
  const auto wall = Clock::now();
  const double cpu = CpuSeconds();
  step();
  return {SecondsSince(wall), CpuSeconds() - cpu};
}

enum Phase { kRawRead, kRawWrite, kReadFloor, kWriteFloor, kImport, kRun, kSave, kPhases };

// The raw floor of an import: read() of the whole file into huge-page memory.
void RawRead(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info {};
  ::fstat(fd, &info);
  const auto size = static_cast<std::size_t>(info.st_size);
  char* bytes = static_cast<char*>(AllocateLarge(size));
  for (std::size_t got = 0; got < size;) {
    const ssize_t piece = ::read(fd, bytes + got, size - got);
    if (piece <= 0) break;
    got += static_cast<std::size_t>(piece);
  }
  benchmark::DoNotOptimize(bytes);
  FreeLarge(bytes, size);
  ::close(fd);
}

// The raw floor of a save: write() of that many bytes from one reused buffer
// into a new file, then fsync. Each 8 MB written is sent on to the disk at
// once (sync_file_range), as the save does, so that the disk works while the
// rest is written and the fsync waits for the last piece only: written first
// and synced after, the floor took longer than the save itself.
void RawWrite(const fs::path& out, std::uint64_t bytes) {
  static const std::string chunk(8 << 20, 'x');
  const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  for (std::uint64_t done = 0; done < bytes;) {
    const ssize_t put =
        ::write(fd, chunk.data(),
                static_cast<std::size_t>(std::min<std::uint64_t>(bytes - done, chunk.size())));
    if (put <= 0) break;
    ::sync_file_range(fd, static_cast<off_t>(done), put, SYNC_FILE_RANGE_WRITE);
    done += static_cast<std::uint64_t>(put);
  }
  ::fsync(fd);
  ::close(fd);
}

// One round: the raw floor, the floor through the project's own read and atomic
// write (from one reused chunk), then the real thing.
std::uint64_t Round(const fs::path& file, std::uint64_t exportBytes, Span (&spans)[kPhases]) {
  const fs::path out = file.string() + ".out";
  spans[kRawRead] = Measure([&] { RawRead(file); });
  spans[kRawWrite] = Measure([&] { RawWrite(file.string() + ".raw", exportBytes); });
  fs::remove(file.string() + ".raw");
  spans[kReadFloor] = Measure([&] {
    const std::string bytes = ReadWholeFile(file);
    benchmark::DoNotOptimize(bytes.data());
  });
  const std::string chunk(EntryList::kExportChunk, 'x');
  spans[kWriteFloor] = Measure([&] {
    WriteFileAtomically(out, exportBytes, [&](const ByteWriter& write) {
      for (std::uint64_t left = exportBytes; left > 0;) {
        const std::size_t piece =
            static_cast<std::size_t>(std::min<std::uint64_t>(left, chunk.size()));
        write(std::string_view(chunk.data(), piece));
        left -= piece;
      }
    });
  });
  EntryListSession tool;
  spans[kImport] = Measure([&] { tool.ImportFile(file); });
  spans[kRun] = Measure([&] { tool.Run({}); });
  std::uint64_t size = 0;
  spans[kSave] = Measure([&] {
    size = tool.ExportSize();
    tool.SaveExport(out, size);
  });
  return size;
}

// The run of a list on one core and on all of them, wall and CPU time in
// seconds, medians of alternating rounds.
struct Cores {
  Span one, all;
};
Cores RunOnCores(const fs::path& file) {
  EntryListSession tool;
  tool.ImportFile(file);
  tool.Run({});  // the 15-digit entries' copies are made once, at the first run
  std::vector<double> wall[2], cpu[2];
  for (int round = 0; round < 5; ++round) {
    for (const unsigned threads : {1u, 0u}) {
      EntryList::SetThreadsForTesting(threads);
      const Span span = Measure([&] { tool.Run({}); });
      wall[threads == 0].push_back(span.wall);
      cpu[threads == 0].push_back(span.cpu);
    }
  }
  EntryList::SetThreadsForTesting(0);
  return {{Median(wall[0]), Median(cpu[0])}, {Median(wall[1]), Median(cpu[1])}};
}

struct PerLine {
  double total, floor;  // wall seconds a line, the whole and its raw floor
};

// The ratios to the raw floor, for the summary at the end.
struct FloorRatio {
  std::size_t lines;
  double wall, target, cpu;
};
std::vector<FloorRatio> summary;
constexpr double kCoresTarget = 0.6;  // the run on every core, times its time on one
std::vector<std::pair<std::size_t, Cores>> coreSummary;

// Times import + run + save against the floor; gives both a line.
PerLine ReportTime(const fs::path& file, std::size_t lines, const PerLine& at1M) {
  const int rounds = lines > 1'000'000 ? 3 : 7;
  Span spans[kPhases];
  std::uint64_t exportBytes = Round(file, 0, spans);  // warms the page cache as well
  // Per kind (wall, cpu): the whole, the raw floor and the project's floor.
  std::vector<double> wall[kPhases], cpu[kPhases], total[2], raw[2], floor[2];
  for (int i = 0; i < rounds; ++i) {
    exportBytes = Round(file, exportBytes, spans);
    for (int p = 0; p < kPhases; ++p) {
      wall[p].push_back(spans[p].wall);
      cpu[p].push_back(spans[p].cpu);
    }
    total[0].push_back(spans[kImport].wall + spans[kRun].wall + spans[kSave].wall);
    total[1].push_back(spans[kImport].cpu + spans[kRun].cpu + spans[kSave].cpu);
    raw[0].push_back(spans[kRawRead].wall + spans[kRawWrite].wall);
    raw[1].push_back(spans[kRawRead].cpu + spans[kRawWrite].cpu);
    floor[0].push_back(spans[kReadFloor].wall + spans[kWriteFloor].wall);
    floor[1].push_back(spans[kReadFloor].cpu + spans[kWriteFloor].cpu);
  }
  fs::remove(file.string() + ".out");
  const double target = kTimeTarget[lines > 1'000'000 ? 1 : 0];
  const char* const kinds[] = {"wall", "cpu"};
  for (int k = 0; k < 2; ++k) {
    const std::vector<double>* parts = k == 0 ? wall : cpu;
    std::printf(
        "%zu lines, %s time, median of %d rounds: import + run + save %.0f ms (import %.0f + run "
        "%.0f + save %.0f)\n"
        "    raw floor: read() into huge pages %.0f + write() %.1f MB, sent on as written, and "
        "fsync "
        "%.0f = %.0f ms; "
        "%.2f times the raw floor (target <= %.1f)\n"
        "    project's floor: read the file %.0f + write %.0f = %.0f ms; %.2f times it\n",
        lines, kinds[k], rounds, Median(total[k]) * 1e3, Median(parts[kImport]) * 1e3,
        Median(parts[kRun]) * 1e3, Median(parts[kSave]) * 1e3, Median(parts[kRawRead]) * 1e3,
        MB(static_cast<double>(exportBytes)), Median(parts[kRawWrite]) * 1e3, Median(raw[k]) * 1e3,
        Median(total[k]) / Median(raw[k]), target, Median(parts[kReadFloor]) * 1e3,
        Median(parts[kWriteFloor]) * 1e3, Median(floor[k]) * 1e3,
        Median(total[k]) / Median(floor[k]));
  }
  const double ratio = Median(total[0]) / Median(raw[0]);
  summary.push_back({lines, ratio, target, Median(total[1]) / Median(raw[1])});
  const PerLine perLine{Median(total[0]) / static_cast<double>(lines),
                        Median(raw[0]) / static_cast<double>(lines)};
  if (at1M.total > 0)
    std::printf(
        "%zu lines, wall time a line %.0f ns, %.2f times that at 1,000,000 lines (target <= 1: "
        "%s); the raw floor's own time a line %.2f times that at 1,000,000 lines\n",
        lines, perLine.total * 1e9, perLine.total / at1M.total,
        perLine.total <= at1M.total ? "met" : "missed", perLine.floor / at1M.floor);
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
  PerLine at1M{0, 0};
  for (const std::size_t lines : kLines) {
    const fs::path file = MakeImportFile(lines);
    ReportMemory(file);
    const PerLine perLine = ReportTime(file, lines, at1M);
    if (lines > 1'000'000) {
      const Cores cores = RunOnCores(file);
      coreSummary.emplace_back(lines, cores);
      std::printf(
          "%zu lines, run, median of 5 rounds: one core %.0f ms (CPU %.0f), every core (%u) %.0f "
          "ms (CPU %.0f)\n",
          lines, cores.one.wall * 1e3, cores.one.cpu * 1e3, UsableCpus(), cores.all.wall * 1e3,
          cores.all.cpu * 1e3);
    }
    if (lines == 1'000'000) {
      at1M = perLine;
      runFile = file;
    } else {
      fs::remove(file);
    }
  }

  historyFile = TempPath("history.txt");
  bench::MakeImportFile(historyFile, 1'000'000, true);
  benchmark::Initialize(&argc, argv);
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  fs::remove(runFile);
  fs::remove(historyFile);
  double load[3] = {};
  const int loads = ::getloadavg(load, 3);
  std::printf(
      "\nSummary (targets in brackets; each round's raw floor measured beside it), load average "
      "%.2f %.2f %.2f:\n",
      loads > 0 ? load[0] : -1.0, loads > 1 ? load[1] : -1.0, loads > 2 ? load[2] : -1.0);
  for (const FloorRatio& ratio : summary)
    std::printf(
        "  %zu lines, import + run + save: %.2f times the raw floor in wall time (<= %.1f: %s), "
        "%.2f in CPU time\n",
        ratio.lines, ratio.wall, ratio.target, ratio.wall <= ratio.target ? "met" : "missed",
        ratio.cpu);
  for (const auto& [lines, cores] : coreSummary)
    std::printf("  %zu lines, Run on every core: %.2f times its one-core wall time (<= %.1f: %s)\n",
                lines, cores.all.wall / cores.one.wall, kCoresTarget,
                cores.all.wall <= kCoresTarget * cores.one.wall ? "met" : "missed");
  const auto run = reporter.perEntry.find("BM_Run/threads:1");
  const auto mod112 = reporter.perEntry.find("BM_Mod112Floor");
  const auto literal = reporter.perEntry.find("BM_LiteralRun");
  if (run != reporter.perEntry.end() && mod112 != reporter.perEntry.end()) {
    const double ratio = run->second / mod112->second;
    std::printf(
        "  Run, median per entry: %.4f us; the MOD 11-2 floor %.4f us; %.2f times the floor "
        "(<= %.1f: %s)\n",
        run->second * 1e6, mod112->second * 1e6, ratio, kRunTarget,
        ratio <= kRunTarget ? "met" : "missed");
  }
  const auto two = reporter.perEntry.find("BM_Run/threads:2");
  if (run != reporter.perEntry.end() && two != reporter.perEntry.end())
    std::printf(
        "  Run of 1,000,000 lines on two cores: %.4f us an entry in wall time, %.2f times one "
        "core\n",
        two->second * 1e6, two->second / run->second);
  const auto off = reporter.perEntry.find("BM_RunHistoryCodes/history:0");
  const auto on = reporter.perEntry.find("BM_RunHistoryCodes/history:1");
  if (off != reporter.perEntry.end() && on != reporter.perEntry.end()) {
    std::printf(
        "  Run over the codes in use since 1981, median per entry: region history option off "
        "%.4f us (target <= 0.03 us), on %.4f us (target <= 0.05 us)\n",
        off->second * 1e6, on->second * 1e6);
  }
  if (run != reporter.perEntry.end() && literal != reporter.perEntry.end())
    std::printf("  The plain three-scan run: %.2f us an entry; Run is %.0f times faster\n",
                literal->second * 1e6, literal->second / run->second);
  return 0;
}
