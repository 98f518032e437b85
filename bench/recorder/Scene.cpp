#include "Scene.h"

#include <pulse/error.h>
#include <pulse/simple.h>
#include <signal.h>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace bench {
namespace {

std::atomic<bool> quit{false};
void onTerm(int) { quit = true; }

// Desktop-like content: a detailed texture (text-like strokes on tinted bands) scrolling diagonally over the
// whole screen, a bar sweeping down it, and a 640 x 360 "video" of fresh detail every frame.
class Window {
 public:
  bool open() {
    c_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c_)) return false;
    xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    w_ = s->width_in_pixels;
    h_ = s->height_in_pixels;
    depth_ = s->root_depth;
    win_ = xcb_generate_id(c_);
    const uint32_t values[] = {s->black_pixel, 1};
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, win_, s->root, 0, 0, uint16_t(w_), uint16_t(h_), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, s->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT,
                      values);
    for (uint32_t rgb : {0x101010u, 0xffffffu}) {
      const xcb_gcontext_t gc = xcb_generate_id(c_);
      xcb_create_gc(c_, gc, win_, XCB_GC_FOREGROUND, &rgb);
      gcs_.push_back(gc);
    }
    texture_ = xcb_generate_id(c_);
    xcb_create_pixmap(c_, depth_, texture_, win_, uint16_t(w_ + kTile), uint16_t(h_ + kTile));
    fillTexture();
    for (int i = 0; i < kVideoFrames; ++i) videos_.push_back(videoFrame(i));
    xcb_map_window(c_, win_);
    sync();
    return true;
  }
  ~Window() {
    if (c_) xcb_disconnect(c_);
  }

  // Frame n (the scroll repeats every two seconds, the bar every second, the video every half second).
  void drawPattern(int n) {
    std::lock_guard<std::mutex> lock(m_);
    if (white_) return;
    const int dx = (n * 8) % kTile, dy = (n * 4) % kTile;
    xcb_copy_area(c_, texture_, win_, gcs_[0], int16_t(dx), int16_t(dy), 0, 0, uint16_t(w_), uint16_t(h_));
    const int y = (n * h_ / 60) % h_;
    xcb_rectangle_t bar{0, int16_t(y), uint16_t(w_), 12};
    xcb_poly_fill_rectangle(c_, win_, gcs_[0], 1, &bar);
    put(win_, videos_[size_t(n % kVideoFrames)], kVideoW, kVideoH, (w_ - kVideoW) / 2, (h_ - kVideoH) / 2);
    sync();
  }
  void setWhite(bool white) {
    std::lock_guard<std::mutex> lock(m_);
    if (white == white_) return;
    white_ = white;
    if (white) {
      xcb_rectangle_t all{0, 0, uint16_t(w_), uint16_t(h_)};
      xcb_poly_fill_rectangle(c_, win_, gcs_[1], 1, &all);
      sync();
    }
  }

 private:
  static constexpr int kTile = 480;  // the scroll's period in pixels
  static constexpr int kVideoW = 640, kVideoH = 360, kVideoFrames = 30;

  // A repeatable pseudo-random number.
  static uint32_t hash(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    return x ^ (x >> 16);
  }
  // Dark bands of "text": short strokes of 2-6 pixels on lines 14 pixels apart; the pattern repeats every kTile.
  void fillTexture() {
    const int tw = w_ + kTile, th = h_ + kTile;
    std::vector<uint32_t> rows(size_t(tw) * 16);
    for (int y0 = 0; y0 < th; y0 += 16) {
      const int rowsHere = std::min(16, th - y0);
      for (int r = 0; r < rowsHere; ++r) {
        const int y = (y0 + r) % kTile;
        for (int x = 0; x < tw; ++x) {
          const int tx = x % kTile;
          const uint32_t band = 0x202838u + uint32_t((y / 120) * 0x080604);
          const uint32_t cell = hash(uint32_t(tx / 4) * 977u + uint32_t(y / 14) * 131u);
          const bool ink = (y % 14) < 9 && (cell & 3) != 0 && ((tx + int(cell >> 8)) % 7) < 3;
          rows[size_t(r) * tw + x] = ink ? 0x8090a0u ^ (cell & 0x1f1f1fu) : band;
        }
      }
      put(texture_, rows, tw, rowsHere, 0, y0);
    }
  }
  std::vector<uint32_t> videoFrame(int i) {
    std::vector<uint32_t> px(size_t(kVideoW) * kVideoH);
    for (int y = 0; y < kVideoH; ++y)
      for (int x = 0; x < kVideoW; ++x) {
        const uint32_t v = hash(uint32_t(x / 2) * 7919u + uint32_t(y / 2) * 104729u + uint32_t(i) * 15485863u);
        px[size_t(y) * kVideoW + x] = (v & 0x7f7f7fu) + 0x101010u;
      }
    return px;
  }
  // Uploads in strips under the request size limit.
  void put(xcb_drawable_t to, const std::vector<uint32_t>& px, int w, int h, int x, int y) {
    const int strip = std::max(1, int(262144 / (w * 4)));
    for (int r = 0; r < h; r += strip) {
      const int n = std::min(strip, h - r);
      xcb_put_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, to, gcs_[0], uint16_t(w), uint16_t(n), int16_t(x), int16_t(y + r),
                    0, depth_, uint32_t(w * n * 4), reinterpret_cast<const uint8_t*>(px.data() + size_t(r) * w));
    }
  }
  // A round trip: the drawing is done when the scene moves on.
  void sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

  xcb_connection_t* c_ = nullptr;
  xcb_window_t win_ = 0;
  xcb_pixmap_t texture_ = 0;
  int w_ = 0, h_ = 0;
  uint8_t depth_ = 24;
  std::vector<xcb_gcontext_t> gcs_;
  std::vector<std::vector<uint32_t>> videos_;
  std::mutex m_;
  bool white_ = false;
};

