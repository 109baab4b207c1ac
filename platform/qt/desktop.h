// The one seam to message boxes and file dialogs, which tests answer.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

class QDialog;
class QWidget;

namespace brisalo {

enum class BoxIcon { Information, Warning, Error, Question };
// YesNoDefaultNo: Enter answers No, for a question whose Yes loses something.
enum class BoxButtons { Ok, YesNo, YesNoDefaultNo };
enum class BoxResult { Ok, Yes, No };

struct FileDialogRequest {
  bool save = false;
  // Choices in the "description|pattern|description|pattern" form; the first is selected.
  QString filter;
  // The name (or full path) proposed in the name box; may be empty.
  QString proposedName;
};

// Everything that leaves the window: message boxes, file dialogs, links and
// programs handed to the desktop. Tests install their own to answer it.
class Desktop {
 public:
  virtual ~Desktop() = default;
  virtual BoxResult ShowMessage(QWidget* owner, const QString& caption, const QString& text,
                                BoxIcon icon, BoxButtons buttons) = 0;
  // The chosen path, or nothing when the user cancels.
  virtual std::optional<QString> AskFileName(QWidget* owner, const FileDialogRequest& request) = 0;
  // Shows one of the tools' own dialogs modally; true when the user confirms it.
  virtual bool RunDialog(QDialog& dialog) = 0;
  // Hands a link to the desktop's default handler; does not wait for it. False
  // when the desktop has nothing to hand it to.
  virtual bool OpenUrl(const QUrl& url) = 0;
  // Starts a program detached, with these arguments and no shell; false when it could not start.
  virtual bool StartProgram(const QString& program, const QStringList& arguments = {}) = 0;
};

// The desktop in use: the real one unless a test installed another.
Desktop& CurrentDesktop();
// Installs a desktop (not owned); nullptr restores the real one.
void SetDesktop(Desktop* desktop);

// The application title: task-bar text and caption of the default error box.
void SetApplicationTitle(const QString& title);
QString ApplicationTitle();

// The caption of the tools' own message boxes.
inline QString OwnCaption() { return QStringLiteral("Brisalo"); }

}  // namespace brisalo
