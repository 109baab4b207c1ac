#include "idtool/ui/entryview.h"

#include "idtool/entrylist.h"

#include <QHeaderView>
#include <QStyle>

#include <algorithm>

namespace brisalo {

EntryListView::EntryListView(QWidget* parent) : ReportListView(parent) {
  setObjectName(QStringLiteral("ListView1"));
}

void EntryListView::AdjustShares(std::vector<int>& sizes) const {
  if (sizes.size() != EntryList::kColumnCount) return;
  // Where the equal share would cut an 18-character number (a scroll bar takes
  // its pixels), the sex column gives up what "男" and its caption do not need.
  const int margins = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
  const QFontMetrics metrics = fontMetrics();
  // Measured glyph by glyph, the widest digit and check character: a sample
  // number can measure narrower than another one draws.
  int digit = 0;
  for (char c = '0'; c <= '9'; ++c)
    digit = std::max(digit, metrics.horizontalAdvance(QLatin1Char(c)));
  const int number = margins + 17 * digit +
                     std::max({digit, metrics.horizontalAdvance(QLatin1Char('X')),
                               metrics.horizontalAdvance(QLatin1Char('x'))});
  const int sex = std::max(margins + metrics.horizontalAdvance(QStringLiteral("男")),
                           horizontalHeader()->sectionSizeHint(EntryList::kSex));
  auto& sexWidth = sizes[EntryList::kSex];
  for (const int column : {EntryList::kNumber18, EntryList::kEntry}) {
    auto& width = sizes[static_cast<std::size_t>(column)];
    const int give = std::clamp(number - width, 0, std::max(0, sexWidth - sex));
    width += give;
    sexWidth -= give;
  }
}

}  // namespace brisalo
