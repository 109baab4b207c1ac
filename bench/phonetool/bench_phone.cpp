// Fenlowa's lookup: start-up of the built-in index in a fresh process, the
// memory the table and index add, and the indexed SearchPhone on 100,000
// distinct numbers, half fixed-line and half mobile, against the plain scan
// and against the floor of one probe of a flat hash table per number; the
// list lookup of a million numbers, its time and memory a number; and the
// list's answer id of a mobile number as the command line meets it, and of
// cells in a row's order as the command line's phone benchmark writes them.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "data/embedded.h"
#include "phonetool/listlookup.h"
#include "phonetool/phoneindex.h"
#include "phonetool/phonelist.h"
#include "phonetool/phonescan.h"
#include "phonetool/phonetable.h"

extern char** environ;

namespace {

using brisalo::PhoneIndex;

constexpr std::size_t kMixSize = 100'000;
constexpr double kLookupTarget = 2.0;  // times the probe floor
constexpr std::size_t kListSize = 1'000'000;
constexpr std::size_t kLargeListSize = 10'000'000;  // memory only
constexpr double kListTargetUs = 0.5;               // a number, cleaned, looked up and split
constexpr double kListTargetBytes = 40;             // a row, above the file's bytes
constexpr double kMobileIdTargetNs = 50;  // CPU time from a mobile number's cell to its answer id
// Nothing worse than the version before the answer type: its figures on the
// development machine, with room for noise where a figure has it: the start-up
// time on a shared machine, and the pages a first lookup maps, which depend on
// how the page cache holds the program file (0.6 MB for a copied file, 0.9 MB
// for one just linked, the same bytes).
constexpr double kStartupCeilingMs = 0.025;
constexpr double kFirstLookupCeilingMb = 1.0;
constexpr double kMixCeilingMb = 27.6;
constexpr double kListBytesCeiling = 16.1;

// Numbers as users type them: the leading digits of a shipped key with random
// digits after them, 11 or 12 characters, half from mobile rows and half from
// fixed-line ones; about one in ten matches nothing. Distinct and many, so that
// the lookups do not all find the index in the cache.
std::vector<std::string> LookupMix(const PhoneIndex& index) {
  std::mt19937_64 random(7);
  const auto pick = [&](std::size_t low, std::size_t high) {
    return std::uniform_int_distribution<std::size_t>(low, high)(random);
  };
  std::vector<std::size_t> mobile, fixedLine;
  for (std::size_t j = 0; j < index.Count(); ++j)
    (index.Row(j).starts_with('1') ? mobile : fixedLine).push_back(j);
  std::vector<std::string> numbers;
  std::unordered_set<std::string> seen;
  while (numbers.size() < kMixSize) {
    const std::size_t length = pick(0, 1) ? 12 : 11;
    std::string number;
    if (pick(0, 9) > 0) {
      const std::vector<std::size_t>& from = numbers.size() % 2 ? mobile : fixedLine;
      const std::string_view row = index.Row(from[pick(0, from.size() - 1)]);
      const std::size_t digits = std::min(row.find_first_not_of("0123456789"), length);
      number.assign(row.data(), pick(std::min<std::size_t>(3, digits), digits));
    } else {
      number.push_back('9');  // no row starts with 9
    }
    number.reserve(length);
    while (number.size() < length) number.push_back(static_cast<char>('0' + pick(0, 9)));
    if (seen.insert(number).second) numbers.push_back(number);
  }
  return numbers;
}

// How many of a list's cells are written as people fill a customer sheet.
enum class Messy { kNone, kQuarter, kAll };

// A cell as people write one, in code page 936, made from the mix's numbers:
// text around it, two numbers, an extension, or a Hong Kong number.
void AppendMessyCell(std::string& bytes, const std::vector<std::string>& mix, std::size_t i) {
  const std::string& number = mix[i % mix.size()];
  const std::string& other = mix[(i * 7 + 3) % mix.size()];
  const std::string extension = std::to_string(i % 9973);
  switch (i % 5) {
    case 0:
      bytes.append("\xD5\xC5\xCF\xC8\xC9\xFA ").append(number);  // 张先生
      break;
    case 1:
      bytes.append(number).append("\xCE\xA2\xD0\xC5\xCD\xAC\xBA\xC5");  // 微信同号
      break;
    case 2:
      bytes.append(number).append("\xA3\xBB").append(other);  // ；
      break;
    case 3:
      bytes.append(number, 0, 4).append("-").append(number, 4).append("\xD7\xAA");  // 转
      bytes.append(extension);
      break;
    default:
      bytes.append("+852 ").append(number, 3, 4).append(" ").append(number, 7, 4);
      break;
  }
}

// A list file's bytes: the mix's numbers over and over, the mobile ones (half
// of them) a fifth of the time as "+86 138 1234 5678" and the fixed-line ones
// a tenth of the time with a hyphen after the area code and a blank inside;
// with `messy`, a quarter of the cells or all as people write them.
std::string ListFile(const std::vector<std::string>& mix, std::size_t rows = kListSize,
                     Messy messy = Messy::kNone) {
  std::string bytes;
  bytes.reserve(rows * 16);
  for (std::size_t i = 0; i < rows; ++i) {
    const std::string& number = mix[i % mix.size()];
    if (messy == Messy::kAll || (messy == Messy::kQuarter && i % 4 == 1)) {
      AppendMessyCell(bytes, mix, i);
    } else if (number[0] == '1' && i % 5 == 0) {
      bytes.append("+86 ").append(number, 0, 3).append(" ").append(number, 3, 4);
      bytes.append(" ").append(number, 7);
    } else if (number[0] == '0' && i % 10 == 0) {
      bytes.append(number, 0, 3).append("-").append(number, 3, 4).append(" ").append(number, 7);
    } else {
      bytes.append(number);
    }
    bytes.append("\r\n");
  }
  return bytes;
}

// Distinct 11-digit mobile numbers: the leading digits of a shipped mobile
// row's key and random ones after them, as a column of a customer list holds them.
std::vector<std::string> MobileNumbers(const PhoneIndex& index) {
  std::mt19937_64 random(11);
  std::vector<std::string_view> heads;
  for (std::size_t j = 0; j < index.Count(); ++j)
    if (const std::string_view row = index.Row(j); row.starts_with('1'))
      heads.push_back(
          row.substr(0, std::min<std::size_t>(row.find_first_not_of("0123456789"), 11)));
  std::vector<std::string> numbers;
  std::unordered_set<std::string> seen;
  while (numbers.size() < kMixSize) {
    std::string number(heads[random() % heads.size()]);
    while (number.size() < 11) number.push_back(static_cast<char>('0' + random() % 10));
    if (seen.insert(number).second) numbers.push_back(std::move(number));
  }
  return numbers;
}

const PhoneIndex& BuiltIn() {
  static const std::unique_ptr<const PhoneIndex> index = brisalo::BuiltInPhoneIndex();
  return *index;
}

const std::vector<std::string>& Mix() {
  static const std::vector<std::string> mix = LookupMix(BuiltIn());
  return mix;
}

void BM_SearchPhoneIndexed(benchmark::State& state) {
  const PhoneIndex& index = BuiltIn();
  const std::vector<std::string>& mix = Mix();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(index.SearchPhone(mix[i], true));
    i = i + 1 == mix.size() ? 0 : i + 1;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_SearchPhoneScan(benchmark::State& state) {
  const std::vector<std::string>& rows = brisalo::PhoneTable();
  const std::vector<std::string>& mix = Mix();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(brisalo::SearchPhoneByScan(rows, mix[i], true));
    i = i + 1 == mix.size() ? 0 : i + 1;
  }
  state.SetItemsProcessed(state.iterations());
}

// The floor: one probe per number of a flat open-addressing table of the mix's
// numbers (their 16 bytes zero-padded, and a value), twice as many slots as
// numbers, so that, like the index, it does not stay in the cache.
class FlatTable {
 public:
  explicit FlatTable(const std::vector<std::string>& numbers)
      : slots_(std::bit_ceil(2 * numbers.size())) {
    for (std::size_t k = 0; k < numbers.size(); ++k) {
      const Key key = KeyOf(numbers[k]);
      std::size_t i = Hash(key) & (slots_.size() - 1);
      while (slots_[i].value != 0) i = (i + 1) & (slots_.size() - 1);
      slots_[i] = {key, static_cast<std::uint32_t>(k + 1)};
    }
  }
  std::uint32_t Find(const std::string& number) const {
    const Key key = KeyOf(number);
    for (std::size_t i = Hash(key) & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1))
      if (slots_[i].value == 0 || slots_[i].key == key) return slots_[i].value;
  }

