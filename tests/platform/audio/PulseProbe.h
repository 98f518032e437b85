#pragma once
// A second, independent client of a sound server for the tests: loads test modules, reads the server's
// state, records a source. Every call is bounded (a few seconds at most) so that a broken server fails a
// test instead of hanging it.
#include <cstdint>
#include <string>
#include <vector>

struct pa_mainloop;
struct pa_context;
struct pa_threaded_mainloop;
struct pa_stream;

namespace testaudio {

struct Module {
  uint32_t index;
  std::string name;
  std::string argument;
};

class PulseProbe {
 public:
  // server empty: the environment's PULSE_SERVER.
  explicit PulseProbe(const std::string& server = "");
  ~PulseProbe();
  bool connected() const { return ready_; }

  uint32_t loadModule(const std::string& name, const std::string& args);  // 0xFFFFFFFF on failure
  bool unloadModule(uint32_t index);
  std::vector<Module> modules();
  // Names of the sinks / sources, with their descriptions.
  std::vector<std::pair<std::string, std::string>> sinks();
  std::string defaultSink();
  std::string defaultSource();
  bool setDefaultSink(const std::string& name);
  bool setDefaultSource(const std::string& name);
  // A suspended source delivers nothing to the streams that record it.
  bool suspendSource(const std::string& name, bool suspend);
  // A suspended sink plays nothing, and its monitor delivers nothing.
  bool suspendSink(const std::string& name, bool suspend);

  // Records `seconds` of mono float samples at 44100 Hz; fewer when the source delivers less in time.
  std::vector<float> record(const std::string& source, double seconds);

 private:
  template <class Done>
  bool run(Done done, double seconds);
  pa_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  bool ready_ = false;
};

// A sine of `hz` played into a sink by a stream of this process while it lives, on either kind of server
// (PipeWire's pulse server has no sine module). server empty: the environment's PULSE_SERVER.
class Tone {
 public:
  Tone(const std::string& sink, double hz, const std::string& server = "");
  ~Tone();
  Tone(const Tone&) = delete;
  Tone& operator=(const Tone&) = delete;
  // The stream plays (it connected within a few seconds).
  bool playing() const { return playing_; }

 private:
  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  double hz_;
  double phase_ = 0;
  bool playing_ = false;
};

// Amplitude of the sine of `hz` in mono samples at 44100 Hz (Goertzel).
double toneAmplitude(const std::vector<float>& samples, double hz);

}  // namespace testaudio
