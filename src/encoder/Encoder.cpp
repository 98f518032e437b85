#include "Encoder.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <thread>
#include <vector>

#include "BgraConverter.h"
#include "Container.h"
#include "EncoderLog.h"
#include "FrameCopier.h"
#include "PartWriter.h"
#include "PresetChoice.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace media_encoder {
namespace {

constexpr AVRational kMs{1, 1000};
constexpr int kMaxSide = 16384;
constexpr double kMinFps = 1, kMaxFps = 240;
// Stamps beyond this are refused whatever the container (time arithmetic stays far from overflow).
constexpr int64_t kMaxStampMs = int64_t(1) << 40;
constexpr size_t kVideoQueueBytes = 128u << 20;
constexpr int kReadyFrames = 4;  // one of them is the encoder's last picture, kept for the fills at a cut
constexpr int kCopyHelpers = 2;  // with the pushing thread, a 1080p frame copy takes under a millisecond
constexpr int kMaxAudioQueueSeconds = 60;

// Encoding threads are batch work: woken by a push they must not preempt the pushing thread (the
// recorder's main thread), which would otherwise wait out a frame's conversion inside its push.
// Named too, so that a profile or top -H tells them apart (threads they start take the name).
void markBatchThread(const char* name) {
  sched_param param{};
  sched_setscheduler(0, SCHED_BATCH, &param);
  pthread_setname_np(pthread_self(), name);
}

void storeMax(std::atomic<int64_t>& a, int64_t v) {
  int64_t cur = a.load();
  while (v > cur && !a.compare_exchange_weak(cur, v)) {
  }
}

struct FreeDeleter {
  void operator()(uint8_t* p) const { std::free(p); }
};
using Bytes = std::unique_ptr<uint8_t, FreeDeleter>;

// A frame waiting for the encoder: BGRA as pushed, or already 4:2:0 (a frame of the set size whose output
// is not scaled is converted while it is copied in: 1.5 bytes a pixel wait instead of 4).
struct Frame {
  Bytes data;
  size_t capacity = 0;
  size_t bytes = 0;  // what it counts in the queue
  bool yuv = false;
  int width = 0, height = 0;
  int64_t ptsMs = 0;
};

size_t yuvBytes(int width, int height) { return size_t(evenUp(width)) * evenUp(height) * 3 / 2; }

}  // namespace

// The running recording: encoders, the file writer and the two worker threads.
class Session {
 public:
  explicit Session(const Settings& s) : s_(s) {}
  ~Session();

  int start();
  int pushVideo(const VIDEO_PACKET* p, int64_t ptsMs);
  int pushAudio(const EncoderAudioFrame* f);
  int endVideo();
  int endAudio();
  bool done() const { return writerFinished_.load(); }
  int64_t encodedMs() const { return encodedMs_.load(); }
  int64_t bytes() const { return writer_ ? writer_->totalBytes() : 0; }
  std::string latestPath() const {
    if (!writer_) return {};
    const auto paths = writer_->paths();
    return paths.empty() ? std::string() : paths.back();
  }

 private:
  int openVideoEncoder(const AVOutputFormat* ofmt);
  int64_t maxStampJumpMs() const;
  int openAudioEncoder(const AVOutputFormat* ofmt);
  void videoLoop();
  void audioLoop();
  void receivePackets(AVCodecContext* enc, AVPacket* pkt, bool video);
  void submitVideo(AVFrame* yuv, AVPacket* pkt, int64_t pts, bool keyFrame, int64_t& lastPts);
  // A queued 4:2:0 frame as the encoder's picture, without a copy: `f` moves into it (left as it was when
  // that fails).
  bool wrapQueued(Frame& f, AVFrame* picture);

 public:
  // A frame buffer back to the pool (from any thread).
  void recycle(Frame&& f);

 private:
  void sendAudio(AVAudioFifo* fifo, AVFrame* frame, AVPacket* pkt, int samples, int64_t& sent);
  void workerEnded();
  int refuse(int code);
  void inputEnded();

  const Settings s_;
  AVCodecContext* venc_ = nullptr;
  AVCodecContext* aenc_ = nullptr;
  std::unique_ptr<PartWriter> writer_;
  int64_t videoFrameTicks_ = 1;
  int64_t videoFrameMs_ = 33;

  std::mutex videoMutex_;
  std::condition_variable videoCv_;
  std::deque<Frame> videoQueue_;
  std::vector<Frame> framePool_;
  size_t videoCapacity_ = 3;
  size_t videoBudget_ = 0;       // bytes of frames that may wait
  size_t videoQueuedBytes_ = 0;  // bytes of frames waiting or being copied in
  int64_t lastStampMs_ = INT64_MIN;
  int64_t maxJumpMs_ = INT64_MAX;
  int64_t maxStampMs_ = kMaxStampMs;
  int videoInFlight_ = 0;
  bool videoInputEnded_ = false;
  bool convertAtPush_ = false;  // frames of the set size are converted while they are copied in

