// The entry: the application, its delegate (the main-window instance) and the main window.
#include "annotation/DrawSettingsWindowController.h"
#include "dialogs/LimitDialogs.h"
#include "dialogs/QVSetsWindowController.h"
#include "library/FileListWindowController.h"
#include "platform/ui/Application.h"
#include "selection/QVRecordScreenWindowController.h"
#include "state/AppDelegate.h"
#include "state/CommonServices.h"
#include "state/HomeMainWindow.h"

int main(int argc, char** argv) {
  ui::Application app(argc, argv, "Screentake");
  if (!app.claimSingleInstance("io.screentake.Screentake")) return 0;
  Copypast::install();
  selection::QVRecordScreenWindowController::install();
  DrawSettingsWindowController::install();
  dialogs::QVSetsWindowController::install();
  dialogs::installLimitDialogs();
  library::FileListWindowController::install();
  app.terminateOnSignals();
  AppDelegate delegate;
  app.setDelegate(&delegate);
  HomeMainWindow window;
  window.loadLayout(delegate);
  delegate.setWindow(&window);
  return app.run();
}
