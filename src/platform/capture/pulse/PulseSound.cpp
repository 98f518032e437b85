#include "platform/capture/pulse/PulseSound.h"

#include <pthread.h>
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/capture/pulse/SoundStamps.h"
#include "platform/foundation/Log.h"

namespace capture::pulse {

namespace {

// Every wait on the server is bounded: a server that hangs or a source that never starts must not hang us.
constexpr double kServerTimeout = 5.0;
// A reported source latency beyond this is not believed; buffers read more than kPromptBlock after their
// first sample came in a block, not as captured.
constexpr double kMaxLatency = 0.5;
constexpr double kPromptBlock = 0.2;
constexpr int kIterateMs = 100;

// A PulseAudio main loop and context driven by the calling thread.
struct Loop {
  pa_mainloop* ml = nullptr;
  pa_context* ctx = nullptr;

  Loop() : ml(pa_mainloop_new()) {}
  ~Loop() {
    if (ctx) {
      pa_context_disconnect(ctx);
      pa_context_unref(ctx);
    }
    if (ml) pa_mainloop_free(ml);
  }
  Loop(const Loop&) = delete;
  Loop& operator=(const Loop&) = delete;

  bool iterate(int timeoutMs) {
    if (pa_mainloop_prepare(ml, timeoutMs * 1000) < 0) return false;
    if (pa_mainloop_poll(ml) < 0) return false;
    return pa_mainloop_dispatch(ml) >= 0;
  }

  // Iterates until done() holds; false when the time is up or the loop fails first.
  bool runUntil(const std::function<bool()>& done, double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      if (!iterate(kIterateMs)) return false;
    }
    return true;
  }

