#pragma once
// Writes encoded packets into the recording's file, and at a split limit into further files.
//
// Packets arrive from two threads: video in decode order (time base of the video encoder), sound in order
// (1 / sample rate). A cut is decided on the video thread when a frame is handed to the encoder (that frame
// is made a key frame) and made once its packet has come out and the sound has come as far. Sound packets
// are held until the video has been handed over past them, and video packets from the cut on until the
// sound has reached it, so each packet goes into the file its time belongs to; each file starts at time 0.
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Container.h"
#include "OutputFile.h"
#include "RecordingMarker.h"

extern "C" {
#include <libavutil/rational.h>
struct AVCodecContext;
struct AVFormatContext;
struct AVPacket;
}

namespace media_encoder {

struct SplitLimits {
  int64_t ms = 0;     // 0: no split by time
  int64_t bytes = 0;  // 0: no split by size
};

class PartWriter {
 public:
  PartWriter(const Container& container, std::string firstPath, SplitLimits limits);
  ~PartWriter();
  PartWriter(const PartWriter&) = delete;
  PartWriter& operator=(const PartWriter&) = delete;

  // Opens the first file and writes its header; the encoders are open. Null for a stream the file lacks.
  int open(AVCodecContext* video, AVCodecContext* audio);

  // Video thread: answers whether the frame stamped ptsMs must be a key frame (a cut falls on it).
  bool wantKeyFrame(int64_t ptsMs);
  // Video thread: where a time cut is due by the frame stamped ptsMs, the point of the limit's grid it falls on.
  std::optional<int64_t> timeCutDue(int64_t ptsMs) const;
  // Video thread: the frame stamped ptsMs has been handed to the encoder.
  void videoSubmitted(int64_t ptsMs);
  // Pushing thread: a frame stamped ptsMs waits in the queue for the encoder. Sound is held for the video
  // while frames as late as it wait (the pusher is ahead of the encoder), not taken as a stalled video.
  void videoQueued(int64_t ptsMs) { storeMaxQueued(ptsMs); }
  // Video thread: the video encoder is flushed. Sound thread: the sound encoder is flushed.
  void videoEnded();
  void audioEnded();
  // No more input comes: what is still to be written fits the space already reserved.
  void stopReserving();

  // Each takes the packet's data; negative once writing has failed.
  int writeVideo(AVPacket* pkt);
  int writeAudio(AVPacket* pkt);

  // Writes what is held and ends the current file; a fragmented file gets its normal index in place.
  int finish();

  bool failed() const { return failed_.load(); }
  // Why pushes are refused: 0 while recording goes on; MEDIA_ENCODER_EWRITE once writing failed or the disk
  // is about full (what is queued is still written); MEDIA_ENCODER_EPATH once the file lost its name.
  int refusal() const;
  int64_t totalBytes() const { return totalBytes_.load(); }
  std::vector<std::string> paths() const;
  // Where a file that lost its folder goes when the folder cannot be made again (empty: the cache folder).
  void setRescueFolder(const std::string& folder) { rescueFolder_ = folder; }

 private:
  struct Part {
    AVFormatContext* oc = nullptr;
    std::string path;
    int64_t startMs = 0;
    int64_t videoOffset = 0;  // in the video encoder's time base
    int64_t audioOffset = 0;  // in samples
    std::unique_ptr<OutputFile> file;
    int64_t headerBytes = 0;
    int64_t payloadBytes = 0;  // handed to the muxer (some of it may still be in a fragment being built)
    int64_t packets = 0;
    bool videoWritten = false;
    // Fragmented files: milliseconds added to every time stamp so that none is negative (B-frame delay,
    // sound encoder priming); the fragments then carry absolute times. -1 until the first packet.
    int64_t shiftMs = -1;
    int64_t lastVideoDts = INT64_MIN;
    // Fragmented files: the latest picture, held until the next one gives its real duration (the gap to the
    // next decode time); the muxer, left to guess, moves a next picture that comes sooner than the guess.
    AVPacket* pendingVideo = nullptr;
    // FLV and AVI: where the header's length fields are, kept up to date while recording so that a file
    // cut short by a crash shows its length. -1 where the header has none.
    int64_t flvDurationAt = -1;
    int64_t aviTotalFramesAt = -1;
    std::vector<int64_t> aviLengthAt;  // per stream, in stream order
    std::vector<int64_t> aviLength;    // frames (video) or packets (sound) written
    int64_t endMs = 0;                 // end of the latest packet written
    int64_t headerUpdatedMs = 0;
  };

