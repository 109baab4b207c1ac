#include "phonetool/phonetable.h"

#include "data/embedded.h"
#include "phonetool/phoneindex.h"
#include "text/textlist.h"

namespace brisalo {

const std::vector<std::string>& PhoneTable() {
  static const std::vector<std::string> rows = SplitTextLines(PhoneTableBytes());
  return rows;
}

std::unique_ptr<const PhoneIndex> BuiltInPhoneIndex() {
  return std::make_unique<const PhoneIndex>(PhoneTableBytes(), PhoneIndexBytes());
}

}  // namespace brisalo