  std::mutex audioMutex_;
  std::condition_variable audioCv_;
  std::deque<std::vector<uint8_t>> audioQueue_;
  size_t audioQueuedBytes_ = 0;
  size_t audioCapacity_ = 0;
  bool audioInputEnded_ = false;

  std::atomic<bool> abort_{false};
  std::atomic<int> workersRunning_{0};
  std::atomic<bool> writerFinished_{false};
  std::atomic<int64_t> encodedMs_{0};
  std::atomic<uint64_t> framesIn_{0}, framesDropped_{0}, audioBytesDropped_{0};
  std::thread videoThread_, audioThread_;
  std::unique_ptr<FrameCopier> copier_;
};

int Session::openVideoEncoder(const AVOutputFormat* ofmt) {
  const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
  if (!codec) codec = avcodec_find_encoder(AV_CODEC_ID_H264);
  if (!codec) return AVERROR_ENCODER_NOT_FOUND;
  venc_ = avcodec_alloc_context3(codec);
  if (!venc_) return AVERROR(ENOMEM);
  const double fps = s_.fps > 0 ? s_.fps : 30;
  const AVRational rate = av_d2q(fps, 1001000);
  venc_->width = evenUp(s_.outputWidth);
  venc_->height = evenUp(s_.outputHeight);
  venc_->pix_fmt = AV_PIX_FMT_YUV420P;
  venc_->framerate = rate;
  venc_->time_base = s_.container->frameRateTimeBase ? av_inv_q(rate) : kMs;
  videoFrameTicks_ = std::max<int64_t>(1, av_rescale_q(1, av_inv_q(rate), venc_->time_base));
  videoFrameMs_ = std::max<int64_t>(1, av_rescale_q(1, av_inv_q(rate), kMs));
  venc_->gop_size = std::max(1, static_cast<int>(std::lround(2 * fps)));
  if (s_.videoKbps > 0) venc_->bit_rate = static_cast<int64_t>(s_.videoKbps * 1000);
  if (venc_->bit_rate > 0 && s_.limitMegabytes > 0) {
    // Split by size: the cut is decided as a frame goes in, counting the frames still inside the encoder
    // (20 and more) at the bit rate. Left to itself x264 spends up to three times that at the start of a
    // busy picture, so the encoder is held to the bit rate, with a buffer of at most 1/8 of the limit.
    venc_->rc_max_rate = venc_->bit_rate;
    venc_->rc_buffer_size = static_cast<int>(std::min<int64_t>(venc_->bit_rate, int64_t{s_.limitMegabytes} * 1000000));
  }
  venc_->color_range = AVCOL_RANGE_MPEG;
  venc_->colorspace = AVCOL_SPC_BT709;
  venc_->color_primaries = AVCOL_PRI_BT709;
  venc_->color_trc = AVCOL_TRC_BT709;
  if (ofmt->flags & AVFMT_GLOBALHEADER) venc_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* opts = nullptr;
  const X264Setup setup = x264Setup(venc_->width, venc_->height, fps, usableCores());
  const PresetChoice& choice = setup.choice;
  const EncoderDelay& delay = setup.delay;
  av_dict_set(&opts, "preset", choice.preset, 0);
  av_dict_set(&opts, "forced-idr", "1", 0);
  av_dict_set(&opts, "x264-params", setup.params().c_str(), 0);
  venc_->thread_count = delay.threads;
  log("%s: %dx%d at %.3g fps, x264 preset \"%s\" on %d threads (%d frames held)", s_.path.c_str(), venc_->width,
      venc_->height, fps, choice.preset, delay.threads, delay.frames);
  int rc = avcodec_open2(venc_, codec, &opts);
  av_dict_free(&opts);
  return rc;
}

// The longest forward jump between two frames' stamps the container holds.
int64_t Session::maxStampJumpMs() const {
  const std::string muxer = s_.container->muxer;
  // AVI fills a gap with empty frames, at most 60000 of them at once.
  if (muxer == "avi") return static_cast<int64_t>((60000 - 1) * 1000 / (s_.fps > 0 ? s_.fps : 30));
  if (muxer == "flv") return INT32_MAX / 2;
  // The MP4 family: a sample lasts at most 2^32 ticks of the track's time scale (at least 10000 a second).
  return int64_t(UINT32_MAX) / 16;
}

