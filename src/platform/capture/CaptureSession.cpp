#include "platform/capture/CaptureSession.h"

#include <algorithm>
#include <ctime>

#include "platform/foundation/Log.h"

namespace capture {

double hostTime() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

std::string CaptureError::toString() const {
  return description + " (code " + std::to_string(static_cast<int>(code)) + ")";
}

// ---- outputs ----

void CaptureOutput::setSampleBufferDelegate(SampleBufferDelegate* delegate, dispatch::SerialQueueRef queue) {
  std::lock_guard<std::mutex> lock(mutex_);
  delegate_ = delegate;
  queue_ = std::move(queue);
}

SampleBufferDelegate* CaptureOutput::sampleBufferDelegate() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return delegate_;
}

dispatch::SerialQueueRef CaptureOutput::sampleBufferCallbackQueue() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return queue_;
}

CaptureConnectionRef CaptureOutput::connectionWithMediaType(MediaType type) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return connection_ && connection_->mediaType() == type ? connection_ : nullptr;
}

void CaptureOutput::enqueue(const SampleBufferRef& sampleBuffer, const CaptureConnectionRef& connection) {
  dispatch::SerialQueueRef queue;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!delegate_ || !queue_) return;
    queue = queue_;
  }
  if (discardsWhenBusy() && waiting_.load() >= 1) {
    dropped_.fetch_add(1);
    return;
  }
  waiting_.fetch_add(1);
  std::shared_ptr<CaptureOutput> self = shared_from_this();
  queue->async([self, sampleBuffer, connection] {
    self->waiting_.fetch_sub(1);
    SampleBufferDelegate* delegate = self->sampleBufferDelegate();
    if (delegate && connection->enabled.load()) delegate->captureOutput(self.get(), sampleBuffer, connection.get());
  });
}

void AudioDataOutput::setAudioSettings(const AudioSettings& settings) {
  std::lock_guard<std::mutex> lock(settingsMutex_);
  settings_ = settings;
}

AudioSettings AudioDataOutput::audioSettings() const {
  std::lock_guard<std::mutex> lock(settingsMutex_);
  return settings_;
}

// ---- sessions ----

struct CaptureSession::Route {
  std::mutex mutex;
  std::vector<std::pair<CaptureOutputRef, CaptureConnectionRef>> targets;
};

namespace {

dispatch::SerialQueueRef notificationQueue() {
  // Never destroyed: its thread may still run when the process exits.
  static const auto* queue = new dispatch::SerialQueueRef(dispatch::SerialQueue::create("CaptureSessionNotificationQueue"));
  return *queue;
}

}  // namespace

std::shared_ptr<CaptureSession> CaptureSession::create() {
  return std::shared_ptr<CaptureSession>(new CaptureSession);
}

CaptureSession::~CaptureSession() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  stopLocked();
  for (auto& in : inputs_) in->inSession_ = false;
  for (auto& out : outputs_) {
    std::lock_guard<std::mutex> l(out->mutex_);
    out->inSession_ = false;
    out->connection_.reset();
  }
}

bool CaptureSession::canAddInput(const CaptureInputRef& input) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!input || input->inSession_) return false;
  return std::none_of(inputs_.begin(), inputs_.end(),
                      [&](const CaptureInputRef& i) { return i->mediaType() == input->mediaType(); });
}

bool CaptureSession::canAddOutput(const CaptureOutputRef& output) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!output) return false;
  {
    std::lock_guard<std::mutex> l(output->mutex_);
    if (output->inSession_) return false;
  }
  return std::none_of(outputs_.begin(), outputs_.end(),
                      [&](const CaptureOutputRef& o) { return o->mediaType() == output->mediaType(); });
}

void CaptureSession::addInput(const CaptureInputRef& input) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!canAddInput(input)) {
    foundation::consoleLog("capture: input refused by the session");
    return;
  }
  input->inSession_ = true;
  inputs_.push_back(input);
  routes_[input.get()] = std::make_shared<Route>();
  for (auto& out : outputs_)
    if (out->mediaType() == input->mediaType()) connect(input, out);
}

void CaptureSession::addOutput(const CaptureOutputRef& output) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!canAddOutput(output)) {
    foundation::consoleLog("capture: output refused by the session");
    return;
  }
  {
    std::lock_guard<std::mutex> l(output->mutex_);
    output->inSession_ = true;
  }
  outputs_.push_back(output);
  for (auto& in : inputs_)
    if (in->mediaType() == output->mediaType()) connect(in, output);
}

void CaptureSession::removeInput(const CaptureInputRef& input) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto it = std::find(inputs_.begin(), inputs_.end(), input);
  if (it == inputs_.end()) return;
  stopInput(input);
  disconnectInput(input.get());
  routes_.erase(input.get());
  input->inSession_ = false;
  inputs_.erase(it);
}

void CaptureSession::removeOutput(const CaptureOutputRef& output) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto it = std::find(outputs_.begin(), outputs_.end(), output);
  if (it == outputs_.end()) return;
  disconnectOutput(output.get());
  {
    std::lock_guard<std::mutex> l(output->mutex_);
    output->inSession_ = false;
  }
  outputs_.erase(it);
}

std::vector<CaptureInputRef> CaptureSession::inputs() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return inputs_;
}

std::vector<CaptureOutputRef> CaptureSession::outputs() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return outputs_;
}

