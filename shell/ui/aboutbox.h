// The about box.
#pragma once

#include <QDialog>
#include <QString>

class QWidget;

namespace brisalo {

// The about dialog: fixed texts, one instance for the life of the program.
class AboutBox : public QDialog {
  Q_OBJECT
 public:
  AboutBox(const QString& toolName, const QString& version, QWidget* parent = nullptr);
};

// The single instance `AboutBox`, made once and owned by `owner` (the main
// window); a second call returns the instance already made.
AboutBox* CreateAboutBox(const QString& toolName, const QString& version, QWidget* owner);
// Shows the instance modally, centred on the screen, making it first when
// there is none yet; the dialog's result is ignored.
void ShowAboutBox(QWidget* owner, const QString& toolName, const QString& version);

// The lines of the acknowledgements area.
QString AcknowledgementsText();

}  // namespace brisalo
