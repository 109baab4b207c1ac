// Kadrimo's list view.
#pragma once

#include "lists/ui/listview.h"

#include <vector>

namespace brisalo {

// Kadrimo's entry list: the report list, its sex column narrower where an
// 18-character number would be cut.
class EntryListView : public ReportListView {
  Q_OBJECT
 public:
  explicit EntryListView(QWidget* parent = nullptr);

 protected:
  void AdjustShares(std::vector<int>& sizes) const override;
};

using EntryDelegate = ListCellDelegate;

}  // namespace brisalo
