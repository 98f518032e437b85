#include "PartWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "EncoderLog.h"
#include "InPlaceIndex.h"
#include "MediaEncoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

namespace media_encoder {
namespace {

constexpr AVRational kMs{1, 1000};
// Sound is held for the video at most this far ahead of it: beyond, the video is taken as stalled.
constexpr int64_t kMaxAudioHoldMs = 3000;
// Disk space reserved ahead of the writes: what the encoders, the queues and a fragment being built hold,
// and a few seconds at the rate the recording is measured to grow, with a floor for the start and for bursts.
// The rate is that of the latest media (at least a second of it, at most kRateWindowMs): a nominal bit rate
// is far above what a quiet screen costs, and the first key frame alone would make the start look dear.
constexpr int64_t kReserveMs = 3000;
constexpr int64_t kMinReserveBytes = 1 << 20;
constexpr int64_t kMinRateSpanMs = 1000;
constexpr int64_t kRateWindowMs = 4000;

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

PartWriter::PartWriter(const Container& container, std::string firstPath, SplitLimits limits)
    : container_(container), firstPath_(std::move(firstPath)), limits_(limits) {}

PartWriter::~PartWriter() {
  finish();
  for (AVPacket*& p : heldAudio_) av_packet_free(&p);
  for (AVPacket*& p : heldVideo_) av_packet_free(&p);
}

std::vector<std::string> PartWriter::paths() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return paths_;
}

namespace {

bool intactRecording(const std::string& path) {
  AVFormatContext* fc = nullptr;
  // An explicit "file:" keeps the path from being read as another protocol's address.
  bool ok = avformat_open_input(&fc, ("file:" + path).c_str(), nullptr, nullptr) == 0 &&
            avformat_find_stream_info(fc, nullptr) >= 0 && fc->nb_streams > 0;
  avformat_close_input(&fc);
  return ok;
}

// Whether a picture or a stretch of sound of the file decodes whole: a packet cut short by the end of the
// file, or one the decoder finds broken, does not count (a decoder would hide the damage in a grey picture).
bool holdsAFrame(const std::string& path) {
  AVFormatContext* fc = nullptr;
  if (avformat_open_input(&fc, ("file:" + path).c_str(), nullptr, nullptr) != 0) return false;
  bool decoded = false;
  AVCodecContext* dec = nullptr;
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  const AVCodec* codec = nullptr;
  int index = -1;
  if (pkt && frame && avformat_find_stream_info(fc, nullptr) >= 0) {
    index = av_find_best_stream(fc, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (index < 0) index = av_find_best_stream(fc, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
  }
  if (index >= 0 && codec && (dec = avcodec_alloc_context3(codec)) &&
      avcodec_parameters_to_context(dec, fc->streams[index]->codecpar) >= 0) {
    dec->err_recognition = AV_EF_EXPLODE | AV_EF_CRCCHECK | AV_EF_BITSTREAM | AV_EF_BUFFER;
    dec->thread_count = 1;
    bool broken = avcodec_open2(dec, codec, nullptr) < 0;
    for (int n = 0; !decoded && !broken && n < 500 && av_read_frame(fc, pkt) >= 0; n++) {
      if (pkt->stream_index == index) {
        broken = (pkt->flags & AV_PKT_FLAG_CORRUPT) || avcodec_send_packet(dec, pkt) < 0;
        const int rc = broken ? AVERROR_INVALIDDATA : avcodec_receive_frame(dec, frame);
        decoded = rc >= 0 && !(frame->flags & AV_FRAME_FLAG_CORRUPT) && !frame->decode_error_flags;
        broken = broken || (rc < 0 && rc != AVERROR(EAGAIN));
      }
      av_packet_unref(pkt);
    }
    if (!decoded && !broken && avcodec_send_packet(dec, nullptr) >= 0)
      decoded = avcodec_receive_frame(dec, frame) >= 0 && !(frame->flags & AV_FRAME_FLAG_CORRUPT) &&
                !frame->decode_error_flags;
  }
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&dec);
  avformat_close_input(&fc);
  return decoded;
}

// Earlier versions finished a file by rewriting it beside itself as ".<name>.finishing"; one killed then
// left that copy behind. It goes once the recording it was made from is there and readable.
void removeStaleCopies(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    constexpr std::string_view suffix = ".finishing";
    if (name.size() <= 1 + suffix.size() || name[0] != '.' || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    const fs::path original = it->path().parent_path() / name.substr(1, name.size() - 1 - suffix.size());
    std::error_code e2;
    if (!fs::is_regular_file(original, e2) || !containerForPath(original.string()) || !intactRecording(original.string()))
      continue;
    if (fs::remove(it->path(), e2)) log("removed %s, left by an unfinished earlier finish of an intact recording", it->path().c_str());
  }
}

}  // namespace

int PartWriter::open(AVCodecContext* video, AVCodecContext* audio) {
  std::lock_guard<std::mutex> lock(mutex_);
  removeStaleCopies(std::filesystem::path(firstPath_).parent_path().string());
  video_ = video;
  audio_ = audio;
  if (video_) videoTb_ = video_->time_base;
  if (audio_) audioTb_ = audio_->time_base;
  int idx = 0;
  if (video_) videoIndex_ = idx++;
  if (audio_) audioIndex_ = idx++;
  if (container_.fragmented) marker_ = RecordingMarker::create(firstPath_);
  const int rc = openPart(firstPath_, 0, 0, 0);
  if (rc < 0 && marker_) {
    marker_->remove();
    marker_.reset();
  }
  return rc;
}

int PartWriter::openPart(const std::string& path, int64_t startMs, int64_t videoOffset, int64_t audioOffset) {
  AVFormatContext* oc = nullptr;
  int rc = avformat_alloc_output_context2(&oc, nullptr, container_.muxer, path.c_str());
  if (rc < 0) return rc;
  for (AVCodecContext* enc : {video_, audio_}) {
    if (!enc) continue;
    AVStream* st = avformat_new_stream(oc, nullptr);
    if (!st) {
      avformat_free_context(oc);
      return AVERROR(ENOMEM);
    }
    rc = avcodec_parameters_from_context(st->codecpar, enc);
    if (rc < 0) {
      avformat_free_context(oc);
      return rc;
    }
    st->time_base = enc->time_base;
    if (enc == video_) st->avg_frame_rate = enc->framerate;
  }
  oc->flags |= AVFMT_FLAG_FLUSH_PACKETS;
  oc->max_interleave_delta = 4 * AV_TIME_BASE;
  std::unique_ptr<OutputFile> file = OutputFile::create(path, &rc);
  if (!file) {
    avformat_free_context(oc);
    return rc;
  }
  oc->pb = file->io();
  oc->flags |= AVFMT_FLAG_CUSTOM_IO;
  if (marker_) marker_->partOpened(path);
  AVDictionary* opts = nullptr;
  if (container_.fragmented) {
    // Fragments carry absolute decode times (frag_discont without edit lists), so a file cut short keeps its
    // streams in step; the index written at the end restores a normal layout.
    av_dict_set(&opts, "movflags", "frag_keyframe+empty_moov+default_base_moof+frag_discont", 0);
    av_dict_set(&opts, "frag_duration", "100000", 0);
    av_dict_set(&opts, "use_editlist", "0", 0);
    oc->avoid_negative_ts = AVFMT_AVOID_NEG_TS_DISABLED;
  }
  rc = avformat_write_header(oc, &opts);
  av_dict_free(&opts);
  if (rc >= 0) {
    avio_flush(oc->pb);
    if (oc->pb->error < 0) rc = oc->pb->error;
  }
  if (rc < 0) {
    oc->pb = nullptr;
    avformat_free_context(oc);
    file.reset();
    std::remove(path.c_str());
    return rc;
  }
  part_ = Part{};
  part_.oc = oc;
  part_.file = std::move(file);
  part_.path = path;
  part_.startMs = startMs;
  part_.videoOffset = videoOffset;
  part_.audioOffset = audioOffset;
  part_.headerBytes = part_.file->bytes();
  open_ = true;
  updateReserve();
  findLengthFields();
  paths_.push_back(path);
  updateTotal();
  return 0;
}

void PartWriter::closePart() {
  if (!open_) return;
  if (AVPacket* last = part_.pendingVideo) {
    // The last picture keeps the duration the encoder gave it.
    part_.pendingVideo = nullptr;
    muxPacket(last, true);
    av_packet_free(&last);
  }
  open_ = false;
  AVFormatContext* oc = part_.oc;
  int rc = av_write_trailer(oc);
  const int ioRc = part_.file->closeIo();
  oc->pb = nullptr;
  if (rc >= 0) rc = ioRc;
  if (rc < 0) fail(rc, "ending");
  if (container_.fragmented) {
    const bool finished = finishFragmented();
    if (finished && marker_) marker_->partDone();
    allFinished_ = allFinished_ && finished;
  }
  avformat_free_context(oc);
  part_.oc = nullptr;
  part_.file->releaseReserve();
  part_.file->checkLink();
  if (part_.file->unlinked()) {
    rescue();
  } else if ((failed_ || spaceLow_) && !holdsAFrame(part_.path)) {
    // Writing failed before anything of use reached the file: a file that only looks like a recording
    // would be listed and kept for nothing.
    if (::unlink(part_.path.c_str()) == 0) {
      log("%s is removed: writing failed before any frame reached it", part_.path.c_str());
      std::erase(paths_, part_.path);
      part_.file.reset();
      updateTotal();
      return;
    }
  }
  struct stat st;
  closedBytes_ += ::fstat(part_.file->fd(), &st) == 0 ? int64_t(st.st_size) : part_.file->bytes();
  part_.file.reset();
  updateTotal();
}

// Time 0 of the current file in each track's own time scale: the shift its fragments were written with.
std::vector<int64_t> PartWriter::trackOrigins() const {
  std::vector<int64_t> ticks;
  for (AVCodecContext* enc : {video_, audio_}) {
    if (!enc) continue;
    const AVRational streamTb = part_.oc->streams[ticks.size()]->time_base;
    const int64_t shift = part_.shiftMs < 0 ? 0 : av_rescale_q_rnd(part_.shiftMs, kMs, enc->time_base, AV_ROUND_UP);
    ticks.push_back(av_rescale_q(shift, enc->time_base, streamTb));
  }
  return ticks;
}

// The normal index, written after the fragments; without it the file stays fragmented (and readable).
bool PartWriter::finishFragmented() {
  std::vector<InPlaceTrack> tracks;
  for (int64_t t : trackOrigins()) tracks.push_back({t});
  const InPlaceResult r = finishInPlace(part_.file->fd(), tracks);
  if (r.rc < 0)
    log("%s is kept fragmented: its index could not be written (%s)", part_.path.c_str(), errorText(r.rc).c_str());
  else if (r.droppedBytes > 0)
    log("%s: a cut-short last fragment (%lld bytes) was left out", part_.path.c_str(),
        static_cast<long long>(r.droppedBytes));
  return r.rc >= 0;
}

// The file lost its last name while it was written (its folder was removed): what it holds is copied from
// the open file into the folder made again, or where that fails, into the cache folder.
void PartWriter::rescue() {
  namespace fs = std::filesystem;
  const fs::path original(part_.path);
  std::vector<fs::path> folders = {original.parent_path()};
  const char* cache = std::getenv("XDG_CACHE_HOME");
  const char* home = std::getenv("HOME");
  if (!rescueFolder_.empty()) folders.emplace_back(rescueFolder_);
  else if (cache && *cache == '/') folders.emplace_back(cache);
  else if (home && *home == '/') folders.push_back(fs::path(home) / ".cache");
  const int in = part_.file->fd();
  struct stat st;
  const int64_t size = ::fstat(in, &st) == 0 ? int64_t(st.st_size) : 0;
  for (const fs::path& dir : folders) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    const std::string stem = original.stem().string(), ext = original.extension().string();
    int out = -1;
    fs::path target;
    for (int k = 0; k < 1000 && out < 0; k++) {
      target = dir / (k == 0 ? original.filename().string() : stem + "_" + std::to_string(k) + ext);
      out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (out < 0 && errno != EEXIST) break;
    }
    if (out < 0) continue;
    loff_t from = 0;
    bool ok = true;
    while (ok && from < size) {
      ssize_t n = ::copy_file_range(in, &from, out, nullptr, size_t(size - from), 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) ok = false;
    }
    if (ok && ::fsync(out) != 0) ok = false;
    ::close(out);
    if (!ok) {
      ::unlink(target.c_str());
      continue;
    }
    log("%s was removed while recording (its folder is gone): what was recorded is saved as %s", part_.path.c_str(),
        target.c_str());
    for (std::string& p : paths_)
      if (p == part_.path) p = target.string();
    return;
  }
  log("%s was removed while recording and what was recorded could not be saved anywhere", part_.path.c_str());
}

void PartWriter::findLengthFields() {
  const std::string muxer = container_.muxer;
  if (muxer != "flv" && muxer != "avi") return;
  std::vector<uint8_t> head(size_t(std::min<int64_t>(part_.headerBytes, 64 << 10)));
  if (head.empty() || ::pread(part_.file->fd(), head.data(), head.size(), 0) != ssize_t(head.size())) return;
  auto find = [&](const char* what, size_t n, size_t from) -> int64_t {
    for (size_t i = from; i + n <= head.size(); i++)
      if (std::memcmp(head.data() + i, what, n) == 0) return int64_t(i);
    return -1;
  };
  if (muxer == "flv") {
    // onMetaData's "duration": a 2-byte key length, the key, the number marker (0), an 8-byte double.
    const int64_t at = find("\x00\x08" "duration" "\x00", 11, 0);
    if (at >= 0 && size_t(at) + 11 + 8 <= head.size()) part_.flvDurationAt = at + 11;
    return;
  }
  // "avih" and its dwTotalFrames; each "strh" and its dwLength.
  const int64_t avih = find("avih", 4, 0);
  if (avih >= 0 && size_t(avih) + 8 + 20 <= head.size()) part_.aviTotalFramesAt = avih + 8 + 16;
  for (int64_t at = find("strh", 4, 0); at >= 0; at = find("strh", 4, size_t(at) + 4)) {
    if (size_t(at) + 8 + 36 > head.size()) break;
    part_.aviLengthAt.push_back(at + 8 + 32);
  }
  if (part_.aviLengthAt.size() != part_.oc->nb_streams) {
    part_.aviLengthAt.clear();
    part_.aviTotalFramesAt = -1;
    return;
  }
  part_.aviLength.assign(part_.aviLengthAt.size(), 0);
}

// Writes the length so far into the header, about once a second of media (the muxer writes the final one).
void PartWriter::updateLengthFields(bool now) {
  if (part_.flvDurationAt < 0 && part_.aviLengthAt.empty()) return;
  if (!now && part_.endMs - part_.headerUpdatedMs < 1000) return;
  part_.headerUpdatedMs = part_.endMs;
  const int fd = part_.file->fd();
  if (part_.flvDurationAt >= 0) {
    const double seconds = part_.endMs / 1000.0;
    uint64_t bits;
    std::memcpy(&bits, &seconds, sizeof bits);
    uint8_t be[8];
    for (int i = 0; i < 8; i++) be[i] = uint8_t(bits >> (56 - 8 * i));
    if (::pwrite(fd, be, sizeof be, part_.flvDurationAt) != ssize_t(sizeof be)) part_.flvDurationAt = -1;
  }
  auto le32 = [&](int64_t at, int64_t v) {
    const uint32_t x = uint32_t(std::clamp<int64_t>(v, 0, UINT32_MAX));
    const uint8_t le[4] = {uint8_t(x), uint8_t(x >> 8), uint8_t(x >> 16), uint8_t(x >> 24)};
    return ::pwrite(fd, le, sizeof le, at) == ssize_t(sizeof le);
  };
  for (size_t i = 0; i < part_.aviLengthAt.size(); i++) le32(part_.aviLengthAt[i], part_.aviLength[i]);
  if (part_.aviTotalFramesAt >= 0 && videoIndex_ >= 0) le32(part_.aviTotalFramesAt, part_.aviLength[size_t(videoIndex_)]);
}

void PartWriter::stopReserving() {
  std::lock_guard<std::mutex> lock(mutex_);
  reserving_ = false;
  if (open_ && part_.file) part_.file->setReserve(0, 0);
}

void PartWriter::updateReserve() {
  if (!open_ || !part_.file) return;
  if (!reserving_) {
    part_.file->setReserve(0, 0);
    return;
  }
  // What has to fit once the disk is full: the frames accepted and not written yet (the encoder may be
  // behind) and the index, always; on top a margin of kReserveMs at the rate, of which at least half is held.
  // Until a rate is measured the waiting frames count at the nominal bit rate.
  int64_t bytesPerSecond = ((video_ ? video_->bit_rate : 0) + (audio_ ? audio_->bit_rate : 0)) / 8;
  int64_t margin = kMinReserveBytes;
  int64_t backlogMs = 0;
  if (!rateSamples_.empty()) {
    const RateSample& first = rateSamples_.front();
    const RateSample& last = rateSamples_.back();
    const int64_t queued = queuedVideoMs_.load();
    backlogMs = queued == INT64_MIN ? 0 : std::max<int64_t>(0, queued - last.ms);
    if (last.ms - first.ms >= kMinRateSpanMs) {
      bytesPerSecond = (last.bytes - first.bytes) * 1000 / (last.ms - first.ms);
      margin = std::max(margin, bytesPerSecond * kReserveMs / 1000);
    }
  }
  const int64_t must = bytesPerSecond * backlogMs / 1000 + indexBytesFor(part_.packets);
  part_.file->setReserve(must + margin, margin / 2);
  if (part_.file->spaceLow() && !spaceLow_.exchange(true))
    log("%s: the disk is about full: recording ended, the file keeps everything recorded until now",
        part_.path.c_str());
  if (part_.file->unlinked() && !unlinked_.exchange(true))
    log("%s was removed while recording: recording ended", part_.path.c_str());
}

// The bytes handed to the files against the media time they reach, over the latest kRateWindowMs.
void PartWriter::noteRate(int64_t ms) {
  if (!rateSamples_.empty() && ms < rateSamples_.back().ms) ms = rateSamples_.back().ms;
  rateSamples_.push_back({ms, payloadAll_});
  while (rateSamples_.size() > 2 && rateSamples_[1].ms <= ms - kRateWindowMs) rateSamples_.pop_front();
}

int PartWriter::refusal() const {
  if (unlinked_) return MEDIA_ENCODER_EPATH;
  if (failed_ || spaceLow_) return MEDIA_ENCODER_EWRITE;
  return 0;
}

void PartWriter::fail(int err, const char* what) {
  if (failed_.exchange(true)) return;
  log("writing %s failed while %s (%s): recording ended, the file keeps what was written", part_.path.c_str(),
      what, errorText(err).c_str());
}

// The size the current file is heading for: what it holds, what the muxer holds for it and what waits here.
int64_t PartWriter::partBytes() const {
  if (!open_ || !part_.file) return 0;
  return std::max(part_.file->bytes(), part_.headerBytes + part_.payloadBytes) + heldBytes();
}

int64_t PartWriter::heldBytes() const {
  int64_t n = 0;
  for (const AVPacket* p : heldAudio_) n += p->size;
  for (const AVPacket* p : heldVideo_) n += p->size;
  if (part_.pendingVideo) n += part_.pendingVideo->size;
  return n;
}

// Bytes that reached the files.
void PartWriter::updateTotal() { totalBytes_ = closedBytes_ + (open_ && part_.file ? part_.file->bytes() : 0); }

std::string PartWriter::nextPartPath() {
  const size_t slash = firstPath_.find_last_of('/');
  const size_t dot = firstPath_.find_last_of('.');
  const std::string stem = firstPath_.substr(0, dot);
  const std::string ext = (slash == std::string::npos || dot > slash) ? firstPath_.substr(dot) : std::string();
  const std::string base = stem + "_part" + std::to_string(++partNumber_);
  std::string path = base + ext;
  for (int k = 1; exists(path); k++) path = base + "_" + std::to_string(k) + ext;
  return path;
}

void PartWriter::cutAt(int64_t startMs, int64_t videoOffset, int64_t audioOffset) {
  closePart();
  if (failed_) return;
  const std::string path = nextPartPath();
  int rc = openPart(path, startMs, videoOffset, audioOffset);
  if (rc < 0) {
    part_.path = path;
    fail(rc, "opening");
  }
}

int64_t PartWriter::chooseShiftMs(const AVPacket* pkt, bool video) const {
  int64_t shift = 0;
  // Only the first file starts with the sound encoder's priming; later files start at a cut.
  if (audio_ && part_.startMs == 0)
    shift = av_rescale_rnd(audio_->initial_padding, 1000, audio_->sample_rate, AV_ROUND_UP);
  if (video) {
    shift = std::max(shift, -av_rescale_q_rnd(pkt->dts, videoTb_, kMs, AV_ROUND_DOWN));
  } else if (video_) {
    // Sound first (the video is late): allow for the encoder's reordering delay.
    shift = std::max(shift, av_rescale_q(video_->has_b_frames + 1, av_inv_q(video_->framerate), kMs));
  }
  return shift;
}

int PartWriter::writeToPart(AVPacket* pkt, bool video) {
  if (failed_ || !open_) {
    av_packet_unref(pkt);
    return -1;
  }
  const AVRational tb = video ? videoTb_ : audioTb_;
  const int64_t offset = video ? part_.videoOffset : part_.audioOffset;
  if (pkt->pts != AV_NOPTS_VALUE) pkt->pts -= offset;
  if (pkt->dts != AV_NOPTS_VALUE) pkt->dts -= offset;
  if (container_.fragmented) {
    if (part_.shiftMs < 0) {
      part_.shiftMs = chooseShiftMs(pkt, video);
      if (marker_) marker_->partOrigins(trackOrigins());
    }
    const int64_t shift = av_rescale_q_rnd(part_.shiftMs, kMs, tb, AV_ROUND_UP);
    pkt->pts += shift;
    pkt->dts += shift;
    if (video) {
      // Never reached with a well-behaved encoder: keep decode times non-negative and increasing.
      if (pkt->dts < 0 || pkt->dts <= part_.lastVideoDts) pkt->dts = std::max<int64_t>(0, part_.lastVideoDts + 1);
      if (pkt->pts < pkt->dts) pkt->pts = pkt->dts;
      part_.lastVideoDts = pkt->dts;
    }
  }
  if (video) part_.videoWritten = true;
  const int streamIndex = video ? videoIndex_ : audioIndex_;
  pkt->stream_index = streamIndex;
  av_packet_rescale_ts(pkt, tb, part_.oc->streams[streamIndex]->time_base);
  if (!container_.fragmented || !video) return muxPacket(pkt, video);
  // A fragment can end on any stream's packet; the muxer then ends this picture where its duration says,
  // and a next picture that comes sooner loses its times. Each picture waits for the next one.
  AVPacket* next = av_packet_alloc();
  if (!next) {
    av_packet_unref(pkt);
    return AVERROR(ENOMEM);
  }
  av_packet_move_ref(next, pkt);
  AVPacket* ready = part_.pendingVideo;
  part_.pendingVideo = next;
  if (!ready) return 0;
  if (next->dts > ready->dts) ready->duration = next->dts - ready->dts;
  const int rc = muxPacket(ready, true);
  av_packet_free(&ready);
  return rc;
}

// Hands one packet, its times in its stream's time base, to the muxer and counts it.
int PartWriter::muxPacket(AVPacket* pkt, bool video) {
  if (failed_ || !open_) {
    av_packet_unref(pkt);
    return -1;
  }
  const int streamIndex = pkt->stream_index;
  AVStream* st = part_.oc->streams[streamIndex];
  const int size = pkt->size;
  const int64_t endTicks = (pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts) + std::max<int64_t>(pkt->duration, video ? 1 : 0);
  // A fragmented file takes each stream in its own order: a sound packet is not held for the video's
  // encoder delay (it would be lost with it), the fragments interleave the two.
  int rc = container_.fragmented ? av_write_frame(part_.oc, pkt) : av_interleaved_write_frame(part_.oc, pkt);
  if (container_.fragmented) av_packet_unref(pkt);
  if (rc >= 0 && part_.oc->pb->error < 0) rc = part_.oc->pb->error;
  if (rc < 0) {
    fail(rc, "writing");
    updateTotal();
    return rc;
  }
  part_.payloadBytes += size;
  part_.packets++;
  payloadAll_ += size;
  if (!part_.aviLength.empty()) {
    // AVI video counts frame slots (empty ones included), sound its packets.
    int64_t& n = part_.aviLength[size_t(streamIndex)];
    n = video ? std::max(n, endTicks) : n + 1;
  }
  part_.endMs = std::max(part_.endMs, av_rescale_q(endTicks, st->time_base, kMs));
  noteRate(part_.startMs + part_.endMs);
  updateLengthFields(false);
  updateReserve();
  updateTotal();
  return 0;
}

bool PartWriter::wantKeyFrame(int64_t ptsMs) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (failed_ || !open_ || ptsMs <= decidedStartMs_) return false;
  bool cut = limits_.ms > 0 && ptsMs - nominalStartMs_ >= limits_.ms;
  if (!cut && limits_.bytes > 0) {
    // What the file the frames now handed over belong to is heading for: what is written, handed to the
    // muxer and held here, plus its frames still inside the encoder (20 and more) at the recent size of a
    // frame (at least the bit rate's), with their sound. A file whose first frame has not come out of the
    // encoder yet is all inside it.
    const double fps = video_->framerate.num > 0 ? av_q2d(video_->framerate) : 30;
    const double frameBytes = std::max(frameBytesEma_, double(video_->bit_rate) / 8 / fps);
    const double soundBytes = audio_ ? double(audio_->bit_rate) / 8 / fps : 0;
    const int64_t inFlight = std::max<int64_t>(0, framesSubmitted_ - videoPacketsOut_);
    int64_t heading;
    if (!pendingCuts_.empty()) {
      heading = part_.headerBytes + int64_t(double(framesSinceCut_ + 1) * (frameBytes + soundBytes));
    } else if (!heldVideo_.empty()) {
      int64_t held = 0;
      for (const AVPacket* p : heldVideo_) held += p->size;
      heading = part_.headerBytes + held + int64_t(double(heldVideo_.size()) * soundBytes) +
                int64_t(double(inFlight + 1) * (frameBytes + soundBytes));
    } else {
      heading = partBytes() + int64_t(double(inFlight + 1) * (frameBytes + soundBytes));
    }
    cut = heading >= limits_.bytes;
  }
  if (cut) {
    framesSinceCut_ = 0;
    pendingCuts_.push_back(ptsMs);
    decidedStartMs_ = ptsMs;
    // Time cuts keep to their grid: a frame dropped before a cut makes that part start late, not every later
    // one.
    nominalStartMs_ = limits_.ms > 0 && ptsMs - nominalStartMs_ >= limits_.ms
                          ? nominalStartMs_ + (ptsMs - nominalStartMs_) / limits_.ms * limits_.ms
                          : ptsMs;
  }
  return cut;
}

