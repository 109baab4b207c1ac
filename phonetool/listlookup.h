// The list lookup: each cell of a list (a line of a text file, a table's
// number cell, a pasted line) read for the numbers it holds, each told what
// kind of number it is and, when it is an ordinary one of the right length,
// looked up with the same passes as Run with automatic precision; the answers
// split into cells and joined. Code page 936 throughout.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "phonetool/phonecell.h"

namespace brisalo {

class PhoneAnswer;
class PhoneIndex;

// True when a cleaned cell is a number the list looks up: 3 to 12 ASCII digits.
bool IsListNumber(std::string_view cleaned);

// A found row's text: the place, or the place, a space and the carrier it
// was first given to. The table's "归属地未收录" for no place is kept as the place.
struct PlaceAndCarrier {
  std::string_view place;
  std::string_view carrier;
};
PlaceAndCarrier SplitPlaceText(std::string_view text);

// The answer cells of one cell, number aside.
struct ListAnswer {
  std::string place;  // 归属地: places joined with "；"; "归属地未收录" when no row has one
  std::string carrier;  // 原运营商: carriers joined with "；"
  // 说明: "没有找到该号码的记录", "不是电话号码", "多个归属地", the kind of number,
  // "号码位数不对", "有 N 个号码", "分机 N", several joined with "；".
  std::string note;
  std::string_view NoteText() const { return note; }
};

// A whole row: the numbers as read and their answer.
struct ListRowAnswer {
  std::string number;  // 号码: the numbers joined with "；"
  ListAnswer answer;
};

// Looks numbers up and keeps each distinct answer once, so that a list of a
// million rows holds a small id per row. A number answered by one place (most
// are) finds its id by where that place's text is in the index, without
// hashing or allocating. Not thread-safe.
class ListLookup {
 public:
  // The index must outlive the lookup.
  explicit ListLookup(const PhoneIndex& index);

  ListLookup(const ListLookup&) = delete;
  ListLookup& operator=(const ListLookup&) = delete;
  ListLookup(ListLookup&&) = default;
  ListLookup& operator=(ListLookup&&) = default;

  // The ids of the answers without a lookup.
  static constexpr std::uint32_t kNotFoundId = 0;
  static constexpr std::uint32_t kNotNumberId = 1;
  static constexpr std::uint32_t kEmptyId = 2;

  // The table's answer for digits as dialled at home, their kind and length
  // unchecked: 3 to 12 ASCII digits, else kNotNumberId.
  std::uint32_t Look(std::string_view cleaned);
  // The id of the answer for a cell as it came: its numbers read, told what
  // they are, looked up and joined. A cell of plain digits is read without a
  // copy.
  std::uint32_t LookCell(std::string_view cell);

  // Ids count up from 0 in the order their answers first come, and an id's
  // answer never changes: what a caller makes of an answer (its cells
  // converted, say) can be kept by id and made once, for the ids from the
  // last AnswerCount() on.
  const ListAnswer& Answer(std::uint32_t id) const { return answers_[id]; }
  std::size_t AnswerCount() const { return answers_.size(); }

  // One cell from start to end: read, looked up, split; its numbers masked
  // when asked.
  ListRowAnswer AnswerCell(std::string_view cell, bool masked = false);

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
      return std::hash<std::string_view>{}(text);
    }
  };

  // Look for what is known to be 3 to 12 ASCII digits.
  std::uint32_t LookDigits(std::string_view digits);
  // Kept out of LookDigits, so that its common path needs no PhoneAnswer.
  [[gnu::noinline]] std::uint32_t Search(std::string_view digits);
  std::uint32_t Intern(const PhoneAnswer& found);
  std::uint32_t Add(const PhoneAnswer& found);
  // The answer of one number of a cell, its extension aside.
  std::uint32_t LookNumber(NumberKind kind, std::string_view number);
  std::uint32_t KindId(NumberKind kind, std::string_view number);
  // The answer of a cell of several numbers, or of one with an extension.
  std::uint32_t JoinedCell();

  const PhoneIndex* index_;
  std::vector<ListAnswer> answers_;
  // The id of the answer of one non-empty place, by where its text starts
  // among the index's places; kNotFoundId until it is first met.
  std::vector<std::uint32_t> onePlace_;
  // Other answers by the starts and sizes of their places.
  std::unordered_map<std::string, std::uint32_t, Hash, std::equal_to<>> ids_;
  std::string key_;  // reused for each such answer
  // The answers of the kinds not looked up, by kind; the carriers' own four
  // numbers after them.
  std::uint32_t kindIds_[kNumberKinds + 4] = {};
  PhoneCellReader reader_;
  std::vector<std::uint32_t> parts_;  // reused: the answers of a cell's numbers
};

// The answer of one cell through the built-in table, with a lookup of the
// calling thread's own: for callers that take one cell at a time.
ListRowAnswer AnswerPhoneCell(std::string_view cell, bool masked = false);

}  // namespace brisalo
