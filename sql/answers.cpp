/*
 * Turns one UTF-8 value into an ID or phone answer and can write either as JSON. Input is brought
 * to code page 936, judged or looked up by the core, and the resulting cells are converted back to
 * UTF-8. Converters, caches and scratch strings are thread-local, so threads share only the phone
 * index, which is const. Many results are views into that storage or into the caller's own bytes,
 * so they must be copied or used before the same thread asks again.
 */
#include "sql/answers.h"

#include "formats/json.h"

#include "idtool/spreadsheet.h"
#include "lists/tablecolumns.h"
#include "phonetool/listlookup.h"
#include "phonetool/phonecell.h"
#include "phonetool/phoneindex.h"
#include "phonetool/phonetable.h"
#include "text/cellcodec.h"
#include "text/codepage.h"
#include "text/textform.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

namespace brisalo::sql {
namespace {

// The function-local static is built by the first caller, with other threads waiting for it, and
// every thread's look-up then refers to the same index.
const PhoneIndex& PhoneRows() {
  static const std::unique_ptr<const PhoneIndex> index = BuiltInPhoneIndex();
  return *index;
}

// A thread's list look-up, with the UTF-8 cells of each answer id made once.
struct PhoneCells {
  ListLookup lookup{PhoneRows()};
  // Indexed by answer id, in step with made. The flag is kept apart because an empty string can be
  // a finished conversion.
  std::vector<std::array<std::string, 3>> utf8;  // place, carrier, note
  std::vector<bool> made;
  std::string numbers;

  static PhoneCells& OfThread() {
    thread_local PhoneCells cells;
    return cells;
  }
};

// A length of 1 means only the opening brace is there, so the first key gets no comma. The key is
// written unescaped and must need no escaping.
void PutJsonKey(std::string& out, std::string_view key) {
  if (out.size() > 1) out.push_back(',');
  out.push_back('"');
  out += key;
  out += "\":";
}

}  // namespace

// ASCII has the same bytes in both encodings, so the argument's own view comes back and lives only
// as long as the caller's bytes.
std::string_view ToEntry(std::string_view utf8) {
  return IsAscii(utf8) ? utf8 : CellCodec::OfThread().ToCodePage(utf8);
}

std::string_view IdEntry(std::string_view utf8) {
  thread_local std::string scratch;
  return Utf8CellEntry(utf8, scratch);
}

// The cache compares address and length, not content, so a non-ASCII text passed here must never
// be freed or changed: other text at the same address would get the old conversion. Returned views
// survive later insertions, because rehashing an unordered_map does not move its elements.
std::string_view LastingUtf8(std::string_view cp936) {
  if (IsAscii(cp936)) return cp936;
  struct Key {
    const char* data;
    std::size_t size;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const {
      return std::hash<const void*>{}(key.data) ^ key.size;
    }
  };
  thread_local std::unordered_map<Key, std::string, KeyHash> forms;
  const Key key{cp936.data(), cp936.size()};
  auto found = forms.find(key);
  if (found == forms.end()) found = forms.emplace(key, CodePageToUtf8(cp936)).first;
  return found->second;
}

std::optional<Date> BirthDateOf(const EntryCells& cells) {
  const Verdict& verdict = cells.Judged();
  // This test comes first because the digit arithmetic below needs eight digits in the cell.
  if (verdict.WrongShape() || verdict.DateRefused()) return std::nullopt;
  const std::string_view digits = cells.Cell(EntryList::kBirthDate);
  const auto number = [&](std::size_t at, std::size_t count) {
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) value = value * 10 + (digits[i] - '0');
    return value;
  };
  const Date date{number(0, 4), number(4, 2), number(6, 2)};
  const bool leap = date.year % 4 == 0 && (date.year % 100 != 0 || date.year % 400 == 0);
  // For 29 February, 1900 divides by 100 but not by 400 and gives none, while 2000 gives a date.
  if (date.month == 2 && date.day == 29 && !leap) return std::nullopt;
  return date;
}

// Fills ten characters with no terminator, hence the explicit length. Each part must fit its
// width: year 0 to 9999, month and day 0 to 99. For 1985, 1985 / 100 % 10 gives the 9.
std::string IsoDate(const Date& date) {
  char text[11];
  text[0] = static_cast<char>('0' + date.year / 1000);
  text[1] = static_cast<char>('0' + date.year / 100 % 10);
  text[2] = static_cast<char>('0' + date.year / 10 % 10);
  text[3] = static_cast<char>('0' + date.year % 10);
  text[4] = text[7] = '-';
  text[5] = static_cast<char>('0' + date.month / 10);
  text[6] = static_cast<char>('0' + date.month % 10);
  text[8] = static_cast<char>('0' + date.day / 10);
  text[9] = static_cast<char>('0' + date.day % 10);
  return std::string(text, 10);
}

