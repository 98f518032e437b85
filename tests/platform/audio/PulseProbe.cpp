#include "PulseProbe.h"

#include <pulse/pulseaudio.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace testaudio {

template <class Done>
bool PulseProbe::run(Done done, double seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    if (pa_mainloop_prepare(loop_, 20000) < 0 || pa_mainloop_poll(loop_) < 0 || pa_mainloop_dispatch(loop_) < 0)
      return false;
  }
  return true;
}

PulseProbe::PulseProbe(const std::string& server) {
  loop_ = pa_mainloop_new();
  context_ = pa_context_new(pa_mainloop_get_api(loop_), "screentake-test-probe");
  if (pa_context_connect(context_, server.empty() ? nullptr : server.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
    return;
  run([&] { return !PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)) ||
                   pa_context_get_state(context_) == PA_CONTEXT_READY; },
      5);
  ready_ = pa_context_get_state(context_) == PA_CONTEXT_READY;
}

PulseProbe::~PulseProbe() {
  pa_context_disconnect(context_);
  pa_context_unref(context_);
  pa_mainloop_free(loop_);
}

namespace {

bool finished(pa_operation* op) { return !op || pa_operation_get_state(op) != PA_OPERATION_RUNNING; }

}  // namespace

uint32_t PulseProbe::loadModule(const std::string& name, const std::string& args) {
  uint32_t index = PA_INVALID_INDEX;
  pa_operation* op = pa_context_load_module(
      context_, name.c_str(), args.c_str(),
      [](pa_context*, uint32_t i, void* u) { *static_cast<uint32_t*>(u) = i; }, &index);
  run([&] { return finished(op); }, 5);
  if (op) pa_operation_unref(op);
  return index;
}

bool PulseProbe::unloadModule(uint32_t index) {
  int ok = 0;
  pa_operation* op = pa_context_unload_module(
      context_, index, [](pa_context*, int s, void* u) { *static_cast<int*>(u) = s; }, &ok);
  run([&] { return finished(op); }, 5);
  if (op) pa_operation_unref(op);
  return ok != 0;
}

std::vector<Module> PulseProbe::modules() {
  std::vector<Module> out;
  pa_operation* op = pa_context_get_module_info_list(
      context_,
      [](pa_context*, const pa_module_info* i, int eol, void* u) {
        if (eol == 0 && i)
          static_cast<std::vector<Module>*>(u)->push_back({i->index, i->name, i->argument ? i->argument : ""});
      },
      &out);
  run([&] { return finished(op); }, 5);
  if (op) pa_operation_unref(op);
  return out;
}

std::vector<std::pair<std::string, std::string>> PulseProbe::sinks() {
  std::vector<std::pair<std::string, std::string>> out;
  pa_operation* op = pa_context_get_sink_info_list(
      context_,
      [](pa_context*, const pa_sink_info* i, int eol, void* u) {
        if (eol == 0 && i)
          static_cast<std::vector<std::pair<std::string, std::string>>*>(u)->emplace_back(
              i->name, i->description ? i->description : "");
      },
      &out);
  run([&] { return finished(op); }, 5);
  if (op) pa_operation_unref(op);
  return out;
}

namespace {

struct Defaults {
  std::string sink, source;
};

}  // namespace

std::string PulseProbe::defaultSink() {
  Defaults d;
  pa_operation* op = pa_context_get_server_info(
      context_,
      [](pa_context*, const pa_server_info* i, void* u) {
        if (i && i->default_sink_name) static_cast<Defaults*>(u)->sink = i->default_sink_name;
      },
      &d);
  run([&] { return finished(op); }, 5);
  if (op) pa_operation_unref(op);
  return d.sink;
}

std::string PulseProbe::defaultSource() {
  Defaults d;
  pa_operation* op = pa_context_get_server_info(
      context_,
      [](pa_context*, const pa_server_info* i, void* u) {
        if (i && i->default_source_name) static_cast<Defaults*>(u)->source = i->default_source_name;
      },
      &d);
  run([&] { return finished(op); }, 5);
  if (op) pa_operation_unref(op);
  return d.source;
}

bool PulseProbe::setDefaultSink(const std::string& name) {
  int ok = 0;
  pa_operation* op = pa_context_set_default_sink(
      context_, name.c_str(), [](pa_context*, int s, void* u) { *static_cast<int*>(u) = s; }, &ok);
  run([&] { return finished(op); }, 5);
  if (op) pa_operation_unref(op);
  return ok != 0;
}

bool PulseProbe::setDefaultSource(const std::string& name) {
  int ok = 0;
  pa_operation* op = pa_context_set_default_source(
      context_, name.c_str(), [](pa_context*, int s, void* u) { *static_cast<int*>(u) = s; }, &ok);
  run([&] { return finished(op); }, 5);
  if (op) pa_operation_unref(op);
  return ok != 0;
}

bool PulseProbe::suspendSource(const std::string& name, bool suspend) {
  int ok = 0;
  pa_operation* op = pa_context_suspend_source_by_name(
      context_, name.c_str(), suspend ? 1 : 0, [](pa_context*, int s, void* u) { *static_cast<int*>(u) = s; }, &ok);
  run([&] { return finished(op); }, 5);
  if (op) pa_operation_unref(op);
  return ok != 0;
}

