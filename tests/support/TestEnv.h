#pragma once
#include <string>
#include <vector>

namespace testenv {

// Sanitizer builds run several times slower: real-time rates (frames a second, lengths of live captures) are
// not checked there, only what holds at any speed.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitizerBuild = true;
#else
inline constexpr bool kSanitizerBuild = false;
#endif

// The temporary HOME of this test process; XDG_CONFIG_HOME, XDG_CACHE_HOME and the videos folder lie in it.
const std::string& home();

// True when the test environment's X display / PulseAudio daemon is reachable. A test that needs one calls
// requireX11() / requirePulse() first: it fails (never skips) with a clear message when the server is missing.
bool haveX11();
bool havePulse();
void requireX11();
void requirePulse();

// A QApplication for tests that need fonts, images or the main queue (offscreen unless the test needs X11).
// Made once per process; lives until the process ends.
void ensureGuiApplication();
// Runs xdotool on the test display with the arguments (no shell) and waits for it; a failure to start it or a
// non-zero exit is a test failure (answered false).
bool xdotool(const std::vector<std::string>& args);
// Moves the pointer to a root pixel and waits until the server has it there. A synchronous move waits for the
// pointer to leave where it is (about 15 s when it is already at the target): it first steps beside it.
bool movePointer(int x, int y);
// The device pixel of the X root (what xdotool and the window server count in) at a point of Qt's global
// coordinates: Qt keeps each screen's top-left corner in pixels and divides the rest by the screen's scale.
struct RootPixel {
  int x = 0;
  int y = 0;
};
RootPixel rootPixel(int qtX, int qtY);
// Device pixels per point of the main screen (QT_SCALE_FACTOR, Xft.dpi).
double screenScale();

// The test environment's compositing manager (xcompmgr) stopped for a test that checks the display without
// one, and started again (its new pid where the environment's stop finds it) when the object goes. Tests on the
// display run one at a time, so no other test sees the gap. stopped() is false when there was none to stop.
class WithoutCompositor {
 public:
  WithoutCompositor();
  ~WithoutCompositor();
  WithoutCompositor(const WithoutCompositor&) = delete;
  WithoutCompositor& operator=(const WithoutCompositor&) = delete;
  bool stopped() const { return stopped_; }

 private:
  bool stopped_ = false;
};

// The test display split into two screens side by side (RandR monitors of 960 x 1080 pixels, the left one the
// primary) while the object lives; made and taken away with xrandr, each time waiting (5 s at most) until Qt
// lists the screens. ok() is false when xrandr failed or Qt did not see two screens.
class TwoScreens {
 public:
  TwoScreens();
  ~TwoScreens();
  TwoScreens(const TwoScreens&) = delete;
  TwoScreens& operator=(const TwoScreens&) = delete;
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
};

// Runs the main queue's event loop for the given seconds (tasks posted with dispatch::main() run).
void runMainLoop(double seconds);

}  // namespace testenv
