#include "platform/audio/pulse/PulseAudioHardware.h"

#include "platform/audio/pulse/DeviceNaming.h"
#include "platform/foundation/Log.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <chrono>
#include <thread>

namespace audio::pulse {
namespace {

constexpr const char* kAggregateKey = "screentake.aggregate";
constexpr const char* kRoleKey = "screentake.aggregate.role";
constexpr const char* kMasterKey = "screentake.aggregate.master";
constexpr const char* kRoleDevice = "device";
constexpr const char* kRolePart = "part";
constexpr const char* kMixSuffix = ".mix";
constexpr int kLoopbackLatencyMs = 50;
constexpr pa_usec_t kDeviceWait = 2000 * PA_USEC_PER_MSEC;

struct Node {
  bool isSink = false;
  uint32_t index = PA_INVALID_INDEX;
  std::string name;
  uint32_t ownerModule = PA_INVALID_INDEX;
  uint32_t channels = 0;
  uint32_t rate = 0;
  uint32_t monitorSource = PA_INVALID_INDEX;  // of a sink
  uint32_t monitorOfSink = PA_INVALID_INDEX;  // of a source
  std::string vendor;
  std::string aggregateUid;  // screentake.aggregate
  std::string role;          // screentake.aggregate.role
  std::string master;        // screentake.aggregate.master: the server name of an output aggregate's master
  NodeTraits traits;

  bool isAggregatePart() const { return !aggregateUid.empty() && role != kRoleDevice; }
};

struct Stream {
  uint32_t ownerModule = PA_INVALID_INDEX;
  std::string aggregateUid;
  uint32_t index = PA_INVALID_INDEX;
  uint32_t sink = PA_INVALID_INDEX;    // of a sink input (PA_INVALID_INDEX while it is not linked)
  uint32_t source = PA_INVALID_INDEX;  // of a source output (likewise)
  bool sinkInput = false;
};

// A loaded module as the server lists it. A freed index is given to the next module at once (PipeWire's pulse
// server), so a module is the same one only while index, name and argument all match.
struct ModuleRef {
  uint32_t index = PA_INVALID_INDEX;
  std::string name;
  std::string argument;
  bool operator==(const ModuleRef& o) const { return index == o.index && name == o.name && argument == o.argument; }
};

struct Snapshot {
  std::vector<Node> sinks;
  std::vector<Node> sources;
  std::vector<Stream> streams;  // sink inputs and source outputs, when asked for
  std::string defaultSink;
  std::string defaultSource;
  bool pipewire = false;  // PipeWire's pulse server
  std::vector<ModuleRef> modules;  // when the streams are asked for
  bool failed = false;

  const ModuleRef* module(uint32_t index) const {
    for (const ModuleRef& m : modules)
      if (m.index == index) return &m;
    return nullptr;
  }

