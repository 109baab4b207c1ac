// Fenlowa's main window: the number box and the pane of results.
#pragma once

#include "phonetool/lookupsession.h"
#include "platform/qt/filedialog.h"
#include "shell/ui/commandtable.h"
#include "shell/ui/toolwindow.h"

#include <memory>
#include <vector>

class QAction;
class QLabel;
class QMenuBar;
class QPlainTextEdit;

namespace brisalo {

class NumberBox;
class PhoneIndex;
class PhoneListWindow;

// Fenlowa's main window, Form1: the number box, Run, the results pane and its file.
class LookupWindow : public ToolWindow {
  Q_OBJECT
 public:
  // FormCreate: loads the built-in phone table, then writes the version stamp.
  explicit LookupWindow(QWidget* parent = nullptr);
  // The same window over other rows, for small tables.
  explicit LookupWindow(std::unique_ptr<const PhoneIndex> rows, QWidget* parent = nullptr);

  // "Fenlowa" and its version.
  static ToolIdentity Identity();

  // Whether the last lookup found a place (the window's Tag).
  bool LastLookupFound() const { return session_.FoundFlag() != 0; }
  const LookupSession& Session() const { return session_; }

  // The buttons and menu items that run a command of this window, by object name.
  static const std::vector<Command<LookupWindow>>& CommandTable();

  void RunLookup();
  void ClearResults();
  void SaveResults();
  void OpenOstmere();  // the Ostmere web page
  // Asks for a list of numbers and shows where each belongs in the list window.
  void OpenList();
  // The list window, once a list has been asked for; null before.
  PhoneListWindow* ListWindow() const { return listWindow_; }

 protected:
  bool event(QEvent* event) override;
  // FormClose: releases the phone rows, once the user has not kept unsaved lines.
  void closeEvent(QCloseEvent* event) override;
  bool HasUnsavedWork() const override;

 private:
  void BuildMenus(QMenuBar* menus, const CommandActions& commands);
  void BuildStatusBar();
  void AppendLines(const std::vector<std::string>& lines);

  LookupSession session_;
  FileDialog saveFile_;
  NumberBox* numberBox_ = nullptr;
  QPlainTextEdit* resultsPane_ = nullptr;
  QLabel* hintPanel_ = nullptr;
  QLabel* precisionPanel_ = nullptr;
  QAction* run_ = nullptr;
  QAction* autoPrecision_ = nullptr;
  PhoneListWindow* listWindow_ = nullptr;
};

}  // namespace brisalo