 private:
  struct Key {
    std::uint64_t low = 0, high = 0;
    bool operator==(const Key&) const = default;
  };
  struct Slot {
    Key key;
    std::uint32_t value = 0;
  };
  static Key KeyOf(const std::string& number) {
    char bytes[16] = {};
    std::memcpy(bytes, number.data(), std::min<std::size_t>(number.size(), 16));
    Key key;
    std::memcpy(&key.low, bytes, 8);
    std::memcpy(&key.high, bytes + 8, 8);
    return key;
  }
  static std::size_t Hash(const Key& key) {
    std::uint64_t h = (key.low ^ (key.high * 0xC2B2AE3D27D4EB4Full)) * 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(h ^ (h >> 29));
  }
  std::vector<Slot> slots_;
};

void BM_ProbeFloor(benchmark::State& state) {
  const std::vector<std::string>& mix = Mix();
  const FlatTable table(mix);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(table.Find(mix[i]));
    i = i + 1 == mix.size() ? 0 : i + 1;
  }
  state.SetItemsProcessed(state.iterations());
}

// A mobile number's cell to the id of its answer, as the command line asks for
// each row (it keeps the cells it writes by id).
void BM_ListMobileId(benchmark::State& state) {
  const std::vector<std::string> numbers = MobileNumbers(BuiltIn());
  brisalo::ListLookup lookup(BuiltIn());
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(lookup.LookCell(numbers[i]));
    i = i + 1 == numbers.size() ? 0 : i + 1;
  }
  state.SetItemsProcessed(state.iterations());
}

