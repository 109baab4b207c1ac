// The help menu's mail subjects and mailto addresses.
#pragma once

#include <string>
#include <string_view>

namespace brisalo {

// Subjects of the help menu's mails (UTF-8).
std::string AdvertisingSubject();                       // "Brisalo广告合作"
std::string ContactSubject(std::string_view toolName);  // "Kadrimo反馈"
// The feedback program's mail: "Kadrimo 2.06反馈".
std::string FeedbackSubject(std::string_view toolName, std::string_view version);

// "mailto:<address>?subject=<subject>", with "&body=<body>" when there is a
// body. Both are UTF-8 and go out percent-encoded, the form mail programs on
// this desktop expect; the body's lines end in CR LF, as a mail's do.
std::string MailLink(std::string_view address, std::string_view subject,
                     std::string_view body = {});

// Every byte but the URI's unreserved characters as %XX (upper-case hex).
std::string PercentEncode(std::string_view bytes);

}  // namespace brisalo
