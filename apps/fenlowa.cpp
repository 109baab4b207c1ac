/*
 * Runs the shared tool startup with LookupWindow as the main window.
 */
#include "phonetool/ui/lookupwindow.h"
#include "shell/ui/startup.h"

int main(int argc, char** argv) {
  brisalo::ToolProfile profile = brisalo::MakeToolProfile(brisalo::LookupWindow::Identity());
  // Storing the lambda builds no window; calling it does.
  profile.createMainWindow = [] { return new brisalo::LookupWindow; };
  return brisalo::RunTool(argc, argv, profile);
}
