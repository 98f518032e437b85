// Recording progress: the recorder's per-buffer duration report, the once-per-second labels and badge, and
// the automatic stops (timed stop from the start menu, the auto-stop rule by size or time, a failed write).
#include <cstdio>
#include <filesystem>

#include "engine/EncodeManager.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/TextField.h"
#include "state/AppDelegate.h"
#include "state/LanguageManager.h"
#include "state/QVAlertBlocks.h"

std::string AppDelegate::timeText(int32_t seconds) {
  const unsigned long s = static_cast<unsigned long>(seconds);
  char text[48];
  std::snprintf(text, sizeof text, "%02lu:%02lu:%02lu", s / 3600, (s / 60) % 60, s % 60);
  return text;
}

std::string AppDelegate::sizeText(double bytes) {
  char text[96];
  std::snprintf(text, sizeof text, "%.2f MB / %s", bytes / 1000000.0, systemFreeSpace().c_str());
  return text;
}

void AppDelegate::recordScreenTimeDuration(int32_t seconds) {
  if (seconds < 0) return;
  EncodeManager* encoder = recordManager()->encodeManager();
  if (seconds != 0) fileDuration = static_cast<double>(seconds);
  const uint64_t number = recordingNumber_;
  std::weak_ptr<int> alive = alive_;
  // Claimed on the encoder, whose start clears it: a late report of the last recording's failure, after its
  // stop, cannot use up the next recording's.
  if ((encoder->writeFailed || encoder->fileLost) && !encoder->failureHandled.exchange(true))
    dispatch::main().async([this, alive, number] {
      if (alive.lock()) stopForWriteFailure(number);
    });

  // One refresh per new second, whichever queue reports it first.
  int32_t last = recordProgressNum;
  do {
    if (last == seconds) return;
  } while (!recordProgressNum.compare_exchange_weak(last, seconds));
  // The size is asked once a second: every frame asking would hold up the frame path on the encoder's lock.
  if (seconds != 0) fileSize = encoder->filesize();
  dispatch::main().async([this, alive, seconds, text = timeText(seconds), number] {
    if (alive.lock()) refreshProgress(seconds, text, number);
  });
}

void AppDelegate::refreshProgress(int32_t seconds, const std::string& time, uint64_t number) {
  QVRecordManager* recorder = recordManager();
  // A refresh queued before a stop must not overwrite the labels the stop has reset.
  if (number != recordingNumber_ || recorder->status == QVRecordStatusStopped) return;
  AppDelegate* c = controls();
  const double megabytes = fileSize / 1000000.0;
  const std::string size = sizeText(fileSize);
  auto set = [](ui::TextField* f, const std::string& text) {
    if (f) f->setStringValue(text);
  };
  if (recorder->recordVideoType == QVRecordVideoTypeAudioOnly) {
    set(c->audioprogressLabel, time);
    set(c->audioFileSizeLabel, size);
  } else {
    set(c->recordCurrentTimelabel, time);
    set(c->captrueRecordTimeLabel, time);
    if (ui::Application* app = ui::Application::shared()) app->setBadgeLabel(time);
    set(c->recordFileSizelabel, size);
    set(c->captrueFilesizeLabel, size);
  }

  if (autoStop_Duration > 0 && autoStop_withTime && getNowTimeTimestamp() - autoStop_StartTime > autoStop_Duration) {
    recording = false;
    c->recordScreenClicked();
    return;
  }
  if (!recording) return;
  const bool timeReached = recordEndTimeDuration > 0 && static_cast<double>(seconds) >= recordEndTimeDuration;
  if (isAutoStop) {
    const bool fire = isRecordEndSizeType ? recordEndFileSize > 0 && megabytes >= recordEndFileSize : timeReached;
    if (fire) {
      autoStop_withTime = everyTime.load();
      recording = false;
      c->recordScreenClicked();
      return;
    }
  }
  // The recording-duration dialog's limit holds on its own, armed auto-stop or not.
  if (endTimeType != 0 && timeReached) {
    recording = false;
    c->recordScreenClicked();
  }
}

void AppDelegate::stopForWriteFailure(uint64_t number) {
  if (number != recordingNumber_ || recordManager()->status == QVRecordStatusStopped) return;
  EncodeManager* encoder = recordManager()->encodeManager();
  const bool lost = encoder->fileLost;
  if (lost)
    foundation::consoleLog("recording stopped: the folder of %s was removed", outputPath.get().c_str());
  else
    foundation::consoleLog("recording stopped: %s could not be written (disk full or folder not writable)",
                           outputPath.get().c_str());
  const std::string path = outputPath.get();
  recording = false;
  controls()->recordScreenClicked();
  // After the stop the file is where the library saved it; one that got nothing of use is gone.
  std::error_code ec;
  const bool kept = std::filesystem::exists(path, ec);
  const std::string message = lost    ? LanguageManager::localizedStringForKey("Alert_FolderRemoved_Message") + "\n" +
                                         encoder->savedPath()
                              : kept ? LanguageManager::localizedStringForKey("Alert_DiskWrite_Message")
                                     : LanguageManager::localizedStringForKey("Alert_DiskWriteNothingKept_Message");
  QVAlertBlocks::showModleMessage(message, LanguageManager::localizedStringForKey("Alert_Title"));
}