// The list: every line of the file read, looked up and its answer split into
// cells, as an import into the window does; the argument is how messy.
void BM_ListLookup(benchmark::State& state) {
  const std::string file = ListFile(Mix(), kListSize, static_cast<Messy>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    std::string bytes = file;
    auto list = std::make_unique<brisalo::PhoneList>(BuiltIn());
    state.ResumeTiming();
    benchmark::DoNotOptimize(list->AppendText(std::move(bytes)));
    state.PauseTiming();
    list.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kListSize));
}

// Cells shaped like the command line benchmark's phone file: one of eight
// leading groups (six mobile, two area codes) and eight random digits, one in
// ten with "+86 " in front; or distinct mobile numbers over every block of the
// table, as a large customer list spreads them.
std::vector<std::string> RowCells(bool spread) {
  if (spread) return MobileNumbers(BuiltIn());
  std::mt19937 rng(2000);
  static const char* const kPrefixes[] = {"138", "139", "150", "186", "177", "199", "010", "0755"};
  std::vector<std::string> cells;
  for (std::size_t i = 0; i < kListSize; ++i) {
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08u", static_cast<unsigned>(rng() % 100'000'000));
    std::string cell = std::string(kPrefixes[rng() % 8]) + digits;
    if (rng() % 10 == 0) cell = "+86 " + cell;
    cells.push_back(std::move(cell));
  }
  return cells;
}

// Each cell to its answer id in order, as the command line's rows take them.
void BM_ListRows(benchmark::State& state) {
  const std::vector<std::string> cells = RowCells(state.range(0) == 1);
  brisalo::ListLookup lookup(BuiltIn());
  for (auto _ : state)
    for (const std::string& cell : cells) benchmark::DoNotOptimize(lookup.LookCell(cell));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(cells.size()));
}

BENCHMARK(BM_ListLookup)
    ->Arg(static_cast<int>(Messy::kNone))
    ->Arg(static_cast<int>(Messy::kQuarter))
    ->Arg(static_cast<int>(Messy::kAll))
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchPhoneIndexed)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_ListMobileId)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_ListRows)
    ->ArgName("spread")
    ->Arg(0)
    ->Arg(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProbeFloor)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_SearchPhoneScan)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

// Keeps the median time of each benchmark for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.aggregate_name == "median") {
        const double scale = 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
        // Named with the argument, if any: "BM_ListLookup/1".
        const std::string name =
            run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args);
        medianNs[name] = run.GetAdjustedRealTime() * scale;
        medianCpuNs[name] = run.GetAdjustedCPUTime() * scale;
      }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> medianNs;
  std::map<std::string, double> medianCpuNs;  // steadier than wall time on a shared machine
};

long ResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  return -1;
}

// In a fresh process: open the built-in index and answer one lookup, then the
// whole mix; prints the time of the first and the resident memory they added.
int StartupChild() {
  const long before = ResidentKb();
  const auto start = std::chrono::steady_clock::now();
  const std::unique_ptr<const PhoneIndex> index = brisalo::BuiltInPhoneIndex();
  benchmark::DoNotOptimize(index->SearchPhone("13812345678", true));
  const double us =
      std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
  const long afterFirst = ResidentKb();
  for (const std::string& number : LookupMix(*index))
    benchmark::DoNotOptimize(index->SearchPhone(number, true));
  std::printf("%.1f %ld %ld\n", us, afterFirst - before, ResidentKb() - before);
  return 0;
}

