/*
 * Runs a one-window program in which the user writes a message for the mail program. RunFeedback
 * settles the name and version, shows the window and stays in the message loop. The accepting
 * button leads to Send, which passes the text to OpenMailTo and closes the dialog only when that
 * gives true.
 */
#include "shell/ui/feedbackwindow.h"

#include "shell/links.h"
#include "shell/settings.h"
#include "shell/ui/chrome.h"
#include "shell/ui/openlink.h"
#include "shell/ui/startup.h"
#include "shell/version.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace brisalo {

FeedbackWindow::FeedbackWindow(const ToolIdentity& tool, QWidget* parent)
    : QDialog(parent), tool_(tool) {
  setObjectName(QStringLiteral("FeedbackForm"));
  setWindowTitle(QStringLiteral("Brisalo反馈 — ") + tool.name + QLatin1Char(' ') + tool.version);
  setFont(SongFont(12));
  auto* layout = new QVBoxLayout(this);
  auto* prompt = new QLabel(
      QStringLiteral("请写下您遇到的问题或建议。点击“发送”后，将用您的邮件程序发给我们。"), this);
  prompt->setWordWrap(true);
  layout->addWidget(prompt);
  message_ = new QPlainTextEdit(this);
  message_->setObjectName(QStringLiteral("Message"));
  // Tab moves on to the buttons instead of entering a tab character in the message.
  message_->setTabChangesFocus(true);
  layout->addWidget(message_);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* send = buttons->addButton(QStringLiteral("发送(&S)"), QDialogButtonBox::AcceptRole);
  send->setObjectName(QStringLiteral("Send"));
  buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
  // Goes to Send, not straight to accept: a mail that could not be opened must leave the dialog
  // and its text in place.
  connect(buttons, &QDialogButtonBox::accepted, this, &FeedbackWindow::Send);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  resize(420, 300);
  message_->setFocus();
}

void FeedbackWindow::Send() {
  if (OpenMailTo(this, SupportMailbox(),
                 FeedbackSubject(tool_.name.toStdString(), tool_.version.toStdString()),
                 message_->toPlainText().toStdString()))
    accept();
}

int RunFeedback(int& argc, char** argv) {
  // Declared before the window, so destroyed after it: widgets must not outlive the QApplication.
  // It stays empty where an application object already exists.
  std::unique_ptr<QApplication> own;
  if (!qApp) own = std::make_unique<QApplication>(argc, argv);
  QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
  LoadQtChinese();
  const QStringList arguments = QApplication::arguments();
  // arguments[0] is the program itself. With a name alone the size is 2, so the name is taken and
  // the version falls back to kProgramVersion.
  const ToolIdentity tool{
      arguments.size() > 1 ? arguments[1] : QStringLiteral("Brisalo"),
      arguments.size() > 2 ? arguments[2] : QString::fromLatin1(kProgramVersion)};
  FeedbackWindow window(tool);
  CentreOnScreen(&window);
  window.show();
  return QApplication::exec();
}

}  // namespace brisalo
