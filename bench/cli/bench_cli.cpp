// The brisalo program, each case a fresh process of it: 10,000,000 numbers
// from a file to a CSV file, for id and phone, against the raw floor (read()
// of the input and write() of the output's bytes and fsync, one thread), with
// the CPU time of both and the peak memory; and one number answered from
// standard input, start to exit; and the peak memory of a list, a CSV, NDJSON,
// rows of 7 MB cells and .xlsx output, each on 2 CPUs (the process's CPU mask
// set to two) and on every CPU the machine has, against 64 MB. Wall times on a
// busy machine say little: the summary gives the load average beside them.
#include "bench/idtool/benchsupport.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace brisalo {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kLines = 10'000'000;
constexpr double kFloorTarget = 2.0;    // times the raw floor
constexpr double kStartTarget = 5.0;    // ms for one number
constexpr double kMemoryTarget = 64.0;  // MB of peak resident memory

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

fs::path TempPath(const std::string& name) {
  return fs::temp_directory_path() / ("bench_cli_" + std::to_string(::getpid()) + "_" + name);
}

// 10,000,000 phone numbers: mobile and fixed-line ones, some written as people paste them.
void MakePhoneFile(const fs::path& file, std::size_t lines) {
  std::FILE* out = std::fopen(file.c_str(), "wb");
  std::mt19937 rng(2000);
  std::string piece;
  static const char* const kPrefixes[] = {"138", "139", "150", "186", "177", "199", "010", "0755"};
  for (std::size_t i = 0; i < lines; ++i) {
    const std::string prefix = kPrefixes[rng() % 8];
    std::string number = prefix + bench::Digits(rng() % 100000000, prefix[0] == '0' ? 8 : 8);
    if (rng() % 10 == 0) number = "+86 " + number;
    piece += number;
    piece += '\n';
    if (piece.size() > (1 << 20) || i + 1 == lines) {
      std::fwrite(piece.data(), 1, piece.size(), out);
      piece.clear();
    }
  }
  std::fclose(out);
}

struct Child {
  double seconds = 0;
  double cpuSeconds = 0;  // user and system, all threads
  double peakMB = 0;
  int status = -1;
};

double Seconds(const timeval& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) * 1e-6;
}

// Limits this process to the first `cpus` CPUs of its mask.
void KeepCpus(int cpus) {
  cpu_set_t mask, kept;
  CPU_ZERO(&mask);
  CPU_ZERO(&kept);
  if (::sched_getaffinity(0, sizeof mask, &mask) != 0) return;
  for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < cpus; ++cpu) {
    if (CPU_ISSET(cpu, &mask)) {
      CPU_SET(cpu, &kept);
      ++taken;
    }
  }
  ::sched_setaffinity(0, sizeof kept, &kept);
}

// The CPUs this process may use.
int AllCpus() {
  cpu_set_t mask;
  CPU_ZERO(&mask);
  return ::sched_getaffinity(0, sizeof mask, &mask) == 0 ? CPU_COUNT(&mask) : 1;
}