IdAnswer AnswerId(std::string_view utf8, bool history) {
  const EntryCells cells(IdEntry(utf8), history);
  IdAnswer answer;
  answer.region = LastingUtf8(cells.Cell(EntryList::kRegion));
  answer.sex = LastingUtf8(cells.Cell(EntryList::kSex));
  const std::string_view number18 = cells.Cell(EntryList::kNumber18);
  // The number is copied into the answer because the cells end with this function; the cap keeps
  // the copy within 18 bytes.
  answer.size = std::min(number18.size(), sizeof answer.number);
  std::memcpy(answer.number, number18.data(), answer.size);
  answer.birth = BirthDateOf(cells);
  // Left without a value for a wrong shape, which IdJson writes as null rather than false.
  if (!cells.Judged().WrongShape()) answer.valid = cells.Judged().Valid();
  const std::string reason = cells.Reason();
  answer.reason.assign(IsAscii(reason) ? reason : CellCodec::OfThread().ToUtf8(reason));
  return answer;
}

std::string_view MaskedEntry(std::string_view utf8) {
  // Static to the thread so that the view returned for an ASCII result outlives the call.
  thread_local std::string masked;
  masked = MaskNumber(IdEntry(utf8));
  return IsAscii(masked) ? std::string_view(masked) : CellCodec::OfThread().ToUtf8(masked);
}

std::string IdJson(const IdAnswer& answer) {
  std::string out = "{";
  PutJsonKey(out, "region");
  PutJsonString(out, answer.region);
  PutJsonKey(out, "birth");
  if (answer.birth) {
    PutJsonString(out, IsoDate(*answer.birth));
  } else {
    out += "null";
  }
  PutJsonKey(out, "sex");
  PutJsonString(out, answer.sex);
  PutJsonKey(out, "id18");
  PutJsonString(out, answer.Number18());
  PutJsonKey(out, "valid");
  // The first test asks whether there is a verdict, the second what it is.
  out += !answer.valid ? "null" : *answer.valid ? "true" : "false";
  PutJsonKey(out, "reason");
  if (answer.reason.empty()) {
    out += "null";
  } else {
    PutJsonString(out, answer.reason);
  }
  out.push_back('}');
  return out;
}

PhoneAnswer AnswerPhone(std::string_view utf8) {
  PhoneCells& cells = PhoneCells::OfThread();
  const std::string_view cell = ToEntry(utf8);
  const std::uint32_t id = cells.lookup.LookCell(cell);
  const ListAnswer& found = cells.lookup.Answer(id);
  // Ids index both vectors directly: a first id of 5 grows them to 6 entries, with 0 to 4 still
  // unmade. Growing may move the strings, which ends the views handed out by earlier calls.
  if (cells.made.size() <= id) {
    cells.made.resize(id + 1);
    cells.utf8.resize(id + 1);
  }
  if (!cells.made[id]) {
    cells.utf8[id] = {CodePageToUtf8(found.place), CodePageToUtf8(found.carrier),
                      CodePageToUtf8(found.NoteText())};
    cells.made[id] = true;
  }
  // The 号码 cell: the numbers the cell holds, as the list shows them.
  cells.numbers = ListedNumbers(cell, false);
  PhoneAnswer answer;
  // An ASCII result is viewed in place, so the numbers are kept in the thread's cells and not in a
  // local string.
  answer.number = IsAscii(cells.numbers) ? std::string_view(cells.numbers)
                                         : CellCodec::OfThread().ToUtf8(cells.numbers);
  answer.place = cells.utf8[id][0];
  answer.carrier = cells.utf8[id][1];
  answer.note = cells.utf8[id][2];
  return answer;
}

std::string PhoneJson(const PhoneAnswer& answer) {
  std::string out = "{";
  PutJsonKey(out, "number");
  PutJsonString(out, answer.number);
  PutJsonKey(out, "place");
  PutJsonString(out, answer.place);
  PutJsonKey(out, "carrier");
  PutJsonString(out, answer.carrier);
  PutJsonKey(out, "note");
  PutJsonString(out, answer.note);
  out.push_back('}');
  return out;
}

}  // namespace brisalo::sql
