// The real desktop's message box: what it shows of a crafted file name.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "platform/qt/desktop.h"
#include "support/guitest.h"

namespace brisalo {
namespace {

TEST(MessageBoxTest, ShowsMarkupInAFileNameAsItStands) {
  testing::EnsureApplication();
  const QString text = QStringLiteral(
      "无法打开文件“<a href=\"https://example.org/\">点此</a>.txt”。找不到该文件或文件夹。");
  // Starts as the wrong format, so the check fails if no box was ever read.
  Qt::TextFormat format = Qt::RichText;
  QString shown;
  int tries = 0;
  std::function<void()> answer = [&] {
    // The box may not be up yet; the look is repeated every 10 ms and given up at the hundredth
    // try, after about a second.
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr && ++tries < 100) {
      QTimer::singleShot(10, answer);
      return;
    }
    if (box == nullptr) return;
    format = box->textFormat();
    shown = box->text();
    box->accept();
  };
  // Armed before ShowMessage, which returns only once the box is closed; the answer runs from the
  // box's own event loop.
  QTimer::singleShot(0, answer);
  SetDesktop(nullptr);
  CurrentDesktop().ShowMessage(nullptr, OwnCaption(), text, BoxIcon::Error, BoxButtons::Ok);
  EXPECT_EQ(format, Qt::PlainText);
  EXPECT_EQ(shown, text);
}

}  // namespace
}  // namespace brisalo