int Session::openAudioEncoder(const AVOutputFormat* ofmt) {
  const AVCodec* codec = s_.container->audio == AV_CODEC_ID_MP3 ? avcodec_find_encoder_by_name("libmp3lame")
                                                                : avcodec_find_encoder(s_.container->audio);
  if (!codec) return AVERROR_ENCODER_NOT_FOUND;
  aenc_ = avcodec_alloc_context3(codec);
  if (!aenc_) return AVERROR(ENOMEM);
  const AVSampleFormat preferred = s_.container->audio == AV_CODEC_ID_AAC ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_S32P;
  aenc_->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
  for (const AVSampleFormat* f = codec->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; f++)
    if (*f == preferred) aenc_->sample_fmt = preferred;
  aenc_->sample_rate = s_.outputRate > 0 ? s_.outputRate : s_.sourceRate;
  av_channel_layout_default(&aenc_->ch_layout, s_.outputChannels > 0 ? s_.outputChannels : s_.sourceChannels);
  aenc_->time_base = {1, aenc_->sample_rate};
  if (s_.container->audio != AV_CODEC_ID_PCM_S16LE)
    aenc_->bit_rate = s_.audioBitrateArg > 0 ? static_cast<int64_t>(s_.audioBitrateArg * 10) : 128000;
  if (ofmt->flags & AVFMT_GLOBALHEADER) aenc_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  return avcodec_open2(aenc_, codec, nullptr);
}

int Session::start() {
  const AVOutputFormat* ofmt = av_guess_format(s_.container->muxer, nullptr, nullptr);
  if (!ofmt) return MEDIA_ENCODER_EOPEN;
  const bool video = s_.container->video != AV_CODEC_ID_NONE && s_.imageWidth > 0;
  const bool audio = s_.container->audio != AV_CODEC_ID_NONE && s_.audioSource;
  if (!video && !audio) {
    log("%s: nothing to record (no picture or sound settings for this container)", s_.path.c_str());
    return MEDIA_ENCODER_ESTATE;
  }
  int rc = 0;
  // x264 starts its threads when it opens: opened from a batch thread, they are batch threads too.
  if (video)
    std::thread([&] {
      markBatchThread("x264");
      rc = openVideoEncoder(ofmt);
    }).join();
  if (video && rc < 0) {
    log("%s: cannot open the video encoder (%s)", s_.path.c_str(), errorText(rc).c_str());
    return MEDIA_ENCODER_EOPEN;
  }
  if (audio && (rc = openAudioEncoder(ofmt)) < 0) {
    log("%s: cannot open the sound encoder (%s)", s_.path.c_str(), errorText(rc).c_str());
    return MEDIA_ENCODER_EOPEN;
  }
  SplitLimits limits{int64_t{s_.limitSeconds} * 1000, int64_t{s_.limitMegabytes} * 1000000};
  writer_ = std::make_unique<PartWriter>(*s_.container, s_.path, limits);
  writer_->setRescueFolder(s_.rescueFolder);
  if ((rc = writer_->open(video ? venc_ : nullptr, audio ? aenc_ : nullptr)) < 0) {
    log("%s: cannot open the file (%s)", s_.path.c_str(), errorText(rc).c_str());
    writer_.reset();
    return MEDIA_ENCODER_EOPEN;
  }
  if (video) {
    convertAtPush_ = evenUp(s_.outputWidth) == evenUp(s_.imageWidth) && evenUp(s_.outputHeight) == evenUp(s_.imageHeight);
    const size_t frameBytes =
        convertAtPush_ ? yuvBytes(s_.imageWidth, s_.imageHeight) : size_t{4} * s_.imageWidth * s_.imageHeight;
    videoCapacity_ = std::clamp<size_t>(kVideoQueueBytes / frameBytes, 3, 64);
    videoBudget_ = std::max(kVideoQueueBytes, 3 * frameBytes);
    maxJumpMs_ = maxStampJumpMs();
    // FLV stamps are 32-bit milliseconds.
    maxStampMs_ = std::string(s_.container->muxer) == "flv" ? INT32_MAX / 2 : kMaxStampMs;
    // The first pushes find their buffers ready: touching fresh memory costs more than the copy.
    for (int i = 0; i < kReadyFrames; i++) {
      Frame f;
      f.data.reset(static_cast<uint8_t*>(std::aligned_alloc(64, (frameBytes + 63) & ~size_t{63})));
      if (!f.data) break;
      std::memset(f.data.get(), 0, frameBytes);
      f.capacity = frameBytes;
      framePool_.push_back(std::move(f));
    }
    copier_ = std::make_unique<FrameCopier>(kCopyHelpers);
    workersRunning_++;
  }
  if (audio) {
    audioCapacity_ = size_t{4} * s_.sourceChannels * s_.sourceRate * kMaxAudioQueueSeconds;
    workersRunning_++;
  }
  if (video) videoThread_ = std::thread([this] { videoLoop(); });
  if (audio) audioThread_ = std::thread([this] { audioLoop(); });
  return 0;
}

