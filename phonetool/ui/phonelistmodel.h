// Fenlowa's list model: 号码, 归属地, 原运营商 and 说明 over the session's rows, and their tips.
#pragma once

#include "lists/ui/listmodel.h"

namespace brisalo {

class PhoneListSession;

// Nothing is editable: rows come from files and pastes. Cells are converted
// to Unicode only for display.
class PhoneListModel : public ReportListModel {
  Q_OBJECT
 public:
  PhoneListModel(PhoneListSession& session, QWidget* owner);
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  PhoneListSession& session_;
};

}  // namespace brisalo
