// Lookup speed of the indexed SearchPhone against the plain scan, and the cost
// of building the index from the built-in table.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "phonetool/literalscan.h"
#include "phonetool/phonetable.h"
#include "phonetool/search.h"

namespace {

using brisalo::PhoneIndex;
using brisalo::PhoneTable;

// Numbers as users type them: the leading digits of a shipped key with random
// digits after them, 11 or 12 characters; about one in ten matches nothing.
std::vector<std::string> LookupMix() {
  std::mt19937_64 random(7);
  const auto pick = [&](std::size_t low, std::size_t high) {
    return std::uniform_int_distribution<std::size_t>(low, high)(random);
  };
  const std::vector<std::string>& rows = PhoneTable();
  std::vector<std::string> numbers;
  while (numbers.size() < 4096) {
    const std::size_t length = pick(0, 1) ? 12 : 11;
    std::string number;
    if (pick(0, 9) > 0) {
      const std::string& row = rows[pick(0, rows.size() - 1)];
      const std::size_t digits = std::min(row.find_first_not_of("0123456789"), length);
      number = row.substr(0, pick(std::min<std::size_t>(3, digits), digits));
    } else {
      number.push_back('9');  // no row starts with 9
    }
    while (number.size() < length) number += static_cast<char>('0' + pick(0, 9));
    numbers.push_back(number);
  }
  return numbers;
}

const std::vector<std::string>& Mix() {
  static const std::vector<std::string> mix = LookupMix();
  return mix;
}

void BM_SearchPhoneIndexed(benchmark::State& state) {
  const PhoneIndex index(PhoneTable());
  const std::vector<std::string>& mix = Mix();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(index.SearchPhone(mix[i], true));
    i = (i + 1) % mix.size();
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_SearchPhoneScan(benchmark::State& state) {
  const std::vector<std::string>& rows = PhoneTable();
  const std::vector<std::string>& mix = Mix();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(brisalo::SearchPhoneByScan(rows, mix[i], true));
    i = (i + 1) % mix.size();
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_BuildPhoneIndex(benchmark::State& state) {
  const std::vector<std::string>& rows = PhoneTable();
  for (auto _ : state) {
    PhoneIndex index(rows);
    benchmark::DoNotOptimize(index);
  }
  state.counters["rows"] = static_cast<double>(rows.size());
}

BENCHMARK(BM_SearchPhoneIndexed)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_SearchPhoneScan)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildPhoneIndex)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// Keeps the median time of each benchmark for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.aggregate_name == "median")
        medianNs[run.run_name.function_name] =
            run.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> medianNs;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const auto& m = reporter.medianNs;
  if (m.count("BM_SearchPhoneIndexed") && m.count("BM_SearchPhoneScan")) {
    const double indexed = m.at("BM_SearchPhoneIndexed");
    const double scan = m.at("BM_SearchPhoneScan");
    std::printf(
        "\nSearchPhone, median per lookup over %zu numbers: indexed %.3f us, scan %.1f us,"
        " indexed is %.0fx faster\n",
        Mix().size(), indexed / 1e3, scan / 1e3, scan / indexed);
  }
  if (m.count("BM_BuildPhoneIndex"))
    std::printf("Building the index from %zu rows, median: %.2f ms\n", PhoneTable().size(),
                m.at("BM_BuildPhoneIndex") / 1e6);
  return 0;
}