Session::~Session() {
  abort_ = true;
  {
    std::lock_guard<std::mutex> lock(videoMutex_);
    videoInputEnded_ = true;
  }
  {
    std::lock_guard<std::mutex> lock(audioMutex_);
    audioInputEnded_ = true;
  }
  videoCv_.notify_all();
  audioCv_.notify_all();
  if (videoThread_.joinable()) videoThread_.join();
  if (audioThread_.joinable()) audioThread_.join();
  if (writer_) {
    writer_->finish();
    const auto paths = writer_->paths();
    if (venc_)
      log("closed %s (%zu file%s): %llu frames pushed, %llu dropped because the encoder was behind",
          s_.path.c_str(), paths.size(), paths.size() == 1 ? "" : "s",
          static_cast<unsigned long long>(framesIn_.load()), static_cast<unsigned long long>(framesDropped_.load()));
    else
      log("closed %s (%zu file%s)", s_.path.c_str(), paths.size(), paths.size() == 1 ? "" : "s");
    if (audioBytesDropped_)
      log("%s: %llu bytes of sound dropped because the encoder was behind", s_.path.c_str(),
          static_cast<unsigned long long>(audioBytesDropped_.load()));
  }
  writer_.reset();
  avcodec_free_context(&venc_);
  avcodec_free_context(&aenc_);
}

int Session::pushVideo(const VIDEO_PACKET* p, int64_t ptsMs) {
  if (!venc_) return MEDIA_ENCODER_ENOSTREAM;
  if (!p || !p->data || (p->format != MEDIA_ENCODER_PIXEL_FORMAT_BGRA && p->format != MEDIA_ENCODER_IMAGE_FORMAT_BGRA) ||
      p->width <= 0 || p->height <= 0 || p->width > kMaxSide || p->height > kMaxSide ||
      int64_t{p->bytesPerRow} < int64_t{p->width} * 4 ||
      int64_t{p->size} < int64_t{p->bytesPerRow} * (p->height - 1) + int64_t{p->width} * 4)
    return MEDIA_ENCODER_EARG;
  if (const int refused = writer_->refusal()) return refuse(refused);
  const size_t row = size_t{4} * p->width;
  const bool convert = convertAtPush_ && p->width == s_.imageWidth && p->height == s_.imageHeight;
  const size_t need = convert ? yuvBytes(p->width, p->height) : row * p->height;
  Frame f;
  {
    std::lock_guard<std::mutex> lock(videoMutex_);
    if (videoInputEnded_) return MEDIA_ENCODER_ESTATE;
    // Stamps count from the start of the recording, as the sound does: a frame from before it is refused.
    if (ptsMs < 0 || ptsMs > maxStampMs_ ||
        (lastStampMs_ != INT64_MIN && ptsMs > lastStampMs_ && ptsMs - lastStampMs_ > maxJumpMs_))
      return MEDIA_ENCODER_EARG;  // a jump the container cannot hold: this frame only is refused
    framesIn_++;
    // Bounded in frames and in bytes (a frame larger than the set size takes more); one always fits.
    const bool empty = videoQueue_.empty() && videoInFlight_ == 0;
    if (videoQueue_.size() + videoInFlight_ >= videoCapacity_ || (!empty && videoQueuedBytes_ + need > videoBudget_)) {
      framesDropped_++;
      return 1;
    }
    lastStampMs_ = std::max(lastStampMs_, ptsMs);
    writer_->videoQueued(ptsMs);
    videoQueuedBytes_ += need;
    videoInFlight_++;
    if (!framePool_.empty()) {
      f = std::move(framePool_.back());
      framePool_.pop_back();
    }
  }
  if (f.capacity < need) {
    f.data.reset(static_cast<uint8_t*>(std::aligned_alloc(64, (need + 63) & ~size_t{63})));
    f.capacity = f.data ? need : 0;
  }
  if (!f.data) {
    std::lock_guard<std::mutex> lock(videoMutex_);
    videoInFlight_--;
    videoQueuedBytes_ -= need;
    return MEDIA_ENCODER_ENOMEM;
  }
  if (convert) {
    const int w = evenUp(p->width), h = evenUp(p->height);
    uint8_t* y = f.data.get();
    uint8_t* u = y + size_t(w) * h;
    uint8_t* v = u + size_t(w / 2) * (h / 2);
    copier_->convert(p->data, size_t(p->bytesPerRow), p->width, p->height, y, w, u, w / 2, v, w / 2);
  } else {
    copier_->copy(f.data.get(), row, p->data, size_t(p->bytesPerRow), row, p->height);
  }
  f.yuv = convert;
  f.bytes = need;
  f.width = p->width;
  f.height = p->height;
  f.ptsMs = ptsMs;
  {
    std::lock_guard<std::mutex> lock(videoMutex_);
    videoInFlight_--;
    videoQueue_.push_back(std::move(f));
  }
  videoCv_.notify_one();
  return 0;
}

int Session::pushAudio(const EncoderAudioFrame* f) {
  if (!aenc_) return MEDIA_ENCODER_ENOSTREAM;
  if (!f || f->size < 0 || (f->size > 0 && !f->buffer)) return MEDIA_ENCODER_EARG;
  if (const int refused = writer_->refusal()) return refuse(refused);
  if (f->size == 0) return 0;
  std::vector<uint8_t> bytes(f->buffer, f->buffer + f->size);
  {
    std::lock_guard<std::mutex> lock(audioMutex_);
    if (audioInputEnded_) return MEDIA_ENCODER_ESTATE;
    if (audioQueuedBytes_ + bytes.size() > audioCapacity_) {
      audioBytesDropped_ += bytes.size();
      return 1;
    }
    audioQueuedBytes_ += bytes.size();
    audioQueue_.push_back(std::move(bytes));
  }
  audioCv_.notify_one();
  return 0;
}

