// Fenlowa's look-up of a typed number and its pane, apart from the window.
#pragma once

#include "phonetool/phoneindex.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace brisalo {

// The status bar's label for a pass comparing n leading characters (code page 936).
std::string PrecisionLabel(int n);

// True when a lookup accepts the number: 11 or 12 characters, all but the last
// of them digits; the last character takes part in the comparison untested.
bool IsLookupNumber(const std::string& number);

// The results file for the pane's text, whose lines are separated by "\n": every
// line followed by CR LF, a final line end adding no empty line, so an empty
// pane gives no bytes at all.
std::string ResultsFileBytes(std::string_view paneText);

// The lookup window's state apart from its widgets: the working list of phone
// rows, the precision label of the last pass and the found flag.
class LookupSession {
 public:
  explicit LookupSession(std::unique_ptr<const PhoneIndex> rows);

  // Looks an accepted number up and returns the lines to append to the pane.
  // Throws std::invalid_argument for a number IsLookupNumber refuses and
  // std::logic_error once the rows are released.
  std::vector<std::string> Run(const std::string& number, bool autoPrecision);

  // The label of the last pass, or that of precision 6 before any lookup.
  const std::string& Precision() const { return precision_; }
  // 1 when the last lookup found rows, 0 otherwise.
  int FoundFlag() const { return found_; }

  // Nullptr once released.
  const PhoneIndex* Rows() const { return rows_.get(); }
  void ReleaseRows() { rows_.reset(); }

 private:
  std::unique_ptr<const PhoneIndex> rows_;
  std::string precision_;
  int found_ = 0;
};

}  // namespace brisalo
