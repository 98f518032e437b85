#include "platform/ui/x11/XlibExit.h"

#include <X11/Xlib.h>
#include <unistd.h>

namespace ui::x11 {
namespace {

void (*g_onExit)() = nullptr;

// Xlib's default handler (and Qt's, which ends in it) calls exit(1) itself; returning leads to the exit
// handler.
int onXlibIOError(Display*) { return 0; }

void onXlibExit(Display*, void*) {
  if (g_onExit) g_onExit();
  ::_exit(1);
}

}  // namespace

void setXlibExitHandler(void* display, void (*onExit)()) {
  if (!display) return;
  g_onExit = onExit;
  XSetIOErrorHandler(onXlibIOError);
  XSetIOErrorExitHandler(static_cast<Display*>(display), onXlibExit, nullptr);
}

void failXlibDisplay(void* display) {
  if (display) XSync(static_cast<Display*>(display), False);
}

}  // namespace ui::x11
