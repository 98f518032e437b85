#include "GlobalInput.h"

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <QGuiApplication>
#include <QScreen>
#include <QSocketNotifier>
#include <chrono>
#include <cstdlib>
#include <initializer_list>

#include "platform/foundation/Log.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Screen.h"

namespace ui::x11 {
namespace {

// X keysyms that name what a ModN modifier is.
constexpr uint32_t kAltL = 0xffe9, kAltR = 0xffea, kMetaL = 0xffe7, kMetaR = 0xffe8;
constexpr uint32_t kSuperL = 0xffeb, kSuperR = 0xffec, kHyperL = 0xffed, kHyperR = 0xffee;

double nowSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

GlobalInput::GlobalInput(Sink sink) : sink_(std::move(sink)) {}

GlobalInput::~GlobalInput() {
  notifier_.reset();
  if (conn_) xcb_disconnect(conn_);
}

bool GlobalInput::start() {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) {
    foundation::consoleLog("global event monitor: no X display, global key and mouse events are not seen");
    return false;
  }
  int screenNumber = 0;
  conn_ = xcb_connect(nullptr, &screenNumber);
  if (!conn_ || xcb_connection_has_error(conn_)) {
    foundation::consoleLog("global event monitor: cannot connect to X display %s", display);
    if (conn_) xcb_disconnect(conn_);
    conn_ = nullptr;
    return false;
  }
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(conn_, &xcb_input_id);
  if (!ext || !ext->present) {
    foundation::consoleLog("global event monitor: the X server has no XInputExtension");
    return false;
  }
  xiOpcode_ = ext->major_opcode;
  auto* ver = xcb_input_xi_query_version_reply(conn_, xcb_input_xi_query_version(conn_, 2, 2), nullptr);
  const bool ok = ver && (ver->major_version > 2 || (ver->major_version == 2 && ver->minor_version >= 2));
  std::free(ver);
  if (!ok) {
    foundation::consoleLog("global event monitor: XInput 2.2 is not available");
    return false;
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn_));
  for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
  root_ = it.data->root;
  readModifierMap();

  struct {
    xcb_input_event_mask_t head;
    uint32_t mask;
  } mask{};
  mask.head.deviceid = XCB_INPUT_DEVICE_ALL_MASTER;
  mask.head.mask_len = 1;
  // Releases too: raw events carry no modifier state, so the held modifier keys are followed here. Asking the
  // server when the event is read would answer for a later moment (the modifier may be up by then).
  mask.mask = XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE |
              XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS;
  xcb_generic_error_t* err = xcb_request_check(conn_, xcb_input_xi_select_events_checked(conn_, root_, 1, &mask.head));
  if (err) {
    foundation::consoleLog("global event monitor: selecting raw input failed (X error %d)", err->error_code);
    std::free(err);
    return false;
  }
  xcb_flush(conn_);
  notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(conn_), QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { readEvents(); });
  return true;
}

void GlobalInput::readEvents() {
  while (xcb_generic_event_t* ev = xcb_poll_for_event(conn_)) {
    if ((ev->response_type & 0x7f) == XCB_MAPPING_NOTIFY) {
      // Sent to every client when the keyboard or modifier map changes (setxkbmap, xmodmap).
      const uint8_t request = reinterpret_cast<xcb_mapping_notify_event_t*>(ev)->request;
      if (request == XCB_MAPPING_MODIFIER || request == XCB_MAPPING_KEYBOARD) readModifierMap();
    }
    if ((ev->response_type & 0x7f) == XCB_GE_GENERIC) {
      auto* ge = reinterpret_cast<xcb_ge_generic_event_t*>(ev);
      if (ge->extension == xiOpcode_ &&
          (ge->event_type == XCB_INPUT_RAW_KEY_PRESS || ge->event_type == XCB_INPUT_RAW_KEY_RELEASE)) {
        const uint32_t keycode = reinterpret_cast<xcb_input_raw_key_press_event_t*>(ev)->detail;
        if (keycode < heldKeys_.size())
          heldKeys_[keycode] = ge->event_type == XCB_INPUT_RAW_KEY_PRESS;
      }
      if (ge->extension == xiOpcode_ &&
          (ge->event_type == XCB_INPUT_RAW_KEY_PRESS || ge->event_type == XCB_INPUT_RAW_BUTTON_PRESS)) {
        Event e;
        e.timestamp = nowSeconds();
        // Raw events share their time stamp with the core events made from the same press.
        e.serverTime = reinterpret_cast<xcb_input_raw_key_press_event_t*>(ev)->time;
        e.modifierFlags = heldModifiers();
        // The pointer at this moment.
        auto* ptr = xcb_query_pointer_reply(conn_, xcb_query_pointer(conn_, root_), nullptr);
        if (ptr) {
          double dpr = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->devicePixelRatio() : 1;
          e.locationInWindow = Screen::pointFromQt(QPointF(ptr->root_x / dpr, ptr->root_y / dpr));
          std::free(ptr);
        }
        if (ge->event_type == XCB_INPUT_RAW_KEY_PRESS) {
          auto* k = reinterpret_cast<xcb_input_raw_key_press_event_t*>(ev);
          e.type = EventType::KeyDown;
          e.nativeKeyCode = k->detail;
          e.keyCode = keyCodeFromX11(k->detail);
          e.isARepeat = (k->flags & XCB_INPUT_KEY_EVENT_FLAGS_KEY_REPEAT) != 0;
        } else {
          auto* b = reinterpret_cast<xcb_input_raw_button_press_event_t*>(ev);
          // Buttons 4-7 are wheel steps, not presses.
          if (b->detail >= 4 && b->detail <= 7) {
            std::free(ev);
            continue;
          }
          e.type = b->detail == 1   ? EventType::LeftMouseDown
                   : b->detail == 3 ? EventType::RightMouseDown
                                    : EventType::OtherMouseDown;
          e.buttonNumber = b->detail == 1 ? 0 : b->detail == 3 ? 1 : static_cast<int>(b->detail) - 1;
          e.clickCount = 1;
        }
        sink_(e);
      }
    }
    std::free(ev);
  }
  if (xcb_connection_has_error(conn_)) {
    foundation::consoleLog("global event monitor: the X connection broke, global events stop");
    notifier_->setEnabled(false);
  }
}

