// Qt's model tester, for the list models' tests.
#pragma once

#include <QAbstractItemModelTester>
#include <QString>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace brisalo::testing {

// Qt's model tester on a model while it lives: every change the model signals
// is checked against the item-model rules, and a broken rule fails the running test.
class WatchedModel {
 public:
  explicit WatchedModel(QAbstractItemModel* model)
      : tester_(model, QAbstractItemModelTester::FailureReportingMode::Warning) {}

 private:
  // Turns the tester's warnings into failures of the running test while it lives.
  class FailureReporter {
   public:
    FailureReporter() { previous_ = qInstallMessageHandler(&Report); }
    ~FailureReporter() { qInstallMessageHandler(previous_); }
    FailureReporter(const FailureReporter&) = delete;
    FailureReporter& operator=(const FailureReporter&) = delete;

   private:
    static void Report(QtMsgType type, const QMessageLogContext& context, const QString& message) {
      if (type != QtDebugMsg && type != QtInfoMsg && context.category != nullptr &&
          std::strcmp(context.category, "qt.modeltest") == 0) {
        ADD_FAILURE() << message.toStdString();
      } else if (previous_ != nullptr) {
        previous_(type, context, message);
      } else {
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
      }
    }
    static inline QtMessageHandler previous_ = nullptr;
  };

  FailureReporter reporter_;  // first: the tester checks the model as it is made
  QAbstractItemModelTester tester_;
};

}  // namespace brisalo::testing