// Runs the program with these arguments, its standard input from `input`
// (a file) and its output to /dev/null, on the first `cpus` CPUs when that is
// not 0; wall time from fork to exit.
Child RunProgram(const std::vector<std::string>& args, const fs::path& input, int cpus = 0) {
  Child result;
  const auto start = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (cpus > 0) KeepCpus(cpus);
    ::dup2(::open(input.c_str(), O_RDONLY), 0);
    ::dup2(::open("/dev/null", O_WRONLY), 1);
    std::vector<char*> argv{const_cast<char*>(BRISALO_CLI)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(BRISALO_CLI, argv.data());
    ::_exit(127);
  }
  int status = 0;
  struct rusage usage {};
  ::wait4(pid, &status, 0, &usage);
  result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  result.cpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  result.peakMB = static_cast<double>(usage.ru_maxrss) / 1024.0;
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

struct Floor {
  double seconds = 0;
  double cpuSeconds = 0;
};

// This thread's CPU time, user and system.
double ThreadCpuSeconds() {
  struct rusage usage {};
  ::getrusage(RUSAGE_THREAD, &usage);
  return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

// The raw floor: read() of the input in pieces, then write() of `bytes` into
// a new file from one reused buffer and fsync, one thread.
Floor RawFloor(const fs::path& input, std::uint64_t bytes, const fs::path& output) {
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  std::vector<char> buffer(kPiece, '1');
  const double startCpu = ThreadCpuSeconds();
  const auto start = Clock::now();
  const int in = ::open(input.c_str(), O_RDONLY);
  while (::read(in, buffer.data(), kPiece) > 0) {
  }
  ::close(in);
  const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  for (std::uint64_t left = bytes; left > 0;) {
    const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(left, kPiece));
    if (::write(out, buffer.data(), piece) != static_cast<ssize_t>(piece)) break;
    left -= piece;
  }
  ::fsync(out);
  ::close(out);
  return {std::chrono::duration<double>(Clock::now() - start).count(),
          ThreadCpuSeconds() - startCpu};
}

struct Totals {
  std::vector<double> program, floor, peak;
  std::vector<double> programCpu, floorCpu;
  std::vector<double> oneNumber;
};
std::map<std::string, Totals> totals;
std::map<std::string, fs::path> inputs;

void BM_TenMillion(benchmark::State& state, const std::string& command) {
  const fs::path output = TempPath(command + ".csv"), floorFile = TempPath("floor.bin");
  for (auto _ : state) {
    // Neither side pays for the other's write-back.
    ::sync();
    const Child child =
        RunProgram({command, inputs[command].string(), "-o", output.string()}, "/dev/null");
    if (child.status != 0) state.SkipWithError("brisalo failed");
    const std::uint64_t bytes = fs::file_size(output);
    ::sync();
    const Floor floor = RawFloor(inputs[command], bytes, floorFile);
    state.SetIterationTime(child.seconds);
    totals[command].program.push_back(child.seconds);
    totals[command].floor.push_back(floor.seconds);
    totals[command].programCpu.push_back(child.cpuSeconds);
    totals[command].floorCpu.push_back(floor.cpuSeconds);
    totals[command].peak.push_back(child.peakMB);
    state.counters["floor_ms"] = floor.seconds * 1e3;
    state.counters["cpu_ms"] = child.cpuSeconds * 1e3;
    state.counters["floor_cpu_ms"] = floor.cpuSeconds * 1e3;
    state.counters["peak_MB"] = child.peakMB;
    fs::remove(output);
    fs::remove(floorFile);
  }
}
BENCHMARK_CAPTURE(BM_TenMillion, id, std::string("id"))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);
BENCHMARK_CAPTURE(BM_TenMillion, phone, std::string("phone"))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);

void BM_OneNumber(benchmark::State& state, const std::string& command) {
  const fs::path input = TempPath(command + "-one.txt");
  if (std::FILE* out = std::fopen(input.c_str(), "wb")) {
    std::fputs(command == "id" ? "11010519491231002X\n" : "13812345678\n", out);
    std::fclose(out);
  }
  for (auto _ : state) {
    const Child child = RunProgram({command}, input);
    if (child.status != 0) state.SkipWithError("brisalo failed");
    state.SetIterationTime(child.seconds);
    totals[command].oneNumber.push_back(child.seconds);
  }
  fs::remove(input);
}
BENCHMARK_CAPTURE(BM_OneNumber, id, std::string("id"))
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(50)
    ->Repetitions(3);
BENCHMARK_CAPTURE(BM_OneNumber, phone, std::string("phone"))
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(50)
    ->Repetitions(3);

// The memory cases: what the input is, how the program is called on it.
struct MemoryCase {
  std::string what;
  std::vector<std::string> args;  // the input's path is added last
  std::string input;              // a key of `inputs`
  std::string output;             // a file to write, "" for standard output
};

// The peak memory of each case on 2 CPUs and on all, in MB.
std::vector<std::pair<std::string, double>> memoryPeaks;

void BM_Memory(benchmark::State& state, const MemoryCase& c, int cpus) {
  for (auto _ : state) {
    std::vector<std::string> args = c.args;
    const fs::path output = c.output.empty() ? fs::path() : TempPath(c.output);
    if (!c.output.empty()) {
      args.push_back("-o");
      args.push_back(output.string());
    }
    args.push_back(inputs[c.input].string());
    const Child child = RunProgram(args, "/dev/null", cpus);
    if (child.status != 0) state.SkipWithError("brisalo failed");
    state.SetIterationTime(child.seconds);
    state.counters["peak_MB"] = child.peakMB;
    memoryPeaks.emplace_back(c.what + ", " + std::to_string(cpus) + " CPUs", child.peakMB);
    if (!c.output.empty()) fs::remove(output);
  }
}

void RegisterMemoryCases() {
  static const MemoryCase cases[] = {
      {"a list of 10,000,000 numbers to CSV", {"id"}, "id", ""},
      {"a CSV of 1,000,000 rows of three cells to CSV", {"id"}, "csv", ""},
      {"a list of 10,000,000 numbers to NDJSON", {"id", "--format", "ndjson"}, "id", ""},
      {"16 rows of a 7 MB cell to CSV", {"id", "--column", "1"}, "cells", ""},
      {"16 rows of a 7 MB cell to NDJSON",
       {"id", "--column", "1", "--format", "ndjson"},
       "cells",
       ""},
      {"a list of 1,000,000 numbers to .xlsx", {"id"}, "million", "out.xlsx"},
  };
  for (const int cpus : {2, AllCpus()}) {
    for (const MemoryCase& c : cases) {
      benchmark::RegisterBenchmark(
          ("BM_Memory/" + c.what + "/" + std::to_string(cpus)).c_str(),
          [&c, cpus](benchmark::State& state) { BM_Memory(state, c, cpus); })
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond)
          ->Iterations(1);
    }
  }
}

