// The phone look-up as a plain scan, the reference the index must agree with.
#pragma once

#include <string>
#include <vector>

#include "phonetool/searchlines.h"

namespace brisalo {

// The lookup as a plain scan of every row in every pass, with no index: the
// reference the indexed lookup must agree with.
SearchResult SearchPhoneByScan(const std::vector<std::string>& rows, const std::string& number,
                               bool autoPrecision);

}  // namespace brisalo
