/*
 * Checks the steps of a tool's start: the profile, Qt's Chinese texts, the splash window, the
 * whole run of RunTool and the report of backups left by killed saves. The RunTool test watches
 * from inside, through the createMainWindow callback and a zero timer that store what they see in
 * local flags, compared after the run has ended. Tests that need a folder of their own point
 * TMPDIR or XDG_STATE_HOME at a temporary one and reset the variable before their checks.
 */
#include "shell/ui/startup.h"
#include "platform/qt/desktop.h"
#include "shell/ui/aboutbox.h"
#include "shell/ui/splashwindow.h"
#include "shellwindow.h"
#include "support/aboutbox.h"
#include "support/fakedesktop.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>

namespace brisalo {
namespace {

TEST(ProfileTest, PerToolValues) {
  struct Case {
    QString tool, title, version, label, picture;
  };
  const Case cases[] = {
      {"Kadrimo", "Brisalo - Kadrimo", "2.06", QStringLiteral("2.06 正式版"),
       ":/pictures/splash-kadrimo.jpg"},
      {"Fenlowa", "Brisalo - Fenlowa", "2.00", QStringLiteral("2.00 正式版"),
       ":/pictures/splash-fenlowa.jpg"},
  };
  for (const Case& c : cases) {
    const ToolProfile profile = MakeToolProfile({c.tool, c.version});
    EXPECT_EQ(profile.toolName, c.tool);
    EXPECT_EQ(profile.title, c.title);
    EXPECT_EQ(profile.version, c.version);
    // The label is the version with 正式版 after it, so 2.06 gives 2.06 正式版.
    EXPECT_EQ(profile.versionLabel, c.label);
    EXPECT_EQ(profile.splashPicture, c.picture);
  }
  // A name outside the two known tools throws; no default profile is made up for it.
  EXPECT_THROW(MakeToolProfile({QStringLiteral("Nomado"), QStringLiteral("1.00")}),
               std::invalid_argument);
}

TEST(QtChineseTest, DialogButtonsReadInChineseWhenTheTranslationIsThere) {
  testing::EnsureApplication();
  // The failing load comes first: once a translation is installed, Cancel no longer reads as
  // Cancel.
  EXPECT_FALSE(LoadQtChinese(QStringLiteral("/nonexistent")));
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
  ASSERT_TRUE(LoadQtChinese()) << "qt6-translations-l10n is not installed";
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Save As"), QStringLiteral("另存为"));
}

TEST(SplashTest, BorderlessOnTopWithPictureAndVersionLabel) {
  testing::EnsureApplication();
  const ToolProfile profile = MakeToolProfile(testing::ToolNamed(QStringLiteral("Kadrimo")));
  SplashWindow splash(profile.splashPicture, profile.versionLabel);
  EXPECT_EQ(splash.objectName(), QStringLiteral("Form2"));
  EXPECT_EQ(splash.size(), QSize(420, 220));
  EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(splash.windowFlags() & Qt::WindowStaysOnTopHint);

  auto* image = splash.findChild<QLabel*>(QStringLiteral("Image1"));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->geometry(), QRect(0, 0, 420, 220));
  EXPECT_TRUE(image->hasScaledContents());
  // A picture that was not found gives a null pixmap of size 0 by 0, so this also proves that the
  // resource is there. At the label's own size the scaling leaves it unchanged.
  EXPECT_EQ(image->pixmap().size(), QSize(420, 220));

  auto* label = splash.findChild<QLabel*>(QStringLiteral("Label1"));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), QStringLiteral("2.06 正式版"));
  EXPECT_EQ(label->pos(), QPoint(196, 126));
  EXPECT_EQ(label->width(), 74);
  EXPECT_TRUE(label->font().bold());
  EXPECT_EQ(label->font().pixelSize(), 12);
  EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::white));
  // The label paints no background, so the picture shows behind the white text.
  EXPECT_FALSE(label->autoFillBackground());
  // The whole text fits its box: nothing clipped at the face in use.
  EXPECT_LE(label->sizeHint().width(), label->width());
  EXPECT_LE(label->sizeHint().height(), label->height());
}

