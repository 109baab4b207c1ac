// Tests of a window's commands against its design.
#pragma once

#include "shell/ui/commandtable.h"
#include "shell/ui/sharedcommands.h"

#include <QAction>
#include <QMenu>
#include <QSet>
#include <QString>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace brisalo::testing {

// One tool button or menu item as the window's design gives it, with the
// handler it must run: a member of the window, a shared handler, or none. A
// row with a hint is a tool button; one without is a menu item.
template <class Window>
struct CommandRow {
  CommandRow(const char* name, const char* caption, const char* hint)
      : name(name), caption(QString::fromUtf8(caption)), hint(QString::fromUtf8(hint)) {}
  CommandRow(const char* name, const char* caption, const char* hint, void (Window::*member)())
      : CommandRow(name, caption, hint) {
    this->member = member;
  }
  CommandRow(const char* name, const char* caption, const char* hint, SharedHandler shared)
      : CommandRow(name, caption, hint) {
    this->shared = shared;
  }

  const char* name;
  QString caption;
  QString hint;
  void (Window::*member)() = nullptr;
  SharedHandler shared = nullptr;
};

// The row of the window's table, or of the shared table, that built the action
// `name`; nullptr when neither has one.
template <class Window>
const Command<Window>* WindowRow(const QString& name) {
  for (const Command<Window>& row : Window::CommandTable())
    if (name == QLatin1String(row.face.name)) return &row;
  return nullptr;
}
inline const SharedCommand* SharedRow(const QString& name) {
  for (const SharedCommand& row : SharedCommandTable())
    if (name == QLatin1String(row.face.name)) return &row;
  return nullptr;
}

// The table row found for an action runs `handler` and has its caption; with
// no handler, there is no row.
template <class Row, class Handler>
void ExpectBuiltFrom(const Row* row, Handler handler, const QString& caption) {
  if (!handler) {
    EXPECT_EQ(row, nullptr);
    return;
  }
  ASSERT_NE(row, nullptr);
  EXPECT_TRUE(row->run == handler);
  EXPECT_EQ(row->face.caption, caption);
}

// Every row has an action of its own with its caption and hint, built from the
// table row that runs the row's handler; a button shows a picture and sits on
// the tool bar under the same name, a menu item has neither picture nor hint
// and sits in a menu. Every row of the window's tables is in `rows`.
template <class Window>
void ExpectCommands(const Window* window, const std::vector<CommandRow<Window>>& rows) {
  const auto* bar = window->template findChild<QToolBar*>(QStringLiteral("ToolBar1"));
  ASSERT_NE(bar, nullptr);
  QSet<QString> listed;
  for (const CommandRow<Window>& row : rows) {
    SCOPED_TRACE(row.name);
    const QString name = QLatin1String(row.name);
    listed.insert(name);
    const QList<QAction*> named = window->template findChildren<QAction*>(name);
    ASSERT_EQ(named.size(), 1);
    QAction* action = named.front();
    EXPECT_EQ(action->text(), row.caption);
    EXPECT_EQ(action->statusTip(), row.hint);
    ExpectBuiltFrom(WindowRow<Window>(name), row.member, row.caption);
    ExpectBuiltFrom(SharedRow(name), row.shared, row.caption);

    bool inMenu = false;
    for (const QObject* user : action->associatedObjects())
      inMenu = inMenu || qobject_cast<const QMenu*>(user) != nullptr;
    const auto* button = qobject_cast<const QToolButton*>(bar->widgetForAction(action));
    if (row.hint.isEmpty()) {
      EXPECT_TRUE(inMenu);
      EXPECT_EQ(button, nullptr);
      EXPECT_TRUE(action->icon().isNull());
    } else {
      EXPECT_FALSE(inMenu);
      ASSERT_NE(button, nullptr);
      EXPECT_EQ(button->objectName(), QLatin1String(row.name));
      // The tip may name the command's keys after the hint.
      EXPECT_TRUE(action->toolTip() == row.hint ||
                  action->toolTip().startsWith(row.hint + QStringLiteral(" (")))
          << action->toolTip().toStdString();
      EXPECT_FALSE(action->icon().isNull());
    }
  }
  for (const Command<Window>& row : Window::CommandTable())
    EXPECT_TRUE(listed.contains(QLatin1String(row.face.name))) << row.face.name;
  for (const SharedCommand& row : SharedCommandTable())
    EXPECT_TRUE(listed.contains(QLatin1String(row.face.name))) << row.face.name;
}

}  // namespace brisalo::testing
