/*
 * Execute alternates between the desktop's file dialog and the replace question until the user
 * cancels or a name is accepted.
 */
#include "platform/qt/filedialog.h"

#include "platform/qt/desktop.h"

#include <QFileInfo>

namespace brisalo {

FileDialog::FileDialog(bool save, QString filter, QString initialName)
    : save_(save), filter_(std::move(filter)), name_(std::move(initialName)) {}

std::optional<QString> FileDialog::Execute(QWidget* owner) {
  for (;;) {
    auto chosen = CurrentDesktop().AskFileName(owner, FileDialogRequest{save_, filter_, name_});
    // Remembered before the replace question, so after a No the dialog proposes the refused name
    // again.
    if (chosen) name_ = *chosen;
    if (!chosen || !save_ || MayReplace(owner, *chosen)) return chosen;
  }
}

bool FileDialog::MayReplace(QWidget* owner, const QString& file) const {
  const QFileInfo chosen(file);
  // exists() follows links, so a dangling link counts as a new file and is not asked about.
  if (!chosen.exists()) return true;
  // The same file by another path (a link, "..") is the same file.
  if (!saved_.isEmpty() && chosen == QFileInfo(saved_)) return true;
  return CurrentDesktop().ShowMessage(
             owner, OwnCaption(), QStringLiteral("“%1”已存在。要替换它吗？").arg(file),
             BoxIcon::Warning, BoxButtons::YesNoDefaultNo) == BoxResult::Yes;
}

}  // namespace brisalo
