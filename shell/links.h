#pragma once

#include <string>
#include <string_view>

namespace brisalo {

// Subjects of the help menu's mails (UTF-8).
std::string AdvertisingSubject();                       // "Brisalo广告合作"
std::string ContactSubject(std::string_view toolName);  // "Kadrimo反馈"

// "mailto:<address>?subject=<subject>". The subject is UTF-8 and goes out
// percent-encoded, the form mail programs on this desktop expect.
std::string MailLink(std::string_view address, std::string_view subject);

// Every byte but the URI's unreserved characters as %XX (upper-case hex).
std::string PercentEncode(std::string_view bytes);

}  // namespace brisalo
