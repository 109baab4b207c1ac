// The brisalo program, each case a fresh process of it: 10,000,000 numbers
// from a file to a CSV file, for id and phone, against the raw floor (read()
// of the input and write() of the output's bytes and fsync, one thread), with
// the CPU time of both and the peak memory; and one number answered from
// standard input, start to exit; and the peak memory of a list, a CSV, NDJSON,
// rows of 7 MB cells and .xlsx output, each on 2 CPUs (the process's CPU mask
// set to two) and on every CPU the machine has, against 64 MB. Wall times on a
// busy machine say little: the summary gives the load average beside them.
//
// Beside that, each case of the command line against its floor in the same
// run, both as fresh processes held to two CPUs (the child's CPU mask):
// brisalo_floor reads the same input in 1 MiB read()s, touches every byte and
// writes as many bytes as brisalo wrote, with the same fsync for -o. Plain
// lists from a file to a file and from standard input to standard output, a
// UTF-8 CSV of five columns, a list with one non-ASCII line in each block, and
// a 1,000,000 x 5 workbook read against the figure it took before.
#include "bench/idtool/benchsupport.h"
#include "platform/cpus.h"
#include "text/codepage.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xlsxwriter.h>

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

// The CPUs this process may use, as the program itself counts them.
int AllCpus() { return static_cast<int>(UsableCpus()); }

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

// ---- Against the floor, on two CPUs ----------------------------------------

constexpr double kFloorWallTarget = 1.5;  // times the floor's wall time
constexpr double kFloorCpuTarget = 3.0;   // times the floor's CPU time
constexpr double kCsvWallTarget = 2.0;    // a CSV of five columns, times the floor's wall time
constexpr std::size_t kTableRows = 1'000'000;
// brisalo id over the 1,000,000 x 5 workbook below to a CSV file, median wall
// seconds on two CPUs, as this benchmark measured it on 2027-01-04 at commit
// 7bd7332 (load average 17 to 25 on 15 cores), while the sheet's XML was still
// parsed on the row path's own thread.
constexpr double kXlsxTodaySeconds = 2.66;
constexpr double kXlsxTarget = 0.7;  // times kXlsxTodaySeconds

struct Pinned {
  double wall = 0, cpu = 0;
  int status = -1;
};

