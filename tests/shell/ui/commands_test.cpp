/*
 * Triggers the shared shell commands through their actions and checks what they ask of the
 * desktop. Most tests build a ShellWindow, fire an action and read the messages, urls and programs
 * that a FakeDesktop recorded. Its answers, opens and starts fields decide how the desktop
 * replies, so a test sets them before the trigger. The feedback and version stamp tests also put
 * real entries into the program's own directory and take them away again, so they count on those
 * names being unused there.
 */
#include "platform/files.h"
#include "shell/settings.h"
#include "shellwindow.h"
#include "support/fakedesktop.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrlQuery>

#include <filesystem>

namespace brisalo {
namespace {

using testing::FakeDesktop;
using testing::ShellWindow;

// The menu is compared by position, so an entry added to, dropped from or moved in the Help menu
// needs the same change in the table below.
TEST(HelpMenuTest, ItemsInOrderWithNamesCaptionsAndVisibility) {
  ShellWindow shell(QStringLiteral("Kadrimo"));
  ASSERT_NE(shell.menu, nullptr);
  EXPECT_EQ(shell.menu->objectName(), QStringLiteral("N3"));
  EXPECT_EQ(shell.menu->title(), QStringLiteral("帮助(&H)"));
  EXPECT_EQ(shell.window.menuBar()->actions().back(), shell.menu->menuAction());

  struct Item {
    const char* name;
    QString text;  // empty for separators
    bool visible;
  };
  const Item expected[] = {
      {"N15", QStringLiteral("帮助主题"), false},
      {"N21", {}, false},
      {"N24", QStringLiteral("广告合作..."), true},
      {"N23", QStringLiteral("联系我们..."), true},
      {"N25", {}, true},
      {"N22", QStringLiteral("官方网站..."), true},
      {"N18", {}, true},
      {"N7", QStringLiteral("关于(&A)..."), true},
  };
  const QList<QAction*> items = shell.menu->actions();
  // Stops here on a different count, as the loop indexes expected by the menu's positions and
  // would run past its end on a longer menu.
  ASSERT_EQ(items.size(), static_cast<qsizetype>(std::size(expected)));
  for (qsizetype i = 0; i < items.size(); ++i) {
    const Item& want = expected[i];
    EXPECT_EQ(items[i]->objectName(), QLatin1String(want.name)) << i;
    // An empty text in the table demands a separator: N25 must be one, and its text is then not
    // compared.
    EXPECT_EQ(items[i]->isSeparator(), want.text.isEmpty()) << want.name;
    if (!want.text.isEmpty()) {
      EXPECT_EQ(items[i]->text(), want.text) << want.name;
    }
    // Hidden entries stay in actions(), so N15 and N21 count among the eight and are told apart by
    // this flag alone.
    EXPECT_EQ(items[i]->isVisible(), want.visible) << want.name;
  }
  // The shortcut stays set although the item is hidden; F1DoesNothing depends on both.
  EXPECT_EQ(shell.commands.helpTopics->shortcut(), QKeySequence(Qt::Key_F1));
}

TEST(HelpMenuTest, ToolButtonsShowIconAndHintOnly) {
  ShellWindow shell(QStringLiteral("Fenlowa"));
  QToolBar* bar = shell.window.findChild<QToolBar*>(QStringLiteral("ToolBar1"));
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->height(), 38);
  EXPECT_EQ(bar->iconSize(), QSize(32, 32));
  EXPECT_FALSE(bar->isMovable());
  struct Button {
    QAction* action;
    QString hint;
  };
  for (const Button& b : {Button{shell.commands.feedback, QStringLiteral("反馈系统")},
                          Button{shell.commands.aboutButton, QStringLiteral("关于软件")}}) {
    // The bar makes its own widget for an action. The cast gives null when that is no QToolButton,
    // so the check must come before the first use.
    auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(b.action));
    ASSERT_NE(button, nullptr) << b.hint.toStdString();
    EXPECT_EQ(button->size(), QSize(49, 38));
    EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
    EXPECT_FALSE(button->icon().isNull());
    // An action without a tool tip of its own answers with its text, so getting 反馈系统 and not 反馈
    // shows that the hint was really set.
    EXPECT_EQ(b.action->toolTip(), b.hint);
    EXPECT_EQ(b.action->statusTip(), b.hint);
  }
  EXPECT_EQ(shell.commands.feedback->objectName(), QStringLiteral("ToolButton2"));
  EXPECT_EQ(shell.commands.feedback->text(), QStringLiteral("反馈"));
}

