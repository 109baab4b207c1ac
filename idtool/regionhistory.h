// The names a division code has had since 1981, for the entry list's tips.
#pragma once

#include "idtool/regionlayout.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brisalo {

// One name of a division code in the lists published since 1981, in use from
// `start` up to, not including, `end` (0 while in use). Code page 936.
struct HistoryRecord {
  std::string_view code;
  int start = 0;
  int end = 0;
  // Province, prefecture at the time (none where it is 直辖) and name, joined.
  std::string fullName;
  // The codes that took over, ";" between them, each with "[year]" when that
  // code took over in a year of its own; empty for a code in use.
  std::string_view successors;
};

// Every record, by code and then start year.
const std::vector<HistoryRecord>& RegionHistoryTable();
// The records of the first six characters of the number, by start year; empty
// when no list since 1981 names the code.
std::span<const HistoryRecord> RegionHistory(std::string_view number);
// The record of the name in use in `year`, or else of the year nearest to it in
// which the code was in use (the earlier on a tie); null without records.
const HistoryRecord* HistoryNameFor(std::string_view number, int year);
// The year of `record` nearest to `year`: `year` itself when it was in use then.
int NearestYear(const HistoryRecord& record, int year);

// The region cell with the history option on, for a number that passed the
// shape test, given as its 18-character form and the byte count of its entry:
// the permit or card it is, or the full name from the history in its birth
// year where the 2005 table does not know all six characters. Null where the
// 2005 table's text stands. The text lives as long as the program.
const std::string* CompletedRegion(std::string_view number18, std::size_t entryBytes);
// The same as the id of the text, after the region table's answers; none where
// the 2005 table's text stands.
std::optional<RegionId> CompletedRegionId(std::string_view number18, std::size_t entryBytes);
// The text of any region id, for a number (its 18-character form) that passed
// the shape test: a foreigners' card's cell is made from the number itself.
std::string_view RegionCellText(RegionId id, std::string_view number18);
// Every region id is below this.
inline constexpr std::size_t kRegionIdLimit = std::size_t{1} << 15;

// The region cell's tool tip, one item a line: the permit or card the number
// is, each name of its code with its years and the codes that took over, and
// how the cell's text `cell` came about when it is not a full name.
std::string RegionHistoryTip(std::string_view number18, std::size_t entryBytes,
                             std::string_view cell);

}  // namespace brisalo
