// The real desktop's dialogs at QT_SCALE_FACTOR=2 on a 1280 x 1024 screen: each
// lies on the screen whole, its buttons included.
#include "platform/qt/desktop.h"
#include "support/guitest.h"

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace brisalo {
namespace {

// Starts the application on one offscreen screen of 1280 x 1024 pixels, doubled.
void StartScaled() {
  // The folder is static so that the screen description stays on disk after this function returns;
  // a local QTemporaryDir would delete it on the way out.
  static QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString config = dir.filePath(QStringLiteral("screen.json"));
  testing::PutFile(config.toStdString(),
                   R"({"screens": [{"name": "big", "x": 0, "y": 0, "width": 1280, "height": 1024,
                       "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
  // Qt reads both variables while the application object is built, so they are set before
  // EnsureApplication; set afterwards they would change nothing.
  qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toUtf8());
  qputenv("QT_SCALE_FACTOR", "2");
  testing::EnsureApplication();
}

// Runs `ask`, which opens a modal dialog, and gives the dialog's frame as it was shown.
QRect ShownFrame(const std::function<void()>& ask) {
  // Stays a null rectangle when no modal dialog appears, which the callers test for with isEmpty.
  QRect shown;
  int tries = 0;
  // Looks up to 200 times, 10 ms apart, so a dialog has about two seconds to appear. The timer
  // runs a copy of the function, but the copy refers to these locals.
  std::function<void()> look = [&] {
    QWidget* dialog = QApplication::activeModalWidget();
    if (dialog == nullptr && ++tries < 200) {
      QTimer::singleShot(10, look);
      return;
    }
    if (dialog == nullptr) return;
    shown = dialog->frameGeometry();
    // Joins the visible buttons to the frame, so that a button laid out past the dialog's edge
    // widens the result and fails the caller's check.
    for (auto* button : dialog->findChildren<QPushButton*>())
      if (button->isVisible())
        shown =
            shown.united(QRect(button->mapTo(dialog, QPoint()) + dialog->pos(), button->size()));
    // Ends the dialog's modal loop; without it ask() would never return.
    qobject_cast<QDialog*>(dialog)->reject();
  };
  // Armed before ask() blocks, so that the first look runs inside the dialog's own event loop.
  QTimer::singleShot(0, look);
  ask();
  return shown;
}

TEST(ScaledDialogsTest, FileDialogsAndQuestionsFitTheScreen) {
  StartScaled();
  // 1280 x 1024 halved. Stops the test here if the scale factor did not take hold, since the later
  // checks would then prove nothing.
  ASSERT_EQ(QApplication::primaryScreen()->geometry().size(), QSize(640, 512));
  const QRect screen = QApplication::primaryScreen()->availableGeometry();
  SetDesktop(nullptr);
  QMainWindow window;
  window.resize(600, 450);
  window.show();
  for (const bool save : {false, true}) {
    const QRect frame = ShownFrame([&] {
      CurrentDesktop().AskFileName(&window, {save, QStringLiteral("文本文档(*.txt)|*.txt"), {}});
    });
    // Tells a dialog that never appeared from one that is too large.
    ASSERT_FALSE(frame.isEmpty()) << save;
    EXPECT_TRUE(screen.contains(frame)) << save << ": " << frame.x() << "," << frame.y() << " "
                                        << frame.width() << "x" << frame.height();
  }
  // The 40 letters without a space make a 73-character path, which pushes the message box towards
  // the width of the screen.
  const QString file = QStringLiteral("/home/user/documents/") + QString(40, QLatin1Char('x')) +
                       QStringLiteral("/Kadrimo.txt");
  const QRect question = ShownFrame([&] {
    CurrentDesktop().ShowMessage(&window, OwnCaption(),
                                 QStringLiteral("“%1”已存在。要替换它吗？").arg(file),
                                 BoxIcon::Warning, BoxButtons::YesNoDefaultNo);
  });
  ASSERT_FALSE(question.isEmpty());
  EXPECT_TRUE(screen.contains(question)) << question.width() << "x" << question.height();
}

}  // namespace
}  // namespace brisalo