TEST(HelpMenuTest, F1DoesNothing) {
  FakeDesktop desktop;
  ShellWindow shell(QStringLiteral("Kadrimo"));
  shell.window.show();
  QApplication::setActiveWindow(&shell.window);
  // A shortcut of this kind works while its window is active. Without the wait the key could
  // arrive too early and fire nothing.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&shell.window));
  int fired = 0;
  QObject::connect(shell.commands.helpTopics, &QAction::triggered, [&] { ++fired; });

  // The same key reaches a visible action, so the test can see a live F1.
  shell.commands.helpTopics->setVisible(true);
  QTest::keyClick(&shell.window, Qt::Key_F1);
  ASSERT_EQ(fired, 1);

  // Qt turns off the shortcut of an invisible action, so the count must stay at the 1 reached
  // above; a second trigger would make it 2.
  shell.commands.helpTopics->setVisible(false);
  QTest::keyClick(&shell.window, Qt::Key_F1);
  EXPECT_EQ(fired, 1);
  EXPECT_TRUE(desktop.messages.empty());
  EXPECT_TRUE(desktop.urls.empty());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// Reads a link's subject as plain text: %E5%8F%8D in the query comes back as 反.
QString Subject(const QUrl& url) {
  return QUrlQuery(url).queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded);
}

TEST(MailTest, EachToolMailsTheSupportMailboxWithItsSubjects) {
  const QString mailbox = QString::fromStdString(SupportMailbox());
  for (const QString& tool : {QStringLiteral("Kadrimo"), QStringLiteral("Fenlowa")}) {
    // A new desktop and window for each tool, so that urls holds just this round's two links, in
    // the order of the triggers: advertising first, contact second.
    FakeDesktop desktop;
    ShellWindow shell(tool);
    shell.commands.advertising->trigger();
    shell.commands.contact->trigger();
    ASSERT_EQ(desktop.urls.size(), 2u) << tool.toStdString();
    for (const QUrl& url : desktop.urls) {
      EXPECT_EQ(url.scheme(), QStringLiteral("mailto"));
      EXPECT_EQ(url.path(), mailbox);
    }
    EXPECT_EQ(Subject(desktop.urls[0]), QStringLiteral("Brisalo广告合作"));
    // The advertising subject is the same for both tools, while this one begins with the tool's
    // name: Kadrimo反馈 or Fenlowa反馈.
    EXPECT_EQ(Subject(desktop.urls[1]), tool + QStringLiteral("反馈"));
    // Checks the form handed over to the mail program too: 反馈 travels as its six UTF-8 bytes in
    // percent codes, and the ASCII tool name stays as it is.
    EXPECT_EQ(desktop.urls[1].toString(QUrl::FullyEncoded),
              QStringLiteral("mailto:") + mailbox + QStringLiteral("?subject=") + tool +
                  QStringLiteral("%E5%8F%8D%E9%A6%88"));
    EXPECT_TRUE(desktop.messages.empty());
  }
}

TEST(WebSiteTest, AsksFirstAndOnlyYesOpensTheSite) {
  for (const BoxResult answer : {BoxResult::No, BoxResult::Yes}) {
    FakeDesktop desktop;
    // Queued before the trigger, because the question is put and answered while the command runs.
    desktop.answers.push_back(answer);
    ShellWindow shell(QStringLiteral("Fenlowa"));
    shell.commands.website->trigger();

    testing::ExpectOneBox(desktop, QStringLiteral("Brisalo"),
                          QStringLiteral("是否立即访问Brisalo官方网站？"), BoxIcon::Question,
                          BoxButtons::YesNo);
    if (answer == BoxResult::Yes) {
      ASSERT_EQ(desktop.urls.size(), 1u);
      EXPECT_EQ(desktop.urls[0], QUrl(QString::fromStdString(WebSite())));
    } else {
      EXPECT_TRUE(desktop.urls.empty());
    }
    EXPECT_TRUE(desktop.programs.empty());
  }
}

// Runs the Feedback command with a scratch folder as working directory.
class FeedbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch.isValid());
    // Noted before the change, so that TearDown can go back.
    previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(scratch.path()));
  }
  // Runs before the fixture's members are destroyed, so the process has left the scratch folder by
  // the time QTemporaryDir deletes it.
  void TearDown() override { QDir::setCurrent(previous); }

  void Click() { shell.commands.feedback->trigger(); }
  // Also demands that no start was recorded, so a test that expects a failed attempt must clear
  // programs first.
  void ExpectMissingBox() {
    testing::ExpectOneBox(desktop, QStringLiteral("Brisalo"),
                          QStringLiteral("系统找不到反馈程序，请重新安装Brisalo。"), BoxIcon::Error,
                          BoxButtons::Ok);
    EXPECT_TRUE(desktop.programs.empty());
  }

  // Members go in reverse order: shell is destroyed while desktop still exists, and scratch goes
  // last.
  QTemporaryDir scratch;
  QString previous;
  FakeDesktop desktop;
  ShellWindow shell{QStringLiteral("Kadrimo")};
};

TEST_F(FeedbackTest, StartsTheProgramBesideTheProgramFile) {
  const std::filesystem::path beside = ProgramDirectory() / "feedback.exe";
  // An empty file will do, since the start is recorded by the fake desktop and the test looks only
  // at the request.
  testing::PutFile(beside, "");
  Click();
  // Removed ahead of the checks: a failed ASSERT returns at once and would leave the file for
  // MissingProgramShowsTheBox to find.
  std::filesystem::remove(beside);
  EXPECT_TRUE(desktop.messages.empty());
  ASSERT_EQ(desktop.programs.size(), 1);
  EXPECT_EQ(desktop.programs[0], QFile::decodeName(beside.c_str()));
  // Told the tool it serves, for the mail's subject.
  EXPECT_EQ(desktop.programArguments[0], QStringList({"Kadrimo", "2.06"}));
}

