#include "data/embedded.h"
#include "data/incbin.h"

BRISALO_INCBIN(regionhistory, BRISALO_HISTORY_TABLE_FILE)
BRISALO_INCBIN(countrynames, BRISALO_COUNTRY_TABLE_FILE)

namespace brisalo {

std::string_view RegionHistoryBytes() { return BRISALO_INCBIN_VIEW(regionhistory); }
std::string_view CountryNameBytes() { return BRISALO_INCBIN_VIEW(countrynames); }

}  // namespace brisalo
