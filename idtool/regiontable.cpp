#include "idtool/regiontable.h"

#include "data/embedded.h"
#include "text/textlist.h"

namespace brisalo {

const std::vector<std::string>& RegionTable() {
  static const std::vector<std::string> table = SplitTextLines(RegionTableBytes());
  return table;
}

std::string_view RegionOf(std::string_view number) {
  const RegionCodeIndex& codes = RegionCodes();
  return codes.Name(codes.IdOfText(number));
}

const RegionCodeIndex& RegionCodes() {
  static const RegionCodeIndex index(RegionIndexBytes());
  return index;
}

}  // namespace brisalo