// In a fresh process: the resident memory a list of this many numbers adds to
// its file's bytes, in bytes a row.
int ListMemoryChild(std::size_t rows, Messy messy = Messy::kNone) {
  const PhoneIndex& index = BuiltIn();
  const std::vector<std::string> mix = LookupMix(index);
  // The index's pages are counted in the start-up figures, not here.
  for (const std::string& number : mix) benchmark::DoNotOptimize(index.SearchPhone(number, true));
  std::string bytes = ListFile(mix, rows, messy);
  const long before = ResidentKb();
  brisalo::PhoneList list(index);
  list.AppendText(std::move(bytes));
  std::printf("%.1f\n", static_cast<double>(ResidentKb() - before) * 1024 / rows);
  return 0;
}

struct Startup {
  double us;
  long firstKb;
  long mixKb;
};

// Runs this program again with the option and gives what it printed.
std::string RunChild(const char* self, const char* option) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  std::string arg = option;
  char* argv[] = {const_cast<char*>(self), arg.data(), nullptr};
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, self, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  std::string out;
  char buffer[256];
  for (ssize_t got; (got = read(pipeFds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, got);
  close(pipeFds[0]);
  if (spawned != 0) return {};
  int status = 0;
  waitpid(pid, &status, 0);
  return out;
}

// Runs this program again with --startup-child and reads its line.
Startup RunStartupChild(const char* self) {
  Startup s{-1, -1, -1};
  std::sscanf(RunChild(self, "--startup-child").c_str(), "%lf %ld %ld", &s.us, &s.firstKb,
              &s.mixKb);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--startup-child") == 0) return StartupChild();
  if (argc > 1 && std::strcmp(argv[1], "--list-memory-child") == 0)
    return ListMemoryChild(kListSize);
  if (argc > 1 && std::strcmp(argv[1], "--large-list-memory-child") == 0)
    return ListMemoryChild(kLargeListSize);
  if (argc > 1 && std::strcmp(argv[1], "--messy-list-memory-child") == 0)
    return ListMemoryChild(kListSize, Messy::kQuarter);
  const double listBytes = std::atof(RunChild("/proc/self/exe", "--list-memory-child").c_str());
  const double messyListBytes =
      std::atof(RunChild("/proc/self/exe", "--messy-list-memory-child").c_str());
  const double largeListBytes =
      std::atof(RunChild("/proc/self/exe", "--large-list-memory-child").c_str());

  std::vector<Startup> runs;
  for (int k = 0; k < 11; ++k) runs.push_back(RunStartupChild("/proc/self/exe"));
  const auto median = [&](auto field) {
    std::vector<double> values;
    for (const Startup& s : runs) values.push_back(static_cast<double>(s.*field));
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
  };

  benchmark::Initialize(&argc, argv);
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const std::size_t tableBytes = brisalo::PhoneTableBytes().size();
  const std::size_t indexBytes = brisalo::PhoneIndexBytes().size();
  std::printf("\nPhone table: %zu rows, %.1f MB of rows and %.1f MB of index built in (%.1f MB)\n",
              BuiltIn().Count(), tableBytes / 1e6, indexBytes / 1e6,
              (tableBytes + indexBytes) / 1e6);
  const double startupMs = median(&Startup::us) / 1e3;
  const double firstMb = median(&Startup::firstKb) / 1024;
  const double mixMb = median(&Startup::mixKb) / 1024;
  std::printf(
      "Fresh process, median of %zu: opening the index and the first lookup %.3f ms;"
      " resident memory added %.1f MB after it, %.1f MB after %zu lookups\n",
      runs.size(), startupMs, firstMb, mixMb, Mix().size());
  const auto& m = reporter.medianNs;
  if (m.count("BM_SearchPhoneIndexed") && m.count("BM_SearchPhoneScan")) {
    const double indexed = m.at("BM_SearchPhoneIndexed");
    const double scan = m.at("BM_SearchPhoneScan");
    std::printf(
        "SearchPhone, median per lookup over %zu numbers (half mobile): indexed %.3f us,"
        " scan %.1f us, indexed is %.0fx faster\n",
        Mix().size(), indexed / 1e3, scan / 1e3, scan / indexed);
  }
  if (m.count("BM_SearchPhoneIndexed") && m.count("BM_ProbeFloor")) {
    const auto& c = reporter.medianCpuNs;
    const double ratio = m.at("BM_SearchPhoneIndexed") / m.at("BM_ProbeFloor");
    const double cpuRatio = c.at("BM_SearchPhoneIndexed") / c.at("BM_ProbeFloor");
    std::printf(
        "Summary: lookup over %zu distinct numbers %.3f us, flat hash probe floor %.3f us; %.2f "
        "times the floor (target <= %.1f: %s); in CPU time %.3f against %.3f us, %.2f times "
        "(target <= %.1f: %s)\n",
        Mix().size(), m.at("BM_SearchPhoneIndexed") / 1e3, m.at("BM_ProbeFloor") / 1e3, ratio,
        kLookupTarget, ratio <= kLookupTarget ? "met" : "missed",
        c.at("BM_SearchPhoneIndexed") / 1e3, c.at("BM_ProbeFloor") / 1e3, cpuRatio, kLookupTarget,
        cpuRatio <= kLookupTarget ? "met" : "missed");
  }
  const auto listUs = [&](const char* name, bool cpu) {
    const auto& figures = cpu ? reporter.medianCpuNs : m;
    return figures.count(name) ? figures.at(name) / 1e3 / kListSize : -1.0;
  };
  if (m.count("BM_ListLookup/0")) {
    const double us = listUs("BM_ListLookup/0", false);
    // CPU time beside it: steadier than wall time when others share the machine.
    const double cpuUs = listUs("BM_ListLookup/0", true);
    const bool met = us <= kListTargetUs && listBytes <= kListTargetBytes;
    std::printf(
        "List of %zu numbers (half mobile, some with +86 and blanks) read, looked up and split:"
        " %.3f us a number (target <= %.1f; CPU time %.3f us), %.1f bytes a row above the file's"
        " bytes (target <= %.0f): %s\n",
        kListSize, us, kListTargetUs, cpuUs, listBytes, kListTargetBytes, met ? "met" : "missed");
  }
  if (m.count("BM_ListLookup/1") && m.count("BM_ListLookup/2")) {
    const double us = listUs("BM_ListLookup/1", false);
    const double cpuUs = listUs("BM_ListLookup/1", true);
    const bool met = us <= kListTargetUs && messyListBytes <= kListTargetBytes;
    std::printf(
        "List of %zu cells, a quarter as people write them (text around, two numbers, an"
        " extension, +852): %.3f us a cell (target <= %.1f; CPU time %.3f us), %.1f bytes a row"
        " above the file's bytes (target <= %.0f): %s; clean cells alone %.3f us, messy cells"
        " alone %.3f us a cell\n",
        kListSize, us, kListTargetUs, cpuUs, messyListBytes, kListTargetBytes,
        met ? "met" : "missed", listUs("BM_ListLookup/0", false), listUs("BM_ListLookup/2", false));
  }
  std::printf("List of %zu numbers: %.1f bytes a row above the file's bytes (target <= %.0f): %s\n",
              kLargeListSize, largeListBytes, kListTargetBytes,
              largeListBytes <= kListTargetBytes ? "met" : "missed");
  const bool nothingWorse = startupMs <= kStartupCeilingMs && firstMb <= kFirstLookupCeilingMb &&
                            mixMb <= kMixCeilingMb && listBytes <= kListBytesCeiling &&
                            largeListBytes <= kListBytesCeiling;
  std::printf(
      "Nothing worse than before (start-up <= %.3f ms, resident <= %.1f MB after the first lookup"
      " and <= %.1f MB after the mix, lists <= %.1f bytes a row at 1M and 10M): %s\n",
      kStartupCeilingMs, kFirstLookupCeilingMb, kMixCeilingMb, kListBytesCeiling,
      nothingWorse ? "met" : "missed");
  if (m.count("BM_ListMobileId")) {
    const double cpuNs = reporter.medianCpuNs.at("BM_ListMobileId");
    std::printf(
        "Answer id of a mobile number's cell over %zu distinct numbers: %.1f ns, CPU time %.1f ns"
        " (target <= %.0f ns of CPU: %s)\n",
        kMixSize, m.at("BM_ListMobileId"), cpuNs, kMobileIdTargetNs,
        cpuNs <= kMobileIdTargetNs ? "met" : "missed");
  }
  if (m.count("BM_ListRows/spread:0") && m.count("BM_ListRows/spread:1")) {
    const auto& c = reporter.medianCpuNs;
    std::printf(
        "Answer ids of cells in a row's order: shaped like the command line benchmark's phone file"
        " %.1f ns a cell (CPU time %.1f ns); %zu distinct mobile numbers over every block %.1f ns"
        " (CPU time %.1f ns)\n",
        m.at("BM_ListRows/spread:0") / kListSize, c.at("BM_ListRows/spread:0") / kListSize,
        kMixSize, m.at("BM_ListRows/spread:1") / kMixSize, c.at("BM_ListRows/spread:1") / kMixSize);
  }
  return 0;
}