// Reads the loop-back device's monitor in 256-sample blocks (under 6 ms) and turns the window white while
// a block holds sound. Each flash's reaction (from the beep's first loud sample, at its place in the block read,
// to the white window drawn) goes to standard error as "reaction <ms>": the bench takes it out of the offsets
// it measures. (The server's reported latency is no guide here: for a monitor it counts the sink's buffer.)
void listen(Window& window) {
  pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, 44100, 1};
  pa_buffer_attr attr{};
  attr.maxlength = uint32_t(-1);
  attr.fragsize = 256 * 4;
  int err = 0;
  pa_simple* s = pa_simple_new(nullptr, "bench-scene", PA_STREAM_RECORD, "BlackHole2ch_UID.monitor", "flash", &spec,
                               nullptr, &attr, &err);
  if (!s) {
    std::fprintf(stderr, "scene: cannot read the loop-back monitor: %s\n", pa_strerror(err));
    return;
  }
  using Clock = std::chrono::steady_clock;
  std::vector<float> block(256);
  int quietBlocks = 4;
  while (!quit) {
    if (pa_simple_read(s, block.data(), block.size() * 4, &err) < 0) break;
    const auto read = Clock::now();
    size_t loud = block.size();
    for (size_t i = 0; i < block.size() && loud == block.size(); ++i)
      if (std::fabs(block[i]) > 0.1f) loud = i;
    if (loud < block.size()) {
      const bool flash = quietBlocks >= 4;
      quietBlocks = 0;
      window.setWhite(true);
      if (flash) {
        const double drawn = std::chrono::duration<double>(Clock::now() - read).count();
        const double sinceLoud = double(block.size() - 1 - loud) / 44100;
        std::fprintf(stderr, "reaction %.2f\n", (sinceLoud + drawn) * 1000);
      }
    } else if (++quietBlocks == 4) {
      window.setWhite(false);
    }
  }
  pa_simple_free(s);
}

}  // namespace

int runScene(bool listening) {
  signal(SIGTERM, onTerm);
  signal(SIGINT, onTerm);
  Window window;
  if (!window.open()) {
    std::fprintf(stderr, "scene: no display\n");
    return 1;
  }
  std::thread listener;
  if (listening) listener = std::thread([&] { listen(window); });
  using Clock = std::chrono::steady_clock;
  const auto t0 = Clock::now();
  for (int n = 0; !quit; ++n) {
    window.drawPattern(n);
    std::this_thread::sleep_until(t0 + std::chrono::microseconds(int64_t(n + 1) * 1000000 / 60));
  }
  if (listener.joinable()) listener.detach();  // blocked in a read; the process ends
  std::_Exit(0);
}

}  // namespace bench
