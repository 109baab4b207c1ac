#include "platform/qt/desktop.h"

#include "platform/qt/dialogtexts.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QProcess>
#include <QStringList>

namespace brisalo {
namespace {

QMessageBox::Icon ToQt(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::Information:
      return QMessageBox::Information;
    case BoxIcon::Warning:
      return QMessageBox::Warning;
    case BoxIcon::Error:
      return QMessageBox::Critical;
    case BoxIcon::Question:
      return QMessageBox::Question;
  }
  return QMessageBox::NoIcon;
}

// "desc|pattern|desc|pattern" -> "desc (pattern);;desc (pattern)"
QStringList ToQtFilters(const QString& filter) {
  const QStringList parts = filter.split(QLatin1Char('|'));
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString pattern = parts[i + 1];
    pattern.replace(QLatin1Char(';'), QLatin1Char(' '));
    if (pattern == QLatin1String("*.*")) pattern = QStringLiteral("*");
    filters << parts[i] + QStringLiteral(" (") + pattern + QLatin1Char(')');
  }
  return filters;
}

bool StayOnTopWindowShown() {
  for (const QWidget* window : QApplication::topLevelWidgets()) {
    if (window->isVisible() && window->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
      return true;
  }
  return false;
}

class QtDesktop final : public Desktop {
 public:
  BoxResult ShowMessage(QWidget* owner, const QString& caption, const QString& text, BoxIcon icon,
                        BoxButtons buttons) override {
    const bool yesNo = buttons != BoxButtons::Ok;
    QMessageBox box(ToQt(icon), caption, text,
                    yesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, owner);
    if (buttons == BoxButtons::YesNoDefaultNo) box.setDefaultButton(QMessageBox::No);
    // Messages carry file names and lines of files: shown as they stand, never as markup.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    // What a box says can be selected and copied, an address to open by hand included.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // A box raised while the splash is up must not hide behind it.
    if (StayOnTopWindowShown()) box.setWindowFlag(Qt::WindowStaysOnTopHint);
    switch (box.exec()) {
      case QMessageBox::Yes:
        return BoxResult::Yes;
      case QMessageBox::No:
        return BoxResult::No;
      default:
        return yesNo ? BoxResult::No : BoxResult::Ok;
    }
  }

  std::optional<QString> AskFileName(QWidget* owner, const FileDialogRequest& request) override {
    QFileDialog dialog(owner);
    PrepareChineseFileDialog(dialog);
    dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // An open dialog takes names that do not exist; the read reports them.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // The choices read exactly as given, without Qt repeating the patterns.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    const QStringList filters = ToQtFilters(request.filter);
    dialog.setNameFilters(filters);
    if (!filters.isEmpty()) dialog.selectNameFilter(filters.front());
    if (!request.proposedName.isEmpty()) dialog.selectFile(request.proposedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().front();
  }

  bool RunDialog(QDialog& dialog) override { return dialog.exec() == QDialog::Accepted; }

  bool OpenUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }

  bool StartProgram(const QString& program, const QStringList& arguments) override {
    return QProcess::startDetached(program, arguments);
  }
};

Desktop* installed = nullptr;
QString title;

}  // namespace

Desktop& CurrentDesktop() {
  static QtDesktop real;
  return installed ? *installed : real;
}

void SetDesktop(Desktop* desktop) { installed = desktop; }

void SetApplicationTitle(const QString& text) { title = text; }

QString ApplicationTitle() { return title; }

}  // namespace brisalo
