#include "data/embedded.h"
#include "data/incbin.h"

BRISALO_INCBIN(phonetable, BRISALO_PHONE_TABLE_FILE)
BRISALO_INCBIN(phoneindex, BRISALO_PHONE_INDEX_FILE)

namespace brisalo {

std::string_view PhoneTableBytes() { return BRISALO_INCBIN_VIEW(phonetable); }

std::string_view PhoneIndexBytes() { return BRISALO_INCBIN_VIEW(phoneindex); }

}  // namespace brisalo
