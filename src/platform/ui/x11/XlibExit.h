#pragma once
// Xlib's end of the process on a broken display connection. Qt's X11 layer reaches the server through Xlib
// for some requests (window titles, for one); Xlib's first failed call on a broken connection ends the
// process with exit(1), even in the middle of the clean-up that the loss of the display started; each later
// request that has to be sent fails the same way (most others do nothing).
namespace ui::x11 {

// Makes onExit run instead of Xlib's exit(1) on the display (Qt's Display*, passed as void* so that no Xlib
// header reaches Qt's); onExit must not return. Replaces Xlib's I/O error handler (Qt's included, which
// ends the process itself), so it is called after Qt made its connection. No effect without a display.
void setXlibExitHandler(void* display, void (*onExit)());
// Makes Xlib find the connection broken now: its exit handler runs and this does not return, unless the
// connection is whole.
void failXlibDisplay(void* display);

}  // namespace ui::x11