// The whole start-up: splash first, main window hidden behind it, the about
// box made, a full second, then the main window alone.
TEST(StartupTest, SplashThenMainWindowAndAboutBox) {
  testing::EnsureApplication();
  ToolProfile profile = MakeToolProfile(testing::ToolNamed(QStringLiteral("Fenlowa")));
  // The flags start at the value that fails the checks, true for mainShownEarly and false for the
  // others, so a callback that never ran cannot pass.
  bool splashUpDuringCreation = false;
  bool mainShownEarly = true;
  bool splashGoneAtLoop = false, mainShownAtLoop = false, aboutOwned = false;
  qint64 splashMs = 0;
  QElapsedTimer clock;
  QWidget* created = nullptr;

  profile.createMainWindow = [&] {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      // The test has no pointer to the splash that RunTool makes, so it looks for it by object
      // name among the top-level widgets.
      if (top->objectName() == QLatin1String("Form2")) splashUpDuringCreation = top->isVisible();
    }
    // Counts from the creation of the main window to the first run of the timer below, which must
    // take the full second.
    clock.start();
    created = new QWidget;
    created->setObjectName(QStringLiteral("Form1"));
    // Fires as soon as events are handled. If the start handled timers while the splash waits,
    // this would run early, splashMs would fall short of 1000 and the main window would not be
    // visible yet. The references stay valid because RunTool returns only after the loop has
    // ended.
    QTimer::singleShot(0, [&] {
      splashMs = clock.elapsed();
      // Taken as gone until one is found. topLevelWidgets lists hidden windows too, so a splash
      // that was merely hidden counts as still there.
      splashGoneAtLoop = true;
      for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() == QLatin1String("Form2")) splashGoneAtLoop = false;
      }
      mainShownAtLoop = created->isVisible();
      aboutOwned = testing::TheAboutBox() && testing::TheAboutBox()->parentWidget() == created;
      // Ends the loop with a code that RunTool must pass on as its own result.
      QApplication::exit(7);
    });
    mainShownEarly = created->isVisible();
    return created;
  };

  // A killed export's working folder, its numbers readable, goes at the start.
  QTemporaryDir temporary;
  ASSERT_TRUE(temporary.isValid());
  // Made to look like a real leftover: a brisalo- folder holding a marker file and a workbook.
  // RunTool has to remove it together with its contents.
  const std::string left = temporary.path().toStdString() + "/brisalo-Ab12Cd";
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(left)));
  for (const char* file : {"/.brisalo-work", "/book.xlsx"})
    QFile(QString::fromStdString(left + file)).open(QIODevice::WriteOnly);
  // A null result means the variable was unset and an empty one that it was set to nothing; the
  // restoring code below keeps the two apart.
  const QByteArray savedTemporary = qgetenv("TMPDIR");
  // Set after the temporary folder was made, so that folder lies in the usual place while RunTool
  // searches inside it.
  qputenv("TMPDIR", temporary.path().toLocal8Bit());

  int argc = 1;
  char name[] = "fenlowa";
  char* argv[] = {name, nullptr};
  EXPECT_EQ(RunTool(argc, argv, profile), 7);
  if (savedTemporary.isNull()) {
    qunsetenv("TMPDIR");
  } else {
    qputenv("TMPDIR", savedTemporary);
  }
  EXPECT_FALSE(QFile::exists(QString::fromStdString(left)));
  EXPECT_EQ(ApplicationTitle(), QStringLiteral("Brisalo - Fenlowa"));
  EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("Brisalo - Fenlowa"));
  EXPECT_TRUE(splashUpDuringCreation);
  EXPECT_FALSE(mainShownEarly);
  EXPECT_TRUE(splashGoneAtLoop);
  EXPECT_TRUE(mainShownAtLoop);
  EXPECT_TRUE(aboutOwned);
  EXPECT_GE(splashMs, 1000);
  EXPECT_EQ(testing::TheAboutBox(), nullptr);  // gone with the main window
}

