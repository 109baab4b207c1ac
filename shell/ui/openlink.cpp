/*
 * Hands web and mail links to the desktop, and where it refuses one, shows the user in a box what
 * is needed to go on by hand.
 */
#include "shell/ui/openlink.h"

#include "platform/qt/desktop.h"
#include "shell/links.h"

#include <QUrl>

namespace brisalo {

QString WebAddressUnopenedText(const QString& address) {
  return QStringLiteral("系统无法打开网页浏览器。请复制以下地址，在浏览器中访问：\n\n") + address;
}

QString MailUnopenedText(const QString& mailbox, const QString& subject) {
  return QStringLiteral("系统无法打开邮件程序。请复制以下地址，发送邮件至：\n\n") + mailbox +
         QStringLiteral("\n\n邮件主题：") + subject;
}

void OpenWebAddress(QWidget* owner, const std::string& address) {
  const QString text = QString::fromStdString(address);
  if (CurrentDesktop().OpenUrl(QUrl(text))) return;
  CurrentDesktop().ShowMessage(owner, OwnCaption(), WebAddressUnopenedText(text), BoxIcon::Warning,
                               BoxButtons::Ok);
}

bool OpenMailTo(QWidget* owner, const std::string& mailbox, const std::string& subject,
                const std::string& body) {
  const std::string link = MailLink(mailbox, subject, body);
  // StrictMode takes the link from MailLink as it stands; the default tolerant mode would try to
  // correct faulty percent signs in it.
  if (CurrentDesktop().OpenUrl(QUrl(QString::fromStdString(link), QUrl::StrictMode))) return true;
  CurrentDesktop().ShowMessage(
      owner, OwnCaption(),
      MailUnopenedText(QString::fromStdString(mailbox), QString::fromStdString(subject)),
      BoxIcon::Warning, BoxButtons::Ok);
  // The box leaves the body out, so FeedbackWindow::Send relies on this false to keep its window,
  // and the message in it, open.
  return false;
}

}  // namespace brisalo