// Runs `program` with `args` on two CPUs, standard input from `input` and
// standard output into the file `output` (so both sides write the same kind
// of file); wall time from fork to exit, CPU time of all its threads.
Pinned RunPinned(const char* program, const std::vector<std::string>& args, const fs::path& input,
                 const fs::path& output) {
  Pinned result;
  const auto start = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    KeepCpus(2);
    ::dup2(::open(input.c_str(), O_RDONLY), 0);
    ::dup2(::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
    std::vector<char*> argv{const_cast<char*>(program)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(program, argv.data());
    ::_exit(127);
  }
  int status = 0;
  struct rusage usage {};
  ::wait4(pid, &status, 0, &usage);
  result.wall = std::chrono::duration<double>(Clock::now() - start).count();
  result.cpu = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

struct FloorCase {
  const char* name;
  std::string command;            // id or phone
  std::string input;              // a key of floorInputs
  std::vector<std::string> args;  // after the command and the file
  bool fromStdin = false;         // the input on standard input, the output on standard output
  double wallTarget = kFloorWallTarget, cpuTarget = kFloorCpuTarget;
  double todaySeconds = 0;  // when set, the target is kXlsxTarget times this wall time
};

const std::vector<FloorCase>& FloorCases() {
  static const std::vector<FloorCase> cases = {
      {"id, 10M lines, file -> file", "id", "id", {}},
      {"id, 10M lines, standard input -> output", "id", "id", {}, true},
      {"phone, 10M lines, file -> file", "phone", "phone", {}},
      {"phone, 10M lines, standard input -> output", "phone", "phone", {}, true},
      {"id, 10M lines, one non-ASCII line a block, file -> file", "id", "id-nonascii", {}},
      {"id, 1M x 5 UTF-8 CSV, file -> file",
       "id",
       "csv",
       {"--column", "身份证号码"},
       false,
       kCsvWallTarget,
       0},
      {"phone, 1M x 5 UTF-8 CSV, file -> file",
       "phone",
       "csv",
       {"--column", "手机号码"},
       false,
       kCsvWallTarget,
       0},
      {"id, 1M x 5 .xlsx, file -> file", "id", "xlsx", {}, false, 0, 0, kXlsxTodaySeconds},
  };
  return cases;
}

struct FloorTotals {
  std::vector<double> wall, cpu, floorWall, floorCpu;
};
std::map<std::string, fs::path> floorInputs;
std::vector<FloorTotals> floorTotals(FloorCases().size());

// The identity list with one line in each 20,000 (a block holds about 25,000)
// made a name in Chinese characters.
void MakeNonAsciiFile(const fs::path& from, const fs::path& file) {
  std::FILE* in = std::fopen(from.c_str(), "rb");
  std::FILE* out = std::fopen(file.c_str(), "wb");
  char line[256];
  for (std::size_t i = 0; std::fgets(line, sizeof line, in); ++i)
    std::fputs(i % 20'000 == 7 ? "张三\r\n" : line, out);
  std::fclose(in);
  std::fclose(out);
}

// One row of five columns: a name, the identity number of the import mix (in
// UTF-8), an
// address (non-ASCII, now and then quoted with a line break or a quote in it),
// the mobile number, a note.
std::vector<std::string> TableRow(bench::EntryMaker& maker, std::size_t i) {
  static const char* const names[] = {"张三", "李四", "王五", "赵六", "钱七", "Zoë"};
  static const char* const places[] = {"北京市朝阳区", "上海市\n浦东新区", "广州市 \"天河\"",
                                       "成都市", "深圳市南山区"};
  return {names[i % std::size(names)], CodePageToUtf8(maker.Next()), places[i % std::size(places)],
          "138" + bench::Digits(static_cast<unsigned>(i * 7919 % 100'000'000), 8),
          i % 3 == 0 ? "已核对" : ""};
}

std::string CsvCell(const std::string& cell) {
  if (cell.find_first_of(",\"\r\n") == std::string::npos) return cell;
  std::string quoted = "\"";
  for (const char c : cell) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

void MakeTableFiles(const fs::path& csv, const fs::path& xlsx) {
  static const char* const header[] = {"姓名", "身份证号码", "地址", "手机号码", "备注"};
  std::FILE* out = std::fopen(csv.c_str(), "wb");
  // Row by row, so the bench's own memory stays small: a forked child counts
  // its parent's resident pages in its peak until it runs the program.
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  lxw_workbook* book = workbook_new_opt(xlsx.c_str(), &options);
  lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
  std::string piece = "姓名,身份证号码,地址,手机号码,备注\r\n";
  for (lxw_col_t c = 0; c < 5; ++c) worksheet_write_string(sheet, 0, c, header[c], nullptr);
  bench::EntryMaker maker;
  for (std::size_t i = 0; i < kTableRows; ++i) {
    const std::vector<std::string> row = TableRow(maker, i);
    for (std::size_t c = 0; c < row.size(); ++c) {
      if (c > 0) piece += ',';
      piece += CsvCell(row[c]);
      if (!row[c].empty())
        worksheet_write_string(sheet, static_cast<lxw_row_t>(i + 1), static_cast<lxw_col_t>(c),
                               row[c].c_str(), nullptr);
    }
    piece += "\r\n";
    if (piece.size() > (1 << 20) || i + 1 == kTableRows) {
      std::fwrite(piece.data(), 1, piece.size(), out);
      piece.clear();
    }
  }
  std::fclose(out);
  if (workbook_close(book) != LXW_NO_ERROR) std::fprintf(stderr, "workbook not written\n");
}

void MakeFloorInputs(const fs::path& idList, const fs::path& phoneList) {
  floorInputs = {{"id", idList},
                 {"phone", phoneList},
                 {"id-nonascii", TempPath("id-nonascii.txt")},
                 {"csv", TempPath("table.csv")},
                 {"xlsx", TempPath("table.xlsx")}};
  MakeNonAsciiFile(idList, floorInputs["id-nonascii"]);
  MakeTableFiles(floorInputs["csv"], floorInputs["xlsx"]);
}

void RemoveFloorInputs() {
  for (const auto& [name, file] : floorInputs) fs::remove(file);
}

// brisalo, then the floor writing as many bytes, each after a sync so that
// neither pays for the other's write-back.
void BM_AgainstFloor(benchmark::State& state, std::size_t index) {
  const FloorCase& c = FloorCases()[index];
  const fs::path input = floorInputs[c.input];
  const fs::path output = TempPath("floor-case.csv"), devnull = "/dev/null";
  for (auto _ : state) {
    std::vector<std::string> args{c.command};
    if (!c.fromStdin) args.push_back(input.string());
    args.insert(args.end(), c.args.begin(), c.args.end());
    if (!c.fromStdin) args.insert(args.end(), {"-o", output.string()});
    ::sync();
    const Pinned program =
        RunPinned(BRISALO_CLI, args, c.fromStdin ? input : devnull, c.fromStdin ? output : devnull);
    std::error_code error;
    const std::uint64_t size = fs::file_size(output, error);
    if (program.status != 0 || error) {
      state.SkipWithError("brisalo failed");
      break;
    }
    const std::string bytes = std::to_string(size);
    fs::remove(output);
    ::sync();
    const Pinned floor = RunPinned(
        BRISALO_FLOOR, {c.fromStdin ? "-" : input.string(), bytes, c.fromStdin ? "-" : output},
        c.fromStdin ? input : devnull, c.fromStdin ? output : devnull);
    if (floor.status != 0) state.SkipWithError("floor failed");
    fs::remove(output);
    state.SetIterationTime(program.wall);
    FloorTotals& t = floorTotals[index];
    t.wall.push_back(program.wall);
    t.cpu.push_back(program.cpu);
    t.floorWall.push_back(floor.wall);
    t.floorCpu.push_back(floor.cpu);
    state.counters["floor_ms"] = floor.wall * 1e3;
    state.counters["cpu_ms"] = program.cpu * 1e3;
    state.counters["floor_cpu_ms"] = floor.cpu * 1e3;
  }
}

[[maybe_unused]] const bool floorCasesRegistered = [] {
  for (std::size_t i = 0; i < FloorCases().size(); ++i)
    benchmark::RegisterBenchmark(("BM_AgainstFloor/" + std::to_string(i)).c_str(), BM_AgainstFloor,
                                 i)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(5);  // the floor's own time varies on a shared machine
  return true;
}();

const char* Verdict(bool met) { return met ? "met" : "missed"; }

void PrintFloorSummary() {
  double load[3] = {};
  const int loads = ::getloadavg(load, 3);
  std::printf(
      "\nAgainst the floor, both on two CPUs (the child's mask), medians of each case's runs, load "
      "average %.2f %.2f %.2f:\n",
      loads > 0 ? load[0] : -1.0, loads > 1 ? load[1] : -1.0, loads > 2 ? load[2] : -1.0);
  for (std::size_t i = 0; i < FloorCases().size(); ++i) {
    const FloorCase& c = FloorCases()[i];
    const FloorTotals& t = floorTotals[i];
    if (t.wall.empty()) continue;
    const double wall = Median(t.wall), cpu = Median(t.cpu);
    const double wallRatio = wall / Median(t.floorWall), cpuRatio = cpu / Median(t.floorCpu);
    std::printf("  %s: %.0f ms (CPU %.0f ms), the floor %.0f ms (CPU %.0f ms)\n", c.name,
                wall * 1e3, cpu * 1e3, Median(t.floorWall) * 1e3, Median(t.floorCpu) * 1e3);
    if (c.todaySeconds > 0) {
      const double ratio = wall / c.todaySeconds;
      std::printf("    %.2f times the %.2f s it took before (<= %.1f: %s); %.2f times the floor\n",
                  ratio, c.todaySeconds, kXlsxTarget, Verdict(ratio <= kXlsxTarget), wallRatio);
      continue;
    }
    std::printf("    wall %.2f times the floor (<= %.1f: %s)", wallRatio, c.wallTarget,
                Verdict(wallRatio <= c.wallTarget));
    if (c.cpuTarget > 0)
      std::printf(", CPU %.2f times (<= %.1f: %s)\n", cpuRatio, c.cpuTarget,
                  Verdict(cpuRatio <= c.cpuTarget));
    else
      std::printf(", CPU %.2f times\n", cpuRatio);
  }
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
  MakeFloorInputs(inputs["id"], inputs["phone"]);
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
  RemoveFloorInputs();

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
  PrintFloorSummary();
  return 0;
}