std::optional<int64_t> PartWriter::timeCutDue(int64_t ptsMs) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (failed_ || !open_ || limits_.ms <= 0 || ptsMs <= decidedStartMs_ || ptsMs - nominalStartMs_ < limits_.ms)
    return std::nullopt;
  return nominalStartMs_ + limits_.ms;
}

void PartWriter::videoSubmitted(int64_t ptsMs) {
  std::lock_guard<std::mutex> lock(mutex_);
  submittedMs_ = std::max(submittedMs_, ptsMs);
  framesSubmitted_++;
  framesSinceCut_++;
  drainAudio(false);
}

void PartWriter::videoEnded() {
  std::lock_guard<std::mutex> lock(mutex_);
  videoEnded_ = true;
  dropCutsNeverOut();
  tryCut(false);
  drainAudio(false);
}

void PartWriter::audioEnded() {
  std::lock_guard<std::mutex> lock(mutex_);
  audioEnded_ = true;
  tryCut(false);
  drainAudio(false);
}

// Every packet is out of the encoder: a cut whose key frame did not come out is off. One whose key frame
// waits with the video held for the sound (the sound behind) stays; it is made when that video is written.
void PartWriter::dropCutsNeverOut() {
  int64_t heldUpTo = INT64_MIN;
  for (const AVPacket* p : heldVideo_) heldUpTo = std::max(heldUpTo, av_rescale_q(p->pts, videoTb_, kMs));
  while (!pendingCuts_.empty() && pendingCuts_.back() > heldUpTo) pendingCuts_.pop_back();
}