void CaptureSession::connect(const CaptureInputRef& input, const CaptureOutputRef& output) {
  auto connection = std::make_shared<CaptureConnection>(input->mediaType(), input.get(), output.get());
  {
    std::lock_guard<std::mutex> l(output->mutex_);
    output->connection_ = connection;
  }
  auto& route = routes_[input.get()];
  {
    std::lock_guard<std::mutex> l(route->mutex);
    route->targets.emplace_back(output, connection);
  }
  if (running_) {
    CaptureError error;
    startInput(input, &error);
    if (error.code != CaptureErrorCode::None) post(SessionEvent::RuntimeError, error);
  }
}

void CaptureSession::disconnectInput(const CaptureInput* input) {
  auto found = routes_.find(input);
  if (found == routes_.end()) return;
  std::lock_guard<std::mutex> l(found->second->mutex);
  for (auto& [out, conn] : found->second->targets) {
    std::lock_guard<std::mutex> ol(out->mutex_);
    if (out->connection_ == conn) out->connection_.reset();
  }
  found->second->targets.clear();
}

void CaptureSession::disconnectOutput(const CaptureOutput* output) {
  for (auto& in : inputs_) {
    auto& route = routes_[in.get()];
    bool empty;
    {
      std::lock_guard<std::mutex> l(route->mutex);
      auto& t = route->targets;
      t.erase(std::remove_if(t.begin(), t.end(), [&](auto& p) { return p.first.get() == output; }), t.end());
      empty = t.empty();
    }
    if (empty) stopInput(in);
  }
  for (auto& out : outputs_) {
    if (out.get() != output) continue;
    std::lock_guard<std::mutex> l(out->mutex_);
    out->connection_.reset();
  }
}

void CaptureSession::startInput(const CaptureInputRef& input, CaptureError* error) {
  if (std::find(capturing_.begin(), capturing_.end(), input) != capturing_.end()) return;
  std::shared_ptr<Route> route = routes_[input.get()];
  CaptureContext context;
  {
    std::lock_guard<std::mutex> l(route->mutex);
    if (route->targets.empty()) return;
    for (auto& [out, conn] : route->targets)
      if (auto* audio = dynamic_cast<AudioDataOutput*>(out.get())) context.audioSettings = audio->audioSettings();
  }
  context.deliver = [route](SampleBufferRef sampleBuffer) {
    std::vector<std::pair<CaptureOutputRef, CaptureConnectionRef>> targets;
    {
      std::lock_guard<std::mutex> l(route->mutex);
      targets = route->targets;
    }
    for (auto& [out, conn] : targets)
      if (conn->enabled.load()) out->enqueue(sampleBuffer, conn);
  };
  std::weak_ptr<CaptureSession> weak = weak_from_this();
  // Handled on the notification queue: the failing input calls from its own thread, which stopping it joins.
  context.fail = [weak](const CaptureError& e) {
    if (auto q = notificationQueue())
      q->async([weak, e] {
        if (auto s = weak.lock()) s->inputFailed(e);
      });
  };
  if (!input->startCapture(context, error)) {
    foundation::consoleLog("capture: input failed to start: %s", error->toString().c_str());
    return;
  }
  capturing_.push_back(input);
}

void CaptureSession::stopInput(const CaptureInputRef& input) {
  auto it = std::find(capturing_.begin(), capturing_.end(), input);
  if (it == capturing_.end()) return;
  input->stopCapture();
  capturing_.erase(it);
}

void CaptureSession::startRunning() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (running_) return;
  CaptureError error;
  for (auto& in : inputs_) {
    startInput(in, &error);
    if (error.code != CaptureErrorCode::None) break;
  }
  if (error.code != CaptureErrorCode::None) {
    for (auto& in : std::vector<CaptureInputRef>(capturing_)) stopInput(in);
    post(SessionEvent::RuntimeError, error);
    return;
  }
  running_ = true;
  post(SessionEvent::DidStartRunning, std::nullopt);
}

bool CaptureSession::stopLocked() {
  for (auto& in : std::vector<CaptureInputRef>(capturing_)) stopInput(in);
  bool was = running_;
  running_ = false;
  return was;
}

void CaptureSession::stopRunning() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (stopLocked()) post(SessionEvent::DidStopRunning, std::nullopt);
}

bool CaptureSession::isRunning() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return running_;
}

void CaptureSession::inputFailed(const CaptureError& error) {
  foundation::consoleLog("capture: input stopped: %s", error.toString().c_str());
  post(SessionEvent::RuntimeError, error);
  stopRunning();
}

uint64_t CaptureSession::addObserver(SessionEvent name, SessionObserver observer) {
  std::lock_guard<std::mutex> lock(observersMutex_);
  uint64_t token = nextToken_++;
  observers_.emplace(token, std::make_pair(name, std::move(observer)));
  return token;
}

void CaptureSession::removeObserver(uint64_t token) {
  std::lock_guard<std::mutex> lock(observersMutex_);
  observers_.erase(token);
}

void CaptureSession::post(SessionEvent name, std::optional<CaptureError> error) {
  std::vector<SessionObserver> targets;
  {
    std::lock_guard<std::mutex> lock(observersMutex_);
    for (auto& [token, entry] : observers_)
      if (entry.first == name) targets.push_back(entry.second);
  }
  SessionNotification n;
  n.name = name;
  n.session = weak_from_this();
  n.error = std::move(error);
  auto q = notificationQueue();
  if (!q || targets.empty()) return;
  q->async([targets = std::move(targets), n] {
    for (auto& t : targets) t(n);
  });
}

}  // namespace capture
