#include "phonetool/phonetable.h"
#include "phonetool/ui/lookupwindow.h"
#include "platform/files.h"
#include "platform/qt/desktop.h"
#include "support/fakedesktop.h"
#include "support/guitest.h"

#include <QLineEdit>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <filesystem>

namespace brisalo {
namespace {

namespace fs = std::filesystem;

// Runs in a folder of its own: a folder named user.ini beside the program
// would upset every other window test running at the same time.
TEST(FenlowaStampTest, UnwritableSettingsFileLeavesTheTableLoaded) {
  testing::EnsureApplication();
  SetApplicationTitle(QStringLiteral("Brisalo - Fenlowa"));
  const fs::path ini = ProgramDirectory() / "user.ini";
  fs::remove_all(ini);
  fs::create_directory(ini);
  testing::FakeDesktop desktop;
  {
    LookupWindow window;  // FormCreate on the shipped table
    ASSERT_EQ(desktop.messages.size(), 1u);
    EXPECT_EQ(desktop.messages[0].caption, QStringLiteral("Brisalo - Fenlowa"));
    EXPECT_EQ(desktop.messages[0].text,
              QStringLiteral("Unable to write to %1.").arg(QString::fromStdString(ini.string())));
    ASSERT_NE(window.Session().Rows(), nullptr);
    EXPECT_EQ(window.Session().Rows()->Count(), PhoneTable().size());

    window.findChild<QLineEdit*>(QStringLiteral("telEdit"))->setText(QStringLiteral("01051013800"));
    window.RunLookup();
    EXPECT_TRUE(window.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))
                    ->toPlainText()
                    .contains(QStringLiteral("北京铁路通信")));
  }
  fs::remove_all(ini);
}

}  // namespace
}  // namespace brisalo
