// What the shell's window tests share.
#pragma once

#include "platform/qt/desktop.h"
#include "shell/ui/chrome.h"
#include "shell/ui/sharedcommands.h"
#include "support/fakedesktop.h"
#include "support/guitest.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QToolBar>

#include <gtest/gtest.h>

namespace brisalo::testing {

// Makes the application object before any member widget of a derived class.
struct WithApplication {
  WithApplication() { EnsureApplication(); }
};

// The tools as the shell meets them, with their released versions.
inline ToolIdentity ToolNamed(const QString& toolName) {
  return {toolName,
          toolName == QLatin1String("Kadrimo") ? QStringLiteral("2.06") : QStringLiteral("2.00")};
}

// A main window carrying the shared commands the way the tools place them.
struct ShellWindow : WithApplication {
  explicit ShellWindow(const QString& toolName) {
    SetApplicationTitle(QStringLiteral("Brisalo - ") + toolName);
    commands = CreateSharedCommands(&window, ToolNamed(toolName));
    QToolBar* bar = CreateToolBar(&window);
    window.addToolBar(bar);
    bar->addAction(commands.feedback);
    bar->addAction(commands.aboutButton);
    menu = AddHelpMenu(window.menuBar(), commands);
  }
  QMainWindow window;
  SharedCommands commands;
  QMenu* menu = nullptr;
};

// The desktop was asked for exactly this one message box.
inline void ExpectOneBox(const FakeDesktop& desktop, const QString& caption, const QString& text,
                         BoxIcon icon, BoxButtons buttons) {
  ASSERT_EQ(desktop.messages.size(), 1u);
  const FakeDesktop::Message& box = desktop.messages.front();
  EXPECT_EQ(box.caption, caption);
  EXPECT_EQ(box.text, text);
  EXPECT_EQ(box.icon, icon);
  EXPECT_EQ(box.buttons, buttons);
}

}  // namespace brisalo::testing
