/*
 * Checks the About dialog's texts, its fixed layout and its life: one box, shown modally as often
 * as asked, and gone with its owner. A separate test checks that a placed window's size counts its
 * frame. Widgets are looked up by object name, so those names are part of what is tested. A modal
 * show blocks its caller, so the test queues a callback beforehand, which inspects and closes the
 * box from inside the dialog's own event loop.
 */
#include "shell/ui/aboutbox.h"
#include "shell/ui/chrome.h"
#include "shellwindow.h"
#include "support/aboutbox.h"
#include "support/fakedesktop.h"

#include <QFontMetrics>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <functional>

namespace brisalo {
namespace {

using testing::FakeDesktop;
using testing::ShellWindow;

// Closes the modal dialog once it is up, the way the user would.
void WhenModal(const std::function<void(QWidget*)>& close) {
  // The zero timer fires only when an event loop next runs, so this must be called before the
  // dialog is opened. `close` is captured by copy because the function has returned by then.
  QTimer::singleShot(0, [close] {
    QWidget* modal = QApplication::activeModalWidget();
    ASSERT_NE(modal, nullptr);
    close(modal);
  });
}

QString LabelText(QWidget* box, const char* name) {
  auto* label = box->findChild<QLabel*>(QLatin1String(name));
  return label ? label->text() : QStringLiteral("<none>");
}

TEST(AboutBoxTest, TextsAndLayoutPerTool) {
  struct Case {
    QString tool, version, caption, title;
  };
  const Case cases[] = {
      {"Kadrimo", "2.06", QStringLiteral("关于 Kadrimo"),
       QStringLiteral("Brisalo系列软件 Kadrimo 2.06")},
      {"Fenlowa", "2.00", QStringLiteral("关于 Fenlowa"),
       QStringLiteral("Brisalo系列软件 Fenlowa 2.00")},
  };
  testing::EnsureApplication();
  // Without this, one picture used for both tools would pass the comparison with each tool's
  // emblem below.
  EXPECT_NE(QImage(EmblemPicture(QStringLiteral("Kadrimo"))),
            QImage(EmblemPicture(QStringLiteral("Fenlowa"))));
  for (const Case& c : cases) {
    AboutBox box(c.tool, c.version);
    EXPECT_EQ(box.objectName(), QStringLiteral("AboutBox"));
    EXPECT_EQ(box.windowTitle(), c.caption);
    EXPECT_EQ(box.size(), QSize(416, 373));
    // Equal limits mean the user cannot resize the box, which the fixed positions below rely on.
    EXPECT_EQ(box.minimumSize(), box.maximumSize());
    EXPECT_FALSE(box.windowFlags() & Qt::WindowContextHelpButtonHint);
    EXPECT_EQ(LabelText(&box, "Label1"), c.title);
    EXPECT_EQ(LabelText(&box, "Label5"), QStringLiteral("    "));

    auto* panel = box.findChild<QFrame*>(QStringLiteral("Panel1"));
    ASSERT_NE(panel, nullptr);
    // Positions are relative to the parent: the panel's to the box, the image's and the
    // disclaimer's to the panel. The disclaimer thus ends at 264 + 41 = 305 of the panel's 321
    // pixels.
    EXPECT_EQ(panel->geometry(), QRect(8, 8, 401, 321));
    auto* image = panel->findChild<QLabel*>(QStringLiteral("Image1"));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->geometry(), QRect(16, 8, 48, 48));
    EXPECT_EQ(image->pixmap().size(), QSize(48, 48));
    // Each tool its own emblem: Fenlowa's card carries a handset.
    const QImage shown = image->pixmap().toImage();
    // Images in different pixel formats do not compare equal, so the expected emblem is first
    // brought to the format the label's pixmap gives back.
    EXPECT_EQ(shown, QImage(EmblemPicture(c.tool)).convertToFormat(shown.format()));
    auto* disclaimer = panel->findChild<QLabel*>(QStringLiteral("Label5"));
    ASSERT_NE(disclaimer, nullptr);
    EXPECT_EQ(disclaimer->geometry(), QRect(16, 264, 369, 41));
    EXPECT_TRUE(disclaimer->wordWrap());

    auto* ok = box.findChild<QPushButton*>(QStringLiteral("OKButton"));
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), QStringLiteral("关闭"));
    EXPECT_EQ(ok->geometry(), QRect(159, 340, 75, 25));
    EXPECT_TRUE(ok->isDefault());
  }
}