  bool connect(CaptureError* error) {
    if (!ml) {
      *error = {CaptureErrorCode::ServerUnavailable, "cannot make a PulseAudio main loop"};
      return false;
    }
    ctx = pa_context_new(pa_mainloop_get_api(ml), "Screentake");
    if (!ctx || pa_context_connect(ctx, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
      *error = {CaptureErrorCode::ServerUnavailable, "cannot connect to the sound server"};
      return false;
    }
    bool settled = runUntil(
        [&] {
          pa_context_state_t s = pa_context_get_state(ctx);
          return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
        },
        kServerTimeout);
    if (!settled || pa_context_get_state(ctx) != PA_CONTEXT_READY) {
      *error = {CaptureErrorCode::ServerUnavailable,
                std::string("sound server not ready: ") + pa_strerror(pa_context_errno(ctx))};
      return false;
    }
    return true;
  }
};

struct SinkEntry {
  std::string name;
  std::string description;
  bool isNull = false;
};

struct SourceRow {
  std::string name;
  std::string description;
  uint32_t monitorOfSink = PA_INVALID_INDEX;
};

struct Listing {
  std::map<uint32_t, SinkEntry> sinks;
  std::vector<SourceRow> sources;
  std::string defaultSource;
  int pending = 0;
};

void onSink(pa_context*, const pa_sink_info* i, int eol, void* user) {
  auto* l = static_cast<Listing*>(user);
  if (eol) {
    --l->pending;
    return;
  }
  SinkEntry e;
  e.name = i->name ? i->name : "";
  e.description = i->description ? i->description : e.name;
  // PulseAudio marks a null sink by its class or driver, PipeWire's pulse server by the node's factory.
  const char* cls = pa_proplist_gets(i->proplist, PA_PROP_DEVICE_CLASS);
  const char* factory = pa_proplist_gets(i->proplist, "factory.name");
  e.isNull = (cls && std::strcmp(cls, "abstract") == 0) || (i->driver && std::strstr(i->driver, "null-sink")) ||
             (factory && std::strcmp(factory, "support.null-audio-sink") == 0);
  l->sinks[i->index] = e;
}

void onSource(pa_context*, const pa_source_info* i, int eol, void* user) {
  auto* l = static_cast<Listing*>(user);
  if (eol) {
    --l->pending;
    return;
  }
  SourceRow r;
  r.name = i->name ? i->name : "";
  r.description = i->description ? i->description : r.name;
  r.monitorOfSink = i->monitor_of_sink;
  l->sources.push_back(r);
}

void onServer(pa_context*, const pa_server_info* i, void* user) {
  auto* l = static_cast<Listing*>(user);
  if (i && i->default_source_name) l->defaultSource = i->default_source_name;
  --l->pending;
}

bool list(Listing& out, CaptureError* error) {
  Loop loop;
  if (!loop.connect(error)) return false;
  out.pending = 3;
  pa_operation* ops[] = {pa_context_get_sink_info_list(loop.ctx, onSink, &out),
                         pa_context_get_source_info_list(loop.ctx, onSource, &out),
                         pa_context_get_server_info(loop.ctx, onServer, &out)};
  bool ok = true;
  for (pa_operation* op : ops) ok = ok && op;
  ok = ok && loop.runUntil([&] { return out.pending == 0; }, kServerTimeout);
  for (pa_operation* op : ops)
    if (op) pa_operation_unref(op);
  if (!ok) *error = {CaptureErrorCode::ServerUnavailable, "the sound server did not list its devices"};
  return ok;
}

std::vector<SoundSourceEntry> entries(const Listing& l) {
  std::vector<SoundSourceEntry> list;
  for (const SourceRow& r : l.sources) {
    SoundSourceEntry e;
    e.sourceName = r.name;
    e.device.mediaType = MediaType::Audio;
    if (r.monitorOfSink == PA_INVALID_INDEX) {
      e.device.uniqueID = r.name;
      e.device.localizedName = r.description;
    } else {
      auto sink = l.sinks.find(r.monitorOfSink);
      if (sink == l.sinks.end() || !sink->second.isNull) continue;
      e.device.uniqueID = sink->second.name;
      e.device.localizedName = sink->second.description;
    }
    list.push_back(std::move(e));
  }
  return list;
}

}  // namespace

std::vector<SoundSourceEntry> listSources(CaptureError* error) {
  Listing l;
  CaptureError e;
  if (!list(l, &e)) {
    foundation::consoleLog("capture: sound devices not listed: %s", e.toString().c_str());
    if (error) *error = e;
    return {};
  }
  return entries(l);
}

std::optional<SoundSourceEntry> defaultSource() {
  Listing l;
  CaptureError e;
  if (!list(l, &e)) {
    foundation::consoleLog("capture: sound devices not listed: %s", e.toString().c_str());
    return std::nullopt;
  }
  auto all = entries(l);
  for (auto& entry : all)
    if (entry.sourceName == l.defaultSource) return entry;
  // The default is a hidden monitor: the first listed device stands in.
  if (!all.empty()) return all.front();
  return std::nullopt;
}

int framesPerBuffer(double sampleRate) {
  long n = std::lround(sampleRate * 1024.0 / 44100.0);
  return n > 0 ? static_cast<int>(n) : 1;
}

void deinterleave(const uint8_t* in, size_t frames, int channels, int b, uint8_t* out) {
  const size_t frameBytes = static_cast<size_t>(channels) * b;
  for (int c = 0; c < channels; ++c) {
    uint8_t* dst = out + static_cast<size_t>(c) * frames * b;
    const uint8_t* src = in + static_cast<size_t>(c) * b;
    for (size_t f = 0; f < frames; ++f) std::memcpy(dst + f * b, src + f * frameBytes, static_cast<size_t>(b));
  }
}

struct SoundStream::Impl {
  std::string sourceName;
  AudioSettings settings;
  BufferHandler onBuffer;
  ErrorHandler onError;
  pa_sample_format_t format = PA_SAMPLE_S32LE;
  int bytesPerSample = 4;
  int channels = 2;
  size_t framesPerChunk = 1024;

  std::atomic<bool> stopping{false};
  std::mutex loopMutex;
  pa_mainloop* ml = nullptr;  // valid while set; cleared before the loop is freed

  std::mutex startMutex;
  std::condition_variable startCv;
  int startState = 0;  // 0 connecting, 1 recording, 2 failed
  CaptureError startError;

  pa_stream* stream = nullptr;
  std::vector<uint8_t> pending;  // interleaved bytes not yet delivered
  SoundStamps stamps;
  double sourceLatency = 0;  // seconds from the capture of the newest frame read to its reading
  bool latencyCapped = false;  // the server reported more than kMaxLatency

  size_t frameBytes() const { return static_cast<size_t>(channels) * bytesPerSample; }

  void settle(int state, const CaptureError& error = {}) {
    std::lock_guard<std::mutex> lock(startMutex);
    startState = state;
    startError = error;
    startCv.notify_all();
  }

