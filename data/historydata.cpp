/*
 * Embeds the region history and country names, each behind a function.
 */
#include "data/embedded.h"
#include "data/incbin.h"

BRISALO_EMBEDDED_BYTES(regionhistory, BRISALO_HISTORY_TABLE_FILE, RegionHistoryBytes)
BRISALO_EMBEDDED_BYTES(countrynames, BRISALO_COUNTRY_TABLE_FILE, CountryNameBytes)
