#include "data/embedded.h"
#include "data/incbin.h"

BRISALO_INCBIN(regiontable, BRISALO_REGION_TABLE_FILE)

namespace brisalo {

std::string_view RegionTableBytes() { return BRISALO_INCBIN_VIEW(regiontable); }

}  // namespace brisalo
