// What both SQL extensions answer, in UTF-8: Kadrimo's cells of one entry and
// Fenlowa's list look-up of one cell, from the core's own functions, with the
// composite answers as JSON. Each thread keeps its converters, its look-up and
// the UTF-8 forms of the texts that live as long as the program, so a call
// allocates only what it gives back.
#pragma once

#include "idtool/entrycells.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brisalo::sql {

// A UTF-8 argument as the core reads it, in code page 936; ASCII as it
// stands. Valid until the next call on this thread.
std::string_view ToEntry(std::string_view utf8);
// A value of a column as Kadrimo reads a table's cell (Utf8CellEntry): the
// entry without the blanks around it, full-width digits made ASCII. Valid
// until the next call on this thread.
std::string_view IdEntry(std::string_view utf8);

// A text the core keeps for the life of the program (a region name, a sex) in
// UTF-8, converted once per thread.
std::string_view LastingUtf8(std::string_view cp936);

// A birth date of the calendar.
struct Date {
  int year = 0, month = 0, day = 0;
};
// The birth date of a judged entry, none for an entry that is no number, for
// a date the rules refused, and for a day the calendar lacks (the rules take
// every fourth year as a leap year, 1900 and 2100 too).
std::optional<Date> BirthDateOf(const EntryCells& cells);

// One entry's cells in UTF-8: valid until the next call on this thread.
struct IdAnswer {
  std::string_view region, sex;
  // The 18-character cell: "N/A" for an entry that is no number.
  std::string_view Number18() const { return {number, size}; }
  char number[18] = {};
  std::size_t size = 0;
  std::optional<Date> birth;
  std::optional<bool> valid;  // none where the validity cell is "N/A"
  std::string reason;         // empty where there is nothing to say
};
IdAnswer AnswerId(std::string_view utf8, bool history);
// The entry as the workbook export masks it, in UTF-8; valid until the next
// call on this thread.
std::string_view MaskedEntry(std::string_view utf8);
// {"region":…,"birth":"YYYY-MM-DD"|null,"sex":…,"id18":…,"valid":true|false|null,"reason":…|null}
std::string IdJson(const IdAnswer& answer);

// One cell's answer in UTF-8: the numbers it holds as Fenlowa's list shows
// them, the place, the carrier and the note, as `brisalo phone` gives them. Valid until the next
// call on this thread.
struct PhoneAnswer {
  std::string_view number, place, carrier, note;
};
PhoneAnswer AnswerPhone(std::string_view utf8);
// {"number":…,"place":…,"carrier":…,"note":…}
std::string PhoneJson(const PhoneAnswer& answer);

// The date as "YYYY-MM-DD".
std::string IsoDate(const Date& date);

}  // namespace brisalo::sql
