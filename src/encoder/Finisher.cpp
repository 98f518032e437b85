#include "Finisher.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "EncoderLog.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace media_encoder {
namespace {

int interrupted(void* opaque) { return opaque && static_cast<const std::atomic<bool>*>(opaque)->load() ? 1 : 0; }

}  // namespace

Finisher::~Finisher() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void Finisher::add(const std::string& path, const char* muxer) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (cancelled_) return;
  jobs_.push_back({path, muxer});
  if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  cv_.notify_all();
}

bool Finisher::idle() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return jobs_.empty() && !busy_;
}

void Finisher::cancel() {
  std::lock_guard<std::mutex> lock(mutex_);
  cancelled_ = true;
  for (const Job& j : jobs_) log("%s is kept fragmented (closed before it was finished)", j.path.c_str());
  jobs_.clear();
}

void Finisher::run() {
  sched_param param{};
  sched_setscheduler(0, SCHED_BATCH, &param);  // a rewrite is batch work, like the encoding
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    cv_.wait(lock, [this] { return quit_ || !jobs_.empty(); });
    if (jobs_.empty()) return;
    Job job = jobs_.front();
    jobs_.pop_front();
    busy_ = true;
    lock.unlock();
    int rc = rewrite(job.path, job.muxer, &cancelled_);
    if (rc < 0)
      log("%s is kept fragmented: rewriting it with an index failed (%s)", job.path.c_str(), errorText(rc).c_str());
    lock.lock();
    busy_ = false;
  }
}

std::string Finisher::temporaryPath(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return dir + "." + name + ".finishing";
}

int Finisher::rewrite(const std::string& path, const char* muxer, const std::atomic<bool>* cancelled) {
  const std::string tmp = temporaryPath(path);
  AVFormatContext* in = avformat_alloc_context();
  AVFormatContext* out = nullptr;
  AVPacket* pkt = av_packet_alloc();
  int rc = in && pkt ? 0 : AVERROR(ENOMEM);
  bool outOpened = false;
  if (rc == 0) {
    in->interrupt_callback = {interrupted, const_cast<std::atomic<bool>*>(cancelled)};
    // An explicit "file:" keeps the path from being read as another protocol's address.
    rc = avformat_open_input(&in, ("file:" + path).c_str(), av_find_input_format("mov"), nullptr);
    // Gives the start time (and the sound frame size the index wants); the packets it reads are kept.
    if (rc == 0) rc = std::min(0, avformat_find_stream_info(in, nullptr));
  }
  if (rc == 0) rc = avformat_alloc_output_context2(&out, nullptr, muxer, tmp.c_str());
  if (rc >= 0) {
    rc = 0;
    out->interrupt_callback = in->interrupt_callback;
    for (unsigned i = 0; i < in->nb_streams && rc == 0; i++) {
      AVStream* st = avformat_new_stream(out, nullptr);
      if (!st) {
        rc = AVERROR(ENOMEM);
        break;
      }
      rc = avcodec_parameters_copy(st->codecpar, in->streams[i]->codecpar);
      st->codecpar->codec_tag = 0;
      st->time_base = in->streams[i]->time_base;
    }
  }
  if (rc == 0) rc = avio_open2(&out->pb, ("file:" + tmp).c_str(), AVIO_FLAG_WRITE, &out->interrupt_callback, nullptr);
  if (rc == 0) {
    outOpened = true;
    rc = avformat_write_header(out, nullptr);
    if (rc > 0) rc = 0;
  }
  // The fragments carry absolute times: the rewritten file starts at 0.
  const int64_t start = in && in->start_time != AV_NOPTS_VALUE ? in->start_time : 0;
  while (rc == 0) {
    int r = av_read_frame(in, pkt);
    if (r == AVERROR_EOF) break;
    if (r < 0) {
      // A cut-short last fragment ends the copy; what was read before it is kept.
      if (cancelled && cancelled->load()) rc = r;
      break;
    }
    AVStream* ist = in->streams[pkt->stream_index];
    AVStream* ost = out->streams[pkt->stream_index];
    const int64_t shift = av_rescale_q(start, AV_TIME_BASE_Q, ist->time_base);
    if (pkt->pts != AV_NOPTS_VALUE) pkt->pts -= shift;
    if (pkt->dts != AV_NOPTS_VALUE) pkt->dts -= shift;
    av_packet_rescale_ts(pkt, ist->time_base, ost->time_base);
    pkt->pos = -1;
    rc = av_interleaved_write_frame(out, pkt);
  }
  if (rc == 0) rc = av_write_trailer(out);
  if (rc == 0 && out->pb->error < 0) rc = out->pb->error;
  if (outOpened) {
    int closeRc = avio_closep(&out->pb);
    if (rc == 0) rc = closeRc;
  }
  if (rc == 0) {
    int fd = ::open(tmp.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) rc = AVERROR(errno);
    if (fd >= 0) ::close(fd);
  }
  if (rc == 0 && std::rename(tmp.c_str(), path.c_str()) != 0) rc = AVERROR(errno);
  if (rc != 0 && outOpened) std::remove(tmp.c_str());
  av_packet_free(&pkt);
  avformat_free_context(out);
  avformat_close_input(&in);
  return rc;
}

}  // namespace media_encoder
