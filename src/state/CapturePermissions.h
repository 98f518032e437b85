#pragma once
// What the platform answers about capture access. X11 asks nobody: screen, camera and microphone are granted.
// Tests install refusals and requests that wait for an answer.
#include <functional>

#include "platform/capture/SampleBuffer.h"

struct CapturePermissions {
  enum Status : int { NotDetermined = 0, Restricted = 1, Denied = 2, Authorized = 3 };

  std::function<int(capture::MediaType)> authorizationStatus = [](capture::MediaType) { return Authorized; };
  // Asks the user; the answer may arrive on another thread.
  std::function<void(capture::MediaType, std::function<void(bool granted)>)> requestAccess =
      [](capture::MediaType, std::function<void(bool)> done) { done(true); };
  std::function<bool()> screenRecordingAllowed = [] { return true; };

  static CapturePermissions& shared() {
    static CapturePermissions permissions;
    return permissions;
  }
};
