#pragma once

#include "phonetool/lookupsession.h"
#include "platform/qt/filedialog.h"

#include <QMainWindow>

#include <memory>

class QAction;
class QLabel;
class QMenuBar;
class QPlainTextEdit;

namespace brisalo {

class NumberBox;
class PhoneIndex;

// Fenlowa's main window, Form1: the number box, Run, the results pane and its file.
class LookupWindow : public QMainWindow {
  Q_OBJECT
 public:
  // FormCreate: loads the built-in phone table, then writes the version stamp.
  explicit LookupWindow(QWidget* parent = nullptr);
  // The same window over other rows, for small tables.
  explicit LookupWindow(std::unique_ptr<const PhoneIndex> rows, QWidget* parent = nullptr);

  // The found flag of the last lookup (the window's Tag).
  int Tag() const { return session_.FoundFlag(); }
  const LookupSession& Session() const { return session_; }

  void ToolButton1Click();  // Run
  void ToolButton9Click();  // Clear
  void ToolButton4Click();  // Save
  void N11Click();          // Exit
  void net1Click();         // Ostmere web page

 protected:
  bool event(QEvent* event) override;
  // FormClose: releases the phone rows.
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildMenus(QMenuBar* menus);
  void BuildStatusBar();
  void AppendLines(const std::vector<std::string>& lines);

  LookupSession session_;
  FileDialog saveFile_;
  NumberBox* telEdit_ = nullptr;
  QPlainTextEdit* memo1_ = nullptr;
  QLabel* hintPanel_ = nullptr;
  QLabel* precisionPanel_ = nullptr;
  QAction* run_ = nullptr;
  QAction* autoPrecision_ = nullptr;
};

}  // namespace brisalo
