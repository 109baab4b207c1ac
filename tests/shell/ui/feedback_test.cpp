// The feedback program's window: a message written there goes to the user's
// mail program, addressed to the support mailbox.
#include "shell/ui/feedbackwindow.h"

#include "shell/links.h"
#include "shell/settings.h"
#include "support/fakedesktop.h"
#include "support/guitest.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace brisalo {
namespace {

TEST(FeedbackWindowTest, SendOpensAMailWithTheToolAndTheMessage) {
  testing::EnsureApplication();
  testing::FakeDesktop desktop;
  FeedbackWindow window({QStringLiteral("Fenlowa"), QStringLiteral("2.00")});
  window.show();
  auto* message = window.findChild<QPlainTextEdit*>(QStringLiteral("Message"));
  auto* send = window.findChild<QPushButton*>(QStringLiteral("Send"));
  ASSERT_TRUE(message && send);
  EXPECT_TRUE(window.windowTitle().contains(QStringLiteral("Fenlowa 2.00")));
  message->setPlainText(QStringLiteral("查不到 0755 的号码\n谢谢"));

  // No mail program: a box gives the address, and the message stays to send again.
  desktop.opens = false;
  QTest::mouseClick(send, Qt::LeftButton);
  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_TRUE(desktop.messages[0].text.contains(QString::fromStdString(SupportMailbox())));
  EXPECT_TRUE(window.isVisible());
  EXPECT_FALSE(message->toPlainText().isEmpty());

  desktop.opens = true;
  QTest::mouseClick(send, Qt::LeftButton);
  ASSERT_EQ(desktop.urls.size(), 2u);
  EXPECT_EQ(desktop.urls[1].toString(QUrl::FullyEncoded).toStdString(),
            MailLink(SupportMailbox(), "Fenlowa 2.00反馈", "查不到 0755 的号码\n谢谢"));
  EXPECT_EQ(window.result(), QDialog::Accepted);
  EXPECT_FALSE(window.isVisible());
}

}  // namespace
}  // namespace brisalo
