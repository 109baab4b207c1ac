#include "idtool/regionhistory.h"

#include "data/embedded.h"
#include "idtool/foreigncard.h"
#include "idtool/reasons.h"
#include "idtool/regiontable.h"
#include "idtool/texts.h"
#include "rules/idcore.h"
#include "text/filltext.h"
#include "text/textlist.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <stdexcept>

namespace brisalo {
namespace {

using namespace idtool_text;

constexpr std::size_t kCodes = 1'000'000;

// The region ids after the region table's answers: the three permits, the
// foreigners' card, then the history's records.
constexpr std::size_t kPermitId = 0;
constexpr std::size_t kForeignerCardId = 3;
constexpr std::size_t kFirstRecordId = 4;

// The six-digit code a number begins with, or none.
std::optional<std::uint32_t> CodeOf(std::string_view number) {
  if (number.size() < 6 || !detail::AllDigits(number.data(), 6)) return std::nullopt;
  return detail::Number(number.data(), 6);
}

// The embedded history, and per code where its records start: a code's
// records are looked up in constant time, in the run as in the tool tips.
class HistoryIndex {
 public:
  HistoryIndex() {
    // The generator wrote every line: CODE,START,END,FULL NAME,SUCCESSORS. The
    // records point into the embedded bytes, which live as long as the program.
    ForEachTextLine(RegionHistoryBytes(), [this](std::string_view row) {
      std::size_t at[4];
      for (std::size_t i = 0, from = 0; i < 4; from = at[i++] + 1) at[i] = row.find(',', from);
      HistoryRecord record;
      record.code = row.substr(0, 6);
      record.start = static_cast<int>(detail::Number(row.data() + 7, 4));
      if (at[2] > at[1] + 1)
        record.end = static_cast<int>(detail::Number(row.data() + at[1] + 1, 4));
      record.fullName = std::string(row.substr(at[2] + 1, at[3] - at[2] - 1));
      record.successors = row.substr(at[3] + 1);
      records_.push_back(std::move(record));
    });
    group_.assign(kCodes, 0);
    for (std::uint32_t i = 0; i < records_.size(); ++i) {
      const std::uint32_t code = *CodeOf(records_[i].code);
      if (group_[code] == 0) {
        groups_.push_back({i, 0});
        group_[code] = static_cast<std::uint16_t>(groups_.size());
      }
      ++groups_.back().count;
    }
    if (RegionCodes().Count() + kFirstRecordId + records_.size() > kRegionIdLimit)
      throw std::length_error("Too many region names");
    in2005_.assign(kCodes, false);
    for (const std::string& row : RegionTable()) {
      if (const auto code = CodeOf(row); code && row.size() > 6) in2005_[*code] = true;
    }
  }

  std::span<const HistoryRecord> Of(std::uint32_t code) const {
    const std::uint16_t group = group_[code];
    if (group == 0) return {};
    return std::span(records_).subspan(groups_[group - 1].first, groups_[group - 1].count);
  }
  bool In2005(std::uint32_t code) const { return in2005_[code]; }
  const std::vector<HistoryRecord>& Records() const { return records_; }

 private:
  struct Group {
    std::uint32_t first, count;
  };

