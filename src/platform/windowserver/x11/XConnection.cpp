#include "platform/windowserver/x11/XConnection.h"

#include <xcb/composite.h>
#include <xcb/randr.h>
#include <xcb/res.h>
#include <xcb/shm.h>
#include <xcb/xfixes.h>

#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>

#include <cerrno>
#include <cstring>

#include "platform/foundation/Log.h"

namespace windowserver::x11 {

std::unique_ptr<XConnection> XConnection::open(std::string* error) {
  int screenNumber = 0;
  xcb_connection_t* conn = xcb_connect(nullptr, &screenNumber);
  if (!conn || xcb_connection_has_error(conn)) {
    if (conn) xcb_disconnect(conn);
    if (error) *error = "cannot open the X display";
    return nullptr;
  }
  std::unique_ptr<XConnection> x(new XConnection);
  x->conn_ = conn;
  const xcb_setup_t* setup = xcb_get_setup(conn);
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
  for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
  if (!it.rem) {
    if (error) *error = "the X display has no screen";
    return nullptr;
  }
  x->screen_ = it.data;

  bool formatOk = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
  bool have24 = false;
  for (xcb_format_iterator_t f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f)) {
    if (f.data->depth == 24 || f.data->depth == 32) {
      if (f.data->bits_per_pixel != 32) formatOk = false;
      if (f.data->depth == 24) have24 = true;
    }
  }
  x->pixelsAreBGRX = formatOk && have24 && (x->screen_->root_depth == 24 || x->screen_->root_depth == 32);

  // Extensions must be asked for their version before their requests are used.
  auto present = [&](xcb_extension_t* ext) {
    const xcb_query_extension_reply_t* r = xcb_get_extension_data(conn, ext);
    return r && r->present;
  };
  if (present(&xcb_shm_id)) {
    Reply<xcb_shm_query_version_reply_t> r(xcb_shm_query_version_reply(conn, xcb_shm_query_version(conn), nullptr));
    x->hasShm = r != nullptr;
  }
  if (present(&xcb_xfixes_id)) {
    Reply<xcb_xfixes_query_version_reply_t> r(
        xcb_xfixes_query_version_reply(conn, xcb_xfixes_query_version(conn, 4, 0), nullptr));
    x->hasXfixes = r && r->major_version >= 2;
  }
  if (present(&xcb_randr_id)) {
    Reply<xcb_randr_query_version_reply_t> r(
        xcb_randr_query_version_reply(conn, xcb_randr_query_version(conn, 1, 5), nullptr));
    x->hasRandr15 = r && (r->major_version > 1 || (r->major_version == 1 && r->minor_version >= 5));
  }
  if (present(&xcb_composite_id)) {
    Reply<xcb_composite_query_version_reply_t> r(
        xcb_composite_query_version_reply(conn, xcb_composite_query_version(conn, 0, 4), nullptr));
    x->hasComposite = r && (r->major_version > 0 || r->minor_version >= 2);
  }
  if (present(&xcb_res_id)) {
    Reply<xcb_res_query_version_reply_t> r(
        xcb_res_query_version_reply(conn, xcb_res_query_version(conn, 1, 2), nullptr));
    x->hasRes = r && (r->server_major > 1 || (r->server_major == 1 && r->server_minor >= 2));
  }
  return x;
}

XConnection::~XConnection() {
  scratch_.reset();
  if (conn_) xcb_disconnect(conn_);
}