  const Node* source(uint32_t index) const {
    for (const Node& n : sources)
      if (n.index == index) return &n;
    return nullptr;
  }
  const Node* named(const std::string& name, bool sink) const {
    for (const Node& n : sink ? sinks : sources)
      if (n.name == name) return &n;
    return nullptr;
  }
};

std::string prop(const pa_proplist* p, const char* key) {
  const char* v = p ? pa_proplist_gets(p, key) : nullptr;
  return v ? v : "";
}

template <class Info>
Node makeNode(const Info* i, bool isSink) {
  Node n;
  n.isSink = isSink;
  n.index = i->index;
  n.name = i->name ? i->name : "";
  n.ownerModule = i->owner_module;
  n.channels = i->sample_spec.channels;
  n.rate = i->sample_spec.rate;
  n.vendor = prop(i->proplist, PA_PROP_DEVICE_VENDOR_NAME);
  n.aggregateUid = prop(i->proplist, kAggregateKey);
  n.role = prop(i->proplist, kRoleKey);
  n.master = prop(i->proplist, kMasterKey);
  n.traits.isSink = isSink;
  n.traits.serverName = n.name;
  n.traits.description = i->description ? i->description : "";
  n.traits.bus = prop(i->proplist, PA_PROP_DEVICE_BUS);
  n.traits.deviceClass = prop(i->proplist, PA_PROP_DEVICE_CLASS);
  n.traits.factory = prop(i->proplist, "factory.name");
  n.traits.aggregate = !n.aggregateUid.empty() && n.role == kRoleDevice;
  if (i->active_port)
    n.traits.activePort = portKind(i->active_port->type, i->active_port->name ? i->active_port->name : "");
  return n;
}

std::vector<DeviceInfo> buildDevices(const Snapshot& s) {
  std::vector<DeviceInfo> out;
  for (const Node& n : s.sinks) {
    if (n.isAggregatePart()) continue;
    DeviceInfo d;
    d.deviceID = kSinkDeviceBit | n.index;
    d.name = deviceName(n.traits);
    d.manufacturer = n.vendor;
    d.uid = n.name;
    d.outputChannelCount = n.channels;
    d.transportType = transportType(n.traits);
    d.sinkName = n.name;
    if (isLoopbackSink(n.traits))
      if (const Node* monitor = s.source(n.monitorSource)) {
        d.inputChannelCount = monitor->channels;
        d.sourceName = monitor->name;
      }
    out.push_back(std::move(d));
  }
  for (const Node& n : s.sources) {
    if (n.monitorOfSink != PA_INVALID_INDEX || n.isAggregatePart()) continue;
    DeviceInfo d;
    d.deviceID = n.index;
    d.name = deviceName(n.traits);
    d.manufacturer = n.vendor;
    d.uid = n.name;
    d.inputChannelCount = n.channels;
    d.transportType = transportType(n.traits);
    d.sourceName = n.name;
    out.push_back(std::move(d));
  }
  return out;
}

const DeviceInfo* findDevice(const std::vector<DeviceInfo>& list, DeviceID id) {
  for (const DeviceInfo& d : list)
    if (d.deviceID == id) return &d;
  return nullptr;
}

// Names that go into module arguments unquoted: the characters of sound-server names.
bool isPlainName(const std::string& s) {
  if (s.empty() || s.size() > 128) return false;
  return std::all_of(s.begin(), s.end(), [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == '_' || c == ':';
  });
}

// A description that goes into a quoted property list: no quote, backslash or control character.
bool isPlainDescription(const std::string& s) {
  if (s.empty() || s.size() > 256) return false;
  return std::none_of(s.begin(), s.end(),
                      [](unsigned char c) { return c < 0x20 || c == 0x7f || c == '\'' || c == '"' || c == '\\'; });
}

// A module this backend loaded for aggregate `uid`: its argument carries the aggregate's marker.
bool marksAggregate(const ModuleRef& m, const std::string& uid) {
  const std::string marker = std::string(kAggregateKey) + "=" + uid;
  for (size_t at = m.argument.find(marker); at != std::string::npos; at = m.argument.find(marker, at + 1)) {
    const size_t end = at + marker.size();
    const bool startsToken = at == 0 || m.argument[at - 1] == ' ' || m.argument[at - 1] == '"' || m.argument[at - 1] == '=';
    const bool endsToken = end == m.argument.size() || m.argument[end] == ' ' || m.argument[end] == '"';
    if (startsToken && endsToken) return true;
  }
  return false;
}

std::string properties(const std::string& description, const std::string& uid, const char* role) {
  return "\"device.description='" + description + "' " + kAggregateKey + "=" + uid + " " + kRoleKey + "=" + role +
         "\"";
}

Status validate(const AggregateDescription& d) {
  if (!isPlainName(d.uid) || !isPlainDescription(d.name) || d.subdevices.empty()) return kErrorBadDescription;
  if (!d.master.empty() && std::find(d.subdevices.begin(), d.subdevices.end(), d.master) == d.subdevices.end())
    return kErrorBadDescription;
  return kNoError;
}

Status statusForError(int error) {
  return error == PA_ERR_TIMEOUT ? kErrorTimedOut : kErrorServerUnreachable;
}

}  // namespace

struct PulseAudioHardware::Impl {
  Options options;
  pa_threaded_mainloop* loop = nullptr;
  pa_context* context = nullptr;
  bool wasConnected = false;
  bool contextReady = false;  // the current context reached READY (its breaking is news to the listeners)
  bool connectionFailing = false;  // a connection failure was logged and nothing has succeeded since
  std::mutex callMutex;

  std::mutex listenersMutex;
  std::map<ListenerID, std::function<void()>> listeners;
  ListenerID nextListener = 1;
  std::recursive_mutex dispatchMutex;
  std::mutex notifyMutex;
  std::condition_variable notifyCv;
  bool notifyPending = false;
  bool stopping = false;
  uint64_t serverChanges = 0;  // server events heard (a default changed), under the loop lock
  std::thread notifier;

  // One public call: serialises calls, holds the loop lock, carries the call's deadline.
  class Call {
   public:
    explicit Call(Impl& impl) : impl_(impl), calls_(impl.callMutex) {
      deadline = pa_rtclock_now() + static_cast<pa_usec_t>(impl.options.timeout.count()) * PA_USEC_PER_MSEC;
      pa_threaded_mainloop_lock(impl.loop);
    }
    ~Call() { pa_threaded_mainloop_unlock(impl_.loop); }
    pa_usec_t deadline;

   private:
    Impl& impl_;
    std::lock_guard<std::mutex> calls_;
  };

  pa_usec_t freshDeadline() const {
    return pa_rtclock_now() + static_cast<pa_usec_t>(options.timeout.count()) * PA_USEC_PER_MSEC;
  }

  // Waits on the loop (its lock held) until done() or the deadline; false on time-out.
  template <class Done>
  bool wait(Done done, pa_usec_t deadline) {
    if (done()) return true;
    if (!context || pa_rtclock_now() >= deadline) return false;
    struct Alarm {
      pa_threaded_mainloop* loop;
      bool rang = false;
    } alarm{loop};
    pa_time_event* event = pa_context_rttime_new(
        context, deadline,
        [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* user) {
          auto* a = static_cast<Alarm*>(user);
          a->rang = true;
          pa_threaded_mainloop_signal(a->loop, 0);
        },
        &alarm);
    if (!event) return false;
    while (!done() && !alarm.rang) pa_threaded_mainloop_wait(loop);
    pa_threaded_mainloop_get_api(loop)->time_free(event);
    return done();
  }

  void logConnectionFailure(const char* what) {
    if (!connectionFailing) foundation::consoleLog("audio: %s", what);
    connectionFailing = true;
  }

  void dropContext() {
    if (!context) return;
    pa_context_set_state_callback(context, nullptr, nullptr);
    pa_context_set_subscribe_callback(context, nullptr, nullptr);
    pa_context_disconnect(context);
    pa_context_unref(context);
    context = nullptr;
    contextReady = false;
  }

