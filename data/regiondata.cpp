/*
 * Embeds the region table and its index as raw bytes.
 */
#include "data/embedded.h"
#include "data/incbin.h"

BRISALO_EMBEDDED_BYTES(regiontable, BRISALO_REGION_TABLE_FILE, RegionTableBytes)
BRISALO_EMBEDDED_BYTES(regionindex, BRISALO_REGION_INDEX_FILE, RegionIndexBytes)
