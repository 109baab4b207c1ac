#include "shell/settings.h"

// The values come from the build (cache variables of the same names).
#if !defined(BRISALO_SUPPORT_MAIL) || !defined(BRISALO_WEBSITE) || !defined(BRISALO_OSTMERE_URL)
#error "the build defines the addresses"
#endif

namespace brisalo {

std::string SupportMailbox() { return BRISALO_SUPPORT_MAIL; }
std::string WebSite() { return BRISALO_WEBSITE; }
std::string OstmereUrl() { return BRISALO_OSTMERE_URL; }

}  // namespace brisalo