bool GlobalInput::keyboardGoesTo(const std::function<bool(uint32_t)>& ours) const {
  if (!conn_) return false;
  auto* focus = xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr);
  if (!focus) return false;
  xcb_window_t target = focus->focus;
  std::free(focus);
  if (target == XCB_NONE) return false;
  if (target == XCB_INPUT_FOCUS_POINTER_ROOT || target == root_) {
    // Keys go to the deepest window under the pointer.
    target = root_;
    for (int depth = 0; depth < 32; ++depth) {
      auto* p = xcb_query_pointer_reply(conn_, xcb_query_pointer(conn_, target), nullptr);
      const xcb_window_t child = p ? p->child : XCB_NONE;
      std::free(p);
      if (child == XCB_NONE) break;
      target = child;
    }
  }
  for (int depth = 0; depth < 64 && target != XCB_NONE && target != root_; ++depth) {
    if (ours(target)) return true;
    auto* t = xcb_query_tree_reply(conn_, xcb_query_tree(conn_, target), nullptr);
    target = t ? t->parent : XCB_NONE;
    std::free(t);
  }
  return false;
}

void GlobalInput::readModifierMap() {
  modifierOfKey_.fill(0);
  auto* map = xcb_get_modifier_mapping_reply(conn_, xcb_get_modifier_mapping(conn_), nullptr);
  if (!map) {
    foundation::consoleLog("global event monitor: the modifier map cannot be read, global hot keys see no modifier");
    return;
  }
  const xcb_setup_t* setup = xcb_get_setup(conn_);
  const int minKey = setup->min_keycode;
  const int keyCount = setup->max_keycode - setup->min_keycode + 1;
  auto* syms = xcb_get_keyboard_mapping_reply(
      conn_, xcb_get_keyboard_mapping(conn_, setup->min_keycode, static_cast<uint8_t>(keyCount)), nullptr);
  const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(map);
  const int perModifier = map->keycodes_per_modifier;
  auto hasSym = [&](xcb_keycode_t code, std::initializer_list<uint32_t> wanted) {
    if (!syms || code < minKey || code - minKey >= keyCount) return false;
    const xcb_keysym_t* list = xcb_get_keyboard_mapping_keysyms(syms);
    for (int i = 0; i < syms->keysyms_per_keycode; ++i)
      for (uint32_t w : wanted)
        if (list[(code - minKey) * syms->keysyms_per_keycode + i] == w) return true;
    return false;
  };
  // Shift, Lock, Control, Mod1..Mod5. Which ModN is Alt and which Super the keys in it tell (Mod1 and Mod4
  // when they tell nothing). Ctrl plays the Command role, Super the Control role.
  uint64_t flagOfModifier[8] = {ModifierFlag::Shift, 0, ModifierFlag::Command, 0, 0, 0, 0, 0};
  bool altFound = false, superFound = false;
  for (int m = 3; m < 8; ++m)
    for (int i = 0; i < perModifier; ++i) {
      const xcb_keycode_t code = codes[m * perModifier + i];
      if (!code) continue;
      if (hasSym(code, {kAltL, kAltR, kMetaL, kMetaR})) {
        flagOfModifier[m] |= ModifierFlag::Option;
        altFound = true;
      }
      if (hasSym(code, {kSuperL, kSuperR, kHyperL, kHyperR})) {
        flagOfModifier[m] |= ModifierFlag::Control;
        superFound = true;
      }
    }
  if (!altFound) flagOfModifier[3] |= ModifierFlag::Option;
  if (!superFound) flagOfModifier[6] |= ModifierFlag::Control;
  for (int m = 0; m < 8; ++m)
    for (int i = 0; i < perModifier; ++i) {
      const xcb_keycode_t code = codes[m * perModifier + i];
      if (code) modifierOfKey_[code] |= flagOfModifier[m];
    }
  std::free(syms);
  std::free(map);
}

uint64_t GlobalInput::heldModifiers() const {
  uint64_t m = 0;
  for (size_t k = 0; k < heldKeys_.size(); ++k)
    if (heldKeys_[k]) m |= modifierOfKey_[k];
  return m;
}

}  // namespace ui::x11