  Status connect(pa_usec_t deadline) {
    if (context && pa_context_get_state(context) == PA_CONTEXT_READY) return kNoError;
    dropContext();
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Screentake");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "io.screentake.Screentake");
    context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop), "Screentake", props);
    pa_proplist_free(props);
    if (!context) {
      logConnectionFailure("cannot make a sound-server connection");
      return kErrorServerUnreachable;
    }
    pa_context_set_state_callback(
        context, [](pa_context* c, void* user) { static_cast<Impl*>(user)->stateChanged(c); }, this);
    const char* server = options.server.empty() ? nullptr : options.server.c_str();
    if (pa_context_connect(context, server, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
      std::string line = std::string("no sound server: ") + pa_strerror(pa_context_errno(context));
      logConnectionFailure(line.c_str());
      Status st = statusForError(pa_context_errno(context));
      dropContext();
      return st;
    }
    bool answered = wait(
        [&] {
          pa_context_state_t s = pa_context_get_state(context);
          return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
        },
        deadline);
    if (!answered) {
      logConnectionFailure("the sound server does not answer (timed out)");
      dropContext();
      return kErrorTimedOut;
    }
    if (pa_context_get_state(context) != PA_CONTEXT_READY) {
      std::string line = std::string("no sound server: ") + pa_strerror(pa_context_errno(context));
      logConnectionFailure(line.c_str());
      Status st = statusForError(pa_context_errno(context));
      dropContext();
      return st;
    }
    if (connectionFailing) foundation::consoleLog("audio: connected to the sound server");
    connectionFailing = false;
    pa_context_set_subscribe_callback(
        context,
        [](pa_context*, pa_subscription_event_type_t t, uint32_t, void* user) {
          auto* impl = static_cast<Impl*>(user);
          if ((t & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) == PA_SUBSCRIPTION_EVENT_SERVER) {
            ++impl->serverChanges;
            pa_threaded_mainloop_signal(impl->loop, 0);
            return;
          }
          unsigned type = t & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
          if (type == PA_SUBSCRIPTION_EVENT_NEW || type == PA_SUBSCRIPTION_EVENT_REMOVE) impl->requestNotify();
        },
        this);
    if (pa_operation* op = pa_context_subscribe(
            context,
            static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE |
                                                PA_SUBSCRIPTION_MASK_SERVER),
            nullptr, nullptr))
      pa_operation_unref(op);
    // The devices may have changed while there was no connection.
    if (wasConnected) requestNotify();
    wasConnected = true;
    return kNoError;
  }

  // On the loop thread.
  void stateChanged(pa_context* c) {
    pa_context_state_t s = pa_context_get_state(c);
    if (s == PA_CONTEXT_READY) contextReady = true;
    // Only a connection that stood: failed attempts are no news (and a listener that lists would loop).
    if (!PA_CONTEXT_IS_GOOD(s) && contextReady) {
      contextReady = false;
      requestNotify();
    }
    pa_threaded_mainloop_signal(loop, 0);
  }

  // Waits for every operation; cancels those still running at the deadline.
  Status finish(std::initializer_list<pa_operation*> ops, pa_usec_t deadline) {
    Status st = kNoError;
    for (pa_operation* op : ops)
      if (!op) st = kErrorServerUnreachable;
    for (pa_operation* op : ops)
      if (op)
        pa_operation_set_state_callback(
            op, [](pa_operation*, void* user) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(user), 0); },
            loop);
    auto allDone = [&] {
      for (pa_operation* op : ops)
        if (op && pa_operation_get_state(op) == PA_OPERATION_RUNNING) return false;
      return true;
    };
    bool answered = st == kNoError ? wait(allDone, deadline) : allDone();
    for (pa_operation* op : ops) {
      if (!op) continue;
      pa_operation_set_state_callback(op, nullptr, nullptr);
      if (pa_operation_get_state(op) == PA_OPERATION_RUNNING) pa_operation_cancel(op);
      else if (pa_operation_get_state(op) == PA_OPERATION_CANCELLED && st == kNoError) st = kErrorServerUnreachable;
      pa_operation_unref(op);
    }
    if (!answered && st == kNoError) st = kErrorTimedOut;
    if (st == kErrorTimedOut) logConnectionFailure("the sound server does not answer (timed out)");
    else if (st == kErrorServerUnreachable) logConnectionFailure("lost the sound server");
    if (st != kNoError) dropContext();
    return st;
  }

  Status snapshot(Snapshot& s, bool withStreams, pa_usec_t deadline) {
    s = Snapshot{};
    Status st = connect(deadline);
    if (st != kNoError) return st;
    auto server = [](pa_context*, const pa_server_info* i, void* user) {
      auto* snap = static_cast<Snapshot*>(user);
      if (!i) return;
      snap->defaultSink = i->default_sink_name ? i->default_sink_name : "";
      snap->defaultSource = i->default_source_name ? i->default_source_name : "";
      snap->pipewire = i->server_name && std::string(i->server_name).find("PipeWire") != std::string::npos;
    };
    auto sink = [](pa_context*, const pa_sink_info* i, int eol, void* user) {
      auto* snap = static_cast<Snapshot*>(user);
      if (eol < 0) snap->failed = true;
      if (eol == 0 && i) {
        Node n = makeNode(i, true);
        n.monitorSource = i->monitor_source;
        snap->sinks.push_back(std::move(n));
      }
    };
    auto source = [](pa_context*, const pa_source_info* i, int eol, void* user) {
      auto* snap = static_cast<Snapshot*>(user);
      if (eol < 0) snap->failed = true;
      if (eol == 0 && i) {
        Node n = makeNode(i, false);
        n.monitorOfSink = i->monitor_of_sink;
        snap->sources.push_back(std::move(n));
      }
    };
    pa_operation* a = pa_context_get_server_info(context, server, &s);
    pa_operation* b = pa_context_get_sink_info_list(context, sink, &s);
    pa_operation* c = pa_context_get_source_info_list(context, source, &s);
    pa_operation* d = nullptr;
    pa_operation* e = nullptr;
    if (withStreams) {
      d = pa_context_get_sink_input_info_list(
          context,
          [](pa_context*, const pa_sink_input_info* i, int eol, void* user) {
            auto* snap = static_cast<Snapshot*>(user);
            if (eol < 0) snap->failed = true;
            if (eol == 0 && i)
              snap->streams.push_back(
                  {i->owner_module, prop(i->proplist, kAggregateKey), i->index, i->sink, PA_INVALID_INDEX, true});
          },
          &s);
      e = pa_context_get_source_output_info_list(
          context,
          [](pa_context*, const pa_source_output_info* i, int eol, void* user) {
            auto* snap = static_cast<Snapshot*>(user);
            if (eol < 0) snap->failed = true;
            if (eol == 0 && i)
              snap->streams.push_back(
                  {i->owner_module, prop(i->proplist, kAggregateKey), i->index, PA_INVALID_INDEX, i->source, false});
          },
          &s);
      pa_operation* f = pa_context_get_module_info_list(
          context,
          [](pa_context*, const pa_module_info* i, int eol, void* user) {
            auto* snap = static_cast<Snapshot*>(user);
            if (eol < 0) snap->failed = true;
            if (eol == 0 && i) snap->modules.push_back({i->index, i->name ? i->name : "", i->argument ? i->argument : ""});
          },
          &s);
      st = finish({a, b, c, d, e, f}, deadline);
    } else {
      st = finish({a, b, c}, deadline);
    }
    if (st == kNoError && s.failed) {
      foundation::consoleLog("audio: the sound server did not list its devices: %s",
                             context ? pa_strerror(pa_context_errno(context)) : "no connection");
      st = kErrorServerRefused;
    }
    auto byIndex = [](const Node& x, const Node& y) { return x.index < y.index; };
    std::sort(s.sinks.begin(), s.sinks.end(), byIndex);
    std::sort(s.sources.begin(), s.sources.end(), byIndex);
    if (st != kNoError) s = Snapshot{};
    return st;
  }

  Status loadModule(const char* name, const std::string& args, ModuleRef& loaded, pa_usec_t deadline) {
    loaded = ModuleRef{PA_INVALID_INDEX, name, args};
    uint32_t& index = loaded.index;
    if (Status st = connect(deadline); st != kNoError) return st;
    pa_operation* op = pa_context_load_module(
        context, name, args.c_str(), [](pa_context*, uint32_t idx, void* user) { *static_cast<uint32_t*>(user) = idx; },
        &index);
    if (Status st = finish({op}, deadline); st != kNoError) return st;
    if (index == PA_INVALID_INDEX) {
      foundation::consoleLog("audio: the sound server did not load %s %s: %s", name, args.c_str(),
                             pa_strerror(pa_context_errno(context)));
      return kErrorServerRefused;
    }
    return kNoError;
  }

  // The modules listed now (index, name and argument).
  Status listModules(std::vector<ModuleRef>& out, pa_usec_t deadline) {
    out.clear();
    if (Status st = connect(deadline); st != kNoError) return st;
    pa_operation* op = pa_context_get_module_info_list(
        context,
        [](pa_context*, const pa_module_info* i, int eol, void* user) {
          if (eol == 0 && i)
            static_cast<std::vector<ModuleRef>*>(user)->push_back(
                {i->index, i->name ? i->name : "", i->argument ? i->argument : ""});
        },
        &out);
    return finish({op}, deadline);
  }

  // Unloads the module when it is still the one meant: its index may have gone to another module meanwhile
  // (a module that ended itself), which is left alone.
  Status unloadModule(const ModuleRef& module, pa_usec_t deadline) {
    std::vector<ModuleRef> present;
    if (Status st = listModules(present, deadline); st != kNoError) return st;
    if (std::find(present.begin(), present.end(), module) == present.end()) {
      bool reused = std::any_of(present.begin(), present.end(), [&](const ModuleRef& m) { return m.index == module.index; });
      if (reused)
        foundation::consoleLog("audio: module %u is no longer %s; left alone", module.index, module.name.c_str());
      return kNoError;
    }
    const uint32_t index = module.index;
    int success = 0;
    pa_operation* op = pa_context_unload_module(
        context, index, [](pa_context*, int ok, void* user) { *static_cast<int*>(user) = ok; }, &success);
    if (Status st = finish({op}, deadline); st != kNoError) return st;
    if (!success) {
      foundation::consoleLog("audio: the sound server did not unload module %u: %s", index,
                             pa_strerror(pa_context_errno(context)));
      return kErrorServerRefused;
    }
    return kNoError;
  }

  // Unloading is finished by the server after it answers; wait until the modules are gone (a module loaded
  // meanwhile under a freed index is another one).
  Status waitForModulesGone(const std::vector<ModuleRef>& modules, pa_usec_t deadline) {
    for (;;) {
      std::vector<ModuleRef> present;
      if (Status st = listModules(present, deadline); st != kNoError) return st;
      bool gone = std::none_of(modules.begin(), modules.end(), [&](const ModuleRef& m) {
        return std::find(present.begin(), present.end(), m) != present.end();
      });
      if (gone) return kNoError;
      pa_usec_t pause = std::min(deadline, pa_rtclock_now() + 10 * PA_USEC_PER_MSEC);
      if (pa_rtclock_now() >= deadline) return kErrorTimedOut;
      wait([] { return false; }, pause);
    }
  }

  // A loaded module's device may be listed a moment after the load is confirmed (PipeWire's pulse server):
  // look again every 10 ms until it is, within about two seconds.
  Status waitForDevice(const std::string& name, bool sink, Snapshot& s, pa_usec_t deadline) {
    const pa_usec_t until = std::min(deadline, pa_rtclock_now() + kDeviceWait);
    for (;;) {
      if (Status st = snapshot(s, false, deadline); st != kNoError) return st;
      if (s.named(name, sink)) return kNoError;
      if (pa_rtclock_now() >= until) return kErrorServerRefused;
      wait([] { return false; }, std::min(until, pa_rtclock_now() + 10 * PA_USEC_PER_MSEC));
    }
  }

  // Moves a sink input and waits until the server lists it on that sink: PipeWire's pulse server confirms
  // the move before the session manager relinks the stream, and a sink unloaded meanwhile still has it.
  Status moveSinkInput(uint32_t stream, const std::string& sinkName, pa_usec_t deadline) {
    if (Status st = connect(deadline); st != kNoError) return st;
    int success = 0;
    pa_operation* op = pa_context_move_sink_input_by_name(
        context, stream, sinkName.c_str(), [](pa_context*, int ok, void* user) { *static_cast<int*>(user) = ok; },
        &success);
    if (Status st = finish({op}, deadline); st != kNoError) return st;
    if (!success) return kErrorServerRefused;
    const pa_usec_t until = std::min(deadline, pa_rtclock_now() + kDeviceWait);
    for (;;) {
      Snapshot s;
      if (Status st = snapshot(s, true, deadline); st != kNoError) return st;
      const Node* sink = s.named(sinkName, true);
      auto it = std::find_if(s.streams.begin(), s.streams.end(), [&](const Stream& x) {
        return x.index == stream && x.sinkInput;
      });
      if (it == s.streams.end() || !sink) return kErrorBadDevice;  // the stream ended, or the sink went
      if (it->sink == sink->index) return kNoError;
      if (pa_rtclock_now() >= until) {
        foundation::consoleLog("audio: the sound server has not yet moved stream %u to %s", stream, sinkName.c_str());
        return kNoError;
      }
      wait([] { return false; }, std::min(until, pa_rtclock_now() + 10 * PA_USEC_PER_MSEC));
    }
  }

  // Streams playing into an output aggregate go to its master before the aggregate goes, and are moved into
  // the next aggregate of that name once it exists: the sound goes on through the master meanwhile, and a
  // stream is never left on a sink being unloaded.
  void handStreamsToMaster(const Snapshot& s, const std::string& uid, pa_usec_t deadline) {
    for (const Node& n : s.sinks) {
      if (n.aggregateUid != uid || n.role != kRoleDevice || n.master.empty()) continue;
      for (const Stream& st : s.streams)
        if (st.sink == n.index && st.aggregateUid.empty() && moveSinkInput(st.index, n.master, deadline) == kNoError)
          handedOver[uid].push_back(st.index);
    }
  }

  void takeStreamsBack(const std::string& uid, pa_usec_t deadline) {
    auto it = handedOver.find(uid);
    if (it == handedOver.end()) return;
    for (uint32_t stream : it->second) moveSinkInput(stream, uid, deadline);
    handedOver.erase(it);
  }

  std::map<std::string, std::vector<uint32_t>> handedOver;

  // Unloads the modules of aggregate `uid`: loopbacks first, then the device, then the mix sink.
  Status unloadAggregate(const Snapshot& s, const std::string& uid, pa_usec_t deadline) {
    handStreamsToMaster(s, uid, deadline);
    std::vector<ModuleRef> order;
    auto add = [&](uint32_t index) {
      const ModuleRef* m = s.module(index);
      if (m && std::find(order.begin(), order.end(), *m) == order.end()) order.push_back(*m);
    };
    for (const Stream& st : s.streams)
      if (st.aggregateUid == uid) add(st.ownerModule);
    for (const auto* list : {&s.sinks, &s.sources})
      for (const Node& n : *list)
        if (n.aggregateUid == uid && n.role == kRoleDevice) add(n.ownerModule);
    for (const auto* list : {&s.sinks, &s.sources})
      for (const Node& n : *list)
        if (n.aggregateUid == uid) add(n.ownerModule);
    // Modules whose devices this connection does not list yet (PipeWire's pulse server shows each client new
    // devices in its own time) are known by the marker in their argument; the same order by kind.
    for (const ModuleRef& m : s.modules)
      if (marksAggregate(m, uid)) add(m.index);
    auto rank = [](const ModuleRef& m) { return m.name == "module-loopback" ? 0 : m.name == "module-null-sink" ? 2 : 1; };
    std::stable_sort(order.begin(), order.end(), [&](const ModuleRef& a, const ModuleRef& b) { return rank(a) < rank(b); });
    const uint64_t changes = serverChanges;
    Status result = kNoError;
    for (const ModuleRef& m : order) {
      Status st = unloadModule(m, deadline);
      if (st != kNoError && result == kNoError) result = st;
      if (st == kErrorTimedOut || st == kErrorServerUnreachable) return st;
    }
    if (result == kNoError && !order.empty()) result = waitForModulesGone(order, deadline);
    if (result == kNoError && !order.empty()) result = waitForDevicesGone(s, uid, deadline);
    // A default that goes is replaced once the server has let the device go (PipeWire's session manager
    // follows a moment later), and a same-named device made before that can lose the default to the late
    // choice: wait until the server tells of the change, within about two seconds.
    if (result == kNoError && (s.defaultSink == uid || s.defaultSource == uid))
      wait([&] { return serverChanges != changes; }, std::min(deadline, pa_rtclock_now() + kDeviceWait));
    return result;
  }

  // A loopback's streams are linked a moment after its load is confirmed (PipeWire's session manager links
  // them): wait until each loopback of `modules` plays from its source into its sink, within about two
  // seconds, so that sound flows through the aggregate once it is made.
  void waitForLoopbacksLinked(const std::vector<ModuleRef>& modules, pa_usec_t deadline) {
    const pa_usec_t until = std::min(deadline, pa_rtclock_now() + kDeviceWait);
    for (;;) {
      Snapshot s;
      if (snapshot(s, true, deadline) != kNoError) return;
      bool linked = true;
      for (const ModuleRef& m : modules) {
        if (m.name != "module-loopback") continue;
        bool in = false, out = false;
        for (const Stream& st : s.streams) {
          if (st.ownerModule != m.index) continue;
          if (st.sinkInput) in = in || st.sink != PA_INVALID_INDEX;
          else out = out || st.source != PA_INVALID_INDEX;
        }
        linked = linked && in && out;
      }
      if (linked) return;
      if (pa_rtclock_now() >= until) {
        foundation::consoleLog("audio: the sound server has not yet linked every loopback of an aggregate device");
        return;
      }
      wait([] { return false; }, std::min(until, pa_rtclock_now() + 10 * PA_USEC_PER_MSEC));
    }
  }

  // The server drops a module's devices a moment after the module is gone (PipeWire's pulse server): wait
  // until the aggregate's devices are no longer listed, within about two seconds, so that a new aggregate of
  // the same name is never confused with them (by this layer, or by the session manager choosing the default).
  Status waitForDevicesGone(const Snapshot& before, const std::string& uid, pa_usec_t deadline) {
    std::vector<std::pair<uint32_t, std::string>> parts;
    for (const auto* list : {&before.sinks, &before.sources})
      for (const Node& n : *list)
        if (n.aggregateUid == uid) parts.emplace_back(n.index, n.name);
    const pa_usec_t until = std::min(deadline, pa_rtclock_now() + kDeviceWait);
    for (;;) {
      Snapshot s;
      if (Status st = snapshot(s, false, deadline); st != kNoError) return st;
      bool listed = false;
      for (const auto* list : {&s.sinks, &s.sources})
        for (const Node& n : *list)
          listed = listed || std::find(parts.begin(), parts.end(), std::pair{n.index, n.name}) != parts.end();
      if (!listed) return kNoError;
      if (pa_rtclock_now() >= until) {
        foundation::consoleLog("audio: the sound server still lists devices of aggregate device \"%s\"", uid.c_str());
        return kNoError;
      }
      wait([] { return false; }, std::min(until, pa_rtclock_now() + 10 * PA_USEC_PER_MSEC));
    }
  }

  void requestNotify() {
    {
      std::lock_guard<std::mutex> lock(notifyMutex);
      notifyPending = true;
    }
    notifyCv.notify_one();
  }

  void notifierMain() {
    std::unique_lock<std::mutex> lock(notifyMutex);
    for (;;) {
      notifyCv.wait(lock, [&] { return notifyPending || stopping; });
      if (stopping) return;
      notifyPending = false;
      lock.unlock();
      {
        std::lock_guard<std::recursive_mutex> dispatching(dispatchMutex);
        std::vector<ListenerID> ids;
        {
          std::lock_guard<std::mutex> l(listenersMutex);
          for (const auto& [id, fn] : listeners) ids.push_back(id);
        }
        for (ListenerID id : ids) {
          std::function<void()> fn;
          {
            std::lock_guard<std::mutex> l(listenersMutex);
            auto it = listeners.find(id);
            if (it == listeners.end()) continue;
            fn = it->second;
          }
          fn();
        }
      }
      lock.lock();
    }
  }
};

