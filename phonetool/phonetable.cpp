#include "phonetool/phonetable.h"

#include "data/embedded.h"
#include "platform/textlist.h"

namespace brisalo {

const std::vector<std::string>& PhoneTable() {
  static const std::vector<std::string> rows = SplitTextLines(PhoneTableBytes());
  return rows;
}

}  // namespace brisalo
