// Text from outside (list lines, file names, the clipboard) in Kadrimo's window:
// shown as it stands, and told of when it is cut short.
#include "idtool/ui/kadrimowindow.h"

#include "idtool/ui/entrymodel.h"
#include "idtool/ui/entryview.h"

#include "platform/files.h"
#include "support/child.h"
#include "support/fakedesktop.h"
#include "support/guitest.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHelpEvent>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocumentFragment>
#include <QToolTip>

#include <gtest/gtest.h>

#include <filesystem>
#include <new>

namespace brisalo {
namespace {

namespace fs = std::filesystem;
using testing::FakeDesktop;

class OutsideTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::EnsureApplication();
    SetApplicationTitle(QStringLiteral("Brisalo - Kadrimo"));
    ASSERT_TRUE(dir_.isValid());
    window_ = std::make_unique<KadrimoWindow>();
  }
  QTableView* List() { return window_->findChild<QTableView*>(QStringLiteral("ListView1")); }
  void Import(const fs::path& file, const std::string& bytes) {
    testing::PutFile(file, bytes);
    desktop_.files.push_back(QString::fromStdString(file.string()));
    window_->findChild<QAction*>(QStringLiteral("N13"))->trigger();
  }
  fs::path Path(const std::string& name) { return fs::path(dir_.path().toStdString()) / name; }

  FakeDesktop desktop_;
  QTemporaryDir dir_;
  std::unique_ptr<KadrimoWindow> window_;
};

// What a tool tip shows, read as its label would read it.
QString ShownTip() {
  const QString tip = QToolTip::text();
  return Qt::mightBeRichText(tip) ? QTextDocumentFragment::fromHtml(tip).toPlainText() : tip;
}

TEST_F(OutsideTextTest, AListLineInATipIsTextNotMarkup) {
  // A long line wraps in its tip; a short one (a table row's other cells) keeps to one line.
  const std::string line = "<img src=\"file:///nonexistent/fifo\"><font size=6 color=red>" +
                           std::string(200, '1') + "</font>";
  Import(Path("in.txt"), line + "\r\n");
  desktop_.dialogAnswers.push_back([](QDialog&) { return true; });
  Import(Path("in.csv"), "<b>a</b>&amp;,110105194912310021\r\n");
  window_->show();
  QApplication::processEvents();
  const QString tips[] = {QString::fromStdString(line), QStringLiteral("第 1 列：<b>a</b>&amp;")};
  for (int row = 0; row < 2; ++row) {
    const QRect cell = List()->visualRect(List()->model()->index(row, 0));
    QHelpEvent hover(QEvent::ToolTip, cell.center(),
                     List()->viewport()->mapToGlobal(cell.center()));
    QApplication::sendEvent(List()->viewport(), &hover);
    EXPECT_TRUE(ShownTip().endsWith(tips[row])) << row;
    QToolTip::hideText();
  }
}

// A cut region cell whose text opens its reason, as a foreigner's card with the
// history option on, is told once.
TEST_F(OutsideTextTest, ACutCellTheTipHoldsIsToldOnce) {
  Import(Path("in.txt"), "911398199012310021\r\n");
  window_->findChild<QAction*>(QStringLiteral("RegionHistory"))->setChecked(true);
  window_->findChild<QAction*>(QStringLiteral("ToolButton1"))->trigger();
  window_->show();
  QApplication::processEvents();
  const QModelIndex index = List()->model()->index(0, 1);
  const QString sentence = index.data().toString();
  ASSERT_TRUE(sentence.startsWith(QStringLiteral("外国人永久居留身份证")));
  auto* view = qobject_cast<EntryListView*>(List());
  ASSERT_TRUE(view && view->IsCut(index));
  const QRect cell = List()->visualRect(index);
  QHelpEvent hover(QEvent::ToolTip, cell.center(), List()->viewport()->mapToGlobal(cell.center()));
  QApplication::sendEvent(List()->viewport(), &hover);
  EXPECT_EQ(ShownTip().count(sentence), 1) << ShownTip().toStdString();
  QToolTip::hideText();
}