PulseAudioHardware::PulseAudioHardware(Options options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  impl_->loop = pa_threaded_mainloop_new();
  pa_threaded_mainloop_set_name(impl_->loop, "audio-hardware");
  if (pa_threaded_mainloop_start(impl_->loop) < 0) foundation::consoleLog("audio: cannot start the sound-server thread");
  impl_->notifier = std::thread([this] { impl_->notifierMain(); });
}

PulseAudioHardware::~PulseAudioHardware() {
  {
    std::lock_guard<std::mutex> lock(impl_->notifyMutex);
    impl_->stopping = true;
  }
  impl_->notifyCv.notify_one();
  impl_->notifier.join();
  pa_threaded_mainloop_lock(impl_->loop);
  impl_->dropContext();
  pa_threaded_mainloop_unlock(impl_->loop);
  pa_threaded_mainloop_stop(impl_->loop);
  pa_threaded_mainloop_free(impl_->loop);
}

Status PulseAudioHardware::devices(std::vector<DeviceInfo>& out) {
  out.clear();
  Impl::Call call(*impl_);
  Snapshot s;
  if (Status st = impl_->snapshot(s, false, call.deadline); st != kNoError) return st;
  out = buildDevices(s);
  return kNoError;
}

Status PulseAudioHardware::defaultDevice(Direction direction, DeviceInfo& out) {
  out = DeviceInfo{};
  Impl::Call call(*impl_);
  Snapshot s;
  if (Status st = impl_->snapshot(s, false, call.deadline); st != kNoError) return st;
  const std::string& name = direction == Direction::Input ? s.defaultSource : s.defaultSink;
  for (const DeviceInfo& d : buildDevices(s))
    if (!name.empty() && (direction == Direction::Input ? d.sourceName : d.sinkName) == name) {
      out = d;
      return kNoError;
    }
  return kErrorBadDevice;
}