  int openPart(const std::string& path, int64_t startMs, int64_t videoOffset, int64_t audioOffset);
  void closePart();
  int muxPacket(AVPacket* pkt, bool video);
  bool finishFragmented();
  std::vector<int64_t> trackOrigins() const;
  void rescue();
  void updateReserve();
  void noteRate(int64_t ms);
  void findLengthFields();
  void updateLengthFields(bool now);
  void cutAt(int64_t startMs, int64_t videoOffset, int64_t audioOffset);
  int writeToPart(AVPacket* pkt, bool video);
  int64_t chooseShiftMs(const AVPacket* pkt, bool video) const;
  void drainAudio(bool all);
  void tryCut(bool force);
  void writeVideoLocked(AVPacket* pkt);
  std::optional<int64_t> cutPointMs() const;
  void dropCutsNeverOut();
  void routeAudio(AVPacket* pkt);
  void fail(int err, const char* what);
  int64_t partBytes() const;
  int64_t heldBytes() const;
  void updateTotal();
  std::string nextPartPath();

  const Container& container_;
  const std::string firstPath_;
  const SplitLimits limits_;

  mutable std::mutex mutex_;
  AVCodecContext* video_ = nullptr;
  AVCodecContext* audio_ = nullptr;
  int videoIndex_ = -1;
  int audioIndex_ = -1;
  AVRational videoTb_{1, 1000};
  AVRational audioTb_{1, 44100};
  Part part_;
  bool open_ = false;
  int partNumber_ = 1;
  std::vector<std::string> paths_;
  // Fragmented files: the mark that lets a recording cut short by a crash be finished later.
  std::unique_ptr<RecordingMarker> marker_;
  bool allFinished_ = true;
  std::string rescueFolder_;
  int64_t closedBytes_ = 0;
  std::deque<int64_t> pendingCuts_;  // key frames forced for cuts, not yet out of the encoder
  int64_t decidedStartMs_ = 0;      // start of the file the frames now handed over belong to
  int64_t nominalStartMs_ = 0;      // where that file should have started on the time limit's grid
  int64_t submittedMs_ = INT64_MIN;
  int64_t framesSubmitted_ = 0, videoPacketsOut_ = 0;
  int64_t framesSinceCut_ = 0;  // handed to the encoder since the latest cut was decided
  double frameBytesEma_ = 0;  // recent size of an encoded frame
  struct RateSample {
    int64_t ms, bytes;
  };
  std::deque<RateSample> rateSamples_;  // media time reached and payload bytes so far, all files together
  int64_t payloadAll_ = 0;
  bool videoEnded_ = false;
  bool audioEnded_ = false;
  int64_t receivedAudioMs_ = INT64_MIN;
  std::deque<AVPacket*> heldAudio_;
  // From the cut's key frame on, while the sound has not yet come as far as cutReadyMs_.
  std::deque<AVPacket*> heldVideo_;
  int64_t cutReadyMs_ = 0;
  std::atomic<bool> failed_{false};
  std::atomic<bool> spaceLow_{false};
  bool reserving_ = true;
  std::atomic<bool> unlinked_{false};
  std::atomic<int64_t> totalBytes_{0};
  std::atomic<int64_t> queuedVideoMs_{INT64_MIN};
  void storeMaxQueued(int64_t ms) {
    int64_t cur = queuedVideoMs_.load();
    while (ms > cur && !queuedVideoMs_.compare_exchange_weak(cur, ms)) {
    }
  }
};

}  // namespace media_encoder
