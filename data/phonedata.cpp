/*
 * Builds the phone table, its index and the area-code list into the program.
 */
#include "data/embedded.h"
#include "data/incbin.h"

BRISALO_EMBEDDED_BYTES(phonetable, BRISALO_PHONE_TABLE_FILE, PhoneTableBytes)
BRISALO_EMBEDDED_BYTES(phoneindex, BRISALO_PHONE_INDEX_FILE, PhoneIndexBytes)
BRISALO_EMBEDDED_BYTES(areacodes, BRISALO_AREA_CODE_FILE, AreaCodeBytes)
