#include "shell/ui/startup.h"

#include "data/pictures/pictures.h"
#include "platform/backups.h"
#include "platform/files.h"
#include "platform/qt/desktop.h"
#include "platform/workfolder.h"
#include "shell/ui/aboutbox.h"
#include "shell/ui/splashwindow.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QThread>
#include <QTranslator>
#include <QWidget>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

namespace brisalo {
namespace {

constexpr unsigned long kSplashPauseMs = 1000;

// The program's icon at the sizes there are pictures for.
QIcon ApplicationIcon(const QString& toolName) {
  const QString base = toolName.toLower();
  QIcon icon;
  for (const QString& name : {base + QStringLiteral(".png"), base + QStringLiteral("-256.png")}) {
    if (QFile::exists(Picture(name))) icon.addFile(Picture(name));
  }
  if (icon.isNull()) icon.addFile(Picture(QStringLiteral("emblem48.png")));
  return icon;
}

}  // namespace

ToolProfile MakeToolProfile(const ToolIdentity& tool) {
  ToolProfile profile;
  profile.splashPicture =
      Picture(QStringLiteral("splash-") + tool.name.toLower() + QStringLiteral(".jpg"));
  if (!QFile::exists(profile.splashPicture))
    throw std::invalid_argument("No splash picture for tool " + tool.name.toStdString());
  profile.toolName = tool.name;
  profile.version = tool.version;
  profile.title = QStringLiteral("Brisalo - ") + tool.name;
  profile.versionLabel = tool.version + QStringLiteral(" 正式版");
  return profile;
}

QString DesktopId(const QString& toolName) {
  return QStringLiteral("com.example.brisalo.") + toolName;
}

bool LoadQtChinese(const QString& folder) {
  const QString from =
      folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
  auto translator = std::make_unique<QTranslator>(QCoreApplication::instance());
  if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                        QStringLiteral("_"), from)) {
    return false;
  }
  QCoreApplication::installTranslator(translator.release());
  return true;
}

void ReportLeftBackups(QWidget* owner) {
  const std::vector<std::filesystem::path> left = ClaimLeftBackups();
  if (left.empty()) return;
  QString text = QStringLiteral("上次保存文件时程序意外中止，文件可能已损坏。");
  // A few are named; many would make a box taller than the screen.
  constexpr std::size_t kNamed = 5;
  if (left.size() <= kNamed) {
    text += QStringLiteral("原来的内容已备份到：");
    for (const std::filesystem::path& backup : left)
      text += QStringLiteral("\n“") + QFile::decodeName(backup.c_str()) + QStringLiteral("”");
  } else {
    text += QStringLiteral("%1 个文件原来的内容已备份到文件夹“%2”中。")
                .arg(left.size())
                .arg(QFile::decodeName(BackupFolder().c_str()));
  }
  CurrentDesktop().ShowMessage(owner, OwnCaption(), text, BoxIcon::Warning, BoxButtons::Ok);
}

int RunTool(int& argc, char** argv, const ToolProfile& profile) {
  // A test may already have made the application object.
  std::unique_ptr<QApplication> own;
  if (!qApp) own = std::make_unique<QApplication>(argc, argv);

  // The whole interface is Chinese, Qt's dialogs included; without the
  // translation they stay English and the tool starts all the same.
  QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
  LoadQtChinese();

  SetApplicationTitle(profile.title);
  QGuiApplication::setApplicationName(profile.title);
  QGuiApplication::setDesktopFileName(DesktopId(profile.toolName));
  QApplication::setWindowIcon(ApplicationIcon(profile.toolName));

  auto splash = std::make_unique<SplashWindow>(profile.splashPicture, profile.versionLabel);
  splash->ShowAndPaint();

  // Created hidden; its constructor writes the version stamp.
  std::unique_ptr<QWidget> mainWindow(profile.createMainWindow());
  CreateAboutBox(profile.toolName, profile.version, mainWindow.get());
  // A killed export's or save's working files hold readable numbers: gone before anything
  // else runs.
  RemoveLeftWorkFolders();
  RemoveLeftTempFiles();
  ReportLeftBackups(mainWindow.get());

  // Fixed, whatever the creation took; nothing is repainted meanwhile.
  QThread::msleep(kSplashPauseMs);
  splash.reset();

  mainWindow->show();
  return QApplication::exec();
}

}  // namespace brisalo
