// Fenlowa's list model: the list's columns and tips for the list view.
#pragma once

#include "lists/ui/listmodel.h"

namespace brisalo {

class PhoneListSession;

// Fenlowa's list as the list view sees it: 号码, 归属地, 原运营商 and 说明 over
// the session's rows, converted to Unicode only for display, with the number's
// tip. Nothing is editable; rows come from files and pastes.
class PhoneListModel : public ReportListModel {
  Q_OBJECT
 public:
  PhoneListModel(PhoneListSession& session, QWidget* owner);

  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  PhoneListSession& session_;
};

}  // namespace brisalo
