#pragma once
// A plain X window for tests that look at the screen: solid background, optional coloured child rectangles.
// The server paints the backgrounds itself, so the window needs no event handling. Link xcb.
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace testenv {

class TestWindow {
 public:
  // rgb is 0xRRGGBB; the test display is 24-bit TrueColor, where that is the pixel value.
  TestWindow(int x, int y, int w, int h, uint32_t rgb, const std::string& name = "st-test-window",
             bool overrideRedirect = false)
      : x_(x), y_(y), w_(w), h_(h) {
    conn_ = xcb_connect(nullptr, nullptr);
    screen_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
    win_ = xcb_generate_id(conn_);
    uint32_t values[] = {rgb, overrideRedirect ? 1u : 0u};
    xcb_create_window(conn_, XCB_COPY_FROM_PARENT, win_, screen_->root, static_cast<int16_t>(x), static_cast<int16_t>(y),
                      static_cast<uint16_t>(w), static_cast<uint16_t>(h), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen_->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, win_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<uint32_t>(name.size()), name.data());
    static const char cls[] = "sttest\0StTest";
    xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, win_, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof(cls), cls);
    sync();
  }
  ~TestWindow() {
    xcb_destroy_window(conn_, win_);
    sync();
    xcb_disconnect(conn_);
  }
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;

  // A child rectangle in window coordinates, painted rgb.
  void addRect(int x, int y, int w, int h, uint32_t rgb) {
    xcb_window_t child = xcb_generate_id(conn_);
    uint32_t values[] = {rgb};
    xcb_create_window(conn_, XCB_COPY_FROM_PARENT, child, win_, static_cast<int16_t>(x), static_cast<int16_t>(y),
                      static_cast<uint16_t>(w), static_cast<uint16_t>(h), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen_->root_visual, XCB_CW_BACK_PIXEL, values);
    xcb_map_window(conn_, child);
    sync();
  }
  void show() {
    xcb_map_window(conn_, win_);
    sync();
  }
  void hide() {
    xcb_unmap_window(conn_, win_);
    sync();
  }
  void raise() {
    uint32_t v[] = {XCB_STACK_MODE_ABOVE};
    xcb_configure_window(conn_, win_, XCB_CONFIG_WINDOW_STACK_MODE, v);
    sync();
  }
  void moveTo(int x, int y) {
    uint32_t v[] = {static_cast<uint32_t>(x), static_cast<uint32_t>(y)};
    xcb_configure_window(conn_, win_, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, v);
    x_ = x;
    y_ = y;
    sync();
  }
  // Key presses the server hands this window from now on are counted by receivedKeys().
  void watchKeys() {
    uint32_t mask[] = {XCB_EVENT_MASK_KEY_PRESS};
    xcb_change_window_attributes(conn_, win_, XCB_CW_EVENT_MASK, mask);
    sync();
  }
  // The X key codes of the presses this window received since the last call.
  std::vector<uint8_t> receivedKeys() {
    sync();
    std::vector<uint8_t> keys;
    while (xcb_generic_event_t* ev = xcb_poll_for_event(conn_)) {
      if ((ev->response_type & 0x7f) == XCB_KEY_PRESS) keys.push_back(reinterpret_cast<xcb_key_press_event_t*>(ev)->detail);
      std::free(ev);
    }
    return keys;
  }
  // Round trip: every request so far has been handled by the server.
  void sync() { std::free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr)); }

  uint32_t id() const { return win_; }
  int x() const { return x_; }
  int y() const { return y_; }
  int width() const { return w_; }
  int height() const { return h_; }

 private:
  xcb_connection_t* conn_ = nullptr;
  xcb_screen_t* screen_ = nullptr;
  xcb_window_t win_ = 0;
  int x_, y_, w_, h_;
};

// Polls cond every 20 ms until it holds or the time is up (a compositing manager repaints asynchronously).
inline bool waitFor(const std::function<bool()>& cond, double seconds = 3.0) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    if (cond()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace testenv