TEST_F(OutsideTextTest, AnImportEndedByANulSaysHowManyLinesWereRead) {
  const fs::path file = Path("<b>名单.txt");
  Import(file, std::string("1\r\n2\r\n3\0"
                           "4\r\n",
                           10));
  EXPECT_EQ(List()->model()->rowCount(), 3);
  ASSERT_EQ(desktop_.messages.size(), 1u);
  EXPECT_EQ(desktop_.messages[0].caption, QStringLiteral("Brisalo"));
  EXPECT_EQ(desktop_.messages[0].icon, BoxIcon::Warning);
  EXPECT_EQ(desktop_.messages[0].text,
            QStringLiteral("文件“") + QString::fromStdString(file.string()) +
                QStringLiteral("”中有空字符，导入到此为止：已读入 3 行，其后的内容没有读入。"));
  Import(Path("plain.txt"), "5\r\n");
  EXPECT_EQ(desktop_.messages.size(), 1u);
}

TEST_F(OutsideTextTest, ACopyTooLargeForTheClipboardSaysSo) {
  Import(Path("in.txt"), "110101199003071234\r\n440104198812314448\r\n");
  QApplication::clipboard()->setText(QStringLiteral("before"));
  List()->selectAll();
  const std::size_t largest = EntryListModel::largestCopy;
  EntryListModel::largestCopy = 30;  // one row's text, not two
  QTest::keySequence(List(), QKeySequence::Copy);
  EntryListModel::largestCopy = largest;
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
  ASSERT_EQ(desktop_.messages.size(), 1u);
  EXPECT_EQ(desktop_.messages[0].text, QStringLiteral("选中的内容太大，无法复制到剪贴板。"));
  EXPECT_EQ(desktop_.messages[0].icon, BoxIcon::Warning);
  QTest::keySequence(List(), QKeySequence::Copy);
  EXPECT_TRUE(QApplication::clipboard()->text().startsWith(QStringLiteral("110101199003071234\t")));
  EXPECT_EQ(desktop_.messages.size(), 1u);
}

// An entry of any length keeps the window answering: one a line box cannot edit
// without delay opens no editor and says why; one it can is edited whole.
TEST_F(OutsideTextTest, AnEntryTooLongToEditOpensNoEditor) {
  Import(Path("in.txt"), std::string(1 << 20, '1') + "\r\n" + std::string(65536, '2') + "\r\n");
  window_->show();
  List()->edit(List()->model()->index(0, 0));
  EXPECT_EQ(List()->viewport()->findChild<QLineEdit*>(), nullptr);
  ASSERT_EQ(desktop_.messages.size(), 1u);
  EXPECT_EQ(desktop_.messages[0].text,
            QStringLiteral("这一条目超过 65536 个字符，太长，不能在列表中编辑。"));
  List()->edit(List()->model()->index(1, 0));
  auto* editor = List()->viewport()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->text().size(), 65536);
  EXPECT_EQ(desktop_.messages.size(), 1u);
}

// An entry of hundreds of millions of characters is measured, not copied,
// before the box says it is too long.
TEST_F(OutsideTextTest, AHugeEntryIsMeasuredBeforeItIsCopied) {
  if (testing::kAddressSanitizer) GTEST_SKIP() << "no address-space limit with the sanitizer";
  constexpr std::size_t kHuge = std::size_t{128} << 20;
  Import(Path("in.txt"), std::string(kHuge, '1'));
  window_->show();
  QApplication::processEvents();
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_AS, &saved), 0);
  // Far less than a decoded copy would take.
  ASSERT_TRUE(testing::LimitAddressSpace(64 << 20));
  bool opened = true;
  try {
    List()->edit(List()->model()->index(0, 0));
    opened = List()->viewport()->findChild<QLineEdit*>() != nullptr;
  } catch (const std::bad_alloc&) {
    ADD_FAILURE() << "the entry was copied";
  }
  ::setrlimit(RLIMIT_AS, &saved);
  EXPECT_FALSE(opened);
  ASSERT_EQ(desktop_.messages.size(), 1u);
  EXPECT_EQ(desktop_.messages[0].text,
            QStringLiteral("这一条目超过 65536 个字符，太长，不能在列表中编辑。"));
}

}  // namespace
}  // namespace brisalo