  double presentationTime(size_t frames, size_t queuedAfter) {
    const double rate = settings.sampleRate;
    const double arrived = hostTime() - sourceLatency - static_cast<double>(frames + queuedAfter) / rate;
    // A block of sound handed over at once, or a latency beyond belief, says little of when it was captured.
    const bool judged = !latencyCapped && static_cast<double>(frames + queuedAfter) / rate <= kPromptBlock;
    return stamps.stamp(arrived, frames, rate, judged);
  }

  // queuedAfter: frames that arrived after this buffer's last one.
  void emit(const uint8_t* data, size_t frames, size_t queuedAfter) {
    auto sb = std::make_shared<SampleBuffer>();
    sb->mediaType = MediaType::Audio;
    sb->audioFormat.sampleRate = settings.sampleRate;
    sb->audioFormat.channels = channels;
    sb->audioFormat.bitsPerChannel = bytesPerSample * 8;
    sb->audioFormat.isFloat = settings.linearPCMIsFloat;
    sb->audioFormat.nonInterleaved = true;
    sb->audioData.resize(frames * frameBytes());
    deinterleave(data, frames, channels, bytesPerSample, sb->audioData.data());
    sb->presentationTime = presentationTime(frames, queuedAfter);
    onBuffer(std::move(sb));
  }

  void deliverWhole() {
    const size_t fb = frameBytes();
    const size_t chunk = framesPerChunk * fb;
    size_t off = 0;
    while (pending.size() - off >= chunk) {
      emit(pending.data() + off, framesPerChunk, (pending.size() - off - chunk) / fb);
      off += chunk;
    }
    if (off) pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(off));
  }

  void flushRemainder() {
    size_t frames = pending.size() / frameBytes();
    if (frames) emit(pending.data(), frames, 0);
    pending.clear();
  }

  static void onRead(pa_stream* s, size_t, void* user) {
    auto* self = static_cast<Impl*>(user);
    while (pa_stream_readable_size(s) > 0) {
      const void* data = nullptr;
      size_t n = 0;
      if (pa_stream_peek(s, &data, &n) < 0 || n == 0) break;
      if (data)
        self->pending.insert(self->pending.end(), static_cast<const uint8_t*>(data),
                             static_cast<const uint8_t*>(data) + n);
      else
        self->pending.insert(self->pending.end(), n, 0);  // a hole: silence
      pa_stream_drop(s);
    }
    // What the server reports for the next frame to read is how long ago the newest frame read was captured.
    pa_usec_t latency = 0;
    int negative = 0;
    if (pa_stream_get_latency(s, &latency, &negative) == 0) {
      self->sourceLatency = negative ? 0 : std::min(static_cast<double>(latency) / 1e6, kMaxLatency);
      self->latencyCapped = !negative && static_cast<double>(latency) / 1e6 > kMaxLatency;
    }
    self->deliverWhole();
  }

  static void run(std::shared_ptr<Impl> self) {
    pthread_setname_np(pthread_self(), "SoundCapture");
    Loop loop;
    {
      std::lock_guard<std::mutex> lock(self->loopMutex);
      self->ml = loop.ml;
    }
    self->record(loop);
    if (self->stream) {
      pa_stream_set_read_callback(self->stream, nullptr, nullptr);
      pa_stream_disconnect(self->stream);
      pa_stream_unref(self->stream);
      self->stream = nullptr;
    }
    std::lock_guard<std::mutex> lock(self->loopMutex);
    self->ml = nullptr;
  }