// A backup that a killed save left is told of at the next start, in one box, once.
TEST(StartupTest, LeftBackupsAreToldOfOnce) {
  testing::EnsureApplication();
  QTemporaryDir state;
  ASSERT_TRUE(state.isValid());
  ::setenv("XDG_STATE_HOME", state.path().toLocal8Bit().constData(), 1);
  const QString folder = state.path() + QStringLiteral("/brisalo/");
  ASSERT_TRUE(QDir().mkpath(folder));
  // The names are a dot, the user's file name, a six-character tag and .bak. The Chinese one shows
  // that such names survive the renaming.
  for (const char* name : {".名单.txt.abc123.bak", ".Kadrimo.txt.def456.bak"}) {
    QFile file(folder + QString::fromUtf8(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  testing::FakeDesktop desktop;
  ReportLeftBackups(nullptr);
  // The first call gives the files their dated names, so the second finds nothing left to tell and
  // the count of boxes stays at 1.
  ReportLeftBackups(nullptr);
  ::unsetenv("XDG_STATE_HOME");
  ASSERT_EQ(desktop.messages.size(), 1u);
  const testing::FakeDesktop::Message& box = desktop.messages[0];
  EXPECT_EQ(box.caption, QStringLiteral("Brisalo"));
  EXPECT_EQ(box.icon, BoxIcon::Warning);
  EXPECT_TRUE(box.text.startsWith(
      QStringLiteral("上次保存文件时程序意外中止，文件可能已损坏。原来的内容已备份到：")))
      << box.text.toStdString();
  // Named as the user knows the file, with the date of the save.
  const QString date = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
  // The leading dot goes and the date replaces the tag: .名单.txt.abc123.bak becomes
  // 名单.txt.yyyy-MM-dd.bak with today's date.
  const QString named = folder + QStringLiteral("名单.txt.") + date + QStringLiteral(".bak");
  EXPECT_TRUE(box.text.contains(QStringLiteral("“") + named + QStringLiteral("”")))
      << box.text.toStdString();
  EXPECT_TRUE(box.text.contains(folder + QStringLiteral("Kadrimo.txt.") + date));
  // The box must name a file that really exists under that name, or the user could not get the
  // contents back.
  EXPECT_TRUE(QFile::exists(named));
}

// Thousands of them make one box of a few lines: their number and their folder.
TEST(StartupTest, ManyLeftBackupsAreCountedNotListed) {
  testing::EnsureApplication();
  QTemporaryDir state;
  ASSERT_TRUE(state.isValid());
  ::setenv("XDG_STATE_HOME", state.path().toLocal8Bit().constData(), 1);
  const QString folder = state.path() + QStringLiteral("/brisalo");
  ASSERT_TRUE(QDir().mkpath(folder));
  QFile::setPermissions(folder,
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  constexpr int kLeft = 20000;
  for (int i = 0; i < kLeft; ++i) {
    // Gives .list0.txt.abc123.bak up to .list19999.txt.abc123.bak, different names so that none
    // overwrites another.
    QFile file(folder + QStringLiteral("/.list%1.txt.abc123.bak").arg(i));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  testing::FakeDesktop desktop;
  ReportLeftBackups(nullptr);
  ::unsetenv("XDG_STATE_HOME");
  ASSERT_EQ(desktop.messages.size(), 1u);
  const QString& text = desktop.messages[0].text;
  // Two line breaks allow three lines at most, whatever the number of files.
  EXPECT_LE(text.count(QLatin1Char('\n')), 2) << text.toStdString();
  // Looks for the plain digits 20000; a number written with group separators would not match.
  EXPECT_TRUE(text.contains(QString::number(kLeft))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("“") + folder + QStringLiteral("”")))
      << text.toStdString();
}

}  // namespace
}  // namespace brisalo