  std::vector<HistoryRecord> records_;
  std::vector<std::uint16_t> group_;  // 1 + the code's group; 0 for a code without records
  std::vector<Group> groups_;
  std::vector<bool> in2005_;  // six-digit codes with a row of their own in the 2005 table
};

const HistoryIndex& Index() {
  static const HistoryIndex index;
  return index;
}

RegionId IdAfterAnswers(std::size_t id) {
  return static_cast<RegionId>(RegionCodes().Count() + id);
}

struct Permit {
  std::uint32_t code;
  std::string_view place;
};
constexpr Permit kPermits[] = {
    {810000, kPermitHongKong}, {820000, kPermitMacau}, {830000, kPermitTaiwan}};

const Permit* PermitOf(std::uint32_t code) {
  for (const Permit& permit : kPermits)
    if (permit.code == code) return &permit;
  return nullptr;
}

const std::string& PermitCell(const Permit& permit) {
  static const std::string cells[] = {FillText(kPermitCell, {kPermits[0].place}),
                                      FillText(kPermitCell, {kPermits[1].place}),
                                      FillText(kPermitCell, {kPermits[2].place})};
  return cells[&permit - kPermits];
}

int BirthYear(std::string_view number18) {
  return static_cast<int>(detail::Number(number18.data() + 6, 4));
}

std::string YearsText(const HistoryRecord& record) {
  const std::string start = std::to_string(record.start);
  if (record.end == 0) return FillText(kHistoryFrom, {start});
  return FillText(kHistoryYears, {start, std::to_string(record.end)});
}

// Calls `each` with every code of a record's successor list and the item as
// written ("412701[1984]"); the code itself, renamed, is left out.
template <class Each>
void ForEachSuccessor(const HistoryRecord& record, Each&& each) {
  std::string_view rest = record.successors;
  while (!rest.empty()) {
    const std::size_t semicolon = rest.find(';');
    const std::string_view item = rest.substr(0, semicolon);
    rest = semicolon == std::string_view::npos ? std::string_view() : rest.substr(semicolon + 1);
    if (item.substr(0, 6) != record.code) each(item.substr(0, 6), item);
  }
}

std::string_view LatestName(std::string_view code) {
  const auto names = RegionHistory(code);
  return names.empty() ? std::string_view() : std::string_view(names.back().fullName);
}

// The codes in use today that a code's area went to, following successors of
// successors; `seen` keeps a code from being visited twice.
void TodaysCodes(std::string_view code, std::vector<std::string_view>& seen,
                 std::vector<std::string_view>& today) {
  if (std::find(seen.begin(), seen.end(), code) != seen.end()) return;
  seen.push_back(code);
  const auto names = RegionHistory(code);
  if (names.empty()) return;
  if (names.back().end == 0) {
    today.push_back(code);
    return;
  }
  ForEachSuccessor(names.back(), [&](std::string_view next, std::string_view) {
    TodaysCodes(next, seen, today);
  });
}

std::string CodeList(const std::vector<std::string>& items) {
  std::string list;
  for (const std::string& item : items) {
    if (!list.empty()) list += kSuccessorSeparator;
    list += item;
  }
  return list;
}

// " → 412701 河南省周口地区周口市（1984 年）；411623 河南省周口市商水县": each code
// that took over with its latest name; where one of them was abolished in turn,
// a second line names the codes in use today: "今属 411602 …；411623 …".
std::string SuccessorsText(const HistoryRecord& record) {
  std::vector<std::string> direct, today;
  std::vector<std::string_view> seen{record.code}, todayCodes;
  bool onlyToday = true;
  ForEachSuccessor(record, [&](std::string_view code, std::string_view item) {
    const std::string_view name = LatestName(code);
    direct.push_back(item.size() > 6 ? FillText(kSuccessorYear, {code, name, item.substr(7, 4)})
                                     : FillText(kSuccessor, {code, name}));
    const auto names = RegionHistory(code);
    onlyToday = onlyToday && !names.empty() && names.back().end == 0;
    TodaysCodes(code, seen, todayCodes);
  });
  if (direct.empty()) return {};
  std::string text = FillText(kSuccessors, {CodeList(direct)});
  if (onlyToday || todayCodes.empty()) return text;
  for (const std::string_view code : todayCodes)
    today.push_back(FillText(kSuccessor, {code, LatestName(code)}));
  return text + "\n" + FillText(kTodayIn, {CodeList(today)});
}

// The record in use in `year`, else the one of the nearest year (the earlier
// on a tie); the records are in order of their first year.
const HistoryRecord* NameFor(std::span<const HistoryRecord> records, int year) {
  const HistoryRecord* best = nullptr;
  int bestDistance = 0;
  for (const HistoryRecord& record : records) {
    const int distance = std::abs(NearestYear(record, year) - year);
    if (best == nullptr || distance < bestDistance) {
      best = &record;
      bestDistance = distance;
    }
  }
  return best;
}

// The text of an id after the region table's answers.
const std::string& CompletedCell(RegionId id, std::string_view number18) {
  const std::size_t after = id - RegionCodes().Count();
  if (after < kForeignerCardId) return PermitCell(kPermits[after - kPermitId]);
  if (after == kForeignerCardId) return ForeignerCardCell(number18);
  return Index().Records()[after - kFirstRecordId].fullName;
}

void AddLine(std::string& text, const std::string& line) {
  if (line.empty()) return;
  if (!text.empty()) text += '\n';
  text += line;
}

}  // namespace

const std::vector<HistoryRecord>& RegionHistoryTable() { return Index().Records(); }

std::span<const HistoryRecord> RegionHistory(std::string_view number) {
  const auto code = CodeOf(number);
  return code ? Index().Of(*code) : std::span<const HistoryRecord>();
}

int NearestYear(const HistoryRecord& record, int year) {
  if (year < record.start) return record.start;
  if (record.end != 0 && year >= record.end) return record.end - 1;
  return year;
}

const HistoryRecord* HistoryNameFor(std::string_view number, int year) {
  return NameFor(RegionHistory(number), year);
}

std::optional<RegionId> CompletedRegionId(std::string_view number18, std::size_t entryBytes) {
  if (IsForeignerCard(number18, entryBytes)) return IdAfterAnswers(kForeignerCardId);
  const std::uint32_t code = detail::Number(number18.data(), 6);
  if (code >= 810000 && code <= 830000) {
    if (const Permit* permit = PermitOf(code))
      return IdAfterAnswers(kPermitId + static_cast<std::size_t>(permit - kPermits));
  }
  const HistoryIndex& index = Index();
  if (index.In2005(code)) return std::nullopt;
  const HistoryRecord* record = NameFor(index.Of(code), BirthYear(number18));
  if (record == nullptr) return std::nullopt;
  return IdAfterAnswers(kFirstRecordId + static_cast<std::size_t>(record - index.Records().data()));
}

const std::string* CompletedRegion(std::string_view number18, std::size_t entryBytes) {
  const std::optional<RegionId> id = CompletedRegionId(number18, entryBytes);
  return id ? &CompletedCell(*id, number18) : nullptr;
}

std::string_view RegionCellText(RegionId id, std::string_view number18) {
  const RegionCodeIndex& codes = RegionCodes();
  return id < codes.Count() ? codes.Name(id) : std::string_view(CompletedCell(id, number18));
}

std::string RegionHistoryTip(std::string_view number18, std::size_t entryBytes,
                             std::string_view cell) {
  const auto code = CodeOf(number18);
  if (!code || number18.size() < 18) return {};
  std::string tip;
  const bool foreigner = IsForeignerCard(number18, entryBytes);
  const Permit* permit = PermitOf(*code);
  if (foreigner) AddLine(tip, ForeignerCardText(number18));
  if (permit) AddLine(tip, FillText(kPermitTip, {permit->place}));
  const auto records = RegionHistory(number18);
  for (const HistoryRecord& record : records)
    AddLine(tip, FillText(kHistoryName, {record.code, record.fullName, YearsText(record)}) +
                     SuccessorsText(record));
  if (records.empty() && !foreigner && !permit) {
    if (Index().In2005(*code)) {
      AddLine(tip, FillText(kOnly2005, {number18.substr(0, 6), RegionOf(number18)}));
    } else {
      AddLine(tip, std::string(kNeverPublished));
    }
  }
  const std::string_view from2005 = RegionOf(number18);
  if (cell == from2005) {
    AddLine(tip, RegionReason(number18));
  } else if (!foreigner && !permit && !records.empty()) {
    const int year =
        NearestYear(*HistoryNameFor(number18, BirthYear(number18)), BirthYear(number18));
    AddLine(tip, FillText(kCompletedFrom, {std::to_string(year)}));
  }
  return tip;
}

}  // namespace brisalo
