// Kadrimo's list model: the entry list's six columns, their tips and the entry's edit.
#pragma once

#include "lists/ui/listmodel.h"

namespace brisalo {

class EntryListSession;

// The entry list as the list view sees it, converted to Unicode only for
// display. Only the entry column is editable; an edit's errors go to the
// default error box over `owner`.
class EntryListModel : public ReportListModel {
  Q_OBJECT
 public:
  EntryListModel(EntryListSession& tool, QWidget* owner);

  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  EntryListSession& tool_;
};

}  // namespace brisalo
