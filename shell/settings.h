// The addresses the tools hand to the desktop.
#pragma once

#include <string>

namespace brisalo {

// The addresses the tools hand to the desktop, kept in one place. Their values
// are fixed when the programs are built.
std::string SupportMailbox();
std::string WebSite();
std::string OstmereUrl();

}  // namespace brisalo
