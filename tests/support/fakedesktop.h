#pragma once

#include "platform/qt/desktop.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <deque>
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

  std::vector<Message> messages;
  std::vector<FileDialogRequest> dialogs;
  std::vector<QUrl> urls;
  QStringList programs;
  std::vector<QStringList> programArguments;
};

}  // namespace brisalo::testing