  void record(Loop& loop) {
    CaptureError error;
    if (!loop.connect(&error)) {
      settle(2, error);
      return;
    }
    pa_sample_spec spec{format, static_cast<uint32_t>(settings.sampleRate), static_cast<uint8_t>(channels)};
    pa_channel_map map;
    pa_channel_map_init_auto(&map, static_cast<unsigned>(channels), PA_CHANNEL_MAP_DEFAULT);
    stream = pa_stream_new(loop.ctx, "Screentake capture", &spec, &map);
    if (!stream) {
      settle(2, {CaptureErrorCode::UnsupportedFormat, pa_strerror(pa_context_errno(loop.ctx))});
      return;
    }
    pa_stream_set_read_callback(stream, &Impl::onRead, this);
    pa_buffer_attr attr;
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(framesPerChunk * frameBytes());
    attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
    // Stay on this source: when it goes away the stream fails and the session reports it.
    if (pa_stream_connect_record(stream, sourceName.c_str(), &attr,
                                 static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE |
                                                                 PA_STREAM_INTERPOLATE_TIMING |
                                                                 PA_STREAM_AUTO_TIMING_UPDATE)) < 0) {
      settle(2, {CaptureErrorCode::DeviceOpenFailed, pa_strerror(pa_context_errno(loop.ctx))});
      return;
    }
    bool settled = loop.runUntil(
        [&] {
          pa_stream_state_t s = pa_stream_get_state(stream);
          return s == PA_STREAM_READY || !PA_STREAM_IS_GOOD(s) || stopping.load();
        },
        kServerTimeout);
    if (!settled || pa_stream_get_state(stream) != PA_STREAM_READY) {
      int err = pa_context_errno(loop.ctx);
      CaptureErrorCode code = err == PA_ERR_NOENTITY ? CaptureErrorCode::DeviceNotFound : CaptureErrorCode::DeviceOpenFailed;
      std::string why = settled ? pa_strerror(err) : "timed out";
      settle(2, {code, "cannot record from \"" + sourceName + "\": " + why});
      return;
    }
    settle(1);
    // Short waits, so a stop is seen at once even when an idle source delivers nothing.
    while (!stopping.load()) {
      bool ok = loop.iterate(kIterateMs);
      bool alive = ok && pa_context_get_state(loop.ctx) == PA_CONTEXT_READY &&
                   pa_stream_get_state(stream) == PA_STREAM_READY;
      if (!alive) {
        if (!stopping.load()) {
          flushRemainder();
          onError({CaptureErrorCode::DeviceLost, "sound source \"" + sourceName + "\" stopped"});
        }
        return;
      }
    }
    flushRemainder();
  }
};

std::unique_ptr<SoundStream> SoundStream::open(const std::string& sourceName, const AudioSettings& settings,
                                               BufferHandler onBuffer, ErrorHandler onError, CaptureError* error) {
  auto impl = std::make_shared<Impl>();
  impl->sourceName = sourceName;
  impl->settings = settings;
  impl->onBuffer = std::move(onBuffer);
  impl->onError = std::move(onError);
  impl->channels = settings.numberOfChannels;
  if (settings.formatID != kAudioFormatLinearPCM || settings.numberOfChannels < 1 ||
      settings.numberOfChannels > static_cast<int>(PA_CHANNELS_MAX) || !(settings.sampleRate >= 1 && settings.sampleRate <= PA_RATE_MAX)) {
    *error = {CaptureErrorCode::UnsupportedFormat, "unsupported sound output settings"};
    return nullptr;
  }
  if (settings.linearPCMIsFloat && settings.linearPCMBitDepth == 32) {
    impl->format = PA_SAMPLE_FLOAT32LE;
  } else if (!settings.linearPCMIsFloat && settings.linearPCMBitDepth == 32) {
    impl->format = PA_SAMPLE_S32LE;
  } else if (!settings.linearPCMIsFloat && settings.linearPCMBitDepth == 16) {
    impl->format = PA_SAMPLE_S16LE;
    impl->bytesPerSample = 2;
  } else {
    *error = {CaptureErrorCode::UnsupportedFormat, "unsupported sample format"};
    return nullptr;
  }
  impl->framesPerChunk = static_cast<size_t>(framesPerBuffer(settings.sampleRate));

  std::unique_ptr<SoundStream> s(new SoundStream);
  s->impl_ = impl;
  try {
    s->thread_ = std::thread(&Impl::run, impl);
  } catch (const std::system_error& e) {
    *error = {CaptureErrorCode::DeviceOpenFailed, std::string("cannot start the sound thread: ") + e.what()};
    return nullptr;
  }
  std::unique_lock<std::mutex> lock(impl->startMutex);
  impl->startCv.wait(lock, [&] { return impl->startState != 0; });
  if (impl->startState == 2) {
    *error = impl->startError;
    lock.unlock();
    s.reset();
    return nullptr;
  }
  return s;
}

SoundStream::~SoundStream() {
  impl_->stopping.store(true);
  {
    std::lock_guard<std::mutex> lock(impl_->loopMutex);
    if (impl_->ml) pa_mainloop_wakeup(impl_->ml);
  }
  if (thread_.joinable()) thread_.join();
}

}  // namespace capture::pulse
