#include "phonetool/lookupsession.h"

#include "phonetool/searchlines.h"
#include "phonetool/texts.h"
#include "rules/digitshape.h"
#include "text/textlist.h"

#include <stdexcept>

namespace brisalo {
std::string PrecisionLabel(int n) {
  using namespace phonetool_text;
  if (n <= 6) return std::string(kPrecisionLow);
  if (n == 7) return std::string(kPrecisionMidLow);
  if (n == 8) return std::string(kPrecisionMid);
  if (n == 9) return std::string(kPrecisionMidHigh);
  return std::string(kPrecisionHigh);
}

bool IsLookupNumber(const std::string& number) {
  return HasDigitShape(number, 11) || HasDigitShape(number, 12);
}

std::string ResultsFileBytes(std::string_view paneText) {
  return WithCrLfLineEnds(paneText, LineBreaks::kLf);
}

LookupSession::LookupSession(std::unique_ptr<const PhoneIndex> rows)
    : rows_(std::move(rows)), precision_(PrecisionLabel(6)) {}

std::vector<std::string> LookupSession::Run(const std::string& number, bool autoPrecision) {
  if (!IsLookupNumber(number)) throw std::invalid_argument("Not a telephone number");
  if (!rows_) throw std::logic_error("The phone table is no longer loaded");
  // Cleared before the search, so a search that throws does not leave the previous lookup's flag.
  found_ = 0;
  const PhoneAnswer answer = rows_->SearchPhone(number, autoPrecision);
  if (answer.PassCount() > 0) precision_ = PrecisionLabel(answer.LastPass());
  found_ = answer.Found() ? 1 : 0;
  return PaneResult(number, answer).lines;
}

}  // namespace brisalo
