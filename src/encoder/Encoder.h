#pragma once
// One library handle: the settings given before the start, then the running recording (a Session).
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "MediaEncoder.h"

namespace media_encoder {

struct Container;
class Session;

struct Settings {
  std::string path;
  const Container* container = nullptr;
  int imageWidth = 0, imageHeight = 0;
  int outputWidth = 0, outputHeight = 0;
  double fps = 0;
  double videoKbps = 0;
  bool audioSource = false;
  int sourceChannels = 0, sourceRate = 0;
  double audioBitrateArg = 0;  // in 10 bit/s
  int outputChannels = 0, outputRate = 0;
  int limitSeconds = 0;
  int limitMegabytes = 0;
  std::string rescueFolder;  // empty: the cache folder
};

class Encoder {
 public:
  Encoder();
  ~Encoder();

  int setOutputPath(const char* path);
  int setImageSize(int width, int height);
  int setImageFormat(int format);
  int setOutputSize(int width, int height);
  int setFps(double fps);
  int setVideoBitrate(double kbps);
  int setAudioSrcContext(int channels, int rate, int format);
  int setAudioBitrate(double tensOfBits);
  int setAudioEncodeContext(int channels, int rate);
  int setLimitTime(int seconds);
  int setLimitSize(int megabytes);
  int encode();
  int pushVideo(const VIDEO_PACKET* packet, int64_t ptsMs);
  int pushAudio(const EncoderAudioFrame* frame);
  int pushVideoTrailer();
  int pushAudioTrailer();
  int isDone();
  int64_t encodedTimestamp();
  int64_t fileSize();
  int setRescueFolder(const char* path);
  std::string outputPath();

 private:
  template <class F>
  int configure(F apply);

  std::mutex mutex_;
  Settings settings_;
  std::unique_ptr<Session> session_;
};

}  // namespace media_encoder
