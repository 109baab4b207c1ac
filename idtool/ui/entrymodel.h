// Kadrimo's list model: the entry list's columns, edits and tips for the list view.
#pragma once

#include "lists/ui/listmodel.h"

namespace brisalo {

class EntryListSession;

// The entry list as the list view sees it: six columns over the session's
// rows, converted to Unicode only for display, with their tips. Only the entry
// column is editable.
class EntryListModel : public ReportListModel {
  Q_OBJECT
 public:
  // Errors of an in-place edit go to the default error box over `owner`.
  EntryListModel(EntryListSession& tool, QWidget* owner);

  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

 private:
  EntryListSession& tool_;
};

}  // namespace brisalo