std::optional<int64_t> PartWriter::cutPointMs() const {
  if (!heldVideo_.empty()) return cutReadyMs_;
  if (!pendingCuts_.empty()) return pendingCuts_.front();
  return std::nullopt;
}

int PartWriter::writeVideo(AVPacket* pkt) {
  std::lock_guard<std::mutex> lock(mutex_);
  AVPacket* own = av_packet_alloc();
  if (!own) {
    av_packet_unref(pkt);
    return AVERROR(ENOMEM);
  }
  av_packet_move_ref(own, pkt);
  videoPacketsOut_++;
  frameBytesEma_ = frameBytesEma_ == 0 ? own->size : frameBytesEma_ + (own->size - frameBytesEma_) / 8;
  writeVideoLocked(own);
  drainAudio(false);
  return failed_ ? -1 : 0;
}

void PartWriter::writeVideoLocked(AVPacket* pkt) {
  if (failed_) {
    av_packet_free(&pkt);
    return;
  }
  const int64_t ms = av_rescale_q(pkt->pts, videoTb_, kMs);
  if (heldVideo_.empty() && !pendingCuts_.empty() && (pkt->flags & AV_PKT_FLAG_KEY) && ms >= pendingCuts_.front()) {
    // The cut waits until the sound has come as far: what is before it belongs to the file that ends.
    pendingCuts_.pop_front();
    cutReadyMs_ = ms;
    heldVideo_.push_back(pkt);
    tryCut(false);
    return;
  }
  if (!heldVideo_.empty()) {
    heldVideo_.push_back(pkt);
    return;
  }
  writeToPart(pkt, true);
  av_packet_free(&pkt);
}