bool PulseProbe::suspendSink(const std::string& name, bool suspend) {
  int ok = 0;
  pa_operation* op = pa_context_suspend_sink_by_name(
      context_, name.c_str(), suspend ? 1 : 0, [](pa_context*, int s, void* u) { *static_cast<int*>(u) = s; }, &ok);
  run([&] { return finished(op); }, 5);
  if (op) pa_operation_unref(op);
  return ok != 0;
}

std::vector<float> PulseProbe::record(const std::string& source, double seconds) {
  std::vector<float> samples;
  const size_t wanted = static_cast<size_t>(seconds * 44100);
  pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, 44100, 1};
  pa_stream* stream = pa_stream_new(context_, "probe capture", &spec, nullptr);
  if (!stream) return samples;
  pa_buffer_attr attr{};
  attr.maxlength = static_cast<uint32_t>(-1);
  attr.fragsize = 4410 * sizeof(float);
  if (pa_stream_connect_record(stream, source.c_str(), &attr, PA_STREAM_ADJUST_LATENCY) == 0) {
    run([&] {
          if (pa_stream_get_state(stream) == PA_STREAM_READY) {
            const void* data = nullptr;
            size_t bytes = 0;
            while (pa_stream_readable_size(stream) > 0 && pa_stream_peek(stream, &data, &bytes) == 0 && bytes) {
              if (data) {
                const float* f = static_cast<const float*>(data);
                samples.insert(samples.end(), f, f + bytes / sizeof(float));
              } else {
                samples.insert(samples.end(), bytes / sizeof(float), 0.0f);
              }
              pa_stream_drop(stream);
            }
          }
          return samples.size() >= wanted || !PA_STREAM_IS_GOOD(pa_stream_get_state(stream));
        },
        seconds + 3);
    pa_stream_disconnect(stream);
  }
  pa_stream_unref(stream);
  if (samples.size() > wanted) samples.resize(wanted);
  return samples;
}

double toneAmplitude(const std::vector<float>& samples, double hz) {
  if (samples.empty()) return 0;
  const double w = 2 * M_PI * hz / 44100;
  const double coeff = 2 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (float x : samples) {
    double s0 = x + coeff * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
  return 2 * std::sqrt(std::max(power, 0.0)) / samples.size();
}

Tone::Tone(const std::string& sink, double hz, const std::string& server) : hz_(hz) {
  loop_ = pa_threaded_mainloop_new();
  if (!loop_ || pa_threaded_mainloop_start(loop_) < 0) return;
  pa_threaded_mainloop_lock(loop_);
  context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "screentake-test-tone");
  auto signal = [](pa_context*, void* loop) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0); };
  pa_context_set_state_callback(context_, signal, loop_);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  auto waitUntil = [&](auto done) {
    while (!done() && std::chrono::steady_clock::now() < end) {
      pa_threaded_mainloop_unlock(loop_);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      pa_threaded_mainloop_lock(loop_);
    }
    return done();
  };
  if (pa_context_connect(context_, server.empty() ? nullptr : server.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) == 0 &&
      waitUntil([&] {
        const pa_context_state_t st = pa_context_get_state(context_);
        return st == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(st);
      }) &&
      pa_context_get_state(context_) == PA_CONTEXT_READY) {
    pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, 44100, 1};
    stream_ = pa_stream_new(context_, "test tone", &spec, nullptr);
    if (stream_) {
      pa_stream_set_write_callback(
          stream_,
          [](pa_stream* s, size_t bytes, void* user) {
            auto* tone = static_cast<Tone*>(user);
            std::vector<float> samples(bytes / sizeof(float));
            for (float& v : samples) {
              v = static_cast<float>(0.3 * std::sin(tone->phase_));
              tone->phase_ = std::fmod(tone->phase_ + 2 * M_PI * tone->hz_ / 44100.0, 2 * M_PI);
            }
            pa_stream_write(s, samples.data(), samples.size() * sizeof(float), nullptr, 0, PA_SEEK_RELATIVE);
          },
          this);
      if (pa_stream_connect_playback(stream_, sink.c_str(), nullptr, PA_STREAM_NOFLAGS, nullptr, nullptr) == 0)
        playing_ = waitUntil([&] {
                     const pa_stream_state_t st = pa_stream_get_state(stream_);
                     return st == PA_STREAM_READY || !PA_STREAM_IS_GOOD(st);
                   }) &&
                   pa_stream_get_state(stream_) == PA_STREAM_READY;
    }
  }
  pa_threaded_mainloop_unlock(loop_);
}

Tone::~Tone() {
  if (!loop_) return;
  pa_threaded_mainloop_lock(loop_);
  if (stream_) {
    pa_stream_set_write_callback(stream_, nullptr, nullptr);
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
  }
  if (context_) {
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
  }
  pa_threaded_mainloop_unlock(loop_);
  pa_threaded_mainloop_stop(loop_);
  pa_threaded_mainloop_free(loop_);
}

}  // namespace testaudio
