#include "phonetool/lookupsession.h"

#include "phonetool/searchlines.h"
#include "platform/textlist.h"
#include "rules/idrules.h"

#include <stdexcept>

namespace brisalo {
namespace {

// "当前搜索精度：" followed by "低", "中低", "中", "中高" or "高", code page 936.
constexpr std::string_view kPrecisionPrefix =
    "\xb5\xb1\xc7\xb0\xcb\xd1\xcb\xf7\xbe\xab\xb6\xc8\xa3\xba";
constexpr std::string_view kLow = "\xb5\xcd";
constexpr std::string_view kMidLow = "\xd6\xd0\xb5\xcd";
constexpr std::string_view kMid = "\xd6\xd0";
constexpr std::string_view kMidHigh = "\xd6\xd0\xb8\xdf";
constexpr std::string_view kHigh = "\xb8\xdf";

}  // namespace

std::string PrecisionLabel(int n) {
  std::string_view level = kHigh;
  if (n <= 6)
    level = kLow;
  else if (n == 7)
    level = kMidLow;
  else if (n == 8)
    level = kMid;
  else if (n == 9)
    level = kMidHigh;
  std::string label(kPrecisionPrefix);
  label += level;
  return label;
}

bool IsLookupNumber(const std::string& number) {
  return IsDigitShape(number, 11) || IsDigitShape(number, 12);
}

std::string ResultsFileBytes(std::string_view paneText) {
  return WithCrLfLineEnds(paneText, LineBreaks::kLf);
}

LookupSession::LookupSession(std::unique_ptr<const PhoneIndex> rows)
    : rows_(std::move(rows)), precision_(PrecisionLabel(6)) {}

std::vector<std::string> LookupSession::Run(const std::string& number, bool autoPrecision) {
  if (!IsLookupNumber(number)) throw std::invalid_argument("Not a telephone number");
  if (!rows_) throw std::logic_error("The phone table is no longer loaded");
  found_ = 0;
  SearchResult result = rows_->SearchPhone(number, autoPrecision);
  if (!result.passes.empty()) precision_ = PrecisionLabel(result.passes.back());
  // A lookup that matched nothing ends with the not-found line instead of a place.
  if (result.lines.size() > 2 && result.lines.back() != phone_detail::NotFoundLine(number))
    found_ = 1;
  return std::move(result.lines);
}

}  // namespace brisalo
