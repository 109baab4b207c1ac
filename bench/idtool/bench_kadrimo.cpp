// Kadrimo's run, import and export on a million entries, against the plain
// three-scan region lookup; memory of a million rows with their results.
#include "idtool/idtool.h"
#include "idtool/regionscan.h"
#include "idtool/regiontable.h"
#include "platform/files.h"
#include "rules/idcore.h"
#include "rules/idrules.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace brisalo {
namespace {

constexpr std::size_t kEntries = 1'000'000;
constexpr std::size_t kLiteralSample = 20'000;

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string Digits(unsigned value, int width) {
  std::string text(static_cast<std::size_t>(width), '0');
  for (int i = width - 1; i >= 0; --i, value /= 10) text[static_cast<std::size_t>(i)] += value % 10;
  return text;
}

// 60 % 18-character numbers (most of them valid), 25 % 15-digit numbers and
// 15 % wrongly shaped entries, over the region codes of the table.
std::vector<std::string> MakeEntries(std::size_t count) {
  std::vector<std::string> codes;
  for (const std::string& row : RegionTable())
    if (row.size() > 6) codes.push_back(row.substr(0, 6));
  codes.push_back("990101");
  std::mt19937 rng(2006);
  auto pick = [&rng](unsigned n) { return static_cast<unsigned>(rng() % n); };
  const std::string placeholder(IdTool::kPlaceholder);
  std::vector<std::string> entries;
  entries.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& code = codes[pick(static_cast<unsigned>(codes.size()))];
    const std::string date = Digits(1 + pick(12), 2) + Digits(1 + pick(28), 2);
    const std::string sequence = Digits(pick(1000), 3);
    const unsigned kind = pick(100);
    if (kind < 60) {
      std::string number = code + Digits(1930 + pick(80), 4) + date + sequence;
      number += kind < 50 ? detail::CheckCharOf(number.data()) : static_cast<char>('0' + pick(10));
      entries.push_back(std::move(number));
    } else if (kind < 85) {
      entries.push_back(code + Digits(pick(100), 2) + date + sequence);
    } else {
      static const std::string wrong[] = {"", "1101051949123100", "11010519491231002",
                                          "11010519491231002x1", "a10105194912310021"};
      entries.push_back(kind < 90 ? placeholder : wrong[pick(5)]);
    }
  }
  return entries;
}

const std::vector<std::string>& Entries() {
  static const std::vector<std::string> entries = MakeEntries(kEntries);
  return entries;
}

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

void BM_Run(benchmark::State& state) {
  IdTool tool;
  tool.ImportLines(Entries());
  for (auto _ : state) tool.Run({});
  PerEntry(state, kEntries);
}
BENCHMARK(BM_Run)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(9);

void BM_LiteralRun(benchmark::State& state) {
  const std::vector<std::string> sample(Entries().begin(), Entries().begin() + kLiteralSample);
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

std::filesystem::path ImportFile() {
  const auto file = std::filesystem::temp_directory_path() /
                    ("bench_kadrimo_" + std::to_string(::getpid()) + ".txt");
  std::string bytes;
  for (const std::string& entry : Entries()) bytes += entry + "\r\n";
  WriteFileAtomically(file, bytes);
  return file;
}

long ResidentKiB() {
  long pages = 0, resident = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

long PeakKiB() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

double MiB(double bytes) { return bytes / (1024.0 * 1024.0); }

std::size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

constexpr char kMemoryFlag[] = "--kadrimo-memory";

// Runs in a fresh process of its own, so that nothing else of this program counts.
void MeasureMemory(const char* file) {
  const long base = ResidentKiB();
  const std::size_t heapBefore = HeapInUse();
  IdTool tool;
  tool.ImportFile(file);
  tool.Run({});
  const std::size_t held = HeapInUse() - heapBefore;
  const long peakRun = PeakKiB();
  const std::size_t exportBytes = tool.ExportText().size();
  const long peakExport = PeakKiB();
  std::printf(
      "Memory, %zu rows with five results: %.1f MB held (%.1f bytes a row); peak of import + run "
      "%.1f MB above a %.1f MB start (target <= 150 MB); with the %.1f MB export text built as "
      "well %.1f MB\n",
      kEntries, MiB(static_cast<double>(held)), static_cast<double>(held) / kEntries,
      (peakRun - base) / 1024.0, base / 1024.0, MiB(static_cast<double>(exportBytes)),
      (peakExport - base) / 1024.0);
}

void ReportMemory(const std::filesystem::path& file) {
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

// Import of a million-line file, run, export text and atomic write, in parts.
void ReportEndToEnd(const std::filesystem::path& file) {
  const std::filesystem::path out = file.string() + ".out";
  constexpr int kRounds = 5;
  std::vector<std::vector<double>> parts(5);
  std::vector<double> totals;
  for (int round = 0; round < kRounds; ++round) {
    IdTool tool;
    auto start = Clock::now();
    const std::vector<std::string> lines = ReadEntryFile(file);
    parts[0].push_back(SecondsSince(start));
    auto step = Clock::now();
    tool.ImportLines(lines);
    parts[1].push_back(SecondsSince(step));
    step = Clock::now();
    tool.Run({});
    parts[2].push_back(SecondsSince(step));
    step = Clock::now();
    const std::string text = tool.ExportText();
    parts[3].push_back(SecondsSince(step));
    step = Clock::now();
    WriteFileAtomically(out, text);
    parts[4].push_back(SecondsSince(step));
    totals.push_back(SecondsSince(start));
  }
  std::filesystem::remove(out);
  auto median = [](std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2] * 1000.0;
  };
  std::printf(
      "Import + run + save of %zu lines, median of %d: %.0f ms (target <= 1000 ms) = read and "
      "split %.0f + add rows %.0f + run %.0f + export text %.0f + write %.0f\n",
      kEntries, kRounds, median(totals), median(parts[0]), median(parts[1]), median(parts[2]),
      median(parts[3]), median(parts[4]));
}

}  // namespace
}  // namespace brisalo

int main(int argc, char** argv) {
  using namespace brisalo;
  if (argc == 3 && std::string(argv[1]) == kMemoryFlag) {
    MeasureMemory(argv[2]);
    return 0;
  }
  const std::filesystem::path file = ImportFile();
  ReportMemory(file);
  ReportEndToEnd(file);
  std::filesystem::remove(file);

  benchmark::Initialize(&argc, argv);
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const auto run = reporter.perEntry.find("BM_Run");
  const auto literal = reporter.perEntry.find("BM_LiteralRun");
  if (run != reporter.perEntry.end() && literal != reporter.perEntry.end()) {
    std::printf(
        "Run, median per entry: %.3f us (target <= 0.15 us); the plain three-scan run: %.2f us "
        "an entry; %.0f times faster (target >= 100)\n",
        run->second * 1e6, literal->second * 1e6, literal->second / run->second);
  }
  return 0;
}
