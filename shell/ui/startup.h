// The tools' start-up: Chinese texts, left backups, splash and main window.
#pragma once

#include "shell/ui/sharedcommands.h"

#include <QString>

#include <functional>

class QWidget;

namespace brisalo {

// What differs between the two tools at start-up.
struct ToolProfile {
  QString title;          // application title, e.g. "Brisalo - Kadrimo"
  QString toolName;       // "Kadrimo"
  QString version;        // "2.06"
  QString splashPicture;  // resource path of the 420 x 220 splash JPEG
  QString versionLabel;   // splash version label, e.g. "2.06 正式版"
  // Creates the main window, hidden; its constructor is the tool's FormCreate.
  std::function<QWidget*()> createMainWindow;
};

// A tool's start-up values from its name and version (createMainWindow left
// empty); throws std::invalid_argument for a tool without a splash picture.
ToolProfile MakeToolProfile(const ToolIdentity& tool);

// The reverse-domain id of a tool's desktop entry and icons.
QString DesktopId(const QString& toolName);

// Installs Qt's own Simplified Chinese texts (dialog and button captions) from
// the folder, Qt's translations folder when none is given, whatever the user's
// locale. False, and nothing changed, when the translation is not there.
bool LoadQtChinese(const QString& folder = {});

// Tells the user, in one box, of the backups that saves stopped by a kill left
// behind (each told once). Nothing when there are none.
void ReportLeftBackups(QWidget* owner);

// The whole start-up: title, splash, main window, about box, one second's
// pause, splash gone, message loop. Returns the process exit code.
int RunTool(int& argc, char** argv, const ToolProfile& profile);

}  // namespace brisalo