// The recording cannot go on (write failure, full disk, file removed): the input ends here, so that what is
// queued is written and the file finished at once, and the push answers why.
int Session::refuse(int code) {
  endVideo();
  endAudio();
  return code;
}

int Session::endVideo() {
  if (venc_) {
    std::lock_guard<std::mutex> lock(videoMutex_);
    videoInputEnded_ = true;
  }
  videoCv_.notify_all();
  inputEnded();
  return 0;
}

int Session::endAudio() {
  if (aenc_) {
    std::lock_guard<std::mutex> lock(audioMutex_);
    audioInputEnded_ = true;
  }
  audioCv_.notify_all();
  inputEnded();
  return 0;
}

// Once both inputs have ended, what remains fits the space reserved while they came: the finish asks for
// no more.
void Session::inputEnded() {
  bool video, audio;
  {
    std::lock_guard<std::mutex> lock(videoMutex_);
    video = !venc_ || videoInputEnded_;
  }
  {
    std::lock_guard<std::mutex> lock(audioMutex_);
    audio = !aenc_ || audioInputEnded_;
  }
  if (video && audio && writer_) writer_->stopReserving();
}

void Session::receivePackets(AVCodecContext* enc, AVPacket* pkt, bool video) {
  while (avcodec_receive_packet(enc, pkt) >= 0) {
    if (video) {
      if (pkt->duration <= 0) pkt->duration = videoFrameTicks_;
      writer_->writeVideo(pkt);
    } else {
      writer_->writeAudio(pkt);
    }
    av_packet_unref(pkt);
  }
}

void Session::recycle(Frame&& f) {
  std::lock_guard<std::mutex> lock(videoMutex_);
  // The pool keeps buffers of the set size: a larger frame's buffer goes.
  if (f.data && f.capacity <= size_t{4} * s_.imageWidth * s_.imageHeight) framePool_.push_back(std::move(f));
}

namespace {
// A queued 4:2:0 frame while the encoder's pictures refer to it.
struct HeldFrame {
  Session* session;
  Frame frame;
};
}  // namespace

bool Session::wrapQueued(Frame& f, AVFrame* picture) {
  auto* held = new (std::nothrow) HeldFrame{this, std::move(f)};
  if (!held) return false;
  uint8_t* y = held->frame.data.get();
  AVBufferRef* buf = av_buffer_create(
      y, held->frame.capacity,
      [](void* opaque, uint8_t*) {
        auto* h = static_cast<HeldFrame*>(opaque);
        h->session->recycle(std::move(h->frame));
        delete h;
      },
      held, AV_BUFFER_FLAG_READONLY);
  if (!buf) {
    f = std::move(held->frame);
    delete held;
    return false;
  }
  const int w = evenUp(held->frame.width), h = evenUp(held->frame.height);
  picture->buf[0] = buf;
  picture->format = AV_PIX_FMT_YUV420P;
  picture->width = w;
  picture->height = h;
  picture->color_range = AVCOL_RANGE_MPEG;
  picture->colorspace = AVCOL_SPC_BT709;
  picture->data[0] = y;
  picture->data[1] = y + size_t(w) * h;
  picture->data[2] = picture->data[1] + size_t(w / 2) * (h / 2);
  picture->linesize[0] = w;
  picture->linesize[1] = picture->linesize[2] = w / 2;
  return true;
}

