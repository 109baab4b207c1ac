/*
 * Runs the shared tool startup with KadrimoWindow as the main window.
 */
#include "idtool/ui/kadrimowindow.h"
#include "shell/ui/startup.h"

int main(int argc, char** argv) {
  brisalo::ToolProfile profile = brisalo::MakeToolProfile(brisalo::KadrimoWindow::Identity());
  // Must be set before RunTool receives the profile.
  profile.createMainWindow = [] { return new brisalo::KadrimoWindow; };
  return brisalo::RunTool(argc, argv, profile);
}
