// Web addresses and mails handed to the desktop.
#pragma once

#include <QString>

#include <string>

class QWidget;

namespace brisalo {

// Hands a web address to the desktop. Where nothing can open it (no browser,
// no xdg-open), a box says so and shows the address to copy.
void OpenWebAddress(QWidget* owner, const std::string& address);

// Opens a mail to the mailbox with the subject and body (UTF-8) through the
// desktop; where no mail program takes it, a box shows the mailbox and subject
// to copy, and it gives false.
bool OpenMailTo(QWidget* owner, const std::string& mailbox, const std::string& subject,
                const std::string& body = {});

// The boxes' texts.
QString WebAddressUnopenedText(const QString& address);
QString MailUnopenedText(const QString& mailbox, const QString& subject);

}  // namespace brisalo