void Session::videoLoop() {
  markBatchThread("VideoEncoder");
  // `shown`: a reference to the picture handed to the encoder last. A queued 4:2:0 frame goes to the encoder
  // as it is (x264 copies it in; its buffer returns to the pool when the last reference goes); a BGRA frame
  // is scaled into `scaled`.
  AVFrame* shown = av_frame_alloc();
  AVFrame* next = av_frame_alloc();
  AVFrame* scaled = av_frame_alloc();
  AVPacket* pkt = av_packet_alloc();
  ScalingConverter scaler;
  bool ok = shown && next && scaled && pkt;
  if (ok) {
    scaled->format = AV_PIX_FMT_YUV420P;
    scaled->width = venc_->width;
    scaled->height = venc_->height;
    scaled->color_range = AVCOL_RANGE_MPEG;
    scaled->colorspace = AVCOL_SPC_BT709;
    ok = av_frame_get_buffer(scaled, 64) >= 0;
  }
  int64_t lastPts = INT64_MIN;
  while (ok) {
    Frame f;
    {
      std::unique_lock<std::mutex> lock(videoMutex_);
      videoCv_.wait(lock, [this] { return !videoQueue_.empty() || videoInputEnded_; });
      if (abort_ || videoQueue_.empty()) break;
      f = std::move(videoQueue_.front());
      videoQueue_.pop_front();
      videoQueuedBytes_ -= f.bytes;
    }
    if (!writer_->failed()) {
      int64_t pts = av_rescale_q(f.ptsMs, kMs, venc_->time_base);
      if (lastPts != INT64_MIN && pts <= lastPts) {
        // A constant-rate file follows the stamps: a frame on a slot already taken is dropped (a longer
        // stretch repeats the frame before). Elsewhere the stamp moves to just after the previous one.
        if (s_.container->frameRateTimeBase) {
          recycle(std::move(f));
          continue;
        }
        pts = lastPts + 1;
      }
      // Until the new picture goes in, `shown` is the one before: where frames are missing at a cut it goes
      // in again, so that the part that ends keeps its picture up to the cut, as long as its sound.
      // The frames just before the cut then come at the frame rate: x264 takes a frame's decode time from the
      // stamp of a frame that went in earlier (as many as it reorders), and the parts' decode times stay
      // in step with their pictures.
      const int64_t frame = videoFrameTicks_;
      auto gapBefore = [&](int64_t at) {
        return shown->buf[0] && lastPts != INT64_MIN && 2 * (at - lastPts) > 3 * frame;
      };
      auto fillUpTo = [&](int64_t cut) {
        for (int64_t k = venc_->has_b_frames + 1; k >= 1; k--)
          if (2 * (cut - k * frame - lastPts) > frame) submitVideo(shown, pkt, cut - k * frame, false, lastPts);
      };
      while (gapBefore(pts)) {
        // A time cut in the gap is made on its grid point, with the picture from before the gap.
        const std::optional<int64_t> gridMs = writer_->timeCutDue(av_rescale_q(pts, venc_->time_base, kMs));
        if (!gridMs) break;
        const int64_t cut = std::max(av_rescale_q_rnd(*gridMs, kMs, venc_->time_base, AV_ROUND_UP), lastPts + frame);
        if (2 * (pts - cut) < frame) break;  // the frame itself falls on the grid point
        fillUpTo(cut);
        const bool key = writer_->wantKeyFrame(av_rescale_q(cut, venc_->time_base, kMs));
        submitVideo(shown, pkt, cut, key, lastPts);
        if (!key) break;
      }
      const bool key = writer_->wantKeyFrame(av_rescale_q(pts, venc_->time_base, kMs));
      if (key && gapBefore(pts)) fillUpTo(pts);
      if (f.yuv) {
        if (!wrapQueued(f, next)) {
          recycle(std::move(f));
          continue;
        }
        av_frame_unref(shown);
      } else {
        // Nothing else refers to `scaled` once `shown` lets it go.
        av_frame_unref(shown);
        if (av_frame_make_writable(scaled) < 0) {
          recycle(std::move(f));
          continue;
        }
        scaler.convert(f.data.get(), size_t{4} * f.width, f.width, f.height, scaled);
        av_frame_ref(next, scaled);
      }
      av_frame_move_ref(shown, next);
      if (shown->buf[0]) submitVideo(shown, pkt, pts, key, lastPts);
    }
    recycle(std::move(f));
  }
  if (ok && !abort_ && !writer_->failed() && avcodec_send_frame(venc_, nullptr) >= 0) receivePackets(venc_, pkt, true);
  writer_->videoEnded();
  av_packet_free(&pkt);
  av_frame_free(&shown);
  av_frame_free(&next);
  av_frame_free(&scaled);
  {
    std::lock_guard<std::mutex> lock(videoMutex_);
    videoQueue_.clear();
    framePool_.clear();
  }
  workerEnded();
}

// Hands the picture to the encoder stamped `pts` (a key frame where a cut falls) and writes what comes out.
void Session::submitVideo(AVFrame* yuv, AVPacket* pkt, int64_t pts, bool keyFrame, int64_t& lastPts) {
  const int64_t ptsMs = av_rescale_q(pts, venc_->time_base, kMs);
  yuv->pts = pts;
  yuv->pict_type = keyFrame ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
  const int rc = avcodec_send_frame(venc_, yuv);
  writer_->videoSubmitted(ptsMs);
  if (rc >= 0) storeMax(encodedMs_, ptsMs + videoFrameMs_);
  receivePackets(venc_, pkt, true);
  lastPts = pts;
}

void Session::sendAudio(AVAudioFifo* fifo, AVFrame* frame, AVPacket* pkt, int samples, int64_t& sent) {
  av_frame_unref(frame);
  frame->nb_samples = samples;
  frame->format = aenc_->sample_fmt;
  frame->sample_rate = aenc_->sample_rate;
  av_channel_layout_copy(&frame->ch_layout, &aenc_->ch_layout);
  if (av_frame_get_buffer(frame, 0) < 0) return;
  av_audio_fifo_read(fifo, reinterpret_cast<void**>(frame->data), samples);
  frame->pts = sent;
  sent += samples;
  if (avcodec_send_frame(aenc_, frame) >= 0) storeMax(encodedMs_, av_rescale(sent, 1000, aenc_->sample_rate));
  receivePackets(aenc_, pkt, false);
}

