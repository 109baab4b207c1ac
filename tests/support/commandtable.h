#pragma once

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

// One tool button or menu item as the window's design gives it. A row with a
// hint is a tool button; one without is a menu item.
struct CommandRow {
  const char* name;
  QString caption;
  QString hint;
  const char* handler;  // "" where the item runs none
};

// Every row has an action of its own with its caption, hint and handler; a
// button shows a picture and sits on the tool bar under the same name, a menu
// item has neither picture nor hint and sits in a menu. Every named action of
// the window with a handler is in the table.
inline void ExpectCommands(const QWidget* window, const std::vector<CommandRow>& rows) {
  const auto* bar = window->findChild<QToolBar*>(QStringLiteral("ToolBar1"));
  ASSERT_NE(bar, nullptr);
  QSet<QString> listed;
  for (const CommandRow& row : rows) {
    SCOPED_TRACE(row.name);
    listed.insert(QLatin1String(row.name));
    const QList<QAction*> named = window->findChildren<QAction*>(QLatin1String(row.name));
    ASSERT_EQ(named.size(), 1);
    QAction* action = named.front();
    EXPECT_EQ(action->text(), row.caption);
    EXPECT_EQ(action->statusTip(), row.hint);
    EXPECT_EQ(action->property("handler").toString(), QLatin1String(row.handler));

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
  for (const QAction* action : window->findChildren<QAction*>()) {
    if (action->property("handler").isValid()) {
      EXPECT_TRUE(listed.contains(action->objectName())) << action->objectName().toStdString();
    }
  }
}

}  // namespace brisalo::testing
