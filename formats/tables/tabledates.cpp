// Dates and times as a spreadsheet shows them: the number formats that make a
// cell's number a date, and the serial day numbers written as ISO text.

#include <cmath>
#include <cstdio>

#include "formats/tables/tableparts.h"

namespace brisalo::tables {
namespace {

// Days from 0001-01-01 (day 0) of a date in the proleptic Gregorian calendar,
// and back.
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  y -= m <= 2 ? 1 : 0;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;  // days from 1970-01-01
}

void CivilFromDays(long long z, long long& y, unsigned& m, unsigned& d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<long long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2 ? 1 : 0;
}

// At least `width` digits, zeros before: dates are millions of cells.
void AppendDigits(unsigned long long value, int width, std::string& out) {
  char digits[24];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  for (; n < width; --width) out += '0';
  while (n > 0) out += digits[--n];
}

// HH:MM:SS of `hours` and the seconds of the day `seconds`.
void AppendTime(long long hours, long long seconds, std::string& out) {
  AppendDigits(static_cast<unsigned long long>(hours), 2, out);
  out += ':';
  AppendDigits(static_cast<unsigned long long>(seconds / 60 % 60), 2, out);
  out += ':';
  AppendDigits(static_cast<unsigned long long>(seconds % 60), 2, out);
}

}  // namespace

NumberKind FormatKind(int id, std::string_view code) {
  if ((id >= 14 && id <= 17) || (id >= 27 && id <= 31) || (id >= 34 && id <= 36) ||
      (id >= 50 && id <= 58))
    return NumberKind::kDate;  // 27-36 and 50-58: the East Asian built-in dates
  if (id == 22) return NumberKind::kDateTime;
  if (id == 46) return NumberKind::kElapsed;  // [h]:mm:ss
  if ((id >= 18 && id <= 21) || id == 45 || id == 47 || id == 32 || id == 33)
    return NumberKind::kTime;
  if (id < 164 && code.empty()) return NumberKind::kNumber;
  // A custom code: letters of dates and times outside quoted text, escaped
  // characters and [brackets] (colours, conditions, locales; [h] elapsed
  // hours is a time). Only the first section, the one of positive numbers.
  bool date = false, time = false, month = false, elapsed = false;
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (c == ';') break;
    if (c == '"') {
      const std::size_t close = code.find('"', i + 1);
      if (close == std::string_view::npos) break;
      i = close;
    } else if (c == '\\' || c == '_' || c == '*') {
      ++i;
    } else if (c == '[') {
      const std::size_t close = code.find(']', i + 1);
      if (close == std::string_view::npos) break;
      const std::string_view inside = code.substr(i + 1, close - i - 1);
      if (!inside.empty() && inside.find_first_not_of("hHmMsS") == std::string_view::npos)
        time = elapsed = true;
      i = close;
    } else if (c == 'y' || c == 'Y' || c == 'd' || c == 'D') {
      date = true;
    } else if (c == 'm' || c == 'M') {
      month = true;
    } else if (c == 'h' || c == 'H' || c == 's' || c == 'S') {
      time = true;
    }
  }
  // "m" alone is a month; beside hours or seconds it may be minutes.
  if (month && !time) date = true;
  if (elapsed && !date) return NumberKind::kElapsed;
  if (date && time) return NumberKind::kDateTime;
  if (date) return NumberKind::kDate;
  if (time) return NumberKind::kTime;
  return NumberKind::kNumber;
}

bool AppendSerialDate(double serial, NumberKind kind, bool date1904, std::string& out) {
  // Excel's days run to 9999-12-31; its 1900 system counts a 29 February
  // 1900 that was not, so serials before it are a day off.
  if (!std::isfinite(serial) || serial < 0 || serial >= 2958466) return false;
  long long seconds = std::llround(serial * 86400.0);
  long long days = seconds / 86400;
  seconds %= 86400;
  if (kind == NumberKind::kTime || kind == NumberKind::kElapsed) {
    // A time shows the time of day; elapsed hours count on past it.
    const long long hours = seconds / 3600 + (kind == NumberKind::kElapsed ? days * 24 : 0);
    AppendTime(hours, seconds, out);
    return true;
  }
  long long y = 0;
  unsigned m = 0, d = 0;
  if (date1904) {
    CivilFromDays(DaysFromCivil(1904, 1, 1) + days, y, m, d);
  } else if (days == 60) {
    y = 1900, m = 2, d = 29;
  } else if (days == 0) {
    y = 1900, m = 1, d = 0;
  } else {
    CivilFromDays(DaysFromCivil(1899, 12, days < 60 ? 31 : 30) + days, y, m, d);
  }
  AppendDigits(static_cast<unsigned long long>(y), 4, out);
  out += '-';
  AppendDigits(m, 2, out);
  out += '-';
  AppendDigits(d, 2, out);
  if (kind == NumberKind::kDate) return true;
  out += ' ';
  AppendTime(seconds / 3600, seconds, out);
  return true;
}

}  // namespace brisalo::tables