void PartWriter::tryCut(bool force) {
  if (heldVideo_.empty()) return;
  const int64_t cutMs = cutReadyMs_;
  const bool soundThere = audioIndex_ < 0 || audioEnded_ || receivedAudioMs_ >= cutMs;
  const bool waitedTooLong = av_rescale_q(heldVideo_.back()->pts, videoTb_, kMs) - cutMs > kMaxAudioHoldMs;
  if (!soundThere && !waitedTooLong && !force) return;
  while (!heldAudio_.empty() && av_rescale_q(heldAudio_.front()->pts, audioTb_, kMs) < cutMs) {
    AVPacket* a = heldAudio_.front();
    heldAudio_.pop_front();
    writeToPart(a, false);
    av_packet_free(&a);
  }
  std::deque<AVPacket*> packets;
  packets.swap(heldVideo_);
  cutAt(cutMs, packets.front()->pts, av_rescale_q(cutMs, kMs, audioTb_));
  writeToPart(packets.front(), true);
  av_packet_free(&packets.front());
  packets.pop_front();
  // The rest may reach a further cut.
  for (AVPacket* v : packets) writeVideoLocked(v);
}

int PartWriter::writeAudio(AVPacket* pkt) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (failed_) {
    av_packet_unref(pkt);
    return -1;
  }
  AVPacket* held = av_packet_alloc();
  if (!held) {
    av_packet_unref(pkt);
    return AVERROR(ENOMEM);
  }
  av_packet_move_ref(held, pkt);
  receivedAudioMs_ = std::max(receivedAudioMs_, av_rescale_q(held->pts, audioTb_, kMs));
  heldAudio_.push_back(held);
  tryCut(false);
  drainAudio(false);
  return failed_ ? -1 : 0;
}