// Every label's text fits its box at the dialog's fonts, on the panel.
TEST(AboutBoxTest, NothingIsClipped) {
  testing::EnsureApplication();
  AboutBox box(QStringLiteral("Kadrimo"), QStringLiteral("2.06"));
  const auto* panel = box.findChild<QFrame*>(QStringLiteral("Panel1"));
  ASSERT_NE(panel, nullptr);
  for (QLabel* label : panel->findChildren<QLabel*>()) {
    // The four blanks of Label5 are not an empty text, so that label is measured too.
    if (label->text().isEmpty()) continue;
    // A wrapping label takes the width it is given, so the question is the height its text needs
    // there; for the others the size hint gives both. The rectangle test below leaves out the
    // panel's border.
    const QSize need = label->wordWrap()
                           ? QSize(label->width(), label->heightForWidth(label->width()))
                           : label->sizeHint();
    EXPECT_LE(need.width(), label->width()) << label->objectName().toStdString();
    EXPECT_LE(need.height(), label->height()) << label->objectName().toStdString();
    EXPECT_TRUE(panel->contentsRect().contains(label->geometry()))
        << label->objectName().toStdString();
  }
  auto* ok = box.findChild<QPushButton*>(QStringLiteral("OKButton"));
  EXPECT_LE(QFontMetrics(ok->font()).horizontalAdvance(ok->text()), ok->width());
}

TEST(AboutBoxTest, OneInstanceShownModallyEveryTimeWhicheverWayItCloses) {
  FakeDesktop desktop;
  ShellWindow shell(QStringLiteral("Fenlowa"));
  EXPECT_EQ(testing::TheAboutBox(), nullptr);

  // Return reaches the default button, the second closer clicks it, and the third closes the
  // window itself. Each is paired by index with a command below, so both arrays need the same
  // length.
  const std::function<void(QWidget*)> closers[] = {
      [](QWidget* box) { QTest::keyClick(box, Qt::Key_Return); },
      [](QWidget* box) { box->findChild<QPushButton*>(QStringLiteral("OKButton"))->click(); },
      [](QWidget* box) { box->close(); },
  };
  // The About button and its menu twin take turns.
  QAction* const commands[] = {shell.commands.aboutButton, shell.commands.aboutItem,
                               shell.commands.aboutButton};
  AboutBox* first = nullptr;
  for (std::size_t i = 0; i < std::size(closers); ++i) {
    const auto& close = closers[i];
    QWidget* seen = nullptr;
    bool modal = false;
    // Capturing locals by reference works because the trigger below does not return before this
    // callback has run. If no dialog comes up, `seen` stays null and the checks after it fail.
    WhenModal([&](QWidget* box) {
      seen = box;
      modal = box->isModal() && box->isVisible();
      // Centred, frame included, on the first show as on later ones.
      QApplication::processEvents();
      const QPoint offset =
          box->frameGeometry().center() - box->screen()->availableGeometry().center();
      // One pixel is allowed for rounding, since a rectangle's centre falls on a whole pixel: 416
      // wide from 0, it covers 0 to 415 and its centre is 207.
      EXPECT_LE(offset.manhattanLength(), 1) << offset.x() << "," << offset.y();
      close(box);
    });
    commands[i]->trigger();  // returns once the dialog is closed
    ASSERT_NE(testing::TheAboutBox(), nullptr);
    // Later rounds must find this same pointer, so closing may only hide the box, not delete it.
    if (!first) first = testing::TheAboutBox();
    EXPECT_EQ(testing::TheAboutBox(), first);
    EXPECT_EQ(seen, first);
    EXPECT_TRUE(modal);
    EXPECT_FALSE(first->isVisible());
    EXPECT_EQ(first->windowTitle(), QStringLiteral("关于 Fenlowa"));
    EXPECT_EQ(LabelText(first, "Label1"), QStringLiteral("Brisalo系列软件 Fenlowa 2.00"));
  }
  EXPECT_TRUE(desktop.messages.empty());
}

TEST(ChromeTest, PlacedWindowsOuterSizeIncludesTheFrame) {
  testing::EnsureApplication();
  QWidget window;
  PlaceWindow(&window, QRect(40, 30, 664, 500));
  window.show();
  // The frame's size is reliable only once the window is on screen, hence the wait before
  // measuring.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_EQ(window.frameGeometry(), QRect(40, 30, 664, 500));
}

TEST(AboutBoxTest, MadeOnceAndGoneWithItsOwner) {
  testing::EnsureApplication();
  {
    QWidget owner;
    AboutBox* box = CreateAboutBox(QStringLiteral("Kadrimo"), QStringLiteral("2.06"), &owner);
    // While a box exists, a second call returns it and ignores the new tool, version and owner, so
    // the caption still names Kadrimo.
    EXPECT_EQ(CreateAboutBox(QStringLiteral("Fenlowa"), QStringLiteral("2.00"), nullptr), box);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("关于 Kadrimo"));
    EXPECT_FALSE(box->isVisible());
  }
  // The owner was destroyed with the block and took the box along; the lookup must then give null,
  // not a stale pointer.
  EXPECT_EQ(testing::TheAboutBox(), nullptr);
}

}  // namespace
}  // namespace brisalo
