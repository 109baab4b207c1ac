// The feedback program's window.
#pragma once

#include "shell/ui/sharedcommands.h"

#include <QDialog>

class QPlainTextEdit;

namespace brisalo {

// The window of the feedback program (feedback.exe), which the Feedback button
// starts with the tool's name and version: the user writes a message, and Send
// hands it to the user's mail program, addressed to the support mailbox with
// the tool's name and version in the subject. Where no mail program takes it,
// a box gives the address and subject, and the window stays with the message.
class FeedbackWindow : public QDialog {
  Q_OBJECT
 public:
  explicit FeedbackWindow(const ToolIdentity& tool, QWidget* parent = nullptr);

  void Send();

 private:
  ToolIdentity tool_;
  QPlainTextEdit* message_ = nullptr;
};

// The feedback program's start: arguments the tool's name and version (Brisalo
// and this build's version without them), the window, the message loop.
int RunFeedback(int& argc, char** argv);

}  // namespace brisalo
