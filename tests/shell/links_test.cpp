#include "shell/links.h"

#include <gtest/gtest.h>

namespace brisalo {
namespace {

TEST(MailLinkTest, SubjectGoesOutPercentEncodedAsUtf8) {
  struct Case {
    std::string subject, link;
  };
  const Case cases[] = {
      {AdvertisingSubject(),
       "mailto:a@b.example?subject=Brisalo%E5%B9%BF%E5%91%8A%E5%90%88%E4%BD%9C"},
      {ContactSubject("Kadrimo"), "mailto:a@b.example?subject=Kadrimo%E5%8F%8D%E9%A6%88"},
      {ContactSubject("Fenlowa"), "mailto:a@b.example?subject=Fenlowa%E5%8F%8D%E9%A6%88"},
      // Characters that would end or split the query are encoded too.
      {"a b&c=d#e%f?g", "mailto:a@b.example?subject=a%20b%26c%3Dd%23e%25f%3Fg"},
      {"", "mailto:a@b.example?subject="},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MailLink("a@b.example", c.subject), c.link) << c.subject;
  }
}

TEST(MailLinkTest, SubjectsAreTheFixedTexts) {
  EXPECT_EQ(AdvertisingSubject(), "Brisalo广告合作");
  EXPECT_EQ(ContactSubject("Kadrimo"), "Kadrimo反馈");
  EXPECT_EQ(ContactSubject("Fenlowa"), "Fenlowa反馈");
}

TEST(MailLinkTest, FeedbackNamesTheToolAndVersionAndCarriesTheMessage) {
  EXPECT_EQ(FeedbackSubject("Kadrimo", "2.06"), "Kadrimo 2.06反馈");
  // Any line end of the message goes out as CR LF; "&" and "=" cannot end the body early.
  EXPECT_EQ(MailLink("a@b.example", "Fenlowa 2.00反馈", "a&b=c\nd\r\ne\r"),
            "mailto:a@b.example?subject=Fenlowa%202.00%E5%8F%8D%E9%A6%88"
            "&body=a%26b%3Dc%0D%0Ad%0D%0Ae%0D%0A");
  EXPECT_EQ(MailLink("a@b.example", "x", ""), "mailto:a@b.example?subject=x");
}

TEST(MailLinkTest, UnreservedCharactersStay) {
  EXPECT_EQ(PercentEncode("AZaz09-._~"), "AZaz09-._~");
  EXPECT_EQ(PercentEncode("\x01\xFF/+"), "%01%FF%2F%2B");
}

}  // namespace
}  // namespace brisalo