Status PulseAudioHardware::setDefaultDevice(Direction direction, DeviceID device) {
  std::string name;
  if (Status st = requestDefault(direction, device, name); st != kNoError) return st;
  // The server may report the old default for a few more round trips (PipeWire's pulse server): look again
  // every 10 ms, within about two seconds, each look a call of its own, so that other callers are not held.
  const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(kDeviceWait);
  for (;;) {
    std::string reported;
    {
      Impl::Call call(*impl_);
      Snapshot s;
      if (Status st = impl_->snapshot(s, false, call.deadline); st != kNoError) return st;
      reported = direction == Direction::Output ? s.defaultSink : s.defaultSource;
    }
    if (reported == name) return kNoError;
    if (std::chrono::steady_clock::now() >= until) {
      foundation::consoleLog("audio: the sound server still reports %s as the default %s", reported.c_str(),
                             direction == Direction::Output ? "output" : "input");
      return kNoError;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

Status PulseAudioHardware::requestDefault(Direction direction, DeviceID device, std::string& name) {
  Impl::Call call(*impl_);
  Snapshot s;
  if (Status st = impl_->snapshot(s, false, call.deadline); st != kNoError) return st;
  std::vector<DeviceInfo> list = buildDevices(s);
  const DeviceInfo* d = findDevice(list, device);
  name = !d ? "" : direction == Direction::Input ? d->sourceName : d->sinkName;
  if (name.empty()) return kErrorBadDevice;
  int success = 0;
  auto done = [](pa_context*, int ok, void* user) { *static_cast<int*>(user) = ok; };
  pa_operation* op = direction == Direction::Input
                         ? pa_context_set_default_source(impl_->context, name.c_str(), done, &success)
                         : pa_context_set_default_sink(impl_->context, name.c_str(), done, &success);
  if (Status st = impl_->finish({op}, call.deadline); st != kNoError) return st;
  if (!success) {
    foundation::consoleLog("audio: the sound server did not make %s the default: %s", name.c_str(),
                           pa_strerror(pa_context_errno(impl_->context)));
    return kErrorServerRefused;
  }
  return kNoError;
}

Status PulseAudioHardware::createAggregateDevice(const AggregateDescription& description, DeviceID& out) {
  out = kUnknownDevice;
  const std::string& uid = description.uid;
  if (Status st = validate(description); st != kNoError) {
    foundation::consoleLog("audio: cannot build aggregate device \"%s\" (uid \"%s\"): %s", description.name.c_str(),
                           uid.c_str(), statusText(st));
    return st;
  }
  Impl::Call call(*impl_);
  Snapshot s;
  if (Status st = impl_->snapshot(s, true, call.deadline); st != kNoError) return st;
  const bool pipewire = s.pipewire;

  bool leftovers = false;
  for (const auto* list : {&s.sinks, &s.sources})
    for (const Node& n : *list) {
      bool ours = n.aggregateUid == uid;
      if ((ours && n.role == kRoleDevice) || (!ours && (n.name == uid || n.name == uid + kMixSuffix))) {
        foundation::consoleLog("audio: a device \"%s\" exists already", uid.c_str());
        return kErrorDeviceExists;
      }
      leftovers = leftovers || ours;
    }
  for (const Stream& st : s.streams) leftovers = leftovers || st.aggregateUid == uid;
  for (const ModuleRef& m : s.modules) {
    if (!marksAggregate(m, uid)) continue;
    if (m.argument.find(std::string(kRoleKey) + "=" + kRoleDevice) != std::string::npos) {
      foundation::consoleLog("audio: a device \"%s\" exists already", uid.c_str());
      return kErrorDeviceExists;
    }
    leftovers = true;
  }
  if (leftovers) {
    foundation::consoleLog("audio: removing the remains of aggregate device \"%s\"", uid.c_str());
    if (Status st = impl_->unloadAggregate(s, uid, call.deadline); st != kNoError) return st;
  }

  // The sub-devices' server names, the master first; a device named twice is taken once.
  std::vector<DeviceInfo> list = buildDevices(s);
  std::vector<std::string> order;
  if (!description.master.empty()) order.push_back(description.master);
  for (const std::string& sub : description.subdevices)
    if (std::find(order.begin(), order.end(), sub) == order.end()) order.push_back(sub);
  std::vector<std::string> names;
  for (const std::string& sub : order) {
    auto it = std::find_if(list.begin(), list.end(), [&](const DeviceInfo& d) { return d.uid == sub; });
    std::string name = it == list.end() ? "" : description.stacked ? it->sinkName : it->sourceName;
    if (!isPlainName(name)) {
      foundation::consoleLog("audio: cannot build aggregate device \"%s\": no %s device \"%s\"",
                             description.name.c_str(), description.stacked ? "output" : "input", sub.c_str());
      return kErrorBadDevice;
    }
    names.push_back(name);
  }

  std::vector<ModuleRef> loaded;
  auto rollback = [&](Status st) {
    pa_usec_t deadline = impl_->freshDeadline();
    for (auto it = loaded.rbegin(); it != loaded.rend(); ++it)
      if (impl_->unloadModule(*it, deadline) != kNoError) break;
    return st;
  };
  ModuleRef deviceModule;
  const Node* master = s.named(names.front(), description.stacked);
  const std::string rate = std::to_string(master && master->rate ? master->rate : 48000);
  std::string deviceProps = properties(description.name, uid, kRoleDevice);
  if (description.stacked)
    deviceProps.insert(deviceProps.size() - 1, std::string(" ") + kMasterKey + "=" + names.front());
  auto loadLoopback = [&](const std::string& source, const std::string& sink) {
    const std::string marker = std::string(kAggregateKey) + "=" + uid;
    const std::string args = "source=" + source + " sink=" + sink +
                             " source_dont_move=true sink_dont_move=true latency_msec=" +
                             std::to_string(kLoopbackLatencyMs) + " sink_input_properties=" + marker +
                             " source_output_properties=" + marker;
    ModuleRef module;
    Status st = impl_->loadModule("module-loopback", args, module, call.deadline);
    if (st == kNoError) loaded.push_back(module);
    return st;
  };
  if (description.stacked && !pipewire) {
    std::string slaves;
    for (const std::string& n : names) slaves += (slaves.empty() ? "" : ",") + n;
    std::string args = "sink_name=" + uid + " slaves=" + slaves + " rate=" + rate + " sink_properties=" + deviceProps;
    if (Status st = impl_->loadModule("module-combine-sink", args, deviceModule, call.deadline); st != kNoError)
      return st;
    loaded.push_back(deviceModule);
  } else if (description.stacked) {
    // PipeWire's combine sink (0.3.65) can crash the server when a stream starts playing into it (its data
    // thread drives a sub-device's stream whose format is still being set up): a null sink of the uid, played
    // by one loopback from its monitor into each sub-device, does the same.
    std::string args =
        "sink_name=" + uid + " format=float32le rate=" + rate + " channels=2 sink_properties=" + deviceProps;
    if (Status st = impl_->loadModule("module-null-sink", args, deviceModule, call.deadline); st != kNoError)
      return st;
    loaded.push_back(deviceModule);
    // The loopbacks name the sink's monitor: it is listed first.
    if (Status st = impl_->waitForDevice(uid, true, s, call.deadline); st != kNoError) {
      foundation::consoleLog("audio: aggregate device \"%s\" did not appear", uid.c_str());
      return rollback(st);
    }
    for (const std::string& sink : names)
      if (Status st = loadLoopback(uid + ".monitor", sink); st != kNoError) return rollback(st);
  } else {
    const std::string mix = uid + kMixSuffix;
    ModuleRef module;
    std::string args = "sink_name=" + mix + " format=float32le rate=" + rate +
                       " channels=2 sink_properties=" + properties(description.name + " mix", uid, kRolePart);
    if (Status st = impl_->loadModule("module-null-sink", args, module, call.deadline); st != kNoError) return st;
    loaded.push_back(module);
    // The loopbacks and the remap source name the mix sink and its monitor: it is listed first.
    if (Status st = impl_->waitForDevice(mix, true, s, call.deadline); st != kNoError) {
      foundation::consoleLog("audio: the mix sink of aggregate device \"%s\" did not appear", uid.c_str());
      return rollback(st);
    }
    for (const std::string& source : names)
      if (Status st = loadLoopback(source, mix); st != kNoError) return rollback(st);
    args = "source_name=" + uid + " master=" + mix + ".monitor source_properties=" + deviceProps;
    if (Status st = impl_->loadModule("module-remap-source", args, deviceModule, call.deadline); st != kNoError)
      return rollback(st);
    loaded.push_back(deviceModule);
  }

  impl_->waitForLoopbacksLinked(loaded, call.deadline);
  if (Status st = impl_->waitForDevice(uid, description.stacked, s, call.deadline);
      st != kNoError && st != kErrorServerRefused)
    return rollback(st);
  for (const DeviceInfo& d : buildDevices(s))
    if (d.transportType == TransportType::Aggregate && d.uid == uid) {
      out = d.deviceID;
      if (description.stacked) impl_->takeStreamsBack(uid, call.deadline);
      return kNoError;
    }
  foundation::consoleLog("audio: aggregate device \"%s\" did not appear", uid.c_str());
  return rollback(kErrorServerRefused);
}

Status PulseAudioHardware::destroyAggregateDevice(DeviceID device) {
  Impl::Call call(*impl_);
  Snapshot s;
  if (Status st = impl_->snapshot(s, true, call.deadline); st != kNoError) return st;
  std::vector<DeviceInfo> list = buildDevices(s);
  const DeviceInfo* d = findDevice(list, device);
  if (!d || d->transportType != TransportType::Aggregate) return kErrorBadDevice;
  return impl_->unloadAggregate(s, d->uid, call.deadline);
}

AudioHardware::ListenerID PulseAudioHardware::addDeviceListListener(std::function<void()> listener) {
  ListenerID id;
  {
    std::lock_guard<std::mutex> lock(impl_->listenersMutex);
    id = impl_->nextListener++;
    impl_->listeners.emplace(id, std::move(listener));
  }
  // Changes are heard over the connection: make it now.
  Impl::Call call(*impl_);
  impl_->connect(call.deadline);
  return id;
}

void PulseAudioHardware::removeDeviceListListener(ListenerID id) {
  std::lock_guard<std::recursive_mutex> dispatching(impl_->dispatchMutex);
  std::lock_guard<std::mutex> lock(impl_->listenersMutex);
  impl_->listeners.erase(id);
}

}  // namespace audio::pulse