// 1,000,000 rows of a name, a number and a phone.
void MakeCsvFile(const fs::path& file, std::size_t rows) {
  std::FILE* out = std::fopen(file.c_str(), "wb");
  std::string piece = "姓名,身份证号,手机\n";
  for (std::size_t i = 0; i < rows; ++i) {
    piece += "张三,11010519491231002X,1380000" +
             bench::Digits(static_cast<unsigned>(i % 10000), 4) + "\n";
    if (piece.size() > (1 << 20) || i + 1 == rows) {
      std::fwrite(piece.data(), 1, piece.size(), out);
      piece.clear();
    }
  }
  std::fclose(out);
}

// Rows of a number and a 7 MB cell.
void MakeCellsFile(const fs::path& file, std::size_t rows) {
  std::FILE* out = std::fopen(file.c_str(), "wb");
  std::fputs("号码,备注\n", out);
  const std::string cell(std::size_t{7} << 20, 'x');
  for (std::size_t i = 0; i < rows; ++i) {
    std::fputs("11010519491231002X,", out);
    std::fwrite(cell.data(), 1, cell.size(), out);
    std::fputc('\n', out);
  }
  std::fclose(out);
}

}  // namespace
}  // namespace brisalo

int main(int argc, char** argv) {
  using namespace brisalo;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  inputs["id"] = TempPath("id.txt");
  inputs["phone"] = TempPath("phone.txt");
  std::printf("Making %zu-line inputs in %s...\n", kLines, fs::temp_directory_path().c_str());
  bench::MakeImportFile(inputs["id"], kLines);
  MakePhoneFile(inputs["phone"], kLines);
  inputs["csv"] = TempPath("rows.csv");
  inputs["cells"] = TempPath("cells.csv");
  inputs["million"] = TempPath("million.txt");
  MakeCsvFile(inputs["csv"], 1'000'000);
  MakeCellsFile(inputs["cells"], 16);
  bench::MakeImportFile(inputs["million"], 1'000'000);
  RegisterMemoryCases();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const auto& [command, file] : inputs) fs::remove(file);

  double load[3] = {};
  const int loads = ::getloadavg(load, 3);
  std::printf("\nSummary (targets in brackets), load average %.2f %.2f %.2f:\n",
              loads > 0 ? load[0] : -1.0, loads > 1 ? load[1] : -1.0, loads > 2 ? load[2] : -1.0);
  for (const char* command : {"id", "phone"}) {
    const Totals& t = totals[command];
    if (!t.program.empty()) {
      const double ratio = Median(t.program) / Median(t.floor);
      std::printf(
          "  brisalo %s, %zu numbers from a file to a CSV file: %.0f ms, the raw floor %.0f ms: "
          "%.2f times it (<= %.1f: %s); peak memory %.1f MB (<= %.0f: %s)\n",
          command, kLines, Median(t.program) * 1e3, Median(t.floor) * 1e3, ratio, kFloorTarget,
          ratio <= kFloorTarget ? "met" : "NOT met", Median(t.peak), kMemoryTarget,
          Median(t.peak) <= kMemoryTarget ? "met" : "NOT met");
      std::printf(
          "    CPU time, user and system: brisalo %.0f ms (%.2f cores over its wall time), the raw "
          "floor %.0f ms\n",
          Median(t.programCpu) * 1e3, Median(t.programCpu) / Median(t.program),
          Median(t.floorCpu) * 1e3);
    }
    if (!t.oneNumber.empty()) {
      const double ms = Median(t.oneNumber) * 1e3;
      std::printf(
          "  brisalo %s, one number on standard input, a fresh process: %.2f ms median (<= %.0f: "
          "%s)\n",
          command, ms, kStartTarget, ms <= kStartTarget ? "met" : "NOT met");
    }
  }
  if (!memoryPeaks.empty()) {
    std::printf(
        "  peak memory of brisalo (<= %.0f MB; the .xlsx output's too, as the workbook writer "
        "keeps one row at a time in its constant-memory mode), this machine has %d CPUs:\n",
        kMemoryTarget, AllCpus());
    for (const auto& [what, peak] : memoryPeaks)
      std::printf("    %s: %.1f MB (%s)\n", what.c_str(), peak,
                  peak <= kMemoryTarget ? "met" : "missed");
  }
  return 0;
}
