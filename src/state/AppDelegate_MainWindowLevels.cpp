// The level views' side of the sound metering: what the metering needs to know of them, and where each level
// goes (the recording panel's bar, the camera panel's two bars, the sound-only wave).
#include "kit/LevelViews.h"
#include "state/AppDelegate.h"

metering::LevelContext AppDelegate::levelContext() {
  metering::LevelContext c;
  QVRecordManager* recorder = recordManager();
  c.recordVideoType = static_cast<int>(recorder->recordVideoType.load());
  c.recordAudioType = static_cast<int>(recorder->recordAudioType.load());
  c.status = static_cast<int>(recorder->status.load());
  if (VLVoiceWaveView* wave = voiceContentView) {
    if (wave->initialFrame.size.height > 0) c.scaleHeight = wave->initialFrame.size.height;
    c.hasWaveView = true;
    c.waveColumnCount = wave->pointArray().size();
    c.waveIsLocked = wave->islock;
  }
  return c;
}

void AppDelegate::applyLevelUpdate(const metering::LevelUpdate& u) {
  if (!u.apply) return;
  if (u.waveColumn)
    if (VLVoiceWaveView* wave = voiceContentView) {
      std::vector<VoiceStroke>& columns = wave->pointArray();
      if (u.waveColumn->removeFirst && !columns.empty()) columns.erase(columns.begin());
      VoiceStroke stroke;
      stroke.point_y = u.waveColumn->point_y;
      stroke.isRecording = u.waveColumn->isRecording;
      stroke.strokeWidth = u.waveColumn->strokeWidth;
      stroke.blendMode = u.waveColumn->blendMode;
      const size_t at = std::min(u.waveColumn->insertIndex, columns.size());
      columns.insert(columns.begin() + static_cast<std::ptrdiff_t>(at), stroke);
      wave->updateSampleData();
    }
  if (u.progressView && progressView) progressView->setProgress(*u.progressView);
  if (u.systemProgress && systemProgress) systemProgress->setProgress(*u.systemProgress);
  if (u.micphoneProgress && micphoneProgress) micphoneProgress->setProgress(*u.micphoneProgress);
}
