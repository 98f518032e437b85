#include "Container.h"

#include <algorithm>
#include <cctype>

namespace media_encoder {
namespace {

// AVI stores a frame rate, not time stamps: a millisecond time base would fill it with empty frames.
const Container kContainers[] = {
    {".mov", "mov", AV_CODEC_ID_H264, AV_CODEC_ID_AAC, true, false},
    {".mp4", "mp4", AV_CODEC_ID_H264, AV_CODEC_ID_AAC, true, false},
    {".m4v", "ipod", AV_CODEC_ID_H264, AV_CODEC_ID_AAC, true, false},
    {".flv", "flv", AV_CODEC_ID_H264, AV_CODEC_ID_AAC, false, false},
    {".avi", "avi", AV_CODEC_ID_H264, AV_CODEC_ID_MP3, false, true},
    {".mp3", "mp3", AV_CODEC_ID_NONE, AV_CODEC_ID_MP3, false, false},
    {".wav", "wav", AV_CODEC_ID_NONE, AV_CODEC_ID_PCM_S16LE, false, false},
    {".m4a", "ipod", AV_CODEC_ID_NONE, AV_CODEC_ID_AAC, true, false},
};

}  // namespace

const Container* containerForPath(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return nullptr;
  std::string ext = path.substr(dot);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const Container& c : kContainers)
    if (ext == c.extension) return &c;
  return nullptr;
}

}  // namespace media_encoder
