// A desktop that answers boxes and dialogs from queues, for tests.
#pragma once

#include "platform/qt/desktop.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace brisalo::testing {

// Answers message boxes and file dialogs from queues and records every request,
// so no test waits on a modal window. Installed for its lifetime.
class FakeDesktop : public Desktop {
 public:
  struct Message {
    QString caption, text;
    BoxIcon icon;
    BoxButtons buttons;
  };

  FakeDesktop() { SetDesktop(this); }
  ~FakeDesktop() override { SetDesktop(nullptr); }

  BoxResult ShowMessage(QWidget*, const QString& caption, const QString& text, BoxIcon icon,
                        BoxButtons buttons) override {
    messages.push_back({caption, text, icon, buttons});
    if (buttons == BoxButtons::Ok) return BoxResult::Ok;
    if (answers.empty()) return BoxResult::No;
    const BoxResult answer = answers.front();
    answers.pop_front();
    return answer;
  }

  std::optional<QString> AskFileName(QWidget*, const FileDialogRequest& request) override {
    dialogs.push_back(request);
    std::optional<QString> file;
    if (!files.empty()) {
      file = files.front();
      files.pop_front();
    }
    return file;
  }

  bool RunDialog(QDialog& dialog) override {
    shownDialogs.push_back(dialog.objectName());
    if (dialogAnswers.empty()) return false;
    const std::function<bool(QDialog&)> answer = std::move(dialogAnswers.front());
    dialogAnswers.pop_front();
    return answer(dialog);
  }

  bool OpenUrl(const QUrl& url) override {
    urls.push_back(url);
    return opens;
  }

  bool StartProgram(const QString& program, const QStringList& arguments) override {
    programs.push_back(program);
    programArguments.push_back(arguments);
    return starts;
  }

  // Whether links open and programs start.
  bool opens = true;
  bool starts = true;

  // Answers to Yes/No boxes, in order; an empty queue answers No.
  std::deque<BoxResult> answers;
  // Answers to file dialogs, in order; nullopt or an empty queue cancels.
  std::deque<std::optional<QString>> files;

  // Answers to the tools' own dialogs, in order: each may set the dialog's
  // fields and says whether it is confirmed; an empty queue cancels, as Esc does.
  std::deque<std::function<bool(QDialog&)>> dialogAnswers;

  std::vector<Message> messages;
  std::vector<FileDialogRequest> dialogs;
  QStringList shownDialogs;  // their object names
  std::vector<QUrl> urls;
  QStringList programs;
  std::vector<QStringList> programArguments;
};

}  // namespace brisalo::testing