// Writes the held sound that may go into the current file.
void PartWriter::drainAudio(bool all) {
  const std::optional<int64_t> cut = cutPointMs();
  while (!heldAudio_.empty()) {
    AVPacket* a = heldAudio_.front();
    const int64_t ms = av_rescale_q(a->pts, audioTb_, kMs);
    if (!heldVideo_.empty() && ms >= cutReadyMs_) return;  // it goes into the next file
    if (!all && videoIndex_ >= 0 && !videoEnded_) {
      const bool videoPast = part_.videoWritten && submittedMs_ != INT64_MIN && ms <= submittedMs_ && !(cut && ms >= *cut);
      const bool videoStalled = av_rescale_q(heldAudio_.back()->pts, audioTb_, kMs) - ms > kMaxAudioHoldMs &&
                                queuedVideoMs_.load() < ms;
      if (!videoPast && !videoStalled) return;
    }
    heldAudio_.pop_front();
    routeAudio(a);
    av_packet_free(&a);
  }
}

void PartWriter::routeAudio(AVPacket* pkt) {
  if (videoIndex_ < 0 && open_ && !failed_) {
    const int64_t ms = av_rescale_q(pkt->pts, audioTb_, kMs);
    const bool byTime = limits_.ms > 0 && ms - part_.startMs >= limits_.ms;
    const bool bySize = limits_.bytes > 0 && partBytes() + pkt->size > limits_.bytes;
    if (ms > part_.startMs && (byTime || bySize)) cutAt(ms, 0, pkt->pts);
  }
  writeToPart(pkt, false);
}

int PartWriter::finish() {
  std::lock_guard<std::mutex> lock(mutex_);
  dropCutsNeverOut();
  while (open_ && !failed_ && !heldVideo_.empty()) tryCut(true);
  for (AVPacket*& v : heldVideo_) av_packet_free(&v);
  heldVideo_.clear();
  if (!open_) return failed_ ? -1 : 0;
  drainAudio(true);
  closePart();
  // A file that could not be finished keeps its mark: the next recovery tries again.
  if (marker_) {
    if (allFinished_) marker_->remove();
    marker_.reset();
  }
  return failed_ ? -1 : 0;
}

}  // namespace media_encoder