void Session::audioLoop() {
  markBatchThread("SoundEncoder");
  AVChannelLayout inLayout;
  av_channel_layout_default(&inLayout, s_.sourceChannels);
  SwrContext* swr = nullptr;
  bool ok = swr_alloc_set_opts2(&swr, &aenc_->ch_layout, aenc_->sample_fmt, aenc_->sample_rate, &inLayout,
                                AV_SAMPLE_FMT_S32, s_.sourceRate, 0, nullptr) >= 0 &&
            swr_init(swr) >= 0;
  av_channel_layout_uninit(&inLayout);
  AVAudioFifo* fifo = ok ? av_audio_fifo_alloc(aenc_->sample_fmt, aenc_->ch_layout.nb_channels, 8192) : nullptr;
  AVFrame* frame = av_frame_alloc();
  AVPacket* pkt = av_packet_alloc();
  ok = ok && fifo && frame && pkt;
  const int frameSize = aenc_->frame_size > 0 ? aenc_->frame_size : 1024;
  const size_t sampleBytes = size_t{4} * s_.sourceChannels;
  uint8_t** out = nullptr;
  int outCapacity = 0;
  std::vector<uint8_t> pending;  // bytes of a sample cut across two pushes
  int64_t sent = 0;
  auto convert = [&](const uint8_t* in, int inSamples) {
    const int need = swr_get_out_samples(swr, inSamples);
    if (need > outCapacity) {
      if (out) av_freep(&out[0]);
      av_freep(&out);
      if (av_samples_alloc_array_and_samples(&out, nullptr, aenc_->ch_layout.nb_channels, need, aenc_->sample_fmt,
                                             0) < 0)
        return;
      outCapacity = need;
    }
    const uint8_t* inPlanes[1] = {in};
    int n = swr_convert(swr, out, outCapacity, in ? inPlanes : nullptr, inSamples);
    if (n > 0) av_audio_fifo_write(fifo, reinterpret_cast<void**>(out), n);
  };
  while (ok) {
    std::vector<uint8_t> chunk;
    {
      std::unique_lock<std::mutex> lock(audioMutex_);
      audioCv_.wait(lock, [this] { return !audioQueue_.empty() || audioInputEnded_; });
      if (abort_ || audioQueue_.empty()) break;
      chunk = std::move(audioQueue_.front());
      audioQueue_.pop_front();
      audioQueuedBytes_ -= chunk.size();
    }
    if (writer_->failed()) continue;
    if (!pending.empty()) {
      pending.insert(pending.end(), chunk.begin(), chunk.end());
      chunk.swap(pending);
      pending.clear();
    }
    const int samples = static_cast<int>(chunk.size() / sampleBytes);
    pending.assign(chunk.begin() + samples * sampleBytes, chunk.end());
    if (samples > 0) convert(chunk.data(), samples);
    while (av_audio_fifo_size(fifo) >= frameSize) sendAudio(fifo, frame, pkt, frameSize, sent);
  }
  if (ok && !abort_ && !writer_->failed()) {
    convert(nullptr, 0);
    while (av_audio_fifo_size(fifo) > 0) sendAudio(fifo, frame, pkt, std::min(frameSize, av_audio_fifo_size(fifo)), sent);
    if (avcodec_send_frame(aenc_, nullptr) >= 0) receivePackets(aenc_, pkt, false);
  }
  writer_->audioEnded();
  if (out) av_freep(&out[0]);
  av_freep(&out);
  av_packet_free(&pkt);
  av_frame_free(&frame);
  if (fifo) av_audio_fifo_free(fifo);
  swr_free(&swr);
  {
    std::lock_guard<std::mutex> lock(audioMutex_);
    audioQueue_.clear();
    audioQueuedBytes_ = 0;
  }
  workerEnded();
}

void Session::workerEnded() {
  if (--workersRunning_ > 0) return;
  writer_->finish();
  writerFinished_ = true;
}

Encoder::Encoder() = default;
Encoder::~Encoder() = default;

template <class F>
int Encoder::configure(F apply) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (session_) return MEDIA_ENCODER_ESTATE;
  return apply(settings_);
}

int Encoder::setOutputPath(const char* path) {
  return configure([&](Settings& s) {
    if (!path || !*path) return int{MEDIA_ENCODER_EARG};
    const std::string p(path);
    const Container* c = containerForPath(p);
    if (!c) {
      log("%s: unknown container (extension)", path);
      return int{MEDIA_ENCODER_EPATH};
    }
    const size_t slash = p.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : p.substr(0, slash));
    if (::access(dir.c_str(), W_OK | X_OK) != 0) {
      log("%s: the folder cannot be written (%s)", path, std::strerror(errno));
      return int{MEDIA_ENCODER_EPATH};
    }
    s.path = p;
    s.container = c;
    return 0;
  });
}

