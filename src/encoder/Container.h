#pragma once
// The containers the library writes, chosen by the output path's extension.
#include <string>

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace media_encoder {

struct Container {
  const char* extension;   // lower case, with the dot
  const char* muxer;       // libavformat short name
  AVCodecID video;         // AV_CODEC_ID_NONE: no pictures
  AVCodecID audio;
  bool fragmented;         // written fragmented while recording, rewritten with an index at the end
  bool frameRateTimeBase;  // stamps in frames (1/fps) rather than milliseconds
};

// The container for a path's extension (any letter case), or null.
const Container* containerForPath(const std::string& path);

}  // namespace media_encoder
