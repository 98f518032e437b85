#pragma once
// Helpers for tests of the ui layer and of what is built on it: one application for the test binary, synthetic
// mouse and key input delivered as the display would (to the window), and rendering views and windows to PNG.
#include <QImage>
#include <string>

#include "platform/ui/Event.h"
#include "platform/ui/Geometry.h"

namespace ui {
class View;
class Window;
}

namespace uitest {

// Makes the application (once) and answers it.
void ensureApplication();
// Runs the main loop's pending work (posted calls, deferred deletes), and for `ms` more milliseconds.
void drain(int ms = 0);

// A point of a view in its window's coordinates.
ui::Point windowPoint(const ui::View& v, ui::Point inView);
ui::Point centerOf(const ui::View& v);

// Mouse input at a point of `v`'s own coordinates. press/release/drag post the events (a press tracked by a
// control waits for its release); click posts both and runs the loop until they are handled.
void press(ui::View& v, ui::Point p, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = Qt::NoModifier);
void drag(ui::View& v, ui::Point p, Qt::MouseButton b = Qt::LeftButton);
void release(ui::View& v, ui::Point p, Qt::MouseButton b = Qt::LeftButton);
void click(ui::View& v, ui::Point p, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = Qt::NoModifier);
void click(ui::View& v);
// A double click as the display delivers it through Qt: press, release, press, Qt's double-click event, release.
void doubleClick(ui::View& v, ui::Point p);
// The pointer moving (no button held) to a point of the window's coordinates, and leaving the window.
void hover(ui::Window& w, ui::Point inWindow);
void hover(ui::View& v, ui::Point inView);
void leave(ui::Window& w);
// A key press and release sent to the window.
void key(ui::Window& w, int qtKey, Qt::KeyboardModifiers m = Qt::NoModifier, const std::string& text = "");

// The view or window as drawn now, at 1 pixel per point.
QImage render(ui::View& v);
QImage render(ui::Window& w);
// The colour of the rendered image at a point of the view's coordinates.
QColor pixel(const QImage& image, const ui::View& v, ui::Point p);
// Writes the image under the build folder (build/<relative>), making folders; answers the full path.
std::string savePng(const QImage& image, const std::string& relative);

}  // namespace uitest