int Encoder::setImageSize(int width, int height) {
  return configure([&](Settings& s) {
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return int{MEDIA_ENCODER_EARG};
    s.imageWidth = width;
    s.imageHeight = height;
    if (s.outputWidth == 0) {
      s.outputWidth = width;
      s.outputHeight = height;
    }
    return 0;
  });
}

int Encoder::setImageFormat(int format) {
  return configure([&](Settings&) {
    return format == MEDIA_ENCODER_IMAGE_FORMAT_BGRA || format == MEDIA_ENCODER_PIXEL_FORMAT_BGRA ? 0
                                                                                                  : int{MEDIA_ENCODER_EARG};
  });
}

int Encoder::setOutputSize(int width, int height) {
  return configure([&](Settings& s) {
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return int{MEDIA_ENCODER_EARG};
    s.outputWidth = width;
    s.outputHeight = height;
    return 0;
  });
}

int Encoder::setFps(double fps) {
  return configure([&](Settings& s) {
    if (!std::isfinite(fps) || fps < kMinFps || fps > kMaxFps) return int{MEDIA_ENCODER_EARG};
    s.fps = fps;
    return 0;
  });
}

int Encoder::setVideoBitrate(double kbps) {
  return configure([&](Settings& s) {
    if (!std::isfinite(kbps) || kbps < 0 || kbps > 1e6) return int{MEDIA_ENCODER_EARG};
    s.videoKbps = kbps;
    return 0;
  });
}

int Encoder::setAudioSrcContext(int channels, int rate, int format) {
  return configure([&](Settings& s) {
    if (channels < 1 || channels > 8 || rate < 8000 || rate > 192000 || format != MEDIA_ENCODER_SAMPLE_FORMAT_S32)
      return int{MEDIA_ENCODER_EARG};
    s.audioSource = true;
    s.sourceChannels = channels;
    s.sourceRate = rate;
    return 0;
  });
}

int Encoder::setAudioBitrate(double tensOfBits) {
  return configure([&](Settings& s) {
    if (!std::isfinite(tensOfBits) || tensOfBits < 0 || tensOfBits > 64000) return int{MEDIA_ENCODER_EARG};
    s.audioBitrateArg = tensOfBits;
    return 0;
  });
}

int Encoder::setAudioEncodeContext(int channels, int rate) {
  return configure([&](Settings& s) {
    if (channels < 0 || channels > 8 || (rate != 0 && (rate < 8000 || rate > 192000))) return int{MEDIA_ENCODER_EARG};
    s.outputChannels = channels;
    s.outputRate = rate;
    return 0;
  });
}

int Encoder::setLimitTime(int seconds) {
  return configure([&](Settings& s) {
    if (seconds < 0) return int{MEDIA_ENCODER_EARG};
    s.limitSeconds = seconds;
    return 1;
  });
}

int Encoder::setLimitSize(int megabytes) {
  return configure([&](Settings& s) {
    if (megabytes < 0) return int{MEDIA_ENCODER_EARG};
    s.limitMegabytes = megabytes;
    return 1;
  });
}

int Encoder::encode() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (session_) return MEDIA_ENCODER_ESTATE;
  if (!settings_.container) return MEDIA_ENCODER_EPATH;
  auto session = std::make_unique<Session>(settings_);
  int rc = session->start();
  if (rc < 0) return rc;
  session_ = std::move(session);
  return 0;
}

int Encoder::pushVideo(const VIDEO_PACKET* packet, int64_t ptsMs) {
  Session* s;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    s = session_.get();
  }
  return s ? s->pushVideo(packet, ptsMs) : int{MEDIA_ENCODER_ESTATE};
}

int Encoder::pushAudio(const EncoderAudioFrame* frame) {
  Session* s;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    s = session_.get();
  }
  return s ? s->pushAudio(frame) : int{MEDIA_ENCODER_ESTATE};
}

int Encoder::pushVideoTrailer() {
  std::lock_guard<std::mutex> lock(mutex_);
  return session_ ? session_->endVideo() : int{MEDIA_ENCODER_ESTATE};
}

int Encoder::pushAudioTrailer() {
  std::lock_guard<std::mutex> lock(mutex_);
  return session_ ? session_->endAudio() : int{MEDIA_ENCODER_ESTATE};
}

int Encoder::isDone() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!session_) return MEDIA_ENCODER_ESTATE;
  return session_->done() ? 1 : 0;
}

int64_t Encoder::encodedTimestamp() {
  std::lock_guard<std::mutex> lock(mutex_);
  return session_ ? session_->encodedMs() : 0;
}

int64_t Encoder::fileSize() {
  std::lock_guard<std::mutex> lock(mutex_);
  return session_ ? session_->bytes() : 0;
}

int Encoder::setRescueFolder(const char* path) {
  return configure([&](Settings& s) {
    if (!path || *path != '/') return int{MEDIA_ENCODER_EARG};
    s.rescueFolder = path;
    return 0;
  });
}

std::string Encoder::outputPath() {
  std::lock_guard<std::mutex> lock(mutex_);
  return session_ ? session_->latestPath() : std::string();
}

}  // namespace media_encoder
