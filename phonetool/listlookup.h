// The list lookup: each cell of a list (a line of a text file, a table's
// number cell, a pasted line) cleaned as a pasted number is, looked up with
// the same passes as Run with automatic precision, and its answer split into
// cells. Code page 936 throughout.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace brisalo {

class PhoneAnswer;
class PhoneIndex;

// What the 说明 cell says.
enum class ListNote : std::uint8_t {
  kFound,          // empty
  kNotFound,       // "没有找到该号码的记录"
  kNotNumber,      // "不是电话号码"
  kSeveralPlaces,  // "多个归属地"
};
std::string_view ListNoteText(ListNote note);

// True when a cleaned cell is a number the list looks up: 3 to 12 ASCII digits.
bool IsListNumber(std::string_view cleaned);

// A found row's text: the place, or the place, a space and the carrier it
// was first given to. The table's "归属地未收录" for no place is kept as the place.
struct PlaceAndCarrier {
  std::string_view place;
  std::string_view carrier;
};
PlaceAndCarrier SplitPlaceText(std::string_view text);

// The answer cells of one number, number aside.
struct ListAnswer {
  std::string place;  // 归属地: places joined with "；"; "归属地未收录" when no row has one
  std::string carrier;  // 原运营商: carriers joined with "；"
  ListNote note = ListNote::kFound;
  std::string_view NoteText() const { return ListNoteText(note); }
};

// A whole row: the number as cleaned and its answer.
struct ListRowAnswer {
  std::string number;  // 号码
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

  // The ids of the two answers without a lookup.
  static constexpr std::uint32_t kNotFoundId = 0;
  static constexpr std::uint32_t kNotNumberId = 1;

  // The id of the answer for a number already cleaned (CleanPastedNumber).
  std::uint32_t Look(std::string_view cleaned);
  // The id of the answer for a cell as it came, cleaned first; a cell of
  // plain digits is looked up as it is.
  std::uint32_t LookCell(std::string_view cell);
  // A hint that LookCell(cell) follows soon; any bytes are safe.
  void Prefetch(std::string_view cell) const;

  // Ids count up from 0 in the order their answers first come, and an id's
  // answer never changes: what a caller makes of an answer (its cells
  // converted, say) can be kept by id and made once, for the ids from the
  // last AnswerCount() on.
  const ListAnswer& Answer(std::uint32_t id) const { return answers_[id]; }
  std::size_t AnswerCount() const { return answers_.size(); }

  // One cell from start to end: cleaned, looked up, split.
  ListRowAnswer AnswerCell(std::string_view cell);

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
      return std::hash<std::string_view>{}(text);
    }
  };

  std::uint32_t Intern(const PhoneAnswer& found);
  std::uint32_t Add(const PhoneAnswer& found);

  const PhoneIndex* index_;
  std::vector<ListAnswer> answers_;
  // The id of the answer of one non-empty place, by where its text starts
  // among the index's places; kNotFoundId until it is first met.
  std::vector<std::uint32_t> onePlace_;
  // Other answers by the starts and sizes of their places.
  std::unordered_map<std::string, std::uint32_t, Hash, std::equal_to<>> ids_;
  std::string key_;      // reused for each such answer
  std::string cleaned_;  // reused for each cell that needs cleaning
};

}  // namespace brisalo
