/*
 * Throws exceptions inside Guarded and checks the error box each one turns into. The message bytes
 * are decoded as the exception declares, or by their content when it declares nothing, and a full
 * stop is added where none ends the text. A fake desktop records these boxes instead of showing
 * them; the last test uses a real box to check how it stacks above other windows.
 */
#include "platform/qt/guard.h"

#include "platform/files.h"

#include "support/fakedesktop.h"
#include "support/guitest.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <stdexcept>

namespace brisalo {
namespace {

class GuardTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testing::EnsureApplication();
    SetApplicationTitle(QStringLiteral("Brisalo - Kadrimo"));
  }
  // The fixture is built anew for each test, so the recorded messages start empty.
  testing::FakeDesktop desktop;
};

TEST_F(GuardTest, EscapingErrorBecomesTheDefaultErrorBox) {
  bool after = false;
  Guarded(nullptr, [] { throw std::runtime_error("'x' is not a valid integer value"); });
  // The second call shows that a caught error does not stop later work; it adds no box of its own.
  Guarded(nullptr, [&] { after = true; });
  ASSERT_EQ(desktop.messages.size(), 1u);
  const auto& box = desktop.messages.front();
  EXPECT_EQ(box.caption, QStringLiteral("Brisalo - Kadrimo"));
  EXPECT_EQ(box.text, QStringLiteral("'x' is not a valid integer value."));
  EXPECT_EQ(box.icon, BoxIcon::Error);
  EXPECT_EQ(box.buttons, BoxButtons::Ok);
  EXPECT_TRUE(after);
}

TEST_F(GuardTest, KeepsAFullStopThatIsThereAndDecodesCodePageBytes) {
  Guarded(nullptr, [] { throw std::runtime_error("Done."); });
  // B0 followed by a quote mark is neither valid UTF-8 nor a double-byte character, so the test
  // below compares only the end of the text.
  Guarded(nullptr, [] { throw std::runtime_error("'\xB0' is not a valid integer value"); });
  Guarded(nullptr, [] { throw std::runtime_error("\xE6\x96\x87\xE4\xBB\xB6"); });
  // These bytes are not valid UTF-8 and are read as code page 936. They already end in the Chinese
  // full stop, A1 A3, so no second one is added, while 文件 above gets an ASCII one.
  Guarded(nullptr, [] { throw std::runtime_error("\xC1\xD0\xB1\xED\xA1\xA3"); });  // 列表。
  ASSERT_EQ(desktop.messages.size(), 4u);
  EXPECT_EQ(desktop.messages[0].text, QStringLiteral("Done."));
  EXPECT_TRUE(desktop.messages[1].text.endsWith(QStringLiteral("is not a valid integer value.")));
  EXPECT_EQ(desktop.messages[2].text, QStringLiteral("文件."));
  EXPECT_EQ(desktop.messages[3].text, QStringLiteral("列表。"));
}

// The project's exceptions are read as they declare, also where a code page
// 936 text happens to be valid UTF-8: "盲" is C3 A4, which UTF-8 reads as "ä".
TEST_F(GuardTest, DeclaredEncodingIsReadAsDeclared) {
  struct Cp936Error : std::runtime_error, MessageIn<MessageEncoding::kCp936> {
    using std::runtime_error::runtime_error;
  };
  Guarded(nullptr, [] { throw Cp936Error("\xC3\xA4"); });
  Guarded(nullptr, [] { throw FileOpenError("\xE6\x96\x87\xE4\xBB\xB6"); });
  ASSERT_EQ(desktop.messages.size(), 2u);
  EXPECT_EQ(desktop.messages[0].text, QStringLiteral("盲."));
  EXPECT_EQ(desktop.messages[1].text, QStringLiteral("文件."));
}

TEST_F(GuardTest, NonStandardExceptionsAreCaughtToo) {
  // An int has no what() to show, so only the number of boxes is checked.
  Guarded(nullptr, [] { throw 42; });
  EXPECT_EQ(desktop.messages.size(), 1u);
}

}  // namespace
}  // namespace brisalo

namespace brisalo {
namespace {

// The real desktop's box, raised while a stays-on-top window (the splash) is shown.
TEST(QtDesktopTest, BoxStaysAboveAStaysOnTopWindow) {
  testing::EnsureApplication();
  QWidget splash(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  splash.show();
  bool onTop = false;
  // Queued before the call below, which blocks until the box is closed, so the box is inspected
  // from inside that wait.
  QTimer::singleShot(0, [&] {
    QWidget* box = QApplication::activeModalWidget();
    ASSERT_NE(box, nullptr);
    onTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    box->close();
  });
  // No parent is given, so the box cannot take its place in the window order from the splash.
  CurrentDesktop().ShowMessage(nullptr, QStringLiteral("Brisalo - Kadrimo"),
                               QStringLiteral("Unable to write to user.ini."), BoxIcon::Error,
                               BoxButtons::Ok);
  EXPECT_TRUE(onTop);
}

}  // namespace
}  // namespace brisalo
