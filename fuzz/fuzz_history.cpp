// The region history look-ups against plain scans of the embedded tables.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "idtool/foreigncard.h"
#include "idtool/regionhistory.h"
#include "idtool/regiontable.h"
#include "idtool/texts.h"
#include "rules/idcore.h"
#include "text/filltext.h"

namespace {

using namespace brisalo;

// The record in use in `year`, else the one of the nearest year, the first on a
// tie, by a scan of every record.
const HistoryRecord* ScanName(std::string_view number, int year) {
  // With fewer than six characters there is no whole code to match, so the look-up under test must
  // find nothing either.
  if (number.size() < 6) return nullptr;
  const HistoryRecord* best = nullptr;
  int bestDistance = 0;
  for (const HistoryRecord& record : RegionHistoryTable()) {
    if (record.code != number.substr(0, 6)) continue;
    int distance = 0;
    if (year < record.start) distance = record.start - year;
    // `end` is the first year no longer in use, and 0 means still in use. The extra 1 counts from
    // the last year in use: with an end of 1983, 1982 gives 0, 1983 gives 1 and 1985 gives 3.
    if (record.end != 0 && year >= record.end) distance = year - record.end + 1;
    if (best == nullptr || distance < bestDistance) {
      best = &record;
      bestDistance = distance;
    }
  }
  return best;
}

bool In2005(std::string_view number) {
  // A row counts only with a comma after its six-character code and at least one character behind
  // it.
  for (const std::string& row : RegionTable())
    if (row.size() > 7 && row[6] == ',' && row.compare(0, 6, number.substr(0, 6)) == 0) return true;
  return false;
}

// Whether two digits are a province code of either table, by a scan of both.
bool ProvinceInTables(std::string_view digits2) {
  // A province's own code is its two digits and four zeros: "31" becomes "310000".
  const std::string code = std::string(digits2) + "0000";
  for (const std::string& row : RegionTable())
    if (row.size() > 7 && row[6] == ',' && row.compare(0, 6, code) == 0) return true;
  for (const HistoryRecord& record : RegionHistoryTable())
    if (record.code == code) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // The size test comes first, so the four year digits at offset 6 are never read past the end.
  const bool dated = size >= 10 && detail::AllDigits(text.data() + 6, 4);
  const int year = dated ? static_cast<int>(detail::Number(text.data() + 6, 4)) : 1990;
  if (HistoryNameFor(text, year) != ScanName(text, year)) std::abort();

  // The last character is left unchecked, as it need not be a digit. From here on `year` comes
  // from the number itself.
  if (size != 18 || !detail::AllDigits(text.data(), 17)) return 0;
  for (const std::size_t entryBytes : {std::size_t{15}, std::size_t{18}}) {
    const std::string* completed = CompletedRegion(text, entryBytes);
    const std::uint32_t code = detail::Number(text.data(), 6);
    std::string expected;
    // The branches run in order of precedence, and this one applies to 18-byte entries only.
    if (entryBytes == 18 && text[0] == '9' && ProvinceInTables(text.substr(1, 2))) {
      expected = ForeignerCardText(text);
    } else if (code == 810000 || code == 820000 || code == 830000) {
      const std::string_view places[] = {idtool_text::kPermitHongKong, idtool_text::kPermitMacau,
                                         idtool_text::kPermitTaiwan};
      // The code picks the place: 820000 gives (820000 - 810000) / 10000 = 1, Macau.
      expected = FillText(idtool_text::kPermitCell, {places[(code - 810000) / 10000]});
    } else if (const HistoryRecord* record = ScanName(text, year); record && !In2005(text)) {
      expected = record->fullName;
    } else if (completed != nullptr) {
      // No rule gives a name here, so a completed one is an error.
      std::abort();
    }
    if (!expected.empty() && (completed == nullptr || *completed != expected)) std::abort();
    // The tip's text is not compared; the call only has to return.
    RegionHistoryTip(text, entryBytes, completed ? std::string_view(*completed) : RegionOf(text));
  }
  return 0;
}
