#pragma once
// The window server: screens, the on-screen window list, window and screen images, the cursor.
//
// Coordinate spaces. X root pixels: origin at the top-left of the X screen, y down. Window-server space (window
// bounds, image rectangles, cursor position): origin at the top-left of the main screen, y down; the same as
// root pixels whenever the main screen sits at the root's origin. Screen space (the toolkit's, used for crop
// rectangles): origin at the bottom-left of the main screen, y up. One point is one pixel on X11.
//
// Every call is thread-safe: they share one X connection, used by one caller at a time.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/PropertyList.h"

namespace windowserver {

struct Point {
  double x = 0;
  double y = 0;
  bool operator==(const Point&) const = default;
};

struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool isEmpty() const { return !(width > 0 && height > 0); }
  bool isZero() const { return x == 0 && y == 0 && width == 0 && height == 0; }
  bool operator==(const Rect&) const = default;
};

// False when no X display can be opened (the calls below then answer empty results).
bool isAvailable();

// ---- Screens (RandR monitors) ----

struct Screen {
  uint32_t displayID = 0;  // the monitor's first RandR output; 1 when RandR lists no monitor
  std::string name;        // the monitor's name
  Rect frame;              // in X root pixels
  bool isMain = false;
};
// The main screen (the RandR primary, else the one at the root's origin, else the first) comes first, the
// others follow in RandR's order. Without RandR: one screen covering the root.
std::vector<Screen> screens();
std::optional<Screen> mainScreen();
std::optional<Screen> screenWithDisplayID(uint32_t displayID);

// Screen space <-> window-server space (flips y against the main screen's height).
Rect windowServerRectFromScreenRect(const Rect& screenRect);
Rect screenRectFromWindowServerRect(const Rect& windowServerRect);
// Window-server space <-> X root pixels (shifts by the main screen's origin).
Rect rootRectFromWindowServerRect(const Rect& r);
Rect windowServerRectFromRootRect(const Rect& r);

// The product name in a monitor's EDID (its monitor-name descriptor), trimmed; empty when it has none.
std::string edidProductName(const std::vector<uint8_t>& edid);
// The product name from the EDID of a screen's RandR output; empty when the output has no EDID or no name.
std::string displayProductName(uint32_t displayID);

// ---- Window list ----

// Keys of a window-information dictionary.
inline constexpr const char* kCGWindowNumber = "kCGWindowNumber";
inline constexpr const char* kCGWindowOwnerName = "kCGWindowOwnerName";
inline constexpr const char* kCGWindowOwnerPID = "kCGWindowOwnerPID";
inline constexpr const char* kCGWindowName = "kCGWindowName";
inline constexpr const char* kCGWindowLayer = "kCGWindowLayer";
inline constexpr const char* kCGWindowBounds = "kCGWindowBounds";
inline constexpr const char* kCGWindowAlpha = "kCGWindowAlpha";
inline constexpr const char* kCGWindowIsOnscreen = "kCGWindowIsOnscreen";

// Window layers: normal windows, windows kept above the others, docks and panels.
inline constexpr int32_t kNormalWindowLayer = 0;
inline constexpr int32_t kFloatingWindowLayer = 3;
inline constexpr int32_t kDockWindowLayer = 20;

// One top-level window. The number is the application's own window (the client window a window manager
// frames); the bounds are those of the whole top-level (frame included) in window-server space.
struct WindowInfo {
  uint32_t windowNumber = 0;
  std::string ownerName;  // WM_CLASS class, else the owner process's name; empty when unknown
  int64_t ownerPID = 0;   // X-Resource client pid, else _NET_WM_PID; 0 when unknown
  std::string windowName; // _NET_WM_NAME, else WM_NAME; empty when the window has none
  int32_t layer = kNormalWindowLayer;
  Rect bounds;
  double alpha = 1.0;     // _NET_WM_WINDOW_OPACITY
  bool isOnscreen = false;
};

// Viewable top-level windows, front to back. Override-redirect windows (menus, tooltips) are left out.
std::vector<WindowInfo> onScreenWindows();
std::vector<uint32_t> onScreenWindowNumbers();
// The information of one window, on screen or not; none when the window does not exist.
std::optional<WindowInfo> windowInfo(uint32_t windowNumber);

// The dictionary form: "kCGWindowNumber", "kCGWindowOwnerPID", "kCGWindowLayer", "kCGWindowAlpha",
// "kCGWindowIsOnscreen", "kCGWindowBounds" {"X", "Y", "Width", "Height"}, and "kCGWindowOwnerName" and
// "kCGWindowName" only when not empty.
foundation::PlistDict toDictionary(const WindowInfo& info);
foundation::PlistArray toDictionaries(const std::vector<WindowInfo>& infos);

// ---- Images ----

// 32-bit BGRA, premultiplied alpha, rows top to bottom.
struct Image {
  int width = 0;
  int height = 0;
  size_t bytesPerRow = 0;
  std::vector<uint8_t> data;
  bool isNull() const { return width <= 0 || height <= 0; }
  uint32_t pixel(int x, int y) const;  // 0xAARRGGBB
};

// Everything on screen within the rectangle (window-server space, whole pixels), opaque. Parts outside the X
// screen are transparent. Null for an empty rectangle or when the server cannot be read.
Image imageOfScreenRect(const Rect& rect);
// Only the listed windows (window numbers as in the window list), drawn back to front in their stacking order
// into the rectangle; everything else is transparent. A window's pixels come from its Composite pixmap when a
// compositing manager redirects it (so windows in front of it do not hide it); otherwise from the screen,
// where only its visible parts can be read and parts hidden by other windows stay transparent.
Image imageOfWindows(const Rect& rect, const std::vector<uint32_t>& windowNumbers);
// The rectangle as the desktop would look with only the listed windows on it: the background (the root's
// wallpaper pixmap where a desktop setter published one, else what the screen shows where no window lies,
// taken to continue under the windows) with those windows drawn over it as imageOfWindows draws them.
// Opaque; null for an empty rectangle or when the server cannot be read.
Image imageOfWindowsOverBackground(const Rect& rect, const std::vector<uint32_t>& windowNumbers);

// The window's icon (_NET_WM_ICON), the one nearest size x size pixels; null when it has none.
Image windowIcon(uint32_t windowNumber, int size);

// ---- Pointer ----

struct CursorImage {
  int width = 0;
  int height = 0;
  int xhot = 0;  // hot spot, pixels from the image's top-left
  int yhot = 0;
  Point location;  // the pointer, window-server space
  uint32_t serial = 0;
  std::vector<uint32_t> pixels;  // premultiplied 0xAARRGGBB, rows top to bottom
};
// The current cursor image (XFixes); none without XFixes or a display.
std::optional<CursorImage> cursorImage();
// The pointer position in window-server space.
std::optional<Point> pointerLocation();

}  // namespace windowserver
