#include "platform/qt/filedialog.h"

#include "platform/qt/desktop.h"

namespace brisalo {

FileDialog::FileDialog(bool save, QString filter, QString initialName)
    : save_(save), filter_(std::move(filter)), name_(std::move(initialName)) {}

std::optional<QString> FileDialog::Execute(QWidget* owner) {
  auto chosen = CurrentDesktop().AskFileName(owner, FileDialogRequest{save_, filter_, name_});
  if (chosen) name_ = *chosen;
  return chosen;
}

}  // namespace brisalo