TEST_F(FeedbackTest, MissingProgramShowsTheBox) {
  // One in the working directory does not count: it may have come with an unpacked archive.
  QFile program(QStringLiteral("feedback.exe"));
  // Opening for writing creates the file, in the scratch folder that SetUp made current.
  ASSERT_TRUE(program.open(QIODevice::WriteOnly));
  program.close();
  Click();
  ExpectMissingBox();
}

TEST_F(FeedbackTest, AFolderOfThatNameIsNoProgram) {
  const std::filesystem::path beside = ProgramDirectory() / "feedback.exe";
  // create_directory returns false when the name is already taken, so this also stops the test on
  // a leftover.
  ASSERT_TRUE(std::filesystem::create_directory(beside));
  Click();
  std::filesystem::remove(beside);
  ExpectMissingBox();
}

TEST_F(FeedbackTest, AProgramThatDoesNotStartShowsTheMissingBox) {
  const std::filesystem::path beside = ProgramDirectory() / "feedback.exe";
  testing::PutFile(beside, "");
  desktop.starts = false;
  Click();
  std::filesystem::remove(beside);
  // The attempt is recorded even though it failed. It is cleared next because ExpectMissingBox
  // accepts no recorded start.
  EXPECT_EQ(desktop.programs.size(), 1);
  desktop.programs.clear();
  ExpectMissingBox();
}

TEST(LinkTest, ALinkThatCannotOpenShowsItsAddressInABox) {
  FakeDesktop desktop;
  desktop.opens = false;
  ShellWindow shell(QStringLiteral("Kadrimo"));
  const QString mailbox = QString::fromStdString(SupportMailbox());
  const QString site = QString::fromStdString(WebSite());
  struct LinkCase {
    QAction* command;
    QString text;
  };
  const LinkCase cases[] = {
      {shell.commands.advertising, "系统无法打开邮件程序。请复制以下地址，发送邮件至：\n\n" +
                                       mailbox + "\n\n邮件主题：Brisalo广告合作"},
      {shell.commands.contact, "系统无法打开邮件程序。请复制以下地址，发送邮件至：\n\n" + mailbox +
                                   "\n\n邮件主题：Kadrimo反馈"},
      {shell.commands.website,
       "系统无法打开网页浏览器。请复制以下地址，在浏览器中访问：\n\n" + site},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.command->objectName().toStdString());
    // The three cases share one desktop, so what the round before recorded has to go or the counts
    // below would add up.
    desktop.messages.clear();
    desktop.urls.clear();
    // The website command asks before it opens, so a Yes must be waiting. Assigning instead of
    // appending drops any answer a mail command left unused.
    desktop.answers = {BoxResult::Yes};
    c.command->trigger();
    ASSERT_EQ(desktop.urls.size(), 1u);
    ASSERT_FALSE(desktop.messages.empty());
    // The last box is the one to check: for the website the question comes first and the warning
    // follows it.
    const FakeDesktop::Message& box = desktop.messages.back();
    EXPECT_EQ(box.caption, "Brisalo");
    EXPECT_EQ(box.text, c.text);
    EXPECT_EQ(box.icon, BoxIcon::Warning);
    EXPECT_EQ(box.buttons, BoxButtons::Ok);
  }
  // A link that opens says nothing.
  desktop.opens = true;
  // The website round left its boxes here, which would fail the check for silence.
  desktop.messages.clear();
  shell.commands.contact->trigger();
  EXPECT_TRUE(desktop.messages.empty());
}

// One test, as both halves use the one settings file beside the test program.
TEST(VersionStampTest, WritesBesideTheProgramAndReportsAFailureOnce) {
  testing::EnsureApplication();
  SetApplicationTitle(QStringLiteral("Brisalo - Fenlowa"));
  const std::filesystem::path ini = ProgramDirectory() / "user.ini";
  // The text expected below is that of a newly made file; an existing one would have its other
  // lines kept.
  ASSERT_FALSE(std::filesystem::exists(ini)) << "left over: " << ini;
  FakeDesktop desktop;
  QWidget window;

  WriteVersionStamp(&window);
  const std::string text = ReadWholeFile(ini);
  // Frees the name for the folder that takes the file's place below.
  std::filesystem::remove(ini);
  EXPECT_EQ(text, "[softinfo]\r\nver=206\r\n");
  EXPECT_TRUE(desktop.messages.empty());

  // A folder in the file's place cannot be written, even by root.
  std::filesystem::create_directory(ini);
  WriteVersionStamp(&window);
  std::filesystem::remove(ini);
  // The caption is the application title set above, not the bare Brisalo of the command boxes. The
  // first, successful write showed no box, so this is the only one.
  testing::ExpectOneBox(desktop, QStringLiteral("Brisalo - Fenlowa"),
                        QStringLiteral("Unable to write to ") +
                            QString::fromStdString(ini.string()) + QLatin1Char('.'),
                        BoxIcon::Error, BoxButtons::Ok);
}

}  // namespace
}  // namespace brisalo
