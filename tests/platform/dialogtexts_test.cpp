/*
 * Prepares a QFileDialog and reads back what its file list shows, comparing type, size and date
 * with the Chinese texts. Cells are found by path in the QFileSystemModel and read through the
 * dialog's proxy model, as the view reads them. The column widths are checked last, once the texts
 * have arrived.
 */
#include "platform/qt/dialogtexts.h"

#include "support/guitest.h"

#include <QAbstractProxyModel>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

namespace brisalo {
namespace {

TEST(ChineseFileDialogTest, OwnDialogWithChineseColumnsWideEnoughForTheirTexts) {
  testing::EnsureApplication();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder")));
  QFile file(dir.filePath(QStringLiteral("ids.txt")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray(2048, '1'));
  file.close();

  QFileDialog dialog;
  PrepareChineseFileDialog(dialog);
  // The desktop's own dialog would follow the user's language, not the tool's.
  EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
  EXPECT_EQ(dialog.locale().language(), QLocale::Chinese);
  dialog.setDirectory(dir.path());

  auto* proxy = dialog.proxyModel();
  ASSERT_NE(proxy, nullptr);
  auto* files = qobject_cast<QFileSystemModel*>(proxy->sourceModel());
  ASSERT_NE(files, nullptr);
  const auto cell = [&](const QString& name, int column) {
    const QModelIndex source = files->index(dir.filePath(name), column);
    return proxy->mapFromSource(source).data().toString();
  };
  // QFileSystemModel collects file details on another thread, so the event loop has to run until
  // the folder's type appears; reading at once could give empty cells.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !cell(QStringLiteral("folder"), 2).isEmpty(); }));
  // The columns are 0 name, 1 size, 2 type and 3 date modified; a folder shows no size.
  EXPECT_EQ(cell(QStringLiteral("folder"), 2), "文件夹");
  EXPECT_EQ(cell(QStringLiteral("folder"), 1), "");
  EXPECT_EQ(cell(QStringLiteral("ids.txt"), 1), QLocale(QLocale::Chinese).formattedDataSize(2048));
  const QString modified = cell(QStringLiteral("ids.txt"), 3);
  // M and d drop a leading zero, while HH and mm keep it.
  EXPECT_EQ(modified, QFileInfo(file).lastModified().toString(QStringLiteral("yyyy/M/d HH:mm")));

  // Every column wide enough for what it shows.
  auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
  ASSERT_NE(view, nullptr);
  const QFontMetrics metrics = view->fontMetrics();
  // Measured in the view's own font; a column exactly as wide as its text would leave no room for
  // margins.
  EXPECT_GT(view->header()->sectionSize(2),
            metrics.horizontalAdvance(QStringLiteral("纯文本文档")));
  EXPECT_GT(view->header()->sectionSize(3), metrics.horizontalAdvance(modified));
}

}  // namespace
}  // namespace brisalo