xcb_atom_t XConnection::atom(const char* name) {
  auto found = atoms_.find(name);
  if (found != atoms_.end()) return found->second;
  Reply<xcb_intern_atom_reply_t> r(
      xcb_intern_atom_reply(conn_, xcb_intern_atom(conn_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
  xcb_atom_t a = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
  if (a != XCB_ATOM_NONE) atoms_.emplace(name, a);
  return a;
}

std::unique_ptr<ShmSegment> ShmSegment::create(xcb_connection_t* conn, size_t bytes, std::string* error) {
  int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (id < 0) {
    if (error) *error = std::string("shmget: ") + std::strerror(errno);
    return nullptr;
  }
#if defined(__SANITIZE_THREAD__)
  // ThreadSanitizer does not see shmat (nor the C library's own unmapping of a finished thread's stack): a
  // segment attached where such memory was would keep its accesses in the sanitizer's books and show false
  // races with the first grab. The range is mapped first through mmap, which the sanitizer sees and books as
  // new, and the segment takes its place.
  void* reserved = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (reserved == MAP_FAILED) {
    if (error) *error = std::string("mmap: ") + std::strerror(errno);
    shmctl(id, IPC_RMID, nullptr);
    return nullptr;
  }
  void* addr = shmat(id, reserved, SHM_REMAP);
  if (addr == reinterpret_cast<void*>(-1)) {
    const int e = errno;
    munmap(reserved, bytes);
    errno = e;
  }
#else
  void* addr = shmat(id, nullptr, 0);
#endif
  if (addr == reinterpret_cast<void*>(-1)) {
    if (error) *error = std::string("shmat: ") + std::strerror(errno);
    shmctl(id, IPC_RMID, nullptr);
    return nullptr;
  }
  uint32_t seg = xcb_generate_id(conn);
  xcb_generic_error_t* err = xcb_request_check(conn, xcb_shm_attach_checked(conn, seg, id, 0));
  // Marked for removal at once: the segment goes away with the last detach, even after a crash.
  shmctl(id, IPC_RMID, nullptr);
  if (err) {
    std::free(err);
    shmdt(addr);
    if (error) *error = "the X server cannot attach the shared memory";
    return nullptr;
  }
  std::unique_ptr<ShmSegment> s(new ShmSegment);
  s->conn_ = conn;
  s->data_ = static_cast<uint8_t*>(addr);
  s->size_ = bytes;
  s->seg_ = seg;
  return s;
}

ShmSegment::~ShmSegment() {
  if (!xcb_connection_has_error(conn_)) {
    xcb_shm_detach(conn_, seg_);
    xcb_flush(conn_);
  }
  shmdt(data_);
}

ShmSegment* XConnection::scratchSegment(size_t bytes) {
  if (!hasShm || scratchFailed_) return nullptr;
  if (scratch_ && scratch_->size() >= bytes) return scratch_.get();
  scratch_.reset();
  std::string error;
  // Grown in whole screens' worth so that a moving window does not reallocate every frame.
  size_t screenBytes = static_cast<size_t>(screen_->width_in_pixels) * screen_->height_in_pixels * 4;
  size_t want = bytes > screenBytes ? bytes : screenBytes;
  scratch_ = ShmSegment::create(conn_, want, &error);
  if (!scratch_) {
    foundation::consoleLog("windowserver: no shared memory (%s), reading images through the socket", error.c_str());
    scratchFailed_ = true;
  }
  return scratch_.get();
}

void copyPixels(const uint8_t* src, size_t srcStride, uint8_t* dst, size_t dstStride, int w, int h, bool opaque) {
  const size_t rowBytes = static_cast<size_t>(w) * 4;
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = src + srcStride * static_cast<size_t>(y);
    uint8_t* d = dst + dstStride * static_cast<size_t>(y);
    if (!opaque) {
      std::memcpy(d, s, rowBytes);
      continue;
    }
    // Word-wise so the compiler vectorises it; pixels are little-endian BGRX.
    for (int x = 0; x < w; ++x) {
      uint32_t p;
      std::memcpy(&p, s + 4 * x, 4);
      p |= 0xff000000u;
      std::memcpy(d + 4 * x, &p, 4);
    }
  }
}

int XConnection::readImage(xcb_drawable_t drawable, int x, int y, int w, int h, uint8_t* dst, size_t dstStride,
                           bool opaque, ShmSegment* segment) {
  if (!pixelsAreBGRX || w <= 0 || h <= 0) return 0;
  const size_t rowBytes = static_cast<size_t>(w) * 4;
  if (segment && segment->size() >= rowBytes * static_cast<size_t>(h)) {
    Reply<xcb_shm_get_image_reply_t> r(xcb_shm_get_image_reply(
        conn_,
        xcb_shm_get_image(conn_, drawable, static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<uint16_t>(w),
                          static_cast<uint16_t>(h), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment->seg(), 0),
        nullptr));
    if (!r || (r->depth != 24 && r->depth != 32)) return 0;
    copyPixels(segment->data(), rowBytes, dst, dstStride, w, h, opaque || r->depth == 24);
    return r->depth;
  }
  Reply<xcb_get_image_reply_t> r(xcb_get_image_reply(
      conn_,
      xcb_get_image(conn_, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, static_cast<int16_t>(x), static_cast<int16_t>(y),
                    static_cast<uint16_t>(w), static_cast<uint16_t>(h), ~0u),
      nullptr));
  if (!r || (r->depth != 24 && r->depth != 32)) return 0;
  if (static_cast<size_t>(xcb_get_image_data_length(r.get())) < rowBytes * static_cast<size_t>(h)) return 0;
  copyPixels(xcb_get_image_data(r.get()), rowBytes, dst, dstStride, w, h, opaque || r->depth == 24);
  return r->depth;
}

namespace {

struct Shared {
  std::mutex mutex;
  std::unique_ptr<XConnection> x;
  bool failureLogged = false;
};

Shared& shared() {
  // Never destroyed: capture threads may still hold the connection when the process exits.
  static auto* s = new Shared;
  return *s;
}

}  // namespace

SharedConnection::SharedConnection() : lock_(shared().mutex) {
  Shared& s = shared();
  if (s.x && s.x->hasError()) {
    foundation::consoleLog("windowserver: X connection lost, reconnecting");
    s.x.reset();
  }
  if (!s.x) {
    std::string error;
    s.x = XConnection::open(&error);
    if (!s.x && !s.failureLogged) {
      foundation::consoleLog("windowserver: %s", error.c_str());
      s.failureLogged = true;
    }
    if (s.x) s.failureLogged = false;
  }
  x_ = s.x.get();
}

}  // namespace windowserver::x11
