/*
 * Builds the about dialog and keeps a single instance of it. ShowAboutBox gets the dialog from
 * CreateAboutBox, centres it and runs it modally until it is closed. Closing only hides it, so the
 * next call shows the same object again.
 */
#include "shell/ui/aboutbox.h"

#include "shell/ui/chrome.h"

#include <QFrame>
#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QStringList>

namespace brisalo {
namespace {

// Becomes null by itself when the owner deletes the dialog, so a later call makes a new one
// instead of using a dangling pointer.
QPointer<AboutBox> instance;

}  // namespace

QString AcknowledgementsText() {
  return QStringList{
      QStringLiteral("致谢"),
      QStringLiteral("· 界面采用 Qt 库（LGPL-3.0 许可）。"),
      QStringLiteral("· 行政区划代码来自 GB/T 2260 代码表（政府公开数据）。"),
      QStringLiteral(
          "· 电话号码段数据由 libphonenumber 的号码数据派生并经修改（Apache-2.0 许可）。"),
      QStringLiteral("· 字体为文鼎 AR PL UMing（Arphic 公共许可证）、Liberation Serif 与 Noto CJK "
                     "字体（SIL OFL 1.1 许可）。"),
      QStringLiteral("· 图片为本项目自行绘制。"),
  }
      .join(QLatin1Char('\n'));
}

AboutBox::AboutBox(const QString& toolName, const QString& version, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
  setObjectName(QStringLiteral("AboutBox"));
  setWindowTitle(QStringLiteral("关于 ") + toolName);
  setFont(SongFont(12));
  setFixedSize(416, 373);

  // A lowered outer and a raised inner bevel: the etched box.
  auto* panel = new QFrame(this);
  panel->setObjectName(QStringLiteral("Panel1"));
  panel->setFrameStyle(QFrame::Box | QFrame::Sunken);
  panel->setLineWidth(1);
  panel->setMidLineWidth(0);
  // Fixed pixels inside the 416 x 373 dialog: the panel ends at y 329, which leaves 11 pixels
  // above the button at 340.
  panel->setGeometry(8, 8, 401, 321);

  PlaceEmblem(panel, QPoint(16, 8), EmblemPicture(toolName));

  // The rectangle has no size, so PlaceLabel fits the label to its text, however long the name and
  // version are.
  PlaceLabel(panel, "Label1",
             QStringLiteral("Brisalo系列软件 ") + toolName + QLatin1Char(' ') + version,
             SongFont(14, true), QRect(80, 16, 0, 0), false);
  PlaceLabel(panel, "Label2", AcknowledgementsText(), SongFont(12), QRect(16, 72, 369, 184), true);

  QLabel* disclaimer = PlaceLabel(panel, "Label5", QStringLiteral("    "), SongFont(12),
                                  QRect(16, 264, 369, 41), true);
  QPalette black = disclaimer->palette();
  black.setColor(QPalette::WindowText, Qt::black);
  disclaimer->setPalette(black);

  auto* ok = new QPushButton(QStringLiteral("关闭"), this);
  ok->setObjectName(QStringLiteral("OKButton"));
  ok->setGeometry(159, 340, 75, 25);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

AboutBox* CreateAboutBox(const QString& toolName, const QString& version, QWidget* owner) {
  // Name, version and owner count only when the dialog is made; while it exists, later arguments
  // are ignored.
  if (!instance) instance = new AboutBox(toolName, version, owner);
  return instance;
}

void ShowAboutBox(QWidget* owner, const QString& toolName, const QString& version) {
  AboutBox* box = CreateAboutBox(toolName, version, owner);
  // Must come before exec, which returns only after the dialog closes.
  CentreOnScreen(box);
  box->exec();
}

}  // namespace brisalo
